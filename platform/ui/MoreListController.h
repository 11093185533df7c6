#pragma once

// The list a tab bar controller shows behind its "More" item: one row per tab that did not fit
// on the bar, with that tab's title and image. Choosing a row is a user's choice of that tab;
// the tab bar controller then pushes it above this list.

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class TabBarController;

class MoreListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit MoreListController(TabBarController& tabs);
    ~MoreListController() override;

    TableView& tableView();
    void reloadData();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(TableView&, int section) override;
    std::unique_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override;

private:
    TabBarController& m_tabs;
    TableView* m_table = nullptr;
};

} // namespace platform
