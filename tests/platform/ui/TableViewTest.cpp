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

TEST(TableViewTest, onlyRowsOnShowHaveCellsAndScrollingBringsTheRest) {
    zz_test::DemoScreen screen;
    screen.rows.clear();
    for (int i = 0; i < 20; ++i)
        screen.rows.push_back("Day " + std::to_string(i));
    auto loaded = screen.load(); // keeps the views alive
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
