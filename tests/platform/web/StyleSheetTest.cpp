/*
 * Checks how CSS is read and how it shapes a page, from style text to laid-out result. Most tests
 * put a <style> block through layoutHTML and read the HTMLPage that comes back: its runs, height,
 * background and gradient. The gradient test calls parseCSSGradient directly, and the first test
 * also loads its page into a WebView and compares the recorded drawing calls with the layout. The
 * cases sit in tables with a scoped trace, so a failure tells which style text caused it.
 */
#include "platform/web/StyleSheet.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/web/HTMLLayout.h"
#include "platform/web/WebView.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Takes 0xRRGGBB and returns opaque channels from 0 to 1: 0xf2f5f0 has red 0xf2, which is 242, so
// red becomes 242 / 255.0, about 0.949. The divisor must stay a floating-point number, since
// whole-number division would turn every channel below 255 into 0.
Color hex(unsigned rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

// A text ad's page as the rich-media banner builds it for a 320 x 50 banner, its script left out.
const char* kTextAdPage =
    "<html>\n    <head>\n        <style type=\"text/css\">\n            body {\n\t\t\t\tmargin: 0px;\n"
    "\t\t\t\tpadding: 0px;\n\t\t\t\tbackground: #f2f5f0;\n"
    "\t\t\t\tbackground: -webkit-gradient(linear, left top, left bottom, color-stop(0%,#f2f5f0), "
    "color-stop(18%,#e9ece7), color-stop(71%,#bdc1bb), color-stop(94%,#aeb2ab), color-stop(100%,#acb0a9));\n"
    "\t\t\t\tbackground: -webkit-linear-gradient(top, #f2f5f0 0%,#e9ece7 18%,#bdc1bb 71%,#aeb2ab 94%,"
    "#acb0a9 100%);\n"
    "\t\t\t\tbackground: linear-gradient(to bottom, #f2f5f0 0%,#e9ece7 18%,#bdc1bb 71%,#aeb2ab 94%,"
    "#acb0a9 100%);\n"
    "             width:320px;             height:50px;\t\t\t}\n"
    "            #place-name { margin: 0px; padding: 0px; position: absolute; height: auto; width: auto;\n"
    "                font-weight: bold; font-family: Verdana; vertical-align: middle; }\n"
    "        </style>\n    </head>\n    <body onLoad='shrink();'>\n"
    "        <p id=\"place-name\" onclick=\"openLink();\">\nWalk more every day\n        </p>\n    </body>\n"
    "</html>\n";

// For mixed colours, whose expected values are written to three decimals at most. Only red, green
// and blue are compared; alpha is not.
void expectNear(const Color& a, const Color& b) {
    EXPECT_NEAR(a.red, b.red, 0.01);
    EXPECT_NEAR(a.green, b.green, 0.01);
    EXPECT_NEAR(a.blue, b.blue, 0.01);
}

// Builds the text of a recorded colour call so that it can be compared as a whole string. The
// wording and the %g format, six significant digits, have to stay the same as what
// RecordingContext writes.
std::string fill(const Color& c) {
    char text[96];
    std::snprintf(text, sizeof text, "setFillColor %g %g %g %g", c.red, c.green, c.blue, c.alpha);
    return text;
}

} // namespace

TEST(StyleSheetTest, theTextAdPageIsDrawnBoldOnItsGreyGradient) {
    HTMLPage page = layoutHTML(kTextAdPage, 320);
    ASSERT_TRUE(page.backgroundGradient);
    const auto& stops = page.backgroundGradient->stops;
    ASSERT_EQ(stops.size(), 5u);
    // The page writes its gradient in three syntaxes, all with these five stops, so the tables
    // hold whichever declaration is kept. Percentages come back as fractions: 18% is 0.18.
    const double at[] = {0, 0.18, 0.71, 0.94, 1};
    const unsigned colours[] = {0xf2f5f0, 0xe9ece7, 0xbdc1bb, 0xaeb2ab, 0xacb0a9};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(stops[i].at, at[i]);
        EXPECT_EQ(stops[i].color, hex(colours[i]));
    }
    // Both heights come from the body's height:50px. The single line of text is shorter than that
    // and has no margin around it, so it doesn't push the page beyond 50.
    EXPECT_EQ(page.backgroundTileHeight, 50);
    EXPECT_EQ(page.height, 50);
    ASSERT_EQ(page.runs.size(), 1u);
    EXPECT_EQ(page.runs[0].text, "Walk more every day");
    EXPECT_EQ(page.runs[0].font.weight, FontWeight::Bold);
    EXPECT_EQ(page.runs[0].frame.origin, (Point{0, 0})) << "the body's margin is 0";

    // The second half draws the same page through a WebView. The run loop gets a short turn
    // between the load and drawRect, so that work the load leaves to the loop is done before
    // anything is recorded.
    VirtualClock clock{Date(1000.0)};
    WebView web(Rect{0, 0, 320, 50});
    web.loadHTMLString(kTextAdPage);
    RunLoop::main().runFor(0.01);
    RecordingContext context;
    web.drawRect(context, web.bounds());
    const auto& calls = context.calls();
    // The canvas, then the gradient top to bottom in half-point bands, then the text over it.
    ASSERT_GT(calls.size(), 4u);
    // Calls 0 and 1 belong to the canvas, so the first band starts at call 2. A band takes the
    // colour at its middle: the first covers 0 to 0.5 of 50 points, its middle is 0.25, and the
    // gradient is asked for 0.25 / 50 = 0.005.
    EXPECT_EQ(calls[2], fill(page.backgroundGradient->colorAt(0.25 / 50)));
    EXPECT_EQ(calls[3], "fillRect 0 0 320 0.5");
    auto fills = context.callsNamed("fillRect");
    // One fill for the canvas and 50 / 0.5 = 100 for the bands, the last of which starts at 49.5.
    EXPECT_EQ(fills.size(), 1u + 100u);
    EXPECT_EQ(fills.back(), "fillRect 0 49.5 320 0.5");
    // Halfway down lies between the stops at 0.18 and 0.71, (0.5 - 0.18) / 0.53 = 0.604 of the
    // way. Red goes from 233 to 189, so it is 233 - 44 * 0.604 = 206.4, or 0.809 of 255.
    expectNear(page.backgroundGradient->colorAt(0.5), Color{0.809, 0.824, 0.802, 1});
    auto text = context.callsNamed("drawText");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_NE(text[0].find("bold left \"Walk more every day\""), std::string::npos) << text[0];
    // rfind with start position 0 can match only at the beginning, so this asks whether the call
    // starts with these coordinates.
    EXPECT_EQ(text[0].rfind("drawText 0 0 ", 0), 0u) << text[0];
    EXPECT_EQ(calls.back(), text[0]) << "the text is drawn over the gradient";
}

TEST(StyleSheetTest, rulesCascadeBySpecificityThenOrderAndTheStyleAttributeLast) {
    // Both bold and color are checked in every case, so a rule that sets one is also shown to
    // leave the other at its default or inherited value.
    struct Case {
        const char* name;
        const char* html;
        bool bold;
        Color color;
    };
    // An id outranks a type wherever the two rules stand, and order decides only between equals,
    // even across two style elements. The skipped rules must not take their neighbours with them:
    // after the @media block, whose inner braces have to be matched, the p rule still makes the
    // text bold while the red inside the block is ignored. In the selector list, h9 matches
    // nothing here and p still applies.
    const Case cases[] = {
        {"a type rule", "<style>p { font-weight: bold; color: red }</style><p>x</p>", true,
         Color::redColor()},
        {"an id rule beats a later type rule",
         "<style>#a { color: red } p { color: blue }</style><p id=a>x</p>", false, Color::redColor()},
        {"a class among several", "<style>.b { font-weight: 700 }</style><p class='a b'>x</p>", true,
         Color::blackColor()},
        {"a type and an id together", "<style>p#a { color: red } div#a { color: blue }</style><p id=a>x</p>",
         false, Color::redColor()},
        {"a later rule of the same weight wins",
         "<style>p { color: red }</style><style>p { color: blue }</style><p>x</p>", false,
         Color::blueColor()},
        {"the style attribute wins",
         "<style>#a { color: red; font-weight: bold }</style>"
         "<p id=a style='color: blue; font-weight: normal'>x</p>",
         false, Color::blueColor()},
        {"a selector list", "<style>h9, p { color: red }</style><p>x</p>", false, Color::redColor()},
        {"the body's style is inherited", "<style>body { font-weight: bold; color: #00f }</style><p>x</p>",
         true, Color::blueColor()},
        {"descendants, pseudo-classes and attributes are skipped",
         "<style>div p { color: red } p:hover { color: red } p[id] { color: red } p > b { color: red }"
         "</style><div><p id=a>x</p></div>",
         false, Color::blackColor()},
        {"an @-rule is skipped whole, nested blocks and all",
         "<style>@media screen { p { color: red } } p { font-weight: bold }</style><p>x</p>", true,
         Color::blackColor()},
        {"comments go", "<style>/* p { color: red } */ p { color: /* x */ blue }</style><p>x</p>", false,
         Color::blueColor()},
        {"!important is read", "<style>p { color: red !important }</style><p>x</p>", false,
         Color::redColor()},
        {"a family falls back to the platform's font",
         "<style>p { font-family: Verdana, 'Comic Sans'; }</style><p>x</p>", false, Color::blackColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTMLPage page = layoutHTML(c.html, 320);
        // Each page has one short word, so exactly one run is expected; the assertion stops the
        // case before runs[0] is read from an empty list.
        ASSERT_EQ(page.runs.size(), 1u);
        EXPECT_EQ(page.runs[0].font.weight, c.bold ? FontWeight::Bold : FontWeight::Regular);
        EXPECT_EQ(page.runs[0].color, c.color);
        // No case sets a font size, so the default has to survive every change of weight, colour
        // and family.
        EXPECT_EQ(page.runs[0].font.size, kHTMLTextSize);
    }
}

TEST(StyleSheetTest, theBodysBoxSetsThePagesInsetsWidthAndHeight) {
    struct Case {
        const char* name;
        const char* body;
        Point first;     // where the text begins
        // A negative value means that the text has to wrap; the height is then not compared.
        double height;   // of the page
        double maxRight; // no text passes it
    };
    // Taken from the font instead of written as a number, so the expected heights follow the
    // font's own metrics.
    const double line = Font::systemFontOfSize(kHTMLTextSize).lineHeight();
    // Without a style the body has a margin of 8 on each side, so text starts at (8, 8) and ends
    // by 320 - 8 = 312. Four values run top, right, bottom, left: 1 2 3 4 puts the text at (4, 1),
    // leaves 3 below it and ends it by 320 - 2 = 318. A later margin-left replaces only the left
    // side. A length that can't be read keeps the default, as the last case shows for em,
    // negative, percent and auto.
    const Case cases[] = {
        {"the default margin", "", {8, 8}, 8 + line + 8, 312},
        {"no margin", "margin: 0", {0, 0}, line, 320},
        {"margin and padding add up", "margin: 2px; padding: 3px", {5, 5}, 5 + line + 5, 315},
        {"two values: top and bottom, sides", "margin: 1px 10px", {10, 1}, 1 + line + 1, 310},
        {"four values", "margin: 1px 2px 3px 4px", {4, 1}, 1 + line + 3, 318},
        {"one side", "margin: 0; margin-left: 20px", {20, 0}, line, 320},
        {"a height makes the page at least as tall", "margin: 0; height: 90px", {0, 0}, 90, 320},
        {"a width narrows the text", "margin: 0; width: 60px", {0, 0}, -1, 60},
        {"lengths it cannot read are left out",
         "margin: 2em; padding: -4px; width: 50%; height: auto",
         {8, 8},
         8 + line + 8,
         312},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTMLPage page =
            layoutHTML(std::string("<style>body {") + c.body + "}</style><p>word word word</p>", 320);
        ASSERT_FALSE(page.runs.empty());
        EXPECT_EQ(page.runs[0].frame.origin, c.first);
        if (c.height >= 0) {
            EXPECT_EQ(page.lineCount, 1);
            EXPECT_DOUBLE_EQ(page.height, c.height);
        } else {
            EXPECT_GT(page.lineCount, 1);
        }
        // Every run is checked, as any of the wrapped lines could be the one that sticks out. The
        // 1e-9 allows for rounding where widths are added up.
        for (const HTMLRun& run : page.runs)
            EXPECT_LE(run.frame.maxX(), c.maxRight + 1e-9) << run.text;
    }
}

TEST(StyleSheetTest, aVerticalGradientIsReadInEachSyntaxAndNothingElse) {
    struct Case {
        const char* value;
        std::vector<double> at; // empty: no gradient
    };
    // Stops without a position are spread evenly between their neighbours: from 10% to 70% with
    // two between, the step is 0.6 / 3 = 0.2, giving 0.3 and 0.5. In linear-gradient a stop placed
    // before its predecessor is raised to it, so 80% then 20% gives 0.8 twice, while color-stop
    // entries are sorted by position. Positions beyond 0 to 100% are clamped. One bad stop, a
    // single stop or a direction other than top to bottom rejects the whole gradient.
    const Case cases[] = {
        {"linear-gradient(to bottom, #fff 0%, #000 100%)", {0, 1}},
        {"linear-gradient(#fff, red, #000)", {0, 0.5, 1}},
        {"linear-gradient(180deg, #fff 10%, red, blue, #000 70%)", {0.1, 0.3, 0.5, 0.7}},
        {"-webkit-linear-gradient(top, #fff 0%, #000 100%)", {0, 1}},
        {"-webkit-gradient(linear, left top, left bottom, from(#fff), to(#000))", {0, 1}},
        {"-webkit-gradient(linear, left top, left bottom, color-stop(0.5,#fff), color-stop(20%,#000))",
         {0.2, 0.5}},
        {"linear-gradient(#fff 80%, #000 20%)", {0.8, 0.8}},
        {"linear-gradient(#fff -50%, #000 250%)", {0, 1}},
        {"linear-gradient(to right, #fff, #000)", {}},
        {"-webkit-linear-gradient(left, #fff, #000)", {}},
        {"-webkit-gradient(radial, left top, left bottom, from(#fff), to(#000))", {}},
        {"linear-gradient(#fff)", {}},
        {"linear-gradient(#fff, rgb(0,0,0))", {}},
        {"linear-gradient(#fff 1e999%, #000)", {}},
        {"linear-gradient(#fff nan%, #000)", {}},
        {"linear-gradient(", {}},
        {"linear-gradient()", {}},
        {"radial-gradient(#fff, #000)", {}},
        {"url(x.png)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto gradient = parseCSSGradient(c.value);
        // An assertion, since the lines below read the gradient and its stops whenever the table
        // expects any.
        ASSERT_EQ(gradient.has_value(), !c.at.empty());
        if (!gradient)
            continue;
        ASSERT_EQ(gradient->stops.size(), c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_NEAR(gradient->stops[i].at, c.at[i], 1e-9) << i;
    }
    // Between stops the colour is mixed; outside them it is the nearest stop's.
    auto gradient = parseCSSGradient("linear-gradient(#000 20%, #fff 60%)");
    // The stops are at 0.2 and 0.6, so 0.4 is exactly halfway and gives mid grey; 0 and 1 lie
    // outside and take the end colours unmixed.
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->colorAt(0), Color::blackColor());
    expectNear(gradient->colorAt(0.4), Color{0.5, 0.5, 0.5, 1});
    EXPECT_EQ(gradient->colorAt(1), Color::whiteColor());
    // A syntax it does not know leaves the plain colour written before it.
    HTMLPage page =
        layoutHTML("<style>body { background: #123456; background: -moz-gradient(x) }</style>x", 320);
    EXPECT_EQ(page.background, hex(0x123456));
    EXPECT_FALSE(page.backgroundGradient);
}

TEST(StyleSheetTest, badStyleIsLeftOutWithoutFault) {
    // Five thousand brackets opened one inside another, to try the reader on very deep nesting
    // that is never properly closed.
    const std::string nested(5000, '(');
    const std::string braces(5000, '{');
    // The case with \0 gives its length, 20, because a string built from the bare literal would
    // end at the zero byte and lose the rest of the rule.
    const std::string cases[] = {
        "body {",
        "body { margin: 0",
        "}}}} body { color: red }",
        "{ color: red }",
        "@media { @media { @media {",
        "@import url(x.css); body { margin: 99999999999999999999px; height: 1e308px; width: -0px }",
        "body { height: 100000px; background: linear-gradient(#fff, #000) }",
        "body { height: 0.0001px; background: linear-gradient(#fff, #000) }",
        "body { background: linear-gradient(" + nested + ") }",
        "body " + braces,
        "body { margin: 1px 2px 3px 4px 5px; padding: ;;: ; font-weight: 99999999999999999999 }",
        "#, ., #.x, p#, .#a { color: red }",
        "/* never closed",
        std::string("body { color: r\0ed }", 20),
        "body { background: -webkit-gradient(linear, left top, left bottom, color-stop(,), from(), to(#000)) "
        "}",
        "body { background: linear-gradient(to bottom, , , ) }",
    };
    // Widths 1 and 0 are smaller than the default margins of 8 + 8, so the layout also has to cope
    // with no room left for text.
    for (double width : {320.0, 1.0, 0.0}) {
        for (const std::string& css : cases) {
            // Only the first 60 characters go into the trace, as some cases are thousands of
            // characters long.
            SCOPED_TRACE(css.substr(0, 60) + " at " + std::to_string(width));
            HTMLPage page = layoutHTML("<style>" + css + "</style><p>a b</p>", width);
            // What the style means is not checked here, only that the numbers stay usable. NaN and
            // infinity both fail isfinite, which covers the oversized margin and the height of
            // 1e308px.
            EXPECT_TRUE(std::isfinite(page.height) && page.height >= 0);
            for (const HTMLRun& run : page.runs)
                EXPECT_TRUE(std::isfinite(run.frame.x()) && std::isfinite(run.frame.y()));
            if (page.backgroundGradient) {
                // The tile height has a floor of 1, so a body height of 0.0001px must not come
                // through as it is.
                EXPECT_TRUE(std::isfinite(page.backgroundTileHeight) && page.backgroundTileHeight >= 1);
                for (const auto& stop : page.backgroundGradient->stops)
                    EXPECT_TRUE(stop.at >= 0 && stop.at <= 1);
            }
        }
    }
}
