// The root screen: values or hints, graph bounds with and without desired values, the BMI line
// and the silhouette, all redrawn from Config.

#include "platform/device/LayoutCheck.h"
#include "platform/graphics/Image.h"
#include "screens/workout/Graph.h"
#include "tests/screens/body/BodyTest.h"

namespace {

// Adds nothing to BodyTest except a suite name of its own. Each test prepares config and calls
// show() before it reads body; later changes to config are followed by refresh() or another
// show().
class BodyDisplayTest : public BodyTest {};

TEST_F(BodyDisplayTest, withoutEntriesEverySeriesAsksForTwoDays) {
    // Selects the woman's silhouette checked at the end. BMI is switched on so that the empty BMI
    // labels below come from the missing weight and not from the setting.
    config->isMen = false;
    config->showBMI = true;
    show();
    // Stops the test here if the view has not loaded, before the label pointers below are used.
    ASSERT_TRUE(body->isNibLoaded);
    const std::pair<platform::Label*, const char*> hints[] = {
        {body->chestGraphDesc, "Please enter chest size\nfor 2 days to start tracking"},
        {body->waistGraphDesc, "Please enter waist size\nfor 2 days to start tracking"},
        {body->hipsGraphDesc, "Please enter hips size\nfor 2 days to start tracking"},
        {body->weightGraphDesc, "Please enter your weight\nfor 2 days to start tracking"},
    };
    for (auto [label, text] : hints) {
        SCOPED_TRACE(text);
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->textColor(), platform::Color::whiteColor());
    }
    for (auto* label : {body->chestGraphMaxLabel, body->chestGraphMinLabel, body->waistGraphMaxLabel,
                        body->waistGraphMinLabel, body->hipsGraphMaxLabel, body->hipsGraphMinLabel,
                        body->weightGraphMaxLabel, body->weightGraphMinLabel})
        EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(body->idealDescLabel->isHidden());
    EXPECT_EQ(body->bmiLabel->text(), "");
    EXPECT_EQ(body->bmiDescLabel->text(), "");
    ASSERT_NE(body->bodyShape->image(), nullptr);
    EXPECT_EQ(body->bodyShape->image()->name(), "raz_woman_shape.png");
}

TEST_F(BodyDisplayTest, oneEntryAsksForOneMoreDayAndIsStillGraphed) {
    // Each entry is a day offset and a value, 0 being the latest day here. Lengths are stored in
    // metres, so 0.95 is 95 cm.
    fill(config->chests, config->chestsDates, {{0, 0.95f}});
    show();
    EXPECT_EQ(body->chestGraphDesc->text(), "Please enter chest size\nfor 1 more day to start tracking");
    // The single point reaches the graph even though the bounds stay hidden and the hint is still
    // shown.
    EXPECT_EQ(body->chestGraph->processedLength, 1u);
    EXPECT_TRUE(body->chestGraphMaxLabel->isHidden());
}

// The longest hints, one entry in every series, show whole: the layout check marks none of them.
TEST_F(BodyDisplayTest, theOneMoreDayHintsShowWhole) {
    fill(config->chests, config->chestsDates, {{0, 0.95f}});
    fill(config->waists, config->waistsDates, {{0, 0.8f}});
    fill(config->hips, config->hipsDates, {{0, 0.9f}});
    fill(config->weights, config->weightsDates, {{0, 70.0f}});
    show();
    // Made after show(), when the labels already hold their hints.
    const platform::LayoutCheck check(*window);
    for (auto* label :
         {body->chestGraphDesc, body->waistGraphDesc, body->hipsGraphDesc, body->weightGraphDesc}) {
        SCOPED_TRACE(label->text());
        // Makes sure the long wording is what gets checked; a label with a shorter text could pass
        // without proving anything.
        EXPECT_NE(label->text().find("for 1 more day"), std::string::npos);
        EXPECT_EQ(check.marks(*label), "");
    }
}

TEST_F(BodyDisplayTest, valuesAndBoundsInTheUsersUnits) {
    // The description shows the latest entry, while top and bottom show the largest and smallest:
    // weights of 71 and then 70 give 70.00 kg between 71.0 and 70.0. Storage is metric, so 0.952 m
    // / 0.0254 = 37.48 shows as 37.5'' and 70 kg * 2.20462 as 154.32 lb. Weight has two decimals
    // in its description and one in its bounds.
    struct Case {
        const char* name;
        bool metric;
        DareRadovur::Series series;
        std::vector<std::pair<int, float>> entries;
        const char* desc;
        const char* top;
        const char* bottom;
    };
    using S = DareRadovur::Series;
    const Case cases[] = {
        {"chest in centimetres",
         true,
         S::Chest,
         {{-1, 0.94f}, {0, 0.952f}},
         "Chest: 95.2 cm",
         "95.2 cm",
         "94.0 cm"},
        {"chest in inches", false, S::Chest, {{-1, 0.94f}, {0, 0.952f}}, "Chest: 37.5''", "37.5''", "37.0''"},
        {"waist in inches", false, S::Waist, {{-1, 0.80f}, {0, 0.81f}}, "Waist: 31.9''", "31.9''", "31.5''"},
        {"weight in kilograms",
         true,
         S::Weight,
         {{-1, 71.0f}, {0, 70.0f}},
         "Weight: 70.00 kg",
         "71.0 kg",
         "70.0 kg"},
        {"weight in pounds",
         false,
         S::Weight,
         {{-1, 71.0f}, {0, 70.0f}},
         "Weight: 154.32 lb",
         "156.5 lb",
         "154.3 lb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Config for each case, so no entries carry over from the one before. TwitMessage is
        // constructed from it and is therefore made again too.
        config = std::make_unique<Config>(false);
        config->metricMode = c.metric ? 2 : 1;
        // Mode 3 keeps a desired weight out of the bounds, which leaves them to the entries alone.
        config->idealWeightMode = 3;
        twit = std::make_unique<TwitMessage>(*config);
        // These are references into the Config just made, so they have to be bound after it is
        // replaced, and fill writes straight into its lists.
        auto& values = c.series == S::Chest   ? config->chests
                       : c.series == S::Waist ? config->waists
                                              : config->weights;
        auto& dates = c.series == S::Chest   ? config->chestsDates
                      : c.series == S::Waist ? config->waistsDates
                                             : config->weightsDates;
        fill(values, dates, c.entries);
        show();
        platform::Label* desc = c.series == S::Chest   ? body->chestGraphDesc
                                : c.series == S::Waist ? body->waistGraphDesc
                                                       : body->weightGraphDesc;
        platform::Label* top = c.series == S::Chest   ? body->chestGraphMaxLabel
                               : c.series == S::Waist ? body->waistGraphMaxLabel
                                                      : body->weightGraphMaxLabel;
        platform::Label* bottom = c.series == S::Chest   ? body->chestGraphMinLabel
                                  : c.series == S::Waist ? body->waistGraphMinLabel
                                                         : body->weightGraphMinLabel;
        EXPECT_EQ(desc->text(), c.desc);
        EXPECT_FALSE(top->isHidden());
        EXPECT_EQ(top->text(), c.top);
        EXPECT_EQ(bottom->text(), c.bottom);
        // The screen is taken down before the next round replaces the Config it was shown with.
        close();
    }
}

TEST_F(BodyDisplayTest, desiredSizeWidensTheBoundsAndLeavesNothingBehindWhenSwitchedOff) {
    fill(config->chests, config->chestsDates, {{-2, 0.95f}, {-1, 1.02f}, {0, 0.98f}});
    config->idealChestMode = true;
    config->idealChest = 1.0f;
    show();
    // The desired size widens the bounds by a tenth each way: 1.0 gives 1.1 and 0.9, and the
    // entries from 0.95 to 1.02 lie within.
    EXPECT_FLOAT_EQ(body->chestGraph->currentMax, 1.1f);
    EXPECT_FLOAT_EQ(body->chestGraph->currentMin, 0.9f);
    EXPECT_FALSE(body->idealDescLabel->isHidden());
    EXPECT_EQ(body->idealDescLabel->text(), "Green - desired values");

    // Data above the widened top are drawn against their own top.
    config->updateChest(1.2f);
    body->refresh();
    EXPECT_FLOAT_EQ(body->chestGraph->currentMax, 1.2f);
    EXPECT_FLOAT_EQ(body->chestGraph->currentMin, 0.9f);

    config->idealChestMode = false;
    body->refresh();
    // With the desired size off, only the entries count: 1.2 is the value just added and 0.95 the
    // oldest one.
    EXPECT_FLOAT_EQ(body->chestGraph->currentMax, 1.2f);
    EXPECT_FLOAT_EQ(body->chestGraph->currentMin, 0.95f);
    // -1 stands for no desired value; the old 1.0 must not stay in the graph.
    EXPECT_FLOAT_EQ(body->chestGraph->desired, -1.0f);
    EXPECT_EQ(body->chestGraphMaxLabel->text(), "120.0 cm");
    EXPECT_EQ(body->chestGraphMinLabel->text(), "95.0 cm");
    EXPECT_TRUE(body->idealDescLabel->isHidden());
}

TEST_F(BodyDisplayTest, desiredWeightBoundsFollowTheDataAtEveryRefresh) {
    fill(config->weights, config->weightsDates, {{-2, 80.0f}, {-1, 85.0f}, {0, 82.0f}});
    config->idealWeightMode = 2;
    config->idealWeight = 70.0f;
    show();
    // A tenth above the desired 70 is 77, below the heaviest entry, so the top stays at 85. A
    // tenth below is 63, under all the entries, and becomes the bottom.
    EXPECT_FLOAT_EQ(body->weightGraph->currentMax, 85.0f);
    EXPECT_FLOAT_EQ(body->weightGraph->currentMin, 63.0f);
    config->idealWeightMode = 3;
    body->refresh();
    // Back to the lightest entry, which shows that refresh() works the bounds out anew and doesn't
    // only widen the old ones.
    EXPECT_FLOAT_EQ(body->weightGraph->currentMin, 80.0f);
    EXPECT_EQ(body->weightGraphMinLabel->text(), "80.0 kg");
    EXPECT_TRUE(body->idealDescLabel->isHidden());
}

TEST_F(BodyDisplayTest, bmiCategoryAndColourAtTheBandEdges) {
    constexpr platform::Color kYellow{253.0 / 255.0, 226.0 / 255.0, 113.0 / 255.0, 1.0};
    struct Case {
        float weight; // at a height of 2 m the BMI is a quarter of it
        const char* bmi;
        const char* category;
        platform::Color colour;
    };
    // Pairs on either side of each edge print the same number but differ in category: 73.96 / 4 =
    // 18.49 shows as 18.5 and is still Underweight, while 74 / 4 = 18.5 is Normal Weight. The
    // category must therefore come from the unrounded BMI, and an edge belongs to the band above
    // it.
    const Case cases[] = {
        {73.96f, "BMI: 18.5", "Underweight", kYellow},
        {74.0f, "BMI: 18.5", "Normal Weight", platform::Color::greenColor()},
        {99.96f, "BMI: 25.0", "Normal Weight", platform::Color::greenColor()},
        {100.0f, "BMI: 25.0", "Overweight", kYellow},
        {119.96f, "BMI: 30.0", "Overweight", kYellow},
        {120.0f, "BMI: 30.0", "Obese", platform::Color::redColor()},
    };
    config->showBMI = true;
    config->height = 2.0f;
    // An adult age, without which no category would be shown.
    config->age = 30.0f;
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        // The screen stays up through all the cases, so each one also checks that the colour and
        // category of the case before are replaced.
        config->updateWeight(c.weight);
        body->refresh();
        EXPECT_EQ(body->bmiLabel->text(), c.bmi);
        EXPECT_EQ(body->bmiDescLabel->text(), c.category);
        EXPECT_FALSE(body->bmiDescLabel->isHidden());
        EXPECT_EQ(body->bmiLabel->textColor(), c.colour);
        EXPECT_EQ(body->bmiDescLabel->textColor(), c.colour);
    }
}

TEST_F(BodyDisplayTest, noBmiCategoryForMinorsOrAnUnsetAge) {
    config->showBMI = true;
    config->height = 2.0f;
    fill(config->weights, config->weightsDates, {{0, 108.0f}});
    // 108 / 4 = 27 would be Overweight for an adult. 17.99 shows that the age is not rounded up to
    // 18, and 0 is an age that was not set. The number itself stays, in white.
    for (float age : {17.0f, 0.0f, 17.99f}) {
        SCOPED_TRACE(age);
        config->age = age;
        show();
        EXPECT_EQ(body->bmiLabel->text(), "BMI: 27.0");
        EXPECT_EQ(body->bmiLabel->textColor(), platform::Color::whiteColor());
        EXPECT_TRUE(body->bmiDescLabel->isHidden());
    }
    config->showBMI = false;
    body->refresh();
    EXPECT_EQ(body->bmiLabel->text(), "");
}

} // namespace
