#pragma once

// The live strip chart of the accelerometer settings screen: five channels (x, y, z, a, b) on a
// fixed scale from -3.5 to +3.5, fed one sample at a time. New samples enter at the left, under
// the 32-point label column, and the trace moves one point right per sample.
//
// The trace is cut into 32-point segments, each a small view of its own that is drawn once and
// then only moved, so a sample costs one segment redraw. A segment that has left the view is
// reused for new data, so the number of segments stops growing once the trace spans the width.

#include "platform/ui/View.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GraphViewSegment : public platform::View {
public:
    static constexpr int kSlots = 33;

    GraphViewSegment();
    const char* className() const override { return "GraphViewSegment"; }

    void reset();
    bool isFull() const { return index == 0; }
    bool isVisibleInRect(const platform::Rect& rect) const { return frame().intersects(rect); }
    // Stores the sample in the next free slot (a full segment stores nothing); true when full.
    bool addX(double x, double y, double z, double a, double b);
    // The newest sample, in the "graphSegmentFormat" text; empty while the segment holds none.
    std::string accessibilityValue() const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

    std::array<double, kSlots> xhistory{}, yhistory{}, zhistory{}, ahistory{}, bhistory{};
    int32_t index = kSlots;
};

class GraphTextView : public platform::View {
public:
    explicit GraphTextView(platform::Rect frame) : View(frame) {}
    const char* className() const override { return "GraphTextView"; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
};

class GraphView : public platform::View {
public:
    explicit GraphView(platform::Rect frame);
    const char* className() const override { return "GraphView"; }
    // Lets interface files name the class; the file's frame then applies.
    static void registerInInterfaces();

    void addX(double x, double y, double z, double a, double b);
    std::string accessibilityValue() const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // The colour of channel 0 (x) to 4 (b), for a legend.
    static platform::Color channelColour(size_t channel);

    // Newest first; the segments are subviews of the graph, which owns them.
    std::vector<GraphViewSegment*> segments;
    GraphViewSegment* current = nullptr;
    GraphTextView* text = nullptr;

private:
    GraphViewSegment* addSegment();
    void recycleSegment();
};
