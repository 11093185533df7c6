/*
 * Draws a scrolling chart from 32-point segments that fill from right to left while they move
 * right, so the newest sample always lands at x = 31. GraphView::addX stores a sample in the
 * current segment, switches to an added or reused one when that is full, then shifts them all. The
 * list of segments runs from newest to oldest, with the current one in front.
 */
#include "screens/more/GraphView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/InterfaceLoader.h"

#include <algorithm>

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

const Color kBackground{0.6, 0.6, 0.6, 1.0};
const Color kGrid{0.5, 0.5, 0.5, 1.0};
const std::array<Color, 5> kChannels{Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1},
                                     Color{1, 1, 1, 1}, Color{1, 0, 1, 1}};
// Puts a fresh segment at x = -2 to 30. Its first sample goes to slot 32 and the shift that
// follows moves the segment to -1, so the sample shows at 31.
const Point kStartPosition{14.0, 56.0};

// Lines next to the values +3 .. -3, on whole pixel rows; y = 0 is the vertical centre.
void drawGridLines(platform::GraphicsContext& context, double x, double width) {
    context.beginPath();
    for (double y = -48.5; y <= 48.5; y += 16.0) {
        context.moveTo(x, y);
        context.lineTo(x + width, y);
    }
    context.setStrokeColor(kGrid);
    context.strokePath();
}

} // namespace

Color GraphView::channelColour(size_t channel) {
    // Channels past the last share its colour: 7 gives entry 4.
    return kChannels[std::min(channel, kChannels.size() - 1)];
}

GraphViewSegment::GraphViewSegment() : View(Rect{{0, 0}, {32, 112}}) {
    setOpaque(true);
    setCenter(kStartPosition);
}

void GraphViewSegment::reset() {
    xhistory.fill(0.0);
    yhistory.fill(0.0);
    zhistory.fill(0.0);
    ahistory.fill(0.0);
    bhistory.fill(0.0);
    index = kSlots;
    setNeedsDisplay();
}

// Slots fill downwards, from 32 to 0, so index is both the newest sample and the number of free
// slots. The sample that takes slot 0 already returns true.
bool GraphViewSegment::addX(double x, double y, double z, double a, double b) {
    if (index > 0) {
        --index;
        xhistory[size_t(index)] = x;
        yhistory[size_t(index)] = y;
        zhistory[size_t(index)] = z;
        ahistory[size_t(index)] = a;
        bhistory[size_t(index)] = b;
        setNeedsDisplay();
    }
    return index == 0;
}

std::string GraphViewSegment::accessibilityValue() const {
    // A new segment has no newest sample: slot 33 lies past the arrays.
    if (index >= kSlots)
        return {};
    const size_t i = size_t(index);
    return platform::localizedFormat(platform::Bundle::main().localizedStringForKey("graphSegmentFormat", ""),
                                     xhistory[i], yhistory[i], zhistory[i], ahistory[i], bhistory[i]);
}

void GraphViewSegment::drawRect(platform::GraphicsContext& context, const Rect&) {
    context.saveState();
    // The segment's own coordinates run from -56 to +56 with 0 at the centre.
    context.translate(0.0, 56.0);
    context.setFillColor(kBackground);
    context.fillRect({{0, -56}, {32, 112}});
    drawGridLines(context, 0.0, 32.0);
    const std::array<const std::array<double, kSlots>*, 5> channels{&xhistory, &yhistory, &zhistory,
                                                                    &ahistory, &bhistory};
    for (size_t c = 0; c < channels.size(); ++c) {
        const auto& values = *channels[c];
        context.beginPath();
        for (size_t i = 0; i + 1 < values.size(); ++i) {
            // One unit is 16 points and y grows downwards: 2.0 is drawn at -32, above the centre,
            // and 3.5 reaches the top edge at -56. Slots not yet filled draw as zero, but they lie
            // under the label column.
            context.moveTo(double(i), double(float(-16.0 * values[i])));
            context.lineTo(double(i + 1), double(float(-16.0 * values[i + 1])));
        }
        context.setStrokeColor(kChannels[c]);
        context.strokePath();
    }
    context.restoreState();
}

void GraphTextView::drawRect(platform::GraphicsContext& context, const Rect&) {
    context.saveState();
    context.setFillColor(kBackground);
    context.fillRect(bounds());
    context.translate(0.0, 56.0);
    drawGridLines(context, 26.0, 6.0);
    context.setFillColor(Color::whiteColor());
    static constexpr std::array<const char*, 7> kLabels{"6.0", "5.0", "4.0", "3.0", "2.0", "1.0", "0.0"};
    for (size_t i = 0; i < kLabels.size(); ++i)
        context.drawText(kLabels[i], {{2, -56.0 + 16.0 * double(i)}, {24, 16}},
                         platform::Font::systemFontOfSize(12), platform::TextAlignment::Right);
    context.restoreState();
}

GraphView::GraphView(Rect frame) : View(frame) {
    // The label column comes first because addSegment looks it up to insert beneath it.
    text = addSubview(std::make_unique<GraphTextView>(Rect{{0, 0}, {32, 112}}));
    current = addSegment();
}

void GraphView::registerInInterfaces() {
    platform::InterfaceLoader::registerClass("GraphView", [] { return std::make_unique<GraphView>(Rect{}); });
}

GraphViewSegment* GraphView::addSegment() {
    // Just below the label column, so new samples pass under it.
    const auto& views = subviews();
    const size_t below = size_t(std::find(views.begin(), views.end(), text) - views.begin());
    auto* segment = insertSubview(std::make_unique<GraphViewSegment>(), below);
    segments.insert(segments.begin(), segment);
    return segment;
}

void GraphView::recycleSegment() {
    GraphViewSegment* oldest = segments.back();
    // The oldest segment is the furthest right, so if it still shows, none can be reused. In a
    // 320-point view the tenth switch finds it at x = 318 and adds an eleventh segment; the next
    // finds it at 350 and reuses it.
    if (oldest->isVisibleInRect(bounds())) {
        current = addSegment();
        return;
    }
    oldest->reset();
    oldest->setCenter(kStartPosition);
    segments.pop_back();
    segments.insert(segments.begin(), oldest);
    current = oldest;
}

void GraphView::addX(double x, double y, double z, double a, double b) {
    if (current->addX(x, y, z, a, b)) {
        recycleSegment();
        // The sample that filled the old segment is stored again as the first of the new one. Both
        // copies end up at x = 31, which joins the two traces without a gap.
        current->addX(x, y, z, a, b);
    }
    for (GraphViewSegment* segment : segments) {
        const Point c = segment->center();
        segment->setCenter({c.x + 1.0, c.y});
    }
}

std::string GraphView::accessibilityValue() const {
    return segments.empty() ? std::string() : segments.front()->accessibilityValue();
}

void GraphView::drawRect(platform::GraphicsContext& context, const Rect&) {
    context.saveState();
    context.setFillColor(kBackground);
    context.fillRect(bounds());
    context.translate(0.0, 56.0);
    drawGridLines(context, 0.0, bounds().size.width);
    context.restoreState();
}
