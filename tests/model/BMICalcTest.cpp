/*
 * Checks the calorie, activity and body-mass figures that BMICalc derives from a Config. The
 * fixture ties one calculator to one Config, so a test changes age, height, sex or weights on the
 * Config and then calls the calculator, whose answer has to follow without rebuilding it. Tables
 * of inputs, many of them placed just below and exactly on a threshold, drive most of the checks,
 * and NaN rows cover input that fails every comparison. The category texts come from a small
 * resource bundle that the fixture installs before each test and replaces afterwards.
 */
#include "model/BMICalc.h"

#include "ModelTest.h"
#include "model/Config.h"
#include "platform/foundation/Bundle.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class BMICalcTest : public ModelTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the bundle folder is built under m_root.
        ModelTest::SetUp();
        // A resource bundle of our own, so the test does not depend on the shipped texts.
        const std::string bundle = m_root + "/bundle";
        std::filesystem::create_directories(bundle);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the bundle path is switched to its folder.
        std::ofstream(bundle + "/Localizable.strings")
            << "\"zirezudiz__ Underweight\" = \"Underweight\";\n"
               "\"zirezudiz__ Normal Weight\" = \"Normal Weight\";\n"
               "\"zirezudiz__ Overweight\" = \"Overweight\";\n"
               "\"zirezudiz__ Obese\" = \"Obese\";\n";
        platform::Bundle::setMainPath(bundle);
    }
    void TearDown() override {
        // The main bundle path is static state that outlives the fixture, so it is pointed back at
        // the project's resources for whatever test runs next in this process.
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        ModelTest::TearDown();
    }
    Config config;
    // Declared after config because members are built in order of declaration and calc is
    // constructed from config.
    BMICalc calc{config};
};

TEST_F(BMICalcTest, caloriesPerMinuteBySpeedBand) {
    struct Case {
        float speed;
        float factor;
    };
    // A band's lower edge belongs to it: 6.43 still has factor 4, 6.44 already 5. Standing still
    // has its own factor of 1.55, any tiny movement gives 2, and the top band has no upper limit,
    // so infinity gives 16. Negative and NaN speeds burn nothing.
    const Case cases[] = {
        {0.0f, 1.55f},   {0.01f, 2.0f},   {3.99f, 2.0f},
        {4.02f, 2.75f},  {4.83f, 3.5f},   {5.63f, 4.0f},
        {6.43f, 4.0f},   {6.44f, 5.0f},   {7.4f, 6.0f},
        {8.05f, 8.0f},   {9.65f, 8.0f},   {9.66f, 10.0f},
        {12.87f, 13.5f}, {16.09f, 16.0f}, {20.0f, 16.0f},
        {-1.0f, 0.0f},   {kNaN, 0.0f},    {std::numeric_limits<float>::infinity(), 16.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // 68 kg: the weight of an empty series.
        EXPECT_EQ(calc.calculateCalories(c.speed), c.factor * 3.5f * 68.0f / 200.0f);
    }
    // A literal figure backs up the formula used in the loop: 1.55 * 3.5 * 68 / 200 = 1.8445.
    EXPECT_NEAR(calc.calculateCalories(0.0f), 1.8445f, 1e-5);
    config.updateWeight(100.0f);
    // Speed 5.0 lies between the edges 4.83 and 5.63, so its factor is 3.5, and the weight just
    // entered replaces the default 68 kg.
    EXPECT_EQ(calc.calculateCalories(5.0f), 3.5f * 3.5f * 100.0f / 200.0f);
}

TEST_F(BMICalcTest, activityClassBySpeed) {
    struct Case {
        float speed;
        int32_t mode;
    };
    // The classes change at 6.44 and 9.66, which are also edges of the calorie bands. Zero,
    // negative and NaN speeds all count as class 0.
    const Case cases[] = {
        {0.0f, 0},  {-3.0f, 0}, {kNaN, 0},  {0.1f, 1},  {6.43f, 1},
        {6.44f, 2}, {9.65f, 2}, {9.66f, 3}, {40.0f, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(calc.detectMode(c.speed), c.mode);
    }
}

// At the default height, 74 kg is a BMI of about 25.01, which an adult would see as overweight.
// The first three rows therefore come out empty because of the age alone.
TEST_F(BMICalcTest, bmiCategoryIsForAdultsOnly) {
    struct Case {
        const char* name;
        float age;
        float weight;
        std::string text;
    };
    // 1.72 m: BMI = weight / 2.9584.
    const Case cases[] = {
        {"age never set", 0.0f, 74.0f, ""},
        {"under 18", 17.9f, 74.0f, ""},
        {"NaN age", kNaN, 74.0f, ""},
        {"underweight", 18.0f, 50.0f, "Underweight"},
        {"normal", 30.0f, 60.0f, "Normal Weight"},
        {"overweight", 18.0f, 80.0f, "Overweight"},
        {"obese", 40.0f, 100.0f, "Obese"},
        {"NaN weight", 30.0f, kNaN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.age = c.age;
        config.weights = {c.weight};
        config.weightsDates = {platform::Date()};
        EXPECT_EQ(calc.getBMIDesc(), c.text);
    }
    config.age = 18.0f;
    config.height = 2.0f;
    config.weights = {100.0f}; // BMI exactly 25.0
    // 100 / (2 * 2) is exact in floating point, so this tests the edge itself: 25.0 already counts
    // as overweight.
    EXPECT_EQ(calc.getBMI(), 25.0f);
    EXPECT_EQ(calc.getBMIDesc(), "Overweight");
}

TEST_F(BMICalcTest, bmiColourFollowsTheCategoryWhateverTheAge) {
    constexpr platform::Color kYellow{253.0 / 255.0, 226.0 / 255.0, 113.0 / 255.0, 1.0};
    struct Case {
        const char* name;
        float weight;
        platform::Color colour;
    };
    // 2.0 m: BMI = weight / 4.
    const Case cases[] = {
        {"underweight", 73.9f, kYellow},
        {"normal from 18.5", 74.0f, platform::Color::greenColor()},
        {"overweight from 25", 100.0f, kYellow},
        {"just under obese", 119.9f, kYellow},
        {"obese from 30", 120.0f, platform::Color::redColor()},
        {"no BMI", kNaN, platform::Color::whiteColor()},
    };
    // An age of 0 leaves the category text empty, yet the colour is still expected, so the two
    // must not share the age check.
    config.age = 0.0f;
    config.height = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.weights = {c.weight};
        config.weightsDates = {platform::Date()};
        EXPECT_EQ(calc.getBMIColor(), c.colour);
    }
}

TEST_F(BMICalcTest, idealWeights) {
    struct Case {
        const char* name;
        bool isMen;
        float height;
        float ideal;
    };
    // Five feet is 60 inches. Each inch above that adds 2.3 kg for a man (50 + 10 * 2.3 = 73) and
    // 1.7 kg for a woman (49 + 10 * 1.7 = 66). Shorter or NaN heights stay at the base weight.
    const Case cases[] = {
        {"man of five feet", true, 1.524f, 50.0f},
        {"man of 70 inches", true, 1.778f, 73.0f},
        {"short man", true, 1.3f, 50.0f},
        {"NaN height", true, kNaN, 50.0f},
        {"woman of five feet", false, 1.524f, 49.0f},
        {"woman of 70 inches", false, 1.778f, 66.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.isMen = c.isMen;
        config.height = c.height;
        EXPECT_NEAR(calc.getIdealWeight(), c.ideal, 1e-3);
    }
    config.height = 2.0f;
    // At 2 m the BMI limits are multiplied by 4: 18.5 gives 74 kg and 24.9 gives 99.6 kg.
    EXPECT_EQ(calc.getIdealWeightBMIMin(), 74.0f);
    EXPECT_EQ(calc.getIdealWeightBMIMax(), 99.6f);
}

TEST_F(BMICalcTest, preferredBmiBySexAndAge) {
    config.height = 2.0f;
    config.weights = {80.0f};
    config.weightsDates = {platform::Date()};
    config.isMen = true;
    // 80 kg at 2 m is a BMI of 20, so a man's preferred BMI is 21.5 and the matching weight 86 kg.
    // Age plays no part in his formula.
    EXPECT_FLOAT_EQ(calc.getPeopleIdealBMI(), 0.5f * 20.0f + 11.5f);
    EXPECT_FLOAT_EQ(calc.getPeopleIdealBMIWeight(), (0.5f * 20.0f + 11.5f) * 4.0f);
    config.isMen = false;
    // Age unset counts as 30 here.
    EXPECT_FLOAT_EQ(calc.getPeopleIdealBMI(), 0.4f * 20.0f + 0.03f * 30.0f + 11.0f);
}

} // namespace
