#pragma once

// Lays out a page the way the web view draws it: no scripts, only the page's own structure and a
// little CSS. Headings are bigger and bold, paragraphs and list items are blocks, lists get
// bullets or numbers and an indent, tables are rows of evenly split cells, links are underlined
// in the link colour. Colours come from body bgcolor/text, and styles from the page's <style>
// rules (StyleSheet.h says which selectors) and an element's style attribute: color,
// background-color, a background that is a colour, font-weight; on the body also its margin,
// padding, width and height, and a vertical linear gradient as its background. font-family is
// read, and every family falls back to the platform's one font. Anything else is ignored.
//
//   HTMLPage page = layoutHTML("<h1>Hi</h1><p>text <a href='x.html'>x</a></p>", 300);
//   if (const HTMLRun* run = page.linkAt({20, 40})) view.tapLink(run->href);

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/web/StyleSheet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Text of one style on one line.
struct HTMLRun {
    Rect frame;
    std::string text;
    Font font;
    Color color;
    std::optional<Color> background;
    bool underline = false;
    std::string href; // the link it belongs to, if any
};

// A block's own background colour, over the whole block.
struct HTMLFill {
    Rect frame;
    Color color;
};

struct HTMLPage {
    std::string title;
    Color background = Color::whiteColor();
    // The body's gradient, over the body's box from the page's top and repeated below it, as a
    // browser tiles the canvas; drawn over `background`.
    std::optional<CSSGradient> backgroundGradient;
    double backgroundTileHeight = 0;
    Color textColor = Color::blackColor();
    std::vector<HTMLFill> fills;
    std::vector<HTMLRun> runs;
    double height = 0; // of the content, margins included
    int lineCount = 0; // lines of text, list markers not counted separately

    // The link run under a point in page coordinates, null when none.
    const HTMLRun* linkAt(Point point) const;
};

// The link colour and the base text size.
inline constexpr Color kHTMLLinkColor{0.0, 0.0, 0.93, 1.0};
inline constexpr double kHTMLTextSize = 12.0;
inline constexpr double kHTMLMargin = 8.0;

// `width` is the view's width; the page keeps a margin of kHTMLMargin on every side.
HTMLPage layoutHTML(std::string_view html, double width);

// A named colour (the sixteen basic ones and a few more), #rgb or #rrggbb; nothing else.
std::optional<Color> parseHTMLColor(std::string_view text);

} // namespace platform
