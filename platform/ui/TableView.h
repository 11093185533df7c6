#pragma once

// Rows in sections, scrolled vertically. The data source says how many sections and rows there
// are and makes the cell of each row on show; cells that scroll away (or every cell, on
// reloadData) go back to a pool and come out again through dequeueReusableCellWithIdentifier.
// The delegate may give row heights and hears a user's selection.
//
// In editing mode (setEditing) the rows the data source lets be edited show a delete control and
// the ones it lets be moved a reorder grip. A user's delete (userDeleteRow) reaches the data
// source's commitEditingStyle; a user's drag (userMoveRow) is first given to the delegate, which
// may redirect its destination, then to the data source's moveRowAtIndexPath, and the table
// shows the data source's rows again.

#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Label;
class TableView;

enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return false; }
    virtual bool canMoveRowAtIndexPath(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual void moveRowAtIndexPath(TableView&, IndexPath /*from*/, IndexPath /*to*/) {}
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::unique_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    // A cell the data source keeps itself (one from an interface file) for the row, asked before
    // cellForRowAtIndexPath: the table shows it without owning or reusing it, and lets it go
    // when the row leaves. The data source keeps it alive while the table shows it.
    virtual TableViewCell* keptCellForRowAtIndexPath(TableView&, IndexPath) { return nullptr; }
    virtual std::string titleForHeaderInSection(TableView&, int /*section*/) { return {}; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative height means "the table's rowHeight".
    virtual double heightForRowAtIndexPath(TableView&, IndexPath) { return -1.0; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    // A header label of the delegate's own (its frame is the table's), and the header's height;
    // null and a negative height keep the table's plain header of the section's title.
    virtual std::unique_ptr<Label> viewForHeaderInSection(TableView&, int /*section*/) { return nullptr; }
    virtual double heightForHeaderInSection(TableView&, int /*section*/) { return -1.0; }
    // Where a drag from `from` that the user would drop at `proposed` lands.
    virtual IndexPath targetIndexPathForMove(TableView&, IndexPath /*from*/, IndexPath proposed) {
        return proposed;
    }
};

class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    static constexpr double kHeaderHeight = 22.0;

    explicit TableView(Rect frame = {}, Style style = Style::Plain);
    ~TableView() override;
    const char* className() const override { return "TableView"; }

    Style style() const { return m_style; }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TableViewDelegate* tableDelegate() const { return m_delegate; }
    void setTableDelegate(TableViewDelegate* delegate);

    // Asks the data source again for everything and makes the cells on show.
    void reloadData();
    std::unique_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    // The cell on show for the row, or null.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // Nearest: the least move that shows the row whole; Top: the row at the top, as far as the
    // content goes.
    enum class ScrollPosition { Nearest, Top };
    void scrollToRowAtIndexPath(IndexPath indexPath, bool animated) {
        scrollToRowAtIndexPath(indexPath, ScrollPosition::Nearest, animated);
    }
    void scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(IndexPath indexPath, bool animated);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    // A user's tap on a row: it is scrolled into view, selected, and the delegate is told.
    bool userSelectRow(IndexPath indexPath);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    // The rows go; the data source has already dropped them.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // A user's tap on a row's delete control (and its confirmation); false when the row shows none.
    bool userDeleteRow(IndexPath indexPath);
    // A user's drag of a row by its grip to `proposed`; false when the row shows no grip.
    bool userMoveRow(IndexPath from, IndexPath proposed);

    void setFrame(Rect frame) override;
    std::string describeState() const override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double headerY = 0.0;
        double headerHeight = 0.0;
        std::string header;
        std::vector<double> rowY;
        std::vector<double> rowHeight;
    };

    bool isValid(IndexPath indexPath) const;
    void layoutVisibleCells();
    void recycle(TableViewCell* cell);
    void showEditingControls(IndexPath indexPath, TableViewCell& cell);

    Style m_style;
    double m_rowHeight = 44.0;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    std::vector<Section> m_sections;
    std::map<IndexPath, TableViewCell*> m_visible;
    std::vector<Label*> m_headers;
    std::map<std::string, std::vector<std::unique_ptr<TableViewCell>>> m_pool;
    std::optional<IndexPath> m_selected;
    bool m_editing = false;
};

} // namespace platform
