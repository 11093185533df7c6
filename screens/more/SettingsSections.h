#pragma once

// The body of a settings page: a background image and, over it, a table of sections with one row
// each. The page makes every row's cell once (makeCell) and puts its controls in it; the cells
// live as long as the page, on show or not, so the page can set their controls at any time. At
// every refresh the page says which sections show, in which order, with which header and row
// height (clear, append, reloadData). The table scrolls, so every row can be reached however
// small the screen.
//
// Rows are grey with white text and no selection; headers are centred, bold and blue. A page may
// also show a row it keeps itself (one from its interface file): the table shows it without owning it.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SettingsSections : public platform::View,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate {
public:
    static constexpr double kHeaderHeight = 40.0;

    SettingsSections();
    ~SettingsSections() override;
    const char* className() const override { return "SettingsSections"; }

    platform::TableView& table() { return *m_table; }
    platform::ImageView& background() { return *m_background; }

    // A row of the page's own, kept for the page's life; the name tells it apart in the table.
    platform::TableViewCell& makeCell(const std::string& name);
    // A label in a cell, in the pages' own white; '\n' breaks its lines.
    static platform::Label* addLabel(platform::TableViewCell& cell, platform::Rect frame, double fontSize,
                                     const std::string& text = {});
    template <typename T>
    static T* addControl(platform::TableViewCell& cell, std::unique_ptr<T> control, platform::Rect frame,
                         const char* identifier) {
        control->setFrame(frame);
        control->setAccessibilityIdentifier(identifier);
        return cell.contentView().addSubview(std::move(control));
    }

    void clear();
    void append(platform::TableViewCell& cell, std::string title, int height);
    void reloadData() { m_table->reloadData(); }
    bool contains(const platform::TableViewCell& cell) const;
    int sectionOf(const platform::TableViewCell& cell) const;

    // The rows that show, their headers and heights, section by section.
    std::vector<platform::TableViewCell*> sectionsList;
    std::vector<std::string> sectionTitlesList;
    std::vector<int> sectionsHeight;
    // Lets a page shrink a row to its first line; by default a row has the height it came with.
    std::function<double(const platform::TableViewCell&, int height)> rowHeight;
    // Behind the headers' text; clear by default, over the page's background picture.
    platform::Color headerBackground = platform::Color::clearColor();

    void layoutSubviews() override;

    int numberOfSectionsInTableView(platform::TableView& table) override;
    int numberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath indexPath) override;
    platform::TableViewCell* keptCellForRowAtIndexPath(platform::TableView& table,
                                                       platform::IndexPath indexPath) override;
    std::string titleForHeaderInSection(platform::TableView& table, int section) override;
    double heightForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) override;
    std::unique_ptr<platform::Label> viewForHeaderInSection(platform::TableView& table, int section) override;
    double heightForHeaderInSection(platform::TableView&, int) override { return kHeaderHeight; }

private:
    platform::ImageView* m_background;
    platform::TableView* m_table;
    // Cells not yet handed to the table; after that the table keeps them, on show or in its pool.
    std::map<std::string, std::unique_ptr<platform::TableViewCell>> m_unshown;
    // Every cell made here; any other cell in the sections is the page's own.
    std::set<const platform::TableViewCell*> m_made;
};
