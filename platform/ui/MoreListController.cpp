/*
 * Lists the tabs that have no place of their own in the tab bar, one row each. The tab bar
 * controller holds the tabs and is asked afresh for each count, row and selection, so no copy here
 * can go stale. A row is turned into a tab index by adding firstIndexBehindMore, and a tap passes
 * that index back to the controller.
 */
#include "platform/ui/MoreListController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform {

MoreListController::MoreListController(TabBarController& tabs) : m_tabs(tabs) {
    setTitle(TabBarItem::systemItem(TabBarItem::SystemItem::More, 0).title);
}

MoreListController::~MoreListController() {
    // The table holds plain pointers to this object, so they are cleared before this part of it is
    // gone.
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setTableDelegate(nullptr);
    }
}

void MoreListController::loadView() {
    auto table = std::make_unique<TableView>(Rect{{0, 0}, Window::kScreenSize});
    table->setAccessibilityIdentifier("moreList");
    table->setDataSource(this);
    table->setTableDelegate(this);
    m_table = table.get();
    setView(std::move(table));
}

void MoreListController::viewDidLoad() {
    reloadData();
}

TableView& MoreListController::tableView() {
    // Called for its effect: it makes sure loadView has run and set m_table.
    view();
    return *m_table;
}

void MoreListController::reloadData() {
    // Before the view is loaded there is no table to refresh; viewDidLoad fills it later.
    if (m_table)
        m_table->reloadData();
}

void MoreListController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    reloadData();
}

int MoreListController::numberOfRowsInSection(TableView&, int) {
    // With 7 controllers and a first index of 4 there are 3 rows, for indexes 4 to 6.
    return static_cast<int>(m_tabs.viewControllers().size()) - m_tabs.firstIndexBehindMore();
}

std::unique_ptr<TableViewCell> MoreListController::cellForRowAtIndexPath(TableView& table,
                                                                         IndexPath indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("MoreTab");
    if (!cell)
        cell = std::make_unique<TableViewCell>(TableViewCell::Style::Default, "MoreTab");
    int index = m_tabs.firstIndexBehindMore() + indexPath.row;
    TabBarItem& item = m_tabs.viewControllers()[static_cast<size_t>(index)]->tabBarItem();
    // A reused cell may still show another tab, so title, image and accessory are set each time.
    cell->textLabel().setText(item.title);
    cell->imageView().setImage(item.image);
    cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    return cell;
}

void MoreListController::didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) {
    // The row is only a way to the tab: coming back to the list shows it unselected.
    table.deselectRowAtIndexPath(indexPath, false);
    m_tabs.userSelectIndex(m_tabs.firstIndexBehindMore() + indexPath.row);
}

} // namespace platform
