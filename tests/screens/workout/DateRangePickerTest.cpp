// The date range picker: the wheel turns back a start after the end or an end before the start,
// its callbacks run only when set, and its comments show whole.

#include "screens/workout/DateRangePicker.h"

#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "tests/screens/workout/MeterTest.h"

#include <algorithm>

namespace {

// Exercises the picker as a small navigation stack: a main page with both dates and its buttons,
// and a wheel page pushed for either the start or the end. A button press decides which date the
// wheel edits, and the change handler then either stores the wheel's date and runs the update
// callback or turns the wheel back. Some tests call these handlers directly, others send control
// events to check the wiring. The owner's side is played by the test, which fills in the dates,
// texts and callbacks before pressing anything.
class DateRangePickerTest : public MeterTest {
protected:
    // The year is fixed at 2012, so cases read as month and day. The result is a date without a
    // time; midnight() turns it into the moment the wheel works with.
    static CalendarDate day(int month, int d) { return {2012, month, d}; }
};

TEST_F(DateRangePickerTest, theWheelKeepsTheStartBeforeTheEndAndReportsEachAcceptedChange) {
    DateRangePicker picker(*config);
    int updates = 0;
    picker.update = [&] { ++updates; };
    picker.min = day(5, 1);
    picker.max = day(6, 30);
    picker.startDate = day(6, 1);
    picker.endDate = day(6, 10);
    struct Case {
        const char* name;
        bool start;
        CalendarDate wheel;
        CalendarDate startAfter, endAfter;
        int updatesAfter;
    };
    // The cases build on one another and cannot be reordered. The start goes from 1 June to 10
    // June and back to 2 June, which is why an end of 1 June is then refused and an end of 2 June
    // accepted. The update count is a running total, so a refused date shows as an unchanged
    // number: 0, 1, 2, 2, 3.
    const Case cases[] = {
        {"a start after the end is turned back", true, day(6, 12), day(6, 1), day(6, 10), 0},
        {"a start on the end is taken", true, day(6, 10), day(6, 10), day(6, 10), 1},
        {"an earlier start is taken", true, day(6, 2), day(6, 2), day(6, 10), 2},
        {"an end before the start is turned back", false, day(6, 1), day(6, 2), day(6, 10), 2},
        {"an end on the start is taken", false, day(6, 2), day(6, 2), day(6, 2), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker.buttonPressed(c.start ? picker.setStartButton : picker.setEndButton);
        EXPECT_EQ(picker.choosingStart, c.start);
        picker.picker->setDate(c.wheel.midnight());
        // The handler is called by hand after the wheel is set, standing in for the event a user's
        // turn would send.
        picker.pickerChanged();
        EXPECT_EQ(picker.startDate, c.startAfter);
        EXPECT_EQ(picker.endDate, c.endAfter);
        EXPECT_EQ(updates, c.updatesAfter);
        // A wheel date found in neither stored date was refused. The wheel then stands on the
        // opposite end of the range, not on the previous value: a start of 12 June goes to 10
        // June, the end, although the stored start is still 1 June.
        if (c.startAfter != c.wheel && c.endAfter != c.wheel) {
            EXPECT_EQ(picker.picker->date(), (c.start ? c.endAfter : c.startAfter).midnight());
        }
        // Leaves the wheel page, so the next case presses its button from the main page again.
        picker.popViewControllerAnimated(false);
    }
    // The end page's wheel runs from the start to the maximum.
    picker.buttonPressed(picker.setEndButton);
    // After the cases above the start is 2 June, so the lower limit follows the current start and
    // not the picker's own minimum of 1 May.
    EXPECT_EQ(picker.picker->minimumDate(), picker.startDate.midnight());
    EXPECT_EQ(picker.picker->maximumDate(), day(6, 30).midnight());
}

TEST_F(DateRangePickerTest, buttonsClickAndCallOnlyTheCallbacksThatAreSet) {
    DateRangePicker picker(*config);
    int clicks = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(this, note::playClick,
                                                                           [&](auto&) { ++clicks; });
    // Neither callback is set yet, so both presses have to click and return without calling one.
    picker.buttonPressed(picker.actionButton);
    picker.buttonPressed(picker.dismissButton);
    EXPECT_EQ(clicks, 2);
    int actions = 0;
    picker.action = [&] { ++actions; };
    // This tap goes through the button itself, so it also shows that the button leads to the same
    // handler: one more click and one call of the action.
    picker.actionButton->tap();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(clicks, 3);
}

TEST_F(DateRangePickerTest, theMainPageShowsTheOwnersTextsAndBothDates) {
    DateRangePicker picker(*config);
    picker.mainTitle = "Report dates";
    picker.actionButtonTitle = "Generate";
    picker.startDate = day(3, 1);
    picker.endDate = day(3, 5);
    // The owner's texts and dates are plain fields, and refresh is what carries them to the
    // button, the page title and the labels.
    picker.refresh();
    EXPECT_EQ(picker.actionButton->title(), "Generate");
    EXPECT_EQ(picker.viewControllers().front()->title(), "Report dates");
    EXPECT_EQ(picker.startDateLabel->text(), "Start date: 1 Mar 2012");
    EXPECT_EQ(picker.endDateLabel->text(), "End date: 5 Mar 2012");
}

// The range is calendar dates from the moment it is picked: a zone changed while the picker is up
// moves neither what it shows nor what its owner reads, west or east.
TEST_F(DateRangePickerTest, aZoneChangeMovesNeitherThePickedDatesNorTheLabels) {
    // One zone on each side of the starting one: midnight of 11 March in Ljubljana is 18:00 on 10
    // March in New York and 08:00 on 11 March in Tokyo. A range kept as moments would therefore
    // show a day too early after the move west.
    for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone start("Europe/Ljubljana");
        DateRangePicker picker(*config);
        picker.min = day(3, 1);
        picker.max = day(3, 31);
        picker.startDate = day(3, 1);
        picker.endDate = day(3, 31);
        picker.buttonPressed(picker.setStartButton);
        // The date is built and accepted while the starting zone is still in force; the zone
        // changes only after the wheel page has been left.
        picker.picker->setDate(platform::Calendar::localDate(2012, 3, 11));
        picker.pickerChanged();
        picker.popViewControllerAnimated(false);
        ScopedTimeZone moved(zone);
        picker.refresh();
        EXPECT_EQ(picker.startDate, day(3, 11));
        EXPECT_EQ(picker.endDate, day(3, 31));
        EXPECT_EQ(picker.startDateLabel->text(), "Start date: 11 Mar 2012");
        EXPECT_EQ(picker.endDateLabel->text(), "End date: 31 Mar 2012");
    }
}

// Both pages and every control come from the interface file, wired to the picker there: a tap
// on the file's button and a turn of its wheel reach the picker, and the picker page takes the
// title it is given.
TEST_F(DateRangePickerTest, thePagesAreTheInterfaceFilesAndItsControlsReachThePicker) {
    for (bool newTheme : {true, false}) {
        SCOPED_TRACE(newTheme);
        // The theme is set before the picker is built, and each pass builds a new one, so the
        // background is checked as construction leaves it.
        config->doUseNewTheme = newTheme;
        DateRangePicker picker(*config);
        ASSERT_NE(picker.mainController, nullptr);
        ASSERT_NE(picker.pickerController, nullptr);
        ASSERT_NE(picker.bg, nullptr);
        // Two pages are loaded but only the main one is on the stack at first; the wheel page
        // joins it when a date button is pressed.
        EXPECT_EQ(picker.nibObjects.controllers.size(), 2u);
        EXPECT_EQ(picker.viewControllers(), std::vector<platform::ViewController*>{picker.mainController});
        EXPECT_EQ(picker.bg->image() != nullptr, newTheme);
        EXPECT_EQ(&picker.mainController->navigationItem(), picker.mainNavTitle);
        EXPECT_EQ(picker.mainNavTitle->leftBarButtonItem, picker.dismissButton);
        EXPECT_EQ(picker.mainNavTitle->rightBarButtonItem, picker.actionButton);

        picker.startDate = day(6, 1);
        picker.endDate = day(6, 10);
        picker.startDateTitle = "From";
        // The event is sent to the control instead of calling buttonPressed, so the test fails if
        // the interface file's connection is missing. The same holds for the wheel's ValueChanged
        // below.
        picker.setStartButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        ASSERT_EQ(picker.topViewController(), picker.pickerController);
        EXPECT_EQ(picker.pickerController->title(), "From");
        picker.picker->setDate(day(6, 4).midnight());
        picker.picker->sendActionsForControlEvents(platform::ControlEvent::ValueChanged);
        EXPECT_EQ(picker.startDate, day(6, 4));
    }
}

TEST_F(DateRangePickerTest, theOwnersCommentsWrapToShowWhole) {
    // The longest comments the owners give, on the main page and on the wheel's page.
    const char* const comments[] = {
        "more__ Choose date range to remove old data", "more__ Choose the date to remove data FROM",
        "history__ Choose date range to export", "history__ Choose begin date for report"};
    DateRangePicker picker(*config);
    picker.startDate = day(3, 1);
    picker.endDate = day(3, 5);
    for (const char* key : comments) {
        SCOPED_TRACE(key);
        const std::string comment = platform::Bundle::main().localizedStringForKey(key, "");
        ASSERT_FALSE(comment.empty());
        picker.mainComment = comment;
        // The same text goes to both pages, since their labels may differ in size: refresh fills
        // the main page and pressing the start button fills the wheel's page.
        picker.startDateComment = comment;
        picker.refresh();
        picker.buttonPressed(picker.setStartButton);
        for (const platform::Label* label : {picker.mainCommentLabel, picker.pickerCommentLabel}) {
            EXPECT_TRUE(label->showsWholeText()) << label->text();
            std::string joined = label->text();
            // Wrapping may put line breaks where spaces were. Turning them back into spaces must
            // give the original text exactly, so a dropped word or a break inside a word would
            // show as a difference.
            std::replace(joined.begin(), joined.end(), '\n', ' ');
            EXPECT_EQ(joined, comment);
        }
        picker.popViewControllerAnimated(false);
    }
}

} // namespace
