/*
 * Draws a series of values as a filled, outlined area whose newest value stands at the right edge.
 * Each drawRect first has prepareData thin the series to the view's width and settle the vertical
 * range, then turns values into points with that range. The grid and the line for the desired
 * value are optional and lie beneath the area. The range stays in currentMin and currentMax after
 * drawing, where describeState reads it.
 */
#include "screens/workout/Graph.h"

#include "model/Converter.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <limits>

namespace {

// Marks a setting as not given. It is compared exactly, so a limit, step or desired value of -1
// can't be asked for.
constexpr float kNone = -1.0f;

} // namespace

Graph::Graph(platform::Rect frame) : View(frame) {}

void Graph::prepareData(float width) {
    size_t n = values ? values->size() : 0;
    processedValues.clear();
    // Below one point there is nothing to thin to: the series is kept as it is.
    if (static_cast<float>(n) > width && width >= 1.0f) {
        // Runs of neighbours are averaged so that no more points than pixels are drawn.
        uint32_t bucket = truncateToUInt32(static_cast<float>(n) / width + 1.0f);
        // With 1001 values and a width of 300, bucket is 4 and 251 points result. The last run
        // holds a single value, which is why the sum is divided by j and not by bucket.
        for (size_t i = 0; i < n;) {
            float sum = 0.0f;
            size_t j = 0;
            for (; j < bucket && i + j < n; ++j)
                sum += (*values)[i + j];
            processedValues.push_back(sum / static_cast<float>(j));
            i += j;
        }
    } else if (values) {
        processedValues = *values;
    }
    processedLength = static_cast<uint32_t>(processedValues.size());

    // An open maximum starts from 0, so it never falls below 0 even when all values are negative.
    // An open minimum starts from infinity, so the first finite value replaces it.
    currentMax = max == kNone ? 0.0f : max;
    currentMin = min == kNone ? std::numeric_limits<float>::infinity() : min;
    // The range is widened to take in the desired value, even past limits that were set, so that
    // its line fits into the view.
    if (desired != kNone) {
        if (currentMax < desired)
            currentMax = desired;
        if (currentMin > desired)
            currentMin = desired;
    }
    if (max == kNone || min == kNone) {
        // With a fixed x step only the newest values fit into the view, and only they count.
        size_t first = 0;
        if (xStep != kNone && xStep * static_cast<float>(processedLength) > width) {
            // With 50 points, a step of 10 and a width of 300, start is 20, so points 20 to 49 set
            // the range. The indexes count thinned points, not raw values.
            int32_t start = truncateToInt32(static_cast<float>(processedLength) - width / xStep);
            first = start < 0 ? 0 : std::min<size_t>(static_cast<size_t>(start), processedLength);
        }
        for (size_t i = first; i < processedLength; ++i) {
            float v = processedValues[i];
            if (max == kNone && currentMax < v)
                currentMax = v;
            if (min == kNone && currentMin > v)
                currentMin = v;
        }
    }
    // Covers a series without values and one without spread. If all values are 70, the range
    // becomes 0 to 70 and the graph is a flat line at the top.
    if (currentMin == std::numeric_limits<float>::infinity() || !(currentMin < currentMax))
        currentMin = 0.0f;
}

void Graph::drawGrid(platform::GraphicsContext& context, uint32_t width, uint32_t height) const {
    double w = width;
    double h = height;
    context.beginPath();
    context.moveTo(0, 1);
    context.lineTo(w - 1, 1);
    // Steps below one point would never reach the bottom.
    if (gridStep >= 1.0f) {
        // A step of 20 gives lines at 19, 39, 59 and so on, until one falls at least 2 points
        // below the view.
        for (float g = gridStep - 1.0f;; g += gridStep) {
            uint32_t y = truncateToUInt32(g);
            if (!(static_cast<double>(y) < h + 2))
                break;
            context.moveTo(0, y);
            context.lineTo(w - 1, y);
        }
    }
    context.moveTo(0, 0);
    context.lineTo(0, h - 1);
    context.moveTo(w - 1, 0);
    context.lineTo(w - 1, h - 1);
    context.setStrokeColor({1, 1, 1, 0.3});
    context.setLineWidth(1);
    context.setShouldAntialias(false);
    context.strokePath();
}

void Graph::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    uint32_t width = truncateToUInt32(rect.width());
    uint32_t height = truncateToUInt32(rect.height());
    // Too small to hold a line: W - 1 would wrap, and the scale is left as it was.
    if (width < 2 || height < 2)
        return;
    double w = width;
    double h = height;
    context.saveState();
    context.setFillColor({0, 0, 0, 0});
    context.fillRect(rect);
    if (gridStep != kNone)
        drawGrid(context, width, height);
    prepareData(static_cast<float>(width));
    // A single point makes no line, and n - 1 would be a zero divisor below. A grid already drawn
    // stays.
    if (processedLength < 2) {
        context.restoreState();
        return;
    }
    uint32_t n = processedLength;
    // Points per unit of value. For a series of zeros the range is empty and the scale becomes 0,
    // which puts the points on the bottom edge.
    double scale = currentMax > currentMin ? h / (static_cast<double>(currentMax) - currentMin) : currentMax;
    double step = xStep != kNone ? static_cast<double>(xStep)
                                 : Converter::roundUp(static_cast<float>(w / static_cast<double>(n - 1)), 1);

    if (desired != kNone) {
        // The y axis points down, so larger values get a smaller y: with a range of 50 to 150 and
        // a height of 200 the scale is 2, and a desired value of 120 lands at y = 60.
        double y = h - (static_cast<double>(desired) - currentMin) * scale;
        if (y < 0)
            y = 1;
        context.beginPath();
        context.moveTo(0, y);
        context.lineTo(w - 1, y);
        context.setStrokeColor({0, 1, 0.5, 0.7});
        context.setLineWidth(1);
        context.setShouldAntialias(false);
        context.strokePath();
    }

    std::vector<platform::Point> points;
    points.reserve(n + 2);
    // The outline starts in the bottom right corner, runs from the newest value leftwards to the
    // oldest and drops to the bottom again; these two corners are the extra 2 in the reserve.
    points.push_back({w - 1, h - 1});
    for (uint32_t k = 1; k <= n; ++k) {
        double v = processedValues[n - k];
        double x = w - (k - 1) * step;
        double y = h - (v - currentMin) * scale;
        // The negated comparisons also catch NaN, which a plain y <= 0 would let through.
        if (!(y > 0))
            y = 1;
        if (!(y < h))
            y = h - 1;
        // Values too old for a fixed step are not skipped: they pile up at x = 1.
        if (!(x > 0))
            x = 1;
        if (!(x < w))
            x = w - 1;
        points.push_back({x, y});
    }
    points.push_back({points.back().x, h - 1});
    platform::Path area;
    area.addLines(points);
    area.closeSubpath();

    context.setShouldAntialias(true);
    context.setLineCap(platform::LineCap::Round);
    context.setLineJoin(platform::LineJoin::Round);
    context.setLineWidth(1);
    context.setShadow({-1, -1}, 5);
    context.beginPath();
    context.addPath(area);
    context.setFillColor({0, 0.6, 1.0, 0.3});
    context.fillPath();
    context.beginPath();
    context.addPath(area);
    context.setStrokeColor({1, 1, 1, 0.7});
    context.strokePath();
    context.restoreState();
}

// The count is that of the raw series, while the range is the one the latest prepareData worked
// out.
std::string Graph::describeState() const {
    return platform::format(" values=%u range=%.1f..%.1f",
                            values ? static_cast<uint32_t>(values->size()) : 0u,
                            static_cast<double>(currentMin), static_cast<double>(currentMax));
}
