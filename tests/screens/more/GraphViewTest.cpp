// The live strip chart: how samples fill and recycle its segments, where values land, and what
// it reports for accessibility.

#include "screens/more/GraphView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/OutletBinder.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(GraphViewTest, theFirstSegmentTakes33SamplesAndItsLastOneOpensTheNext) {
    GraphView graph({{0, 0}, {100, 112}});
    ASSERT_EQ(graph.segments.size(), 1u);
    GraphViewSegment* first = graph.current;
    for (int i = 0; i < 32; ++i)
        graph.addX(0.1 * i, 0, 0, 0, 0);
    EXPECT_EQ(first->index, 1);
    graph.addX(3.3, 1, 2, 3, 0.5);
    ASSERT_EQ(graph.segments.size(), 2u);
    EXPECT_EQ(graph.segments.back(), first);
    EXPECT_TRUE(first->isFull());
    // The closing sample is also the new segment's first, so the lines join.
    EXPECT_EQ(first->xhistory[0], 3.3);
    EXPECT_EQ(graph.current->xhistory[32], 3.3);
    EXPECT_EQ(graph.current->index, 32);
    // Every segment moved one point right per sample.
    EXPECT_EQ(first->center().x, 14.0 + 33.0);
    EXPECT_EQ(graph.current->center().x, 15.0);
}

TEST(GraphViewTest, segmentsAreReusedOnlyOnceWhollyPastTheRightEdge) {
    GraphView graph({{0, 0}, {100, 112}});
    size_t most = 0;
    for (int i = 0; i < 2000; ++i) {
        graph.addX(0, 0, 0, 0, 0);
        most = std::max(most, graph.segments.size());
        for (GraphViewSegment* segment : graph.segments)
            EXPECT_EQ(segment->superview(), &graph);
    }
    // 100 points take at most five 32-point segments at once.
    EXPECT_LE(most, 5u);
    EXPECT_EQ(graph.segments.size(), most);
    // The label column stays in front of every segment.
    EXPECT_EQ(graph.subviews().back(), graph.text);
}

TEST(GraphViewTest, accessibilityReportsTheNewestSampleAndNothingBeforeTheFirst) {
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    GraphViewSegment segment;
    EXPECT_EQ(segment.accessibilityValue(), "");
    segment.addX(1.5, -2, 0.25, 0, 3);
    EXPECT_NE(segment.accessibilityValue().find("1.5"), std::string::npos);
    GraphView graph({{0, 0}, {100, 112}});
    EXPECT_EQ(graph.accessibilityValue(), "");
}

TEST(GraphViewTest, valuesAreDrawnSixteenPointsPerUnitFromTheCentre) {
    GraphViewSegment segment;
    segment.addX(3.5, -3.5, 0, 0, 0);
    platform::RecordingContext context;
    segment.drawRect(context, segment.bounds());
    const auto lines = context.callsNamed("lineTo");
    // Slot 32 holds the sample: +3.5 on the top edge, -3.5 on the bottom edge.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "lineTo 32 -56"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "lineTo 32 56"), lines.end());
}

// An interface file may name the chart: it comes set up as one made in code, at the file's frame.
TEST(GraphViewTest, anInterfaceFileMakesAChartReadyForSamples) {
    GraphView::registerInInterfaces();
    const TemporaryFolder folder("zz-graph");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("graph.xml");
    constexpr std::string_view xml = R"(<interface>
  <View frame="0 0 320 480">
    <GraphView outlet="graph" frame="0 40 320 112"/>
  </View>
</interface>)";
    ASSERT_TRUE(platform::writeFileAtomically(path, xml).ok());
    struct Owner : platform::InterfaceOwner {
        GraphView* graph = nullptr;
        void bindOutlets(platform::OutletBinder& b) override { b.outlet("graph", graph); }
    } owner;
    auto loaded = platform::InterfaceLoader::loadFile(path, owner);
    ASSERT_TRUE(loaded.ok());
    ASSERT_NE(owner.graph, nullptr);
    GraphView& graph = *owner.graph;
    EXPECT_EQ(graph.frame(), (platform::Rect{0, 40, 320, 112}));
    ASSERT_NE(graph.text, nullptr);
    EXPECT_EQ(graph.text->frame(), (platform::Rect{0, 0, 32, 112}));
    ASSERT_EQ(graph.segments.size(), 1u);
    EXPECT_EQ(graph.current, graph.segments.front());
    graph.addX(1, 0, 0, 0, 0);
    EXPECT_EQ(graph.current->index, 32);
}

} // namespace
