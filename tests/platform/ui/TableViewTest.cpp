#include "platform/ui/TableViewCell.h"
#include "tests/platform/ui/DemoScreen.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TableViewTest, drawsItsRowsFromTheDataSourceAndReusesCells) {
    zz_test::DemoScreen screen;
    auto loaded = screen.load(); // keeps the views alive
    ASSERT_TRUE(loaded.ok());
    TableView& table = *screen.table;
    ASSERT_EQ(table.visibleCells().size(), 3u);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->textLabel().text(), "Yesterday");
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 2}), (Rect{0, 80, 320, 40}));
    EXPECT_EQ(table.contentSize().height, 120);

    screen.rows = {"One", "Two"};
    table.reloadData();
    EXPECT_EQ(screen.cellsMade, 3); // reloading reuses the cells it had
    ASSERT_EQ(table.visibleCells().size(), 2u);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->textLabel().text(), "Two");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 2}), nullptr);
}

namespace {

// The demo screen with twenty 40-point rows in its table, five of them on show; the result keeps
// the views alive.
auto loadTwentyDays(zz_test::DemoScreen& screen) {
    screen.rows.clear();
    for (int i = 0; i < 20; ++i)
        screen.rows.push_back("Day " + std::to_string(i));
    return screen.load();
}

} // namespace

TEST(TableViewTest, onlyRowsOnShowHaveCellsAndScrollingBringsTheRest) {
    zz_test::DemoScreen screen;
    auto loaded = loadTwentyDays(screen);
    ASSERT_TRUE(loaded.ok());
    TableView& table = *screen.table;
    EXPECT_EQ(table.visibleCells().size(), 5u); // 200 points of 40-point rows
    EXPECT_EQ(screen.cellsMade, 5);

    ASSERT_TRUE(table.userSelectRow({0, 15}));
    EXPECT_EQ(screen.selected, (std::vector<IndexPath>{{0, 15}}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 15}));
    TableViewCell* cell = table.cellForRowAtIndexPath({0, 15});
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_LE(screen.cellsMade, 7); // rows that left the screen gave their cells to the new ones
    EXPECT_FALSE(table.userSelectRow({0, 20}));
    EXPECT_FALSE(table.userSelectRow({1, 0}));
    EXPECT_EQ(screen.selected.size(), 1u);
}

// A row asked to the top goes there, as far as the content lets it; asked to the nearest place,
// a row on show does not move.
TEST(TableViewTest, aRowScrolledToTheTopStopsAtTheEndOfTheContent) {
    zz_test::DemoScreen screen;
    auto loaded = loadTwentyDays(screen);
    ASSERT_TRUE(loaded.ok());
    TableView& table = *screen.table;
    const double last = table.contentSize().height - table.frame().height();
    struct Case {
        int row;
        TableView::ScrollPosition position;
        double offset;
    };
    const Case cases[] = {
        {6, TableView::ScrollPosition::Top, 240},    {7, TableView::ScrollPosition::Nearest, 240},
        {2, TableView::ScrollPosition::Nearest, 80}, {19, TableView::ScrollPosition::Top, last},
        {0, TableView::ScrollPosition::Top, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        table.scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(table.contentOffset().y, c.offset);
    }
}

// Rows taken away under a table scrolled to its end: the rest stays in sight, ending at the
// table's bottom, or from the top once it no longer fills the table.
TEST(TableViewTest, contentThatShrinksUnderTheOffsetIsBroughtBackIntoSight) {
    zz_test::DemoScreen screen;
    auto loaded = loadTwentyDays(screen);
    ASSERT_TRUE(loaded.ok());
    TableView& table = *screen.table;
    const double height = table.frame().height();
    table.scrollToRowAtIndexPath({0, 19}, TableView::ScrollPosition::Top, false);
    ASSERT_EQ(table.contentOffset().y, 20 * 40 - height);
    screen.rows.resize(10);
    table.reloadData();
    EXPECT_EQ(table.contentOffset().y, 10 * 40 - height);
    EXPECT_NE(table.cellForRowAtIndexPath({0, 9}), nullptr);
    screen.rows.resize(2);
    table.reloadData();
    EXPECT_EQ(table.contentOffset().y, 0);
    EXPECT_NE(table.cellForRowAtIndexPath({0, 0}), nullptr);
    table.setContentOffset({0, 0});
    screen.rows.assign(20, "Day");
    table.reloadData();
    EXPECT_EQ(table.contentOffset().y, 0) << "growing content leaves the offset";
}

namespace {

// Serves rows made on show, except the one row it keeps from its interface file.
class CellsOwner : public InterfaceOwner, public TableViewDataSource {
public:
    TableView* table = nullptr;
    TableView* plainTable = nullptr;
    TableViewCell* infoCell = nullptr;
    TableViewCell* grayCell = nullptr;
    Label* noteLabel = nullptr;
    int keptRow = 0;
    int cellsMade = 0;

    void bindOutlets(OutletBinder& b) override {
        b.outlet("table", table);
        b.outlet("plainTable", plainTable);
        b.outlet("infoCell", infoCell);
        b.outlet("grayCell", grayCell);
        b.outlet("noteLabel", noteLabel);
    }
    int numberOfRowsInSection(TableView&, int) override { return 6; }
    std::unique_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath) override {
        if (auto cell = tableView.dequeueReusableCellWithIdentifier("row"))
            return cell;
        ++cellsMade;
        return std::make_unique<TableViewCell>(TableViewCell::Style::Default, "row");
    }
    TableViewCell* keptCellForRowAtIndexPath(TableView&, IndexPath ip) override {
        return ip.row == keptRow ? infoCell : nullptr;
    }
};

} // namespace

TEST(TableViewTest, interfaceFilesMakeGroupedTablesAndCellsWithTheirContent) {
    Bundle::setMainPath(zz_test::demoResources());
    CellsOwner owner;
    auto loaded = InterfaceLoader::load("Cells", owner);
    ASSERT_TRUE(loaded.ok());
    ASSERT_NE(owner.table, nullptr);
    EXPECT_EQ(owner.table->style(), TableView::Style::Grouped);
    EXPECT_EQ(owner.table->rowHeight(), 40);
    EXPECT_EQ(owner.plainTable->style(), TableView::Style::Plain);

    ASSERT_NE(owner.infoCell, nullptr);
    EXPECT_EQ(owner.infoCell->reuseIdentifier(), "info");
    EXPECT_EQ(owner.infoCell->selectionStyle(), TableViewCell::SelectionStyle::None);
    EXPECT_EQ(owner.infoCell->frame(), (Rect{0, 0, 320, 60}));
    EXPECT_EQ(owner.infoCell->backgroundColor()->hex(), "#202020");
    EXPECT_EQ(owner.grayCell->selectionStyle(), TableViewCell::SelectionStyle::Gray);
    EXPECT_TRUE(owner.grayCell->reuseIdentifier().empty());
    // What the file puts in a cell sits in its content view, beside the cell's own labels.
    ASSERT_NE(owner.noteLabel, nullptr);
    EXPECT_EQ(owner.noteLabel->superview(), &owner.infoCell->contentView());
    EXPECT_EQ(owner.noteLabel->text(), "Kept");
}

// A kept row is shown in its place, never pooled for another row, lets go when it leaves the
// screen and comes back the same; the table's end leaves it to its owner.
TEST(TableViewTest, aCellItsDataSourceKeepsIsShownNotOwned) {
    Bundle::setMainPath(zz_test::demoResources());
    CellsOwner owner;
    auto loaded = InterfaceLoader::load("Cells", owner);
    ASSERT_TRUE(loaded.ok());
    TableView& table = *owner.table;
    table.setDataSource(&owner);
    table.reloadData();
    ASSERT_EQ(table.cellForRowAtIndexPath({0, 0}), owner.infoCell);
    EXPECT_EQ(owner.infoCell->superview(), &table);
    EXPECT_EQ(owner.infoCell->frame(), table.rectForRowAtIndexPath({0, 0}));
    EXPECT_EQ(owner.cellsMade, 2); // rows 1 and 2 of the three on show

    owner.keptRow = 1;
    table.reloadData();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1}), owner.infoCell);
    EXPECT_EQ(owner.infoCell->frame(), table.rectForRowAtIndexPath({0, 1}));
    ASSERT_NE(table.cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_NE(table.cellForRowAtIndexPath({0, 0}), owner.infoCell);
    EXPECT_EQ(table.dequeueReusableCellWithIdentifier("info"), nullptr);

    table.setContentOffset({0, 120}, false);
    EXPECT_EQ(owner.infoCell->superview(), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1}), nullptr);
    EXPECT_EQ(table.dequeueReusableCellWithIdentifier("info"), nullptr);
    table.setContentOffset({0, 0}, false);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1}), owner.infoCell);

    // Letting the table go (the file's first object) leaves the kept cell whole and free.
    loaded->views.front().reset();
    EXPECT_EQ(owner.infoCell->superview(), nullptr);
    EXPECT_EQ(owner.infoCell->reuseIdentifier(), "info");
}

namespace {

// Two sections of one row under 30-point headers: the first titled, the second not.
struct TwoSections : TableViewDataSource, TableViewDelegate {
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::unique_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override {
        return std::make_unique<TableViewCell>(TableViewCell::Style::Default, "row");
    }
    std::string titleForHeaderInSection(TableView&, int section) override {
        return section == 0 ? "Profile" : "";
    }
    double heightForHeaderInSection(TableView&, int) override { return 30.0; }
};

} // namespace

// A header with neither a view nor a title keeps its room but draws nothing there: the table's
// background shows through, as between any two sections.
TEST(TableViewTest, anUntitledHeaderIsAnEmptyGap) {
    TwoSections source;
    TableView table({0, 0, 320, 200});
    table.setDataSource(&source);
    table.setTableDelegate(&source);
    table.reloadData();
    std::vector<std::string> headers;
    for (const View* view : table.subviews())
        if (std::string_view(view->className()) == "Label")
            headers.push_back(static_cast<const Label*>(view)->text());
    EXPECT_EQ(headers, std::vector<std::string>{"Profile"});
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).y(), 30.0 + 44.0 + 30.0) << "the gap keeps its height";
    table.setDataSource(nullptr);
    table.setTableDelegate(nullptr);
}
