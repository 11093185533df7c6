/*
 * Feeds markup and a width to layoutHTML and checks the HTMLPage that comes back: its text runs,
 * background fills, line count, height and link lookup. Runs are found again by their exact text,
 * so a case gives the words it wants to compare a text of their own. Colour parsing is also
 * checked directly. The last case goes through a WebView instead, where a load ends only when the
 * main run loop turns; it therefore runs the loop after loading and only then looks at the title,
 * the drawing and the taps.
 */
#include "platform/web/HTMLLayout.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebView.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Compares the whole text of a run, so with "over there" laid out as one run, asking for "over"
// finds nothing. The first match wins. The pointer leads into page.runs, so the page must outlive
// it, and callers assert that it is not null before reading through it.
const HTMLRun* runWithText(const HTMLPage& page, std::string_view text) {
    for (const HTMLRun& run : page.runs)
        if (run.text == text)
            return &run;
    return nullptr;
}

// Joins the runs in drawing order with bars, so one string checks both the texts and where one run
// ends and the next begins: "1.|a|2.|b" is four runs.
std::string texts(const HTMLPage& page) {
    std::string out;
    for (const HTMLRun& run : page.runs)
        out += (out.empty() ? "" : "|") + run.text;
    return out;
}

// Each word brings its own space, the last one too, so the result ends in a space that the layout
// has to drop.
std::string manyWords(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "word ";
    return out;
}

} // namespace

// The line count and the run texts are checked apart because they can differ: a line without text
// counts as a line but yields no run. For "a<br>b<br><br>c" that gives four lines and only three
// runs.
TEST(HTMLLayoutTest, blocksBreakLinesAndTextWrapsToTheWidth) {
    struct Case {
        const char* name;
        std::string html;
        double width;
        int lines;
        const char* runs; // the runs' texts in drawing order; null: not checked
    };
    // The wrapping numbers follow from the widths. At 120 three words fit on a line, so forty
    // words take 13 full lines and one more for the last word, 14 in all. The word of sixty
    // letters fits nowhere, so "a", the word and "b" take a line each.
    const Case cases[] = {
        {"one paragraph", "<p>one</p>", 320, 1, "one"},
        {"spaces collapse, inline styles of one look merge", "<p>  a \n\n  b <span>c</span> </p>", 320, 1,
         "a b c"},
        {"paragraphs are lines of their own", "<p>a</p><p>b</p>text", 320, 3, "a|b|text"},
        {"breaks, an empty line included", "a<br>b<br><br>c", 320, 4, "a|b|c"},
        {"a long paragraph wraps", "<p>" + manyWords(40) + "</p>", 120, 14, nullptr},
        {"the same paragraph on a wide view", "<p>" + manyWords(40) + "</p>", 2000, 1, nullptr},
        {"a word wider than the view stands alone", "<p>a " + std::string(60, 'x') + " b</p>", 100, 3,
         nullptr},
        {"list items", "<ul><li>a</li><li>b</li></ul>", 320, 2, "\xE2\x80\xA2|a|\xE2\x80\xA2|b"},
        {"numbered items without their end tags", "<ol><li>a<li>b</ol>", 320, 2, "1.|a|2.|b"},
        {"an empty item keeps its marker", "<ul><li></li></ul>", 320, 1, "\xE2\x80\xA2"},
        {"table rows, cells side by side",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", 320, 2, "a|b|c|d"},
        {"the title and scripts are not drawn",
         "<head><title>T</title><style>p{}</style></head><script>x()</script><p>shown</p>", 320, 1, "shown"},
        {"entities", "<p>A &amp; B &lt;c&gt;</p>", 320, 1, "A & B <c>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTMLPage page = layoutHTML(c.html, c.width);
        EXPECT_EQ(page.lineCount, c.lines);
        if (c.runs) {
            EXPECT_EQ(texts(page), c.runs);
        }
        // These bounds hold for each case in the table, whatever its expected texts: runs stay
        // below the top margin, and the page's height reaches at least to the bottom of its lowest
        // run.
        for (const HTMLRun& run : page.runs) {
            if (run.text.size() < 20) { // only the overlong word may stick out
                // The small allowance absorbs rounding when widths are summed. A line of the
                // narrow paragraph, "word word word", has 14 characters and so is held to this
                // bound.
                EXPECT_LE(run.frame.maxX(), c.width - kHTMLMargin + 1e-9) << run.text;
            }
            EXPECT_GE(run.frame.y(), kHTMLMargin) << run.text;
            EXPECT_LE(run.frame.maxY(), page.height) << run.text;
        }
    }
}

// Compares positions and fonts between runs instead of fixed coordinates, so the checks survive a
// change of margin or text size. Only the ratios and the order matter: headings shrink from h1 to
// h3 but stay above the body size.
TEST(HTMLLayoutTest, headingsListsAndTablesArePlacedAsPages) {
    HTMLPage page = layoutHTML("<h1>Big</h1><h2>Mid</h2><h3>Small</h3><p>text <b>bold</b></p>", 320);
    const HTMLRun* h1 = runWithText(page, "Big");
    const HTMLRun* h2 = runWithText(page, "Mid");
    const HTMLRun* h3 = runWithText(page, "Small");
    const HTMLRun* text = runWithText(page, "text");
    const HTMLRun* bold = runWithText(page, "bold");
    // Stops the test before a missing run is dereferenced below; the message shows what was laid
    // out instead.
    ASSERT_TRUE(h1 && h2 && h3 && text && bold) << texts(page);
    EXPECT_EQ(h1->font, Font::boldSystemFontOfSize(2 * kHTMLTextSize));
    EXPECT_GT(h1->font.size, h2->font.size);
    EXPECT_GT(h2->font.size, h3->font.size);
    EXPECT_GT(h3->font.size, text->font.size);
    EXPECT_EQ(h3->font.weight, FontWeight::Bold);
    EXPECT_EQ(text->font, Font::systemFontOfSize(kHTMLTextSize));
    EXPECT_EQ(bold->font, Font::boldSystemFontOfSize(kHTMLTextSize));
    EXPECT_DOUBLE_EQ(bold->frame.y(), text->frame.y()) << "one line";
    EXPECT_GE(h2->frame.y(), h1->frame.maxY());
    EXPECT_GE(text->frame.y(), h3->frame.maxY() + kHTMLTextSize / 2) << "a gap between blocks";

    // Items are indented, their markers stand in the indent; a nested list goes further in.
    HTMLPage list = layoutHTML("<p>before</p><ul><li>one<ul><li>inner</li></ul></li><li>two</li></ul>", 320);
    const HTMLRun* before = runWithText(list, "before");
    const HTMLRun* one = runWithText(list, "one");
    const HTMLRun* inner = runWithText(list, "inner");
    const HTMLRun* two = runWithText(list, "two");
    ASSERT_TRUE(before && one && inner && two) << texts(list);
    EXPECT_GT(one->frame.x(), before->frame.x() + 16);
    EXPECT_GT(inner->frame.x(), one->frame.x() + 16);
    // "two" follows the nested list, so an equal x shows that the inner indent was undone when
    // that list closed.
    EXPECT_DOUBLE_EQ(two->frame.x(), one->frame.x());
    EXPECT_LT(one->frame.y(), inner->frame.y());
    EXPECT_LT(inner->frame.y(), two->frame.y());
    for (const HTMLRun& run : list.runs) {
        if (run.text == "\xE2\x80\xA2") {
            EXPECT_GE(run.frame.x(), before->frame.x()) << "the marker stays on the page";
        }
    }

    // A row is as tall as its tallest cell; the next row starts below it.
    HTMLPage table = layoutHTML(
        "<table><tr><td>" + manyWords(12) + "</td><td>b</td></tr><tr><td>c</td></tr></table>", 320);
    const HTMLRun* b = runWithText(table, "b");
    const HTMLRun* c = runWithText(table, "c");
    ASSERT_TRUE(b && c) << texts(table);
    // Two cells share the width between the margins equally, so the second starts half of that
    // width in from the left margin.
    EXPECT_NEAR(b->frame.x(), kHTMLMargin + (320 - 2 * kHTMLMargin) / 2, 1e-9);
    // Cells side by side share lines: "b" stands on the first of the three lines and adds none,
    // which makes 3 + 1 = 4.
    EXPECT_EQ(table.lineCount, 4) << "three lines of the first cell, then the second row";
    // "b" sits on the first line of its row while its neighbour has two more lines below. The next
    // row must therefore start at least two line heights under the bottom of "b"; the height of
    // "c" serves as the line height.
    EXPECT_GE(c->frame.y(), b->frame.maxY() + 2 * c->frame.height());
}

TEST(HTMLLayoutTest, linksAreUnderlinedAndTheirRectanglesTakeTaps) {
    HTMLPage page =
        layoutHTML("<p>go <a href=' there.html '>over there</a> now <a href='#top'>top</a></p>", 320);
    const HTMLRun* link = runWithText(page, "over there");
    const HTMLRun* plain = runWithText(page, "go");
    ASSERT_TRUE(link && plain) << texts(page);
    // The attribute was written with a space on either side, which must be gone before the address
    // is resolved.
    EXPECT_EQ(link->href, "there.html");
    EXPECT_TRUE(link->underline);
    EXPECT_EQ(link->color, kHTMLLinkColor);
    EXPECT_FALSE(plain->underline);

    // linkAt takes a point in page coordinates and gives the run under it only if that run is a
    // link; for plain text and for empty space it gives null.
    const HTMLRun* hit = page.linkAt(link->frame.center());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->href, "there.html");
    EXPECT_EQ(page.linkAt(plain->frame.center()), nullptr);
    EXPECT_EQ(page.linkAt({link->frame.center().x, link->frame.maxY() + 5}), nullptr) << "below the line";
    const HTMLRun* top = runWithText(page, "top");
    ASSERT_TRUE(top);
    ASSERT_NE(page.linkAt(top->frame.center()), nullptr);
    EXPECT_EQ(page.linkAt(top->frame.center())->href, "#top");
    // Halfway between the right edge of the first link and the left edge of the second lies the
    // word "now", so the test point hits text that is not a link.
    EXPECT_EQ(page.linkAt({(link->frame.maxX() + top->frame.x()) / 2, top->frame.center().y}), nullptr)
        << "plain text between the links";

    // A link whose page sets its own colour keeps it; an anchor without href is plain text.
    HTMLPage coloured = layoutHTML("<a href=x style='color:red'>red</a> <a name=n>name</a>", 320);
    ASSERT_TRUE(runWithText(coloured, "red"));
    EXPECT_EQ(runWithText(coloured, "red")->color, Color::redColor());
    ASSERT_TRUE(runWithText(coloured, "name"));
    // An empty href is what marks a run as plain text.
    EXPECT_TRUE(runWithText(coloured, "name")->href.empty());
}

// Goes from the single value to the whole page: first the parser alone, then which of several
// sources sets the page's colours, then how far a colour reaches among nested elements.
TEST(HTMLLayoutTest, coloursComeFromBodyAttributesAndStyleAttributes) {
    struct ColourCase {
        const char* text;
        std::optional<Color> color;
    };
    // Names match in any letter case but only as a whole, so "redd" fails. A hex colour needs
    // exactly three or six digits: five and seven are refused, and in the short form each digit is
    // doubled, so #abc means aa, bb, cc. Whatever cannot be read gives no value instead of a
    // default colour.
    const ColourCase colours[] = {
        {"red", Color::redColor()},
        {"NaVy", Color{0, 0, 128 / 255.0, 1}},
        {"#abc", Color{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}},
        {"#101418", Color{0x10 / 255.0, 0x14 / 255.0, 0x18 / 255.0, 1}},
        {"#FFFFFF", Color::whiteColor()},
        {"#ff000", std::nullopt},
        {"#ff00000", std::nullopt},
        {"#ggg", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"rgb(1,2,3)", std::nullopt},
        {"redd", std::nullopt},
    };
    for (const auto& c : colours)
        EXPECT_EQ(parseHTMLColor(c.text), c.color) << c.text;

    struct PageCase {
        const char* name;
        const char* html;
        Color background;
        Color text;
    };
    // A declaration that cannot be read is skipped and leaves the colour found so far, or the
    // default. In the last case the empty parts, "color" without a value, ":red" without a name
    // and "blue:" all fall away, and " green " with its spaces trimmed sets the text to 0, 128, 0.
    const PageCase pages[] = {
        {"no colours", "<p>x</p>", Color::whiteColor(), Color::blackColor()},
        {"body attributes", "<body bgcolor='#000' text=white><p>x</p></body>", Color::blackColor(),
         Color::whiteColor()},
        {"style wins over the attributes",
         "<body bgcolor=black text=red style='background-color:#fff;color:navy'>x", Color::whiteColor(),
         Color{0, 0, 128 / 255.0, 1}},
        {"a background that is only a colour, other declarations ignored",
         "<body style='background:#101418;color:#ffffff;font-family:sans-serif'>x",
         Color{0x10 / 255.0, 0x14 / 255.0, 0x18 / 255.0, 1}, Color::whiteColor()},
        {"what is not a colour is ignored",
         "<body bgcolor='url(x.png)' style='color:rgb(1,2,3); background: url(a.png) red'>x",
         Color::whiteColor(), Color::blackColor()},
        {"malformed declarations", "<body style=';;color;:red;color:blue:;color: green '>x",
         Color::whiteColor(), Color{0, 128 / 255.0, 0, 1}},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        HTMLPage page = layoutHTML(c.html, 320);
        EXPECT_EQ(page.background, c.background);
        // Each page holds a single "x", so the first run is the one to check; the assertion keeps
        // the index valid.
        ASSERT_EQ(page.runs.size(), 1u);
        EXPECT_EQ(page.runs[0].color, c.text);
    }

    // A block's background covers the block; an inline one only its text; colours inherit.
    HTMLPage page = layoutHTML("<div style='background-color:yellow;color:red'><p>a</p><p>b <span "
                               "style='background-color:#0f0'>c</span></p></div><p>d</p>",
                               320);
    // Only the div yields a fill. The span's colour is kept in its run's own background, as
    // checked below, so it must not appear here as a second rectangle.
    ASSERT_EQ(page.fills.size(), 1u);
    const HTMLRun* a = runWithText(page, "a");
    const HTMLRun* c = runWithText(page, "c");
    const HTMLRun* d = runWithText(page, "d");
    ASSERT_TRUE(a && c && d) << texts(page);
    EXPECT_EQ(page.fills[0].color, (Color{1, 1, 0, 1}));
    EXPECT_LE(page.fills[0].frame.y(), a->frame.y());
    EXPECT_GE(page.fills[0].frame.maxY(), c->frame.maxY());
    // The fill has to end before the next paragraph begins; otherwise the yellow would run in
    // behind "d", which lies outside the div.
    EXPECT_LE(page.fills[0].frame.maxY(), d->frame.y());
    EXPECT_EQ(a->color, Color::redColor());
    EXPECT_EQ(c->background, Color::greenColor());
    EXPECT_FALSE(a->background);
    EXPECT_EQ(d->color, Color::blackColor());
}

// No exact layout is expected of broken markup, only what drawing depends on: finite numbers, a
// height that is not negative, and runs that have some text and some height.
TEST(HTMLLayoutTest, malformedOrHostilePagesLayOutWithoutFault) {
    // Nothing opened here is ever closed. The first string nests 240 elements; the second makes
    // 3000 steps, of which every third opens a list and an item at once, so it goes 4000 deep.
    std::string deep, deeper;
    for (int i = 0; i < 240; ++i)
        deep += i % 2 == 0 ? "<div>" : "<span>";
    for (int i = 0; i < 3000; ++i)
        deeper += i % 3 == 0 ? "<div>" : i % 3 == 1 ? "<ul><li>" : "<b>";
    // The string with zero bytes is given its length, 8, because building it from the literal
    // alone would stop at the first zero and leave just "a".
    const std::string cases[] = {
        "",
        "<",
        "<p",
        "<<<>>>&&;&#;&#xFFFFFFFF;&#0;",
        "</p></li></ul></table></body></html>",
        "<ul><li><ol><li><ul><li>",
        "<table><td>x<tr><th>y</table></td>",
        "<tr><td>outside a table</td></tr>",
        std::string("a\0b<p\0>c", 8),
        "\xff\xfe\xc3(\xe2\x82<p>bad utf-8</p>",
        "<body bgcolor><a href>x</a><a href=''>y</a><p style>z</p><title></title>",
        deep + "bottom",
        deeper + "bottom",
    };
    // The narrow widths leave little or no room between the margins, and the last is below zero,
    // so wrapping has to advance even when no word fits.
    for (double width : {320.0, 16.0, 1.0, 0.0, -50.0}) {
        for (const std::string& html : cases) {
            SCOPED_TRACE(html.substr(0, 40) + " at " + std::to_string(width));
            HTMLPage page = layoutHTML(html, width);
            EXPECT_TRUE(std::isfinite(page.height));
            EXPECT_GE(page.height, 0);
            for (const HTMLRun& run : page.runs) {
                EXPECT_TRUE(std::isfinite(run.frame.x()) && std::isfinite(run.frame.y()));
                EXPECT_GT(run.frame.height(), 0);
                EXPECT_FALSE(run.text.empty());
            }
        }
    }
    // Only the page 240 levels deep has to show its last word; for the much deeper one the general
    // checks above are all that is asked.
    EXPECT_NE(texts(layoutHTML(deep + "bottom", 320)).find("bottom"), std::string::npos)
        << "text below deep nesting is still shown";
    // Malformed UTF-8 is drawn as replacement characters and leaves measuring intact for what follows.
    HTMLPage bad = layoutHTML("<p>a\xff\xc3(b</p><p>next</p>", 320);
    // \xff can start no character and becomes one replacement. \xc3 announces a second byte, but
    // "(" cannot be that byte, so \xc3 is replaced alone and "(" is kept.
    EXPECT_EQ(texts(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD(b|next");
    ASSERT_EQ(bad.runs.size(), 2u);
    EXPECT_GT(bad.runs[1].frame.width(), 0);
}

namespace {

// Accepts each navigation and notes how it came about, so a tapped link can be told from a load
// begun by the test itself.
struct Asked : WebViewDelegate {
    std::vector<std::string> urls;
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        urls.push_back(url + (type == WebViewNavigationType::LinkClicked ? " tapped" : " other"));
        return true;
    }
};

// Stands above the web view and counts the touches that the view does not use and passes on.
struct TapCatcher : View {
    using View::View;
    int taps = 0;
    void touchesEnded(const Touch&) override { ++taps; }
};

} // namespace

TEST(HTMLLayoutTest, theWebViewDrawsItsPageAndFollowsTappedLinks) {
    VirtualClock clock{Date(1000.0)};
    TapCatcher parent(Rect{0, 0, 320, 480});
    WebView* web = parent.addSubview(std::make_unique<WebView>(Rect{0, 40, 320, 200}));
    Asked asked;
    web->delegate = &asked;
    web->loadHTMLString(
        "<title>Tips</title><body bgcolor=navy text=yellow><p>read <a href='more.html'>more</a></p>",
        "file:///res/index.html");
    EXPECT_EQ(web->title(), "") << "nothing has loaded yet";
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(web->title(), "Tips");

    RecordingContext context;
    // Drawing into a recording context turns each call into a line of text, so order and arguments
    // can be compared without any pixels.
    web->drawRect(context, web->bounds());
    ASSERT_GE(context.calls().size(), 2u);
    // Navy's blue is 128 of 255, printed as 0.501961.
    EXPECT_EQ(context.calls()[0], "setFillColor 0 0 0.501961 1") << "the page's background first";
    EXPECT_EQ(context.calls()[1], "fillRect 0 0 320 200");
    auto drawn = context.callsNamed("drawText");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0].find("read"), std::string::npos) << drawn[0];
    EXPECT_NE(drawn[1].find("more"), std::string::npos) << drawn[1];
    EXPECT_EQ(context.callsNamed("fillRect").size(), 2u) << "the background and the link's underline";

    const HTMLRun* link = web->layout().linkAt(web->layout().runs[1].frame.center());
    ASSERT_NE(link, nullptr);
    Point center = link->frame.center();
    // Forgets the question asked for the page's own load, so that only the tap's question remains.
    asked.urls.clear();
    // Window coordinates: the web view sits 40 points down.
    web->touchesEnded(Touch({center.x, center.y + 40}, web));
    EXPECT_EQ(asked.urls, (std::vector<std::string>{"file:///res/more.html tapped"}));
    EXPECT_EQ(parent.taps, 0);
    // In the view's own coordinates this is (300, 150), far from the single line of text. The page
    // shown is still the first one, because the loop has not turned since the link was tapped.
    web->touchesEnded(Touch({300, 190}, web));
    EXPECT_EQ(asked.urls.size(), 1u) << "a tap beside the links follows none";
    EXPECT_EQ(parent.taps, 1) << "and goes on up the chain";

    // A narrower view lays the page out again.
    web->stopLoading();
    web->loadHTMLString("<p>" + manyWords(20) + "</p>");
    RunLoop::main().runFor(0.01);
    int wide = web->layout().lineCount;
    // The new line count is read straight after this call, so the layout has to follow the frame
    // without a turn of the run loop.
    web->setFrame({0, 40, 100, 200});
    EXPECT_GT(web->layout().lineCount, wide);
}
