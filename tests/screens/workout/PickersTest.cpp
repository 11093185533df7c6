// The weight, length and age pickers: the rows a value stands on, the value a choice hands back
// in each unit system, and the screens as the meter pushes them.

#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/ui/BarButtonItem.h"
#include "screens/workout/AgePicker.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <cmath>
#include <limits>

namespace {

using Units = LenghtPicker::Units;

// Comparisons with not-a-number are false, so it can slip through a range clamp. The row tables
// use it both as a value and as the largest length.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The first wheel starts at 20 kg or 44 lb, and the second counts steps of 50 g or a tenth of a
// pound. So 72.33 kg stands on rows 52 and 6, since 72 - 20 = 52 and 330 / 50 is cut to 6. 68 kg
// is 149.91 lb and stands on 105 and 9.
TEST(WeightPickerRows, valuesStandOnTheirRows) {
    struct Case {
        const char* name;
        float kilograms;
        bool metric;
        WeightPicker::Rows rows;
    };
    // Cutting down alone would show 70.9996 kg as 70.95 and a stored 51 lb as 50.9, so a value a
    // hair under the next step must carry into it. Values outside the wheels, infinity included,
    // stop at the nearest end, and not-a-number stands on the first row.
    const Case cases[] = {
        {"whole kilograms", 68.0f, true, {48, 0}},
        {"330 g cut down to the 50 g step", 72.33f, true, {52, 6}},
        {"68 kg is 149.9 lb", 68.0f, false, {105, 9}},
        {"just under a kilogram carries into the next", 70.9996f, true, {51, 0}},
        {"51 lb stored and read back carries", Converter::poundsToKgs(51.0f), false, {7, 0}},
        {"below 20 kg stands on the first row", 19.5f, true, {0, 0}},
        {"below 44 lb stands on the first row", 19.5f, false, {0, 0}},
        {"above the wheel stands on the last row", 250.0f, true, {180, 19}},
        {"above the pound wheel", 250.0f, false, {396, 9}},
        {"highest metric value", 200.95f, true, {180, 19}},
        {"zero", 0.0f, true, {0, 0}},
        {"negative", -5.0f, false, {0, 0}},
        {"not a number", kNaN, true, {0, 0}},
        {"infinite", std::numeric_limits<float>::infinity(), false, {396, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeightPicker::rowsForWeight(c.kilograms, c.metric), c.rows);
    }
}

// Goes through every pair of rows in both unit systems. Rows to kilograms and back must be exact,
// or a weight would creep by a step each time the picker is opened and saved.
TEST(WeightPickerRows, everyChoiceComesBackOnItsRowsWithoutDrift) {
    for (bool metric : {true, false}) {
        int wholes = metric ? WeightPicker::kKilogramRows : WeightPicker::kPoundRows;
        int fractions = metric ? WeightPicker::kGramRows : WeightPicker::kTenthRows;
        for (int r0 = 0; r0 < wholes; ++r0)
            for (int r1 = 0; r1 < fractions; ++r1) {
                float kilograms = WeightPicker::weightForRows(r0, r1, metric);
                WeightPicker::Rows rows = WeightPicker::rowsForWeight(kilograms, metric);
                // An ASSERT, so the first bad pair ends the test instead of filling the log with
                // thousands of lines.
                ASSERT_EQ(rows, (WeightPicker::Rows{r0, r1})) << metric << " " << r0 << " " << r1;
                // Choosing the shown rows again stores the very same kilograms.
                ASSERT_EQ(WeightPicker::weightForRows(rows.whole, rows.fraction, metric), kilograms);
            }
    }
}

// Row 106 is 106 + 44 = 150 lb, which comes back as 68.0389 kg. Rows 52 and 6 give 72.3 kg: a
// value that was cut down to its row, such as 72.33, does not get the lost grams back.
TEST(WeightPickerRows, choicesHandBackKilograms) {
    EXPECT_FLOAT_EQ(WeightPicker::weightForRows(106, 0, false), 150.0f / 2.2046225f);
    EXPECT_NEAR(WeightPicker::weightForRows(106, 0, false), 68.0389, 5e-5);
    EXPECT_FLOAT_EQ(WeightPicker::weightForRows(52, 6, true), 72.3f);
    EXPECT_FLOAT_EQ(WeightPicker::weightForRows(0, 0, true), 20.0f);
    EXPECT_FLOAT_EQ(WeightPicker::weightForRows(180, 19, true), 200.95f);
}

// A wheel has a row for zero plus the largest value rounded to the nearest whole unit. For 3 m
// that is 300 + 1 rows in centimetres, 118.11 in giving 118 + 1, and 9.84 ft giving 10 + 1. A
// zero, negative or not-a-number maximum leaves the zero row alone.
TEST(LenghtPickerRows, wheelSizesFollowTheLargestValue) {
    struct Case {
        float max;
        Units units;
        int rows;
    };
    const Case cases[] = {
        {3.0f, Units::Metric, 301}, {3.0f, Units::Inches, 119}, {3.0f, Units::Feet, 11},
        {2.0f, Units::Metric, 201}, {2.0f, Units::Inches, 80},  {2.0f, Units::Feet, 8},
        {0.0f, Units::Metric, 1},   {kNaN, Units::Feet, 1},     {-1.0f, Units::Inches, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << " " << static_cast<int>(c.units));
        EXPECT_EQ(LenghtPicker::wholeRows(c.units, c.max), c.rows);
    }
}

TEST(LenghtPickerRows, valuesStandOnTheirRows) {
    struct Case {
        const char* name;
        float metres;
        Units units;
        LenghtPicker::Rows rows;
    };
    const Case cases[] = {
        {"172 cm", 1.72f, Units::Metric, {172, 0, 0}},
        {"67.717 in is 67 and three quarters", 1.72f, Units::Inches, {67, 3, 0}},
        {"5 ft 7.7 in", 1.72f, Units::Feet, {5, 7, 7}},
        {"142.8 cm is cut down to 142.5", 1.428f, Units::Metric, {142, 1, 0}},
        {"28.11 in", 0.714f, Units::Inches, {28, 0, 0}},
        {"29.90 in carries into 30", 0.7595f, Units::Inches, {30, 0, 0}},
        {"64.96 in carries into 5 ft 5", 1.65f, Units::Feet, {5, 5, 0}},
        {"exactly five feet", 1.524f, Units::Feet, {5, 0, 0}},
        {"above the largest value, metric", 3.5f, Units::Metric, {300, 0, 0}},
        {"above the largest value, inches", 3.5f, Units::Inches, {118, 3, 0}},
        {"above the largest value, feet", 3.5f, Units::Feet, {10, 11, 9}},
        {"zero", 0.0f, Units::Feet, {0, 0, 0}},
        {"negative", -1.0f, Units::Metric, {0, 0, 0}},
        {"not a number", kNaN, Units::Inches, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The largest value is 3 m in all rows. A length of 3.5 m stops at 300.0 cm in metric, but
        // at the last row of every wheel in inches and feet.
        EXPECT_EQ(LenghtPicker::rowsForLength(c.metres, c.units, 3.0f), c.rows);
    }
}

TEST(LenghtPickerRows, everyChoiceComesBackOnItsRowsWithoutDrift) {
    for (float max : {2.0f, 3.0f})
        for (Units units : {Units::Metric, Units::Inches, Units::Feet}) {
            // The second wheel holds half centimetres, quarter inches or whole inches, and the
            // third, tenths of an inch, exists for feet. Elsewhere the innermost loop runs once
            // with row 0.
            int seconds = units == Units::Metric ? 2 : units == Units::Inches ? 4 : 12;
            int thirds = units == Units::Feet ? 10 : 1;
            for (int r0 = 0; r0 < LenghtPicker::wholeRows(units, max); ++r0)
                for (int r1 = 0; r1 < seconds; ++r1)
                    for (int r2 = 0; r2 < thirds; ++r2) {
                        LenghtPicker::Rows chosen{r0, r1, r2};
                        float metres = LenghtPicker::lengthForRows(chosen, units);
                        // The top rows reach past the largest value: with 3 m the wheels offer
                        // 300.5 cm and 10 ft 11.9 in. These choices must come back unchanged too,
                        // so the limit may not be applied to them as a plain cut at max.
                        LenghtPicker::Rows shown = LenghtPicker::rowsForLength(metres, units, max);
                        ASSERT_EQ(shown, chosen)
                            << static_cast<int>(units) << " " << r0 << " " << r1 << " " << r2;
                        ASSERT_EQ(LenghtPicker::lengthForRows(shown, units), metres);
                    }
        }
}

// 5 ft 7.7 in is 1.524 + 0.19558 = 1.71958 m, so a height entered as 1.72 m changes slightly once
// it is chosen on the feet wheels.
TEST(LenghtPickerRows, choicesHandBackMetres) {
    EXPECT_FLOAT_EQ(LenghtPicker::lengthForRows({172, 1, 0}, Units::Metric), 1.725f);
    EXPECT_FLOAT_EQ(LenghtPicker::lengthForRows({67, 3, 0}, Units::Inches), 67.75f * 0.0254f);
    EXPECT_NEAR(LenghtPicker::lengthForRows({5, 7, 7}, Units::Feet), 5 * 0.3048 + 7.7 * 0.0254, 1e-6);
}

// Rows start at age 5 and end at 150, so 30 stands on row 25. The limits must be applied while the
// age is still unsigned: subtracting 5 from 4 would wrap round, and four billion does not fit an
// int.
TEST(AgePickerRows, agesStandOnTheNearestRow) {
    const std::pair<uint32_t, int> cases[] = {{30, 25}, {5, 0},     {150, 145},        {4, 0},
                                              {0, 0},   {151, 145}, {4000000000u, 145}};
    for (auto [age, row] : cases)
        EXPECT_EQ(AgePicker::rowForAge(age), row) << age;
}

class PickerScreenTest : public MeterTest {
protected:
    // Needs showMeter first, since the meter does the pushing. The short run lets the screen
    // finish appearing before its wheels are read. The screen stays the property of the test.
    void push(platform::ViewController& screen) {
        meter->pushViewController(screen, false);
        run(0.1);
    }
};

TEST_F(PickerScreenTest, weightPickerShowsTheWeightAndOffersOnlyTheButtonsItsOwnerWants) {
    config->metricMode = 2;
    showMeter();
    WeightPicker picker(*config);
    // Title and wheels are there straight from the constructor, before the screen is pushed.
    EXPECT_EQ(picker.title(), "Weight");
    ASSERT_NE(picker.picker, nullptr);
    int saves = 0, updates = 0;
    picker.setWeight(72.33f);
    picker.setComment("Choose your current weight");
    // The delegate decides whether the button is offered, and the selector is what a tap calls. No
    // cancel delegate is set, so the left side of the bar stays empty.
    picker.saveDelegate = this;
    picker.saveSelector = [&] { ++saves; };
    picker.updateDelegate = this;
    picker.updateSelector = [&] { ++updates; };
    push(picker);
    EXPECT_EQ(picker.commentLabel->text(), "Choose your current weight");
    EXPECT_EQ(picker.navigationItem().rightBarButtonItem, picker.saveButton);
    EXPECT_EQ(picker.navigationItem().leftBarButtonItem, nullptr) << "no cancel pair";
    EXPECT_EQ(picker.picker->selectedRowInComponent(0), 52);
    EXPECT_EQ(picker.picker->selectedRowInComponent(1), 6);
    EXPECT_EQ(picker.picker->numberOfRowsInComponent(0), 181);
    EXPECT_EQ(picker.titleForRow(*picker.picker, 52, 0), "72 kg");
    EXPECT_EQ(picker.titleForRow(*picker.picker, 6, 1), "300 g");

    // Only the gram wheel moves; the weight is made anew from both.
    picker.picker->userSelectRow(1, 1);
    // Gram row 1 is 50 g, so 72 kg and 50 g make 72.05. The 30 g the wheels could not show in
    // 72.33 are gone after the first turn.
    EXPECT_FLOAT_EQ(picker.weight, 72.05f);
    EXPECT_EQ(updates, 1);
    PostRecorder posts({note::playClick});
    picker.saveButton->tap();
    EXPECT_EQ(posts.count(note::playClick), 1u);
    EXPECT_EQ(saves, 1);

    // The unit setting is read again at the next showing; the value stays in kilograms.
    meter->popToRootViewControllerAnimated(false);
    config->metricMode = 1;
    picker.setWeight(68.0f);
    // Taking the delegate away before the next push must remove the save button, so the bar is
    // rebuilt at each showing and not just at the first.
    picker.saveDelegate = nullptr;
    push(picker);
    EXPECT_EQ(picker.navigationItem().rightBarButtonItem, nullptr);
    EXPECT_EQ(picker.picker->numberOfRowsInComponent(0), 397);
    EXPECT_EQ(picker.widthForComponent(*picker.picker, 0), 90.0);
    EXPECT_EQ(picker.widthForComponent(*picker.picker, 1), 50.0);
    EXPECT_EQ(picker.titleForRow(*picker.picker, picker.picker->selectedRowInComponent(0), 0), "149 lb");
    EXPECT_EQ(picker.titleForRow(*picker.picker, picker.picker->selectedRowInComponent(1), 1), ".9");
    // Showing a weight must not rewrite it. The wheels stand on 149.9 lb, about 67.99 kg, yet the
    // stored value stays 68 until a wheel is turned.
    EXPECT_FLOAT_EQ(picker.weight, 68.0f);
}

TEST_F(PickerScreenTest, lengthPickerWheelsFollowUnitsAndFeetMode) {
    struct Case {
        const char* name;
        uint32_t metricMode;
        bool feetsMode;
        int components;
        const char* titles[3];
    };
    // Feet mode matters in imperial units alone, and there it brings the third wheel. The empty
    // third titles are fillers that the loop over the components does not reach.
    const Case cases[] = {
        {"metric ignores feet mode", 2, true, 2, {"172 cm", ",0", ""}},
        {"inches", 1, false, 2, {"67''", "¾", ""}},
        {"feet", 1, true, 3, {"5'", "7''", ".7"}},
    };
    showMeter();
    LenghtPicker picker(*config);
    int updates = 0;
    picker.updateDelegate = this;
    picker.updateSelector = [&] { ++updates; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        // Set again for each row because turning a wheel at the end of the previous row replaced
        // the length. All three setters come before the push, so the wheels are built from them.
        picker.setLength(1.72f);
        picker.setFeetsMode(c.feetsMode);
        picker.setMax(3.0f);
        push(picker);
        ASSERT_NE(picker.picker, nullptr);
        ASSERT_EQ(picker.picker->numberOfComponents(), c.components);
        for (int i = 0; i < c.components; ++i)
            EXPECT_EQ(picker.titleForRow(*picker.picker, picker.picker->selectedRowInComponent(i), i),
                      c.titles[i]);
        int before = updates;
        // Chooses the row that is already selected. It still counts as a turn: the owner is told
        // and the length is made anew from the rows.
        picker.picker->userSelectRow(picker.picker->selectedRowInComponent(1), 1);
        EXPECT_EQ(updates, before + 1);
        // Compared by rows, not metres: 1.72 m on the inch wheels turns into 67.75 in, or 1.72085
        // m, which stands on the same rows.
        EXPECT_EQ(LenghtPicker::rowsForLength(picker.length, picker.units(), 3.0f),
                  LenghtPicker::rowsForLength(1.72f, picker.units(), 3.0f));
        // Popped so that the next row pushes the same picker afresh with its new units.
        meter->popToRootViewControllerAnimated(false);
    }
}

TEST_F(PickerScreenTest, agePickerStoresEveryTurn) {
    showMeter();
    AgePicker picker(*config);
    picker.setAge(30);
    push(picker);
    ASSERT_NE(picker.picker, nullptr);
    EXPECT_EQ(picker.picker->selectedRowInComponent(0), 25);
    EXPECT_EQ(picker.titleForRow(*picker.picker, 25, 0), "30 years");
    EXPECT_EQ(picker.navigationItem().rightBarButtonItem, nullptr);
    // Row 0 is age 5. The age must be stored even with nobody listening, and the missing delegate
    // must not cause a call.
    picker.picker->userSelectRow(0, 0);
    EXPECT_EQ(picker.age, 5u) << "no update target: stored, nothing called";
    uint32_t seen = 0;
    picker.updateDelegate = this;
    // Copies the age at the moment of the call, which proves that the new value is stored before
    // the owner is told.
    picker.updateSelector = [&] { seen = picker.age; };
    picker.picker->userSelectRow(145, 0);
    EXPECT_EQ(seen, 150u);
}

TEST_F(PickerScreenTest, pickerScreensShowWithoutOverlaps) {
    // Imperial units together with feet mode below give the length picker its three wheels, the
    // most crowded layout it has.
    config->metricMode = 1;
    showMeter();
    WeightPicker weight(*config);
    weight.setComment("Choose your current weight");
    weight.setWeight(80.0f);
    // Both delegates are set so that save and cancel share the bar with the title, which leaves
    // the least room. The selectors do nothing, since no button is tapped here.
    weight.saveDelegate = weight.cancelDelegate = this;
    weight.saveSelector = weight.cancelSelector = [] {};
    LenghtPicker length(*config);
    length.setComment("Choose your height");
    length.setFeetsMode(true);
    length.setLength(1.8f);
    length.setTitle("My height");
    AgePicker age(*config);
    age.setComment("Choose your age");
    age.setTitle("Age");
    const std::pair<platform::ViewController*, const char*> screens[] = {
        {&weight, "weight_picker"}, {&length, "lenght_picker"}, {&age, "age_picker"}};
    for (auto [screen, name] : screens) {
        SCOPED_TRACE(name);
        push(*screen);
        std::string dump = writeScreen(*window, name);
        // All three comments begin with these words, so one search shows that each screen really
        // put its comment on view.
        EXPECT_NE(dump.find("Choose your"), std::string::npos) << dump;
        expectNoOverlappingLabels(screen->view());
        // Returns to the meter before the next picker is pushed, so each picture and overlap check
        // sees one picker at a time.
        meter->popToRootViewControllerAnimated(false);
    }
}
