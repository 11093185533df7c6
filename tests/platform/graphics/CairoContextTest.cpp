/*
 * Draws through a CairoContext into bitmaps in memory and reads single pixels back to check fills,
 * saved state, shadows, text and images. Drawing is given in points but pixel() takes pixels, so
 * at scale 2 the point (30, 30) is read at (60, 60). Colours are compared exactly where a pixel is
 * fully covered or untouched, and within a tolerance where alpha or blur leaves a fraction. The
 * last tests take bitmaps through PNG files in temporary folders.
 */
#include "platform/graphics/CairoContext.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

TEST(CairoContextTest, drawsInPointsAtTheBitmapScale) {
    Bitmap bitmap({10, 10}, 2.0);
    ASSERT_EQ(bitmap.pixelWidth(), 20);
    CairoContext context(bitmap);
    context.setFillColor({1, 0, 0, 1});
    // Five points at scale 2 cover the pixel columns 0 to 9, so column 10 is the first to stay
    // clear.
    context.fillRect({0, 0, 5, 10});
    EXPECT_EQ(bitmap.pixel(9, 5), Color::redColor()); // last pixel of the left half
    EXPECT_EQ(bitmap.pixel(10, 5), Color::clearColor());
}

TEST(CairoContextTest, anImageDrawnIntoAnEmptyRectangleLeavesLaterDrawingIntact) {
    Bitmap source({2, 2}, 1.0);
    {
        CairoContext paint(source);
        paint.setFillColor(Color::blueColor());
        paint.fillRect({0, 0, 2, 2});
    }
    auto image = Image::fromBitmap(source, "fill");
    // Scaling a picture to zero width or height gives a matrix that cannot be inverted. Cairo
    // keeps such an error in the context and ignores what is drawn afterwards, so the red fill
    // shows that the context still works. Each case gets its own bitmap and context, so one cannot
    // spoil the next.
    for (Rect empty : {Rect(0, 0, 0, 4), Rect(0, 0, 4, 0), Rect(0, 0, -3, 4)}) {
        Bitmap bitmap({4, 4}, 1.0);
        CairoContext context(bitmap);
        context.drawImage(*image, empty);
        context.setFillColor(Color::redColor());
        context.fillRect({0, 0, 4, 4});
        EXPECT_EQ(bitmap.pixel(1, 1), Color::redColor()) << empty.width() << "x" << empty.height();
    }
}

TEST(CairoContextTest, alphaAndSavedStateApplyOnlyWhileInForce) {
    Bitmap bitmap({4, 2}, 1.0);
    CairoContext context(bitmap);
    context.setFillColor({0, 0, 1, 1});
    // The fill colour is set before the save and so holds for both fills. Alpha and translation
    // are set after it: the first fill lands on columns 2 and 3 at half alpha, the second on
    // columns 0 and 1, opaque.
    context.saveState();
    context.setAlpha(0.5);
    context.translate(2, 0);
    context.fillRect({0, 0, 2, 2});
    context.restoreState();
    context.fillRect({0, 0, 2, 2});
    EXPECT_NEAR(bitmap.pixel(3, 0).alpha, 0.5, 0.01);
    EXPECT_EQ(bitmap.pixel(0, 0), Color::blueColor());
}

TEST(CairoContextTest, unblurredShadowIsAnOffsetCopyInTheDefaultColour) {
    Bitmap bitmap({20, 20}, 1.0);
    CairoContext context(bitmap);
    // The square spans 2 to 8, so its shadow spans 6 to 12. Pixel (4, 4) is square only, (10, 10)
    // is shadow only and (15, 15) is past both. With no colour given the shadow is black at one
    // third alpha.
    context.setShadow({4, 4}, 0);
    Path square;
    square.addLines({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
    square.closeSubpath();
    context.addPath(square);
    context.setFillColor(Color::whiteColor());
    context.fillPath();
    EXPECT_EQ(bitmap.pixel(4, 4), Color::whiteColor());
    EXPECT_NEAR(bitmap.pixel(10, 10).alpha, 1.0 / 3.0, 0.01);
    EXPECT_EQ(bitmap.pixel(10, 10).red, 0.0);
    EXPECT_EQ(bitmap.pixel(15, 15), Color::clearColor());
}

// A stroke with a white shadow of blur 10 and no offset: a glow that fades with the distance from
// the line, under the global alpha, and nothing beyond its reach.
TEST(CairoContextTest, blurredShadowGlowsInItsColourAndFadesAway) {
    Bitmap bitmap({60, 60}, 2.0);
    CairoContext context(bitmap);
    context.setAlpha(0.5);
    context.setShadow({0, 0}, 10, {1, 1, 1, 0.8});
    context.setLineWidth(4);
    context.setStrokeColor(Color::blueColor());
    context.beginPath();
    context.moveTo(10, 30);
    context.lineTo(50, 30);
    context.strokePath();

    // Point (30, 30) is the middle of the line. The glow is white, so red here can only come from
    // the glow, and blue above red means the line covers it.
    const Color onLine = bitmap.pixel(60, 60);
    EXPECT_GT(onLine.blue, onLine.red) << "the line itself is drawn over its glow";
    double previous = 1.0;
    for (int below : {8, 12, 16, 22}) { // pixels, past the line's 4 (the line is 8 pixels wide)
        SCOPED_TRACE(below);
        const Color glow = bitmap.pixel(60, 60 + below);
        // Each sample lies further out and must be fainter than the one before. 8 pixels are 4
        // points from the middle of the line, 2 past its edge.
        EXPECT_GT(glow.alpha, 0.0);
        EXPECT_LT(glow.alpha, previous);
        // The colour stays white while alpha falls, so pixel() gives channels that are not
        // multiplied by alpha.
        EXPECT_NEAR(glow.red, 1.0, 0.02);
        EXPECT_NEAR(glow.blue, 1.0, 0.02);
        previous = glow.alpha;
    }
    // The glow cannot exceed the global alpha times the shadow colour's own alpha, 0.5 * 0.8 =
    // 0.4.
    EXPECT_LT(bitmap.pixel(60, 68).alpha, 0.5 * 0.8);
    // 40 pixels are 20 points below the line, out of reach of a blur of 10.
    EXPECT_EQ(bitmap.pixel(60, 60 + 40), Color::clearColor());
    EXPECT_EQ(bitmap.pixel(119, 0), Color::clearColor());
}

TEST(CairoContextTest, textUsesDejaVuSansSoWidthsAreTheSameEverywhere) {
    // DejaVu Sans advances "M" by 1767/2048 em; a fallback font would not.
    EXPECT_NEAR(Font::systemFontOfSize(100).measure("M").width, 100.0 * 1767.0 / 2048.0, 0.5);
    Font font = Font::systemFontOfSize(12);
    EXPECT_GT(Font::boldSystemFontOfSize(12).measure("Steps").width, font.measure("Steps").width);
    // Height counts lines and not ink: a line break adds a whole line height, and an empty text is
    // still one line high.
    EXPECT_DOUBLE_EQ(font.measure("a\nb").height, 2 * font.lineHeight());
    EXPECT_DOUBLE_EQ(font.measure("").height, font.lineHeight());
}

TEST(CairoContextTest, textIsDrawnInsideItsRectangleByAlignment) {
    Bitmap bitmap({100, 20}, 1.0);
    CairoContext context(bitmap);
    context.setFillColor(Color::whiteColor());
    context.drawText("II", {0, 0, 100, 20}, Font::boldSystemFontOfSize(14), TextAlignment::Right);
    double width = Font::boldSystemFontOfSize(14).measure("II").width;
    // Only alpha above 0.5 counts as ink, so the faint edges of smoothed glyphs are ignored.
    auto inkInColumns = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 20; ++y)
                if (bitmap.pixel(x, y).alpha > 0.5)
                    return true;
        return false;
    };
    // One column is left unchecked for rounding. Were the text 10.4 wide, columns 0 to 87 would
    // have to be clear and ink would be looked for in 89 to 99.
    EXPECT_FALSE(inkInColumns(0, static_cast<int>(100 - width) - 1));
    EXPECT_TRUE(inkInColumns(static_cast<int>(100 - width), 100));
}

TEST(CairoContextTest, pngRoundTripKeepsPixelSizeAndColours) {
    Bitmap bitmap({320, 480}, 2.0);
    {
        CairoContext context(bitmap);
        // Multiples of 1/255 survive storage in 8 bits: 12, 159 and 249 are 0c, 9f and f9 in the
        // hex text compared at the end.
        context.setFillColor({12 / 255.0, 159 / 255.0, 249 / 255.0, 1});
        context.fillRect({0, 0, 320, 480});
    }
    const TemporaryFolder folder("zz-graphics");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("screen.png");
    ASSERT_TRUE(bitmap.writePng(path).ok());
    auto image = Image::fromFile(path);
    ASSERT_TRUE(image.ok());
    // The scale is not kept in the round trip: 320 by 480 points at scale 2 come back as an image
    // of 640 by 960.
    EXPECT_EQ((*image)->size(), (Size{640, 960}));
    EXPECT_EQ((*image)->name(), "screen.png");

    // As many pixels as the image has, at scale 1, so each picture pixel lands on one bitmap pixel
    // and even the last corner keeps its exact colour.
    Bitmap copy({640, 960}, 1.0);
    CairoContext context(copy);
    context.drawImage(**image, {0, 0, 640, 960});
    EXPECT_EQ(copy.pixel(639, 959).hex(), "#0c9ff9");
}

// A picture that cannot be written is the caller's to report: logged here as well, the run
// printed it twice.
TEST(CairoContextTest, unreadableFilesAreLoggedAndUnwritableOnesLeftToTheCaller) {
    // Covers both halves, so the final check also shows that writePng logged nothing. The path is
    // in the returned error instead, for the caller to report.
    LogCapture capture;
    const TemporaryFolder folder("zz-graphics");
    ASSERT_FALSE(folder.path().empty());
    auto missing = Image::fromFile(folder.file("no-such.png"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(capture.contains("no-such.png"));

    Bitmap bitmap({1, 1}, 1.0);
    auto written = bitmap.writePng("/nonexistent-dir/x.png");
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().message.find("/nonexistent-dir/x.png"), std::string::npos);
    EXPECT_FALSE(capture.contains("/nonexistent-dir/x.png"));
}
