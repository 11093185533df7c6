#include "platform/ui/PickerView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A speed wheel as the pacer shows it: whole units and tenths, with the rows as the source
// says at the moment, and every user's choice written down.
class PickerViewTest : public ::testing::Test, public PickerViewDataSource, public PickerViewDelegate {
protected:
    std::vector<int> rows = {30, 10};
    std::vector<std::string> chosen;
    int asked = 0;
    PickerView picker;

    int numberOfComponentsInPickerView(PickerView&) override {
        ++asked;
        return static_cast<int>(rows.size());
    }
    int numberOfRowsInComponent(PickerView&, int component) override {
        return rows[static_cast<size_t>(component)];
    }
    std::string titleForRow(PickerView&, int row, int component) override {
        return component == 0 ? std::to_string(row + 1)
                              : std::string(1, ',').append(std::to_string(row)) + " km/h";
    }
    void didSelectRow(PickerView& p, int row, int component) override {
        chosen.push_back(std::to_string(component) + ":" + std::to_string(row) + " reads " +
                         std::to_string(p.selectedRowInComponent(0)) + "," +
                         std::to_string(p.selectedRowInComponent(1)));
    }
};

} // namespace

TEST_F(PickerViewTest, rowsCanBeSelectedBeforeAnyExplicitReload) {
    picker.setDataSource(this);
    picker.setDelegate(this);
    EXPECT_EQ(asked, 0);
    picker.selectRow(4, 0, false);
    picker.selectRow(1, 1, false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(picker.numberOfComponents(), 2);
    EXPECT_EQ(picker.selectedRowInComponent(0), 4);
    EXPECT_EQ(picker.describeState(), " selected=[4:\"5\", 1:\",1 km/h\"]");
    // Code's selections are not a user's: the delegate hears nothing.
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PickerViewTest, selectionsAreHeldInsideTheRows) {
    picker.setDataSource(this);
    picker.setDelegate(this);
    struct Case {
        const char* name;
        int row, component, expected;
    };
    const Case cases[] = {
        {"inside", 12, 0, 12}, {"negative row", -2, 0, 0},  {"past the end", 30, 0, 29},
        {"last row", 9, 1, 9}, {"no such wheel", 3, 2, -1}, {"negative wheel", 3, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker.selectRow(c.row, c.component, false);
        EXPECT_EQ(picker.selectedRowInComponent(c.component), c.expected);
    }

    // Fewer rows after a reload pull the selection in; a wheel without rows has none.
    picker.selectRow(25, 0, false);
    rows = {18, 0};
    picker.reloadAllComponents();
    EXPECT_EQ(picker.selectedRowInComponent(0), 17);
    EXPECT_EQ(picker.selectedRowInComponent(1), -1);
    // Fewer wheels: the one that went has no selection any more.
    rows = {271};
    picker.reloadAllComponents();
    EXPECT_EQ(picker.numberOfComponents(), 1);
    EXPECT_EQ(picker.selectedRowInComponent(0), 17);
    EXPECT_EQ(picker.selectedRowInComponent(1), -1);
    // Without a source there is nothing to show.
    picker.setDataSource(nullptr);
    EXPECT_EQ(picker.numberOfComponents(), 0);
    EXPECT_EQ(picker.describeState(), " selected=[]");
}

TEST_F(PickerViewTest, aUsersTurnTellsTheDelegateAfterTheWheelMoved) {
    picker.setDataSource(this);
    picker.setDelegate(this);
    EXPECT_TRUE(picker.userSelectRow(4, 0));
    EXPECT_TRUE(picker.userSelectRow(9, 1));
    EXPECT_FALSE(picker.userSelectRow(10, 1));
    EXPECT_FALSE(picker.userSelectRow(0, 2));
    EXPECT_FALSE(picker.userSelectRow(-1, 0));
    EXPECT_EQ(chosen, (std::vector<std::string>{"0:4 reads 4,0", "1:9 reads 4,9"}));

    // A source swapped for another is asked afresh.
    struct Hours : PickerViewDataSource {
        int numberOfComponentsInPickerView(PickerView&) override { return 1; }
        int numberOfRowsInComponent(PickerView&, int) override { return 24; }
    } hours;
    picker.setDataSource(&hours);
    EXPECT_EQ(picker.numberOfComponents(), 1);
    EXPECT_EQ(picker.numberOfRowsInComponent(0), 24);
}
