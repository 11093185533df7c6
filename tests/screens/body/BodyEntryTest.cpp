// Values entered through the pickers: where each picker opens, what lands in Config's series
// (one value a day) and in the settings file, and what a cancel leaves alone.

#include "platform/device/DeviceCommands.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/screens/body/BodyTest.h"

namespace {

// Plays a user's taps and wheel turns on the body screen and compares the picker, the labels and
// Config with what they should then hold. Values go in two ways: through Config's update methods,
// to prepare a starting state, or through a picker, where "bar right" stores and "bar left"
// cancels. A store goes on to Config's parallel value and date series, from which the labels, the
// next picker start, the report and the saved settings are checked. The scripted clock and zone
// decide which date a value gets, so they have to be set before it is entered.
class BodyEntryTest : public BodyTest {
protected:
    // Through the weight picker, whose first wheel starts at 20 kg.
    void enterWeight(int kilograms) {
        act("tap weightButton");
        // The row is counted from 20 kg, so 80 kg is row 60; a weight below 20 would give a
        // negative row. Row 0 on the second wheel adds no fraction.
        act("pick picker 0 " + std::to_string(kilograms - 20));
        act("pick picker 1 0");
        act("bar right");
    }
};

// Lengths are in metres. With nothing recorded the chest opens at 1.0 for men and 0.9 for women,
// the waist at 0.8 and 0.6, and the hips at 0.9 for both; a recorded size, such as 0.97, goes
// before the default.
TEST_F(BodyEntryTest, lengthPickersOpenAtTheCurrentSizeOrTheDefaultOfTheSex) {
    struct Case {
        const char* button;
        bool isMen;
        float stored; // 0: nothing recorded
        float expected;
        const char* title;
    };
    const Case cases[] = {
        {"chestButton", true, 0.0f, 1.0f, "Chest size"},   {"chestButton", false, 0.0f, 0.9f, "Chest size"},
        {"waistButton", true, 0.0f, 0.8f, "Waist size"},   {"waistButton", false, 0.0f, 0.6f, "Waist size"},
        {"hipsButton", true, 0.0f, 0.9f, "Hips size"},     {"hipsButton", false, 0.0f, 0.9f, "Hips size"},
        {"chestButton", true, 0.97f, 0.97f, "Chest size"}, {"waistButton", false, 0.71f, 0.71f, "Waist size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.isMen ? " men " : " women ") + std::to_string(c.stored));
        config->isMen = c.isMen;
        // Config lives on from case to case, so a size recorded by an earlier one would hide the
        // default. Values and dates are parallel vectors and must be emptied together. Hips need
        // no clearing here because no case stores them.
        config->chests.clear();
        config->chestsDates.clear();
        config->waists.clear();
        config->waistsDates.clear();
        // The choice below knows two series: a button other than chestButton records a waist. A
        // case with a stored hips size needs a branch of its own.
        if (c.stored != 0.0f)
            (std::string(c.button) == "chestButton" ? config->updateChest(c.stored)
                                                    : config->updateWaist(c.stored));
        show();
        act(std::string("tap ") + c.button);
        // An ASSERT, since the lines below dereference the picker and a null one has to end the
        // test here.
        ASSERT_NE(body->lenghtPicker, nullptr);
        EXPECT_EQ(body->topViewController(), body->lenghtPicker.get());
        EXPECT_FLOAT_EQ(body->lenghtPicker->length, c.expected);
        EXPECT_FLOAT_EQ(body->lenghtPicker->max, 3.0f);
        EXPECT_FALSE(body->lenghtPicker->feetsMode);
        EXPECT_EQ(body->lenghtPicker->title(), c.title);
        close();
    }
}

// The series has an entry for hips, yet the picker opens at the men's default of 0.9 and not at 0.
// An empty series and a zero value thus lead to the same start.
TEST_F(BodyEntryTest, aRecordedZeroCountsAsNoValue) {
    config->isMen = true;
    config->updateHips(0.0f);
    show();
    act("tap hipsButton");
    EXPECT_FLOAT_EQ(body->lenghtPicker->length, 0.9f);
}

TEST_F(BodyEntryTest, theWeightPickerOpensAtTheLastWeightOrTheDefault) {
    show();
    act("tap weightButton");
    ASSERT_NE(body->weightPicker, nullptr);
    EXPECT_FLOAT_EQ(body->weightPicker->weight, 68.0f);
    EXPECT_EQ(body->weightPicker->comment, "Choose your current weight");
    // The cancel takes the first picker away, so that the next tap opens one afresh and has to
    // look up the weight recorded in between: 81.5 instead of the default 68.
    act("bar left");
    config->updateWeight(81.5f);
    act("tap weightButton");
    EXPECT_FLOAT_EQ(body->weightPicker->weight, 81.5f);
}

TEST_F(BodyEntryTest, aSecondTapReconfiguresThePickerWithoutASecondPush) {
    config->updateWaist(0.75f);
    show();
    act("tap chestButton");
    // Taken after the first push, so the picker is already counted and an equal depth later means
    // that nothing was pushed on top of it.
    const size_t depth = body->viewControllers().size();
    // The chest picker now covers the screen, so the second press goes straight to the handler.
    // The picker has to take over both the waist's title and its stored 0.75, leaving nothing of
    // the chest behind.
    body->buttonPressed(body->waistButton);
    EXPECT_EQ(body->viewControllers().size(), depth);
    EXPECT_FLOAT_EQ(body->lenghtPicker->length, 0.75f);
    EXPECT_EQ(body->lenghtPicker->title(), "Waist size");
}

TEST_F(BodyEntryTest, entriesThroughThePickersLandInTheSeriesAndTheSettingsFile) {
    show();
    // Day one: chest 95.5 cm and 80.5 kg.
    act("tap chestButton");
    // The first wheel counts whole centimetres from 0 and row 1 of the second adds half a
    // centimetre: rows 95 and 1 give 95.5 cm, stored as 0.955 m.
    act("pick picker 0 95");
    act("pick picker 1 1");
    act("bar right");
    EXPECT_EQ(body->topViewController(), body->bodyController.get());
    act("tap weightButton");
    act("pick picker 0 60");
    act("pick picker 1 10");
    act("bar right");
    // The same day again replaces the day's value.
    act("tap weightButton");
    // Row 61 stands for 20 + 61 = 81 kg. It takes the place of the first weight of 5 March, which
    // is why the series below has a single entry.
    act("pick picker 0 61");
    act("pick picker 1 0");
    act("bar right");
    // Two days later.
    act("clock 2012-03-07 09:00");
    act("tap chestButton");
    act("pick picker 0 94");
    act("pick picker 1 0");
    act("bar right");
    // A cancel records nothing.
    act("tap weightButton");
    // Had it been stored, this row would have added 110 kg under 7 March.
    act("pick picker 0 90");
    act("bar left");
    EXPECT_EQ(body->topViewController(), body->bodyController.get());

    // Vectors of floats compare exactly, so the picker has to produce the very float that the
    // literal 0.955f gives, not one close to it.
    EXPECT_EQ(config->chests, (std::vector<float>{0.955f, 0.94f}));
    EXPECT_EQ(config->chestsDates, (std::vector<platform::Date>{date(2012, 3, 5), date(2012, 3, 7)}));
    EXPECT_EQ(config->weights, (std::vector<float>{81.0f}));
    EXPECT_EQ(config->weightsDates, (std::vector<platform::Date>{date(2012, 3, 5)}));
    // The chest has values on two days and shows the latest. The weight was entered twice on one
    // day, which counts as one day, so its label still asks for another.
    EXPECT_EQ(body->chestGraphDesc->text(), "Chest: 94.0 cm");
    EXPECT_EQ(body->weightGraphDesc->text(), "Please enter your weight\nfor 1 more day to start tracking");

    // The script reads the settings from disk, so they have to be written first. The checks in
    // memory come before the skip and therefore run without Python too.
    config->saveState();
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    // plistlib returns dates without a zone, in UTC. The 00:00 in the expected output shows that
    // an entry holds the start of its day and not the hour of entry, which was 09:00 on 7 March.
    auto result = testing_support::runPython(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    p = plistlib.load(f)
for key in ('chests', 'weights'):
    print(key, ' '.join('%.3f' % v for v in p[key]))
for key in ('chestsDates', 'weightsDates'):
    print(key, ' '.join(d.strftime('%Y-%m-%d %H:%M') for d in p[key]))
)",
                                             {config->filePath});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              "chests 0.955 0.940\nweights 81.000\n"
              "chestsDates 2012-03-05 00:00 2012-03-07 00:00\nweightsDates 2012-03-05 00:00\n");
}

// The value entered last is the current one, after the clock was set back as after a move from a
// zone east of UTC+12 on the same date: the screen, the picker's next start and the report's
// "now" column show it, and a second value of a date replaces the first.
TEST_F(BodyEntryTest, theValueEnteredLastIsCurrentAfterAClockOrZoneChange) {
    struct Case {
        const char* name;
        const char* zone;
        const char* dayBefore;
        const char* day;
        const char* change;
        std::vector<float> expected;
    };
    // A new value first removes the one of the same date and then goes to the end, so the series
    // is in order of entry, not of date. In the first case 80 is entered on the 4th, 89 on the 5th
    // and 90 on the 4th again: 80 goes and {89, 90} is left. Where the date stays the 14th, 90
    // replaces 89 and leaves {80, 90}.
    const Case cases[] = {
        {"the clock set back a day",
         "UTC",
         "clock 2012-03-04 09:00",
         "clock 2012-03-05 09:00",
         "clock 2012-03-04 12:00",
         {89.0f, 90.0f}},
        {"New Zealand in summer to Sydney on one date",
         "Pacific/Auckland",
         "clock 2026-12-13 10:00",
         "clock 2026-12-14 10:00",
         "zone Australia/Sydney",
         {80.0f, 90.0f}},
        {"Tonga to London on one date",
         "Pacific/Tongatapu",
         "clock 2026-12-13 20:00",
         "clock 2026-12-14 20:00",
         "zone Europe/London",
         {80.0f, 90.0f}},
        // 20:00 on the 14th in Kiritimati is 20:00 on the 13th in Honolulu.
        {"Kiritimati to Honolulu, a date back",
         "Pacific/Kiritimati",
         "clock 2026-12-13 20:00",
         "clock 2026-12-14 20:00",
         "zone Pacific/Honolulu",
         {89.0f, 90.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSeries();
        show();
        // The zone comes before the clock commands because their times are local ones: 20:00 has
        // to mean 20:00 in the case's own zone.
        act(std::string("zone ") + c.zone);
        act(c.dayBefore);
        enterWeight(80);
        act(c.day);
        enterWeight(89);
        act(c.change);
        enterWeight(90);
        EXPECT_EQ(config->weights, c.expected);
        EXPECT_EQ(config->getWeight(), 90.0f);
        // Two dates remain in each case, enough for the label to show a value instead of asking
        // for more days.
        EXPECT_EQ(body->weightGraphDesc->text(), "Weight: 90.00 kg");
        act("tap weightButton");
        ASSERT_NE(body->weightPicker, nullptr);
        EXPECT_FLOAT_EQ(body->weightPicker->weight, 90.0f);
        act("bar left");
        // The first "bar left" cancels the picker; this second one reaches the body screen, where
        // the same button opens the report.
        act("bar left");
        ASSERT_EQ(body->topViewController(), body->reportController);
        EXPECT_EQ(reportRow(DareRadovur::Weight)[0], "90.0");
        close();
    }
}

} // namespace
