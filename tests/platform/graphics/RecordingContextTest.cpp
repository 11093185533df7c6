/*
 * Checks that a RecordingContext turns each drawing call into one line of text, in call order, so
 * that a drawing can be compared without pixels. The drawing code is not handed its context:
 * CurrentScope makes one current, and GraphicsContext::current() finds it. Scopes nest, and the
 * end of one brings back what was current before.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A small drawing in the manner of a view's drawRect: it finds its context as the current one.
void drawBadge(const Image& icon) {
    // Needs a CurrentScope around the call, since current() is null without one.
    GraphicsContext& c = *GraphicsContext::current();
    c.setFillColor({0, 0, 0, 0});
    c.fillRect({0, 0, 40, 20});
    c.setStrokeColor({1, 1, 1, 0.3});
    c.setLineWidth(1);
    c.setShouldAntialias(false);
    c.beginPath();
    c.moveTo(0, 1);
    c.lineTo(39, 1);
    c.strokePath();
    // Built apart from the context, so its lines and arc leave no entries of their own and show up
    // together in the single addPath entry.
    Path outline;
    outline.addLines({{39, 19}, {39, 5}, {1, 10}});
    outline.addArc(20, 10, 5, 0, 3.5, true);
    outline.closeSubpath();
    c.addPath(outline);
    c.setFillColor({0, 0.6, 1.0, 0.3});
    c.fillPath();
    c.drawText("12", {0, 0, 40, 20}, Font::boldSystemFontOfSize(12), TextAlignment::Center);
    c.drawImage(icon, {2, 2, 16, 16});
}

} // namespace

TEST(RecordingContextTest, keepsTheCallsOfASmallDrawingInOrder) {
    Bitmap pixels({8, 8}, 1.0);
    // Only the name and the target rectangle of an image are recorded, so the pixels can stay
    // blank.
    auto icon = Image::fromBitmap(pixels, "raz_level_3.png");
    RecordingContext context;
    {
        GraphicsContext::CurrentScope scope(context);
        drawBadge(*icon);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    // Numbers are written in their shortest form, 1.0 as 1, and the true passed to addArc shows as
    // cw. The text entry gives rectangle, size, weight and alignment before the quoted text.
    const std::vector<std::string> expected = {
        "setFillColor 0 0 0 0",
        "fillRect 0 0 40 20",
        "setStrokeColor 1 1 1 0.3",
        "setLineWidth 1",
        "setShouldAntialias off",
        "beginPath",
        "moveTo 0 1",
        "lineTo 39 1",
        "strokePath",
        "addPath M 39 19 L 39 5 L 1 10 A 20 10 5 0 3.5 cw Z",
        "setFillColor 0 0.6 1 0.3",
        "fillPath",
        "drawText 0 0 40 20 12 bold center \"12\"",
        "drawImage 2 2 16 16 raz_level_3.png",
    };
    EXPECT_EQ(context.calls(), expected);
    EXPECT_EQ(context.callsNamed("setFillColor").size(), 2u);
}

TEST(RecordingContextTest, currentContextsNestAndRestore) {
    RecordingContext outer, inner;
    GraphicsContext::CurrentScope a(outer);
    {
        GraphicsContext::CurrentScope b(inner);
        EXPECT_EQ(GraphicsContext::current(), &inner);
    }
    EXPECT_EQ(GraphicsContext::current(), &outer);
}
