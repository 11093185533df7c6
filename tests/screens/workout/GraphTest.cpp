// The graph widget's scale and thinning, its drawing, and the meter's use of it: series, units
// and scale labels per graph mode.

#include "screens/workout/Graph.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Label.h"
#include "tests/screens/workout/MeterTest.h"

#include <memory>
#include <vector>

namespace {

// Checks the graph widget by itself and then as the meter feeds it. A Graph takes a shared,
// read-only series plus settings in which -1 means automatic or absent; prepareData turns them
// into a scale and a thinned copy, and drawRect draws from these. The widget tests read the
// computed fields or the calls noted by a RecordingContext. The MeterTest cases set a graph mode
// and series in Config, make the meter update, and compare its labels and the series handed to the
// graph.
std::shared_ptr<const std::vector<float>> series(std::vector<float> values) {
    return std::make_shared<const std::vector<float>>(std::move(values));
}

// Each value equals its own index, so an average shows directly which indexes went into it.
std::vector<float> ramp(int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<float>(i));
    return out;
}

} // namespace

// A target widens the scale in either direction: 30 lifts a fixed top of 20, and 1 lowers a fixed
// bottom of 3. A bottom that does not lie below the top becomes 0, so the single value 5 gives 5
// to 0, and a floor of 0.125 over data reaching 0.1 gives 0.1 to 0.
TEST(GraphTest, prepareDataFindsTheScale) {
    struct Case {
        const char* name;
        std::vector<float> values;
        // Leaves the series pointer unset, which is a different input from an empty series.
        bool noArray;
        float max, min, desired, xStep, width;
        float currentMax, currentMin;
        uint32_t processedLength;
    };
    std::vector<float> older(100, 1.0f);
    // At 240 points and a step of 5 there is room for 240 / 5 = 48 values, indexes 52 to 99. The
    // 50 at index 10 must not stretch the scale, while the 7 at index 80 sets its top. All 100
    // values are still processed, as they are fewer than the width.
    older[10] = 50.0f; // outside the newest 48 that fit at x step 5
    older[80] = 7.0f;
    const Case cases[] = {
        {"no array", {}, true, -1, -1, -1, -1, 100, 0, 0, 0},
        {"no values with a fixed top and a target", {}, false, 20, -1, 30, -1, 100, 30, 0, 0},
        {"one value", {5}, false, -1, -1, -1, -1, 100, 5, 0, 1},
        {"all zero", {0, 0, 0}, false, -1, -1, -1, -1, 100, 0, 0, 3},
        {"automatic both", {3, 9, 4}, false, -1, -1, -1, -1, 100, 9, 3, 3},
        {"fixed floor above the data gives way", {0.1f, 0.05f}, false, -1, 0.125f, -1, -1, 100, 0.1f, 0, 2},
        {"fixed top widened to the target", {1, 2}, false, 20, 0, 30, -1, 100, 30, 0, 2},
        {"target below a fixed bottom", {4, 5}, false, 10, 3, 1, -1, 100, 10, 1, 2},
        {"only the newest values count", older, false, -1, -1, -1, 5, 240, 7, 1, 100},
        {"exactly the width is copied", ramp(100), false, -1, -1, -1, -1, 100, 99, 0, 100},
        {"below one point nothing is thinned", {3, 9, 4}, false, -1, -1, -1, -1, 0.5f, 9, 3, 3},
        {"nor at a negative width", {3, 9, 4}, false, -1, -1, -1, -1, -5, 9, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph({0, 0, c.width, 60});
        graph.max = c.max;
        graph.min = c.min;
        graph.desired = c.desired;
        graph.xStep = c.xStep;
        // The series is set before prepareData, which computes scale and length from whatever the
        // graph holds at that moment.
        if (!c.noArray)
            graph.values = series(c.values);
        graph.prepareData(c.width);
        EXPECT_EQ(graph.currentMax, c.currentMax);
        EXPECT_EQ(graph.currentMin, c.currentMin);
        EXPECT_EQ(graph.processedLength, c.processedLength);
    }
}

// Thinning starts when there are more values than points of width. The bucket size is the whole
// part of count / width plus one, so the result never has more values than the width.
TEST(GraphTest, longSeriesAreAveragedInBuckets) {
    Graph graph({0, 0, 100, 60});
    graph.max = graph.min = graph.desired = graph.xStep = -1.0f;
    graph.values = series(ramp(301));
    graph.prepareData(100.0f);
    // 301 / 100 + 1 = 4 values a bucket; the last bucket holds index 300 alone.
    ASSERT_EQ(graph.processedLength, 76u);
    // Indexes 0 to 3 average to 6 / 4 = 1.5, and bucket 74 covers 296 to 299, giving 297.5. The
    // last bucket must be divided by its own single value, not by 4, to stay at 300.
    EXPECT_EQ(graph.processedValues[0], 1.5f);
    EXPECT_EQ(graph.processedValues[74], 297.5f);
    EXPECT_EQ(graph.processedValues[75], 300.0f);

    // 300 / 262 + 1 gives 2 values a bucket, and 300 divides evenly into 150 with no partial
    // bucket at the end.
    graph.values = series(ramp(300));
    graph.prepareData(262.0f);
    EXPECT_EQ(graph.processedLength, 150u);
}

// The data's top of 10 and the fixed bottom of 0 set the scale, so the target of 5 lies halfway
// down the 64 points, at y = 32. It is the last of the straight lines.
TEST(GraphTest, drawsTheGridTheTargetLineAndTheCurve) {
    Graph graph({0, 0, 262, 64});
    graph.max = -1.0f;
    graph.min = 0.0f;
    graph.desired = 5.0f;
    graph.gridStep = 20.0f;
    graph.xStep = -1.0f;
    // With an automatic step the two values spread over the whole width, the oldest first in the
    // array and leftmost on screen.
    graph.values = series({10.0f, 0.0f});
    platform::RecordingContext context;
    graph.drawRect(context, graph.bounds());

    auto moves = context.callsNamed("moveTo");
    std::vector<std::string> expected = {"moveTo 0 1", "moveTo 0 19",  "moveTo 0 39", "moveTo 0 59",
                                         "moveTo 0 0", "moveTo 261 0", "moveTo 0 32"};
    EXPECT_EQ(moves, expected);
    // Newest value at the right edge on the bottom row; the older one clamped to x = 1, y = 1.
    auto paths = context.callsNamed("addPath");
    ASSERT_EQ(paths.size(), 2u);
    // The outline runs from the newest value back to the oldest, then down to the bottom row, and
    // is closed there so that it bounds an area.
    EXPECT_EQ(paths[0], "addPath M 261 63 L 261 63 L 1 1 L 1 63 Z");
}

// One point makes no curve, so no path is added. With no target either, the single stroke is the
// grid's.
TEST(GraphTest, aSingleValueDrawsOnlyTheGrid) {
    Graph graph({0, 0, 100, 40});
    graph.max = graph.min = graph.desired = graph.xStep = -1.0f;
    graph.gridStep = 20.0f;
    graph.values = series({5.0f});
    platform::RecordingContext context;
    graph.drawRect(context, graph.bounds());
    EXPECT_TRUE(context.callsNamed("addPath").empty());
    EXPECT_EQ(context.callsNamed("strokePath").size(), 1u);
}

// Both sides must be at least 2 points long: 1.9 wide draws nothing, while 2 by 2 draws.
TEST(GraphTest, aViewTooSmallForALineDrawsNothingAndKeepsItsScale) {
    struct Case {
        const char* name;
        double width, height;
        bool drawn;
    };
    const Case cases[] = {
        {"no width", 0, 60, false},   {"one point wide", 1.9, 60, false}, {"one point high", 100, 1, false},
        {"no height", 100, 0, false}, {"two by two", 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph({0, 0, c.width, c.height});
        graph.max = graph.min = graph.desired = graph.xStep = -1.0f;
        graph.gridStep = 20.0f;
        graph.values = series({1.0f, 5.0f});
        // A value the data cannot produce. It survives when drawRect leaves early, and becomes 5,
        // the data's maximum, when the scale is computed.
        graph.currentMax = 42.0f;
        platform::RecordingContext context;
        graph.drawRect(context, graph.bounds());
        EXPECT_EQ(context.calls().empty(), !c.drawn);
        EXPECT_EQ(graph.currentMax, c.drawn ? 5.0f : 42.0f);
    }
}

// Calories and steps are shown per minute as 12 times the stored sample: 0.625 gives 7.5 and 10
// gives 120. Heart rate is shown as stored. Speed is converted for miles, 8.04672 km/h being 5.
// Steps and heart rate have whole-number labels, the other modes one decimal.
TEST_F(MeterTest, graphModesSetSeriesUnitsAndScaleLabels) {
    struct Case {
        const char* name;
        int32_t mode;
        int metricMode;
        std::vector<float> calories, speed, steps, heart;
        const char *title, *unit;
        std::vector<std::string> labels; // top to bottom
    };
    const Case cases[] = {
        {"empty calories",
         0,
         2,
         {},
         {},
         {},
         {},
         "Calories burned",
         "(Cal/min)",
         {"0.0", "0.0", "0.0", "0.0"}},
        {"calories per minute",
         0,
         2,
         {0.2f, 0.625f},
         {},
         {},
         {},
         "Calories burned",
         "(Cal/min)",
         {"7.5", "6.0", "4.5", "3.0"}},
        {"metric speed", 1, 2, {}, {4.0f, 7.0f}, {}, {}, "Speed", "(km/h)", {"7.0", "6.0", "5.0", "4.0"}},
        {"imperial speed",
         1,
         1,
         {},
         {4.0f, 8.04672f},
         {},
         {},
         "Speed",
         "(ml/h)",
         {"5.0", "4.2", "3.4", "2.6"}},
        {"pace ignores the data",
         2,
         2,
         {},
         {0.0f, 6.0f, 3.0f},
         {},
         {},
         "Pace",
         "(min/km)",
         {"20.0", "15.0", "10.0", "5.0"}},
        {"steps per minute",
         3,
         2,
         {},
         {},
         {8.0f, 10.0f},
         {},
         "Steps",
         "(steps/min)",
         {"120", "102", "85", "68"}},
        {"empty heart rate", 4, 2, {}, {}, {}, {}, "Heartrate", "(beats/min)", {"0", "0", "0", "0"}},
        {"heart rate",
         4,
         2,
         {},
         {},
         {},
         {100.0f, 140.0f},
         "Heartrate",
         "(beats/min)",
         {"140", "120", "100", "80"}},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->mainGraphMode = c.mode;
        config->metricMode = c.metricMode;
        // All four series are replaced in each case, so nothing left from an earlier case can feed
        // the graph.
        config->currentCalories = c.calories;
        config->currentSpeed = c.speed;
        config->currentSteps = c.steps;
        config->currentHeartrate = c.heart;
        // The meter redraws its graph on this notification; the assignments above do not reach it
        // by themselves.
        platform::NotificationCenter::defaultCenter().post(note::averageStatsUpdated);
        EXPECT_EQ(meter->graphModeLabel->text(), c.title);
        EXPECT_EQ(meter->graphCalsLabel->text(), c.unit);
        std::vector<std::string> labels = {meter->graphMaxLabel->text(), meter->graphMid1Label->text(),
                                           meter->graphMid2Label->text(), meter->graphMid3Label->text()};
        EXPECT_EQ(labels, c.labels);
    }
    // The speed series in Config keeps its km/h values under imperial units.
    EXPECT_EQ(config->currentSpeed, (std::vector<float>{}));
    // The graph must receive a converted copy. Converting Config's series in place would shrink
    // the stored speeds again at each refresh.
    config->mainGraphMode = 1;
    config->metricMode = 1;
    config->currentSpeed = {8.04672f};
    meter->refresh();
    EXPECT_EQ(config->currentSpeed, (std::vector<float>{8.04672f}));
    EXPECT_FLOAT_EQ(meter->graph->values->at(0), 5.0f);
    EXPECT_EQ(meter->graphXMark1->text(), "1.5");
    EXPECT_EQ(meter->graphXMark3->text(), "3.5");
}

// The first update only puts the mode back to 0 and leaves the old drawing alone, so the title and
// scale still belong to steps.
TEST_F(MeterTest, anOutOfRangeGraphModeIsResetAndDrawnAtTheNextUpdate) {
    config->mainGraphMode = 3;
    config->currentSteps = {10.0f};
    showMeter();
    ASSERT_EQ(meter->graphMaxLabel->text(), "120");
    // The second bad value follows with no good update in between, which is why "Steps" is still
    // expected for it.
    for (int32_t bad : {5, -1}) {
        config->mainGraphMode = bad;
        meter->updateGraph();
        EXPECT_EQ(config->mainGraphMode, 0);
        EXPECT_EQ(meter->graphModeLabel->text(), "Steps");
        EXPECT_EQ(meter->graphMaxLabel->text(), "120");
    }
    // The mode is now a valid 0, so this call is the one that draws calories.
    meter->updateGraph();
    EXPECT_EQ(meter->graphModeLabel->text(), "Calories burned");
}

TEST_F(MeterTest, theGraphSitsOverItsPlaceholderWithTheMetersSettings) {
    showMeter();
    ASSERT_NE(meter->graph, nullptr);
    EXPECT_EQ(meter->graph->superview(), meter->graphView);
    EXPECT_EQ(meter->graphView->subviews().front(), meter->graph);
    EXPECT_EQ(meter->graph->frame(), meter->graphView->frame());
    EXPECT_EQ(meter->graph->gridStep, 20.0f);
    // With this fixed step the scale follows only the newest values that fit the width, as in the
    // prepareData case with step 5.
    EXPECT_EQ(meter->graph->xStep, 5.0f);
    // No target line is drawn on the meter.
    EXPECT_EQ(meter->graph->desired, -1.0f);
    EXPECT_FALSE(meter->graph->isOpaque());
}
