/*
 * Turns HTML text into positioned text runs, background fills and page measurements. layoutHTML()
 * lets libxml2 build a tree, and a single-use Layout reads the style sheets from it and then walks
 * it: element() works out styles and picks a layout by tag name, text() cuts text into words, and
 * word() gathers them in m_line until endLine() settles their heights and moves them into the
 * page. The walk shares one cursor, one pair of text edges and one pending margin, so code that
 * narrows the edges has to restore them. Styles are copied on the way down, so a child's changes
 * do not reach its siblings.
 */
#include "platform/web/HTMLLayout.h"

#include "platform/graphics/TextLines.h"
#include "platform/web/WebText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <memory>

namespace platform {

namespace {

using webtext::lower;
using webtext::trim;

// A no-break space is not in this set, so it stays inside a word and holds its two halves on one
// line.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The view points into the node's own name and is valid only while the document lives.
std::string_view nameOf(const xmlNode* node) {
    return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

// The attribute's name is lowercased before the comparison, so `name` must be given in lower case.
// Nothing means the attribute is absent, an empty string that it is there without a value.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (lower(reinterpret_cast<const char*>(a->name)) != name)
            continue;
        // libxml2 hands over a fresh copy, which has to be released with xmlFree once the string
        // is built from it.
        std::unique_ptr<xmlChar, void (*)(void*)> value(
            xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a)), xmlFree);
        return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
    }
    return std::nullopt;
}

// Gives -1 for a character that is not a hex digit, so callers check the sign before they combine
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The look that text inherits. element() copies it and changes the copy; href travels along, which
// is how text nested deep inside a link still knows its target. The background is set by inline
// elements only, since blocks paint a fill instead.
struct Style {
    double size = kHTMLTextSize;
    bool bold = false;
    Color color = Color::blackColor();
    std::optional<Color> background;
    bool underline = false;
    std::string href;

    Font font() const { return bold ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size); }
};

// Decides whether a word may join the run before it. A new Style field that affects drawing must
// be compared here too, or a word would take on its neighbour's look.
bool sameLook(const HTMLRun& run, const Style& style) {
    return run.font == style.font() && run.color == style.color && run.background == style.background &&
           run.underline == style.underline && run.href == style.href;
}

// An element's box as its declarations give it: sides in the order top, right, bottom, left.
struct Box {
    std::optional<Color> background;
    std::optional<CSSGradient> gradient;
    // Unset is not the same as 0: body() gives an undeclared margin the default of 8, but keeps a
    // declared 0.
    std::optional<double> margin[4];
    std::optional<double> padding[4];
    std::optional<double> width, height;
};

// "0", "0 4px", "1px 2px 3px" or four lengths, as the shorthand spreads them; all or nothing.
void applySides(std::string_view value, std::optional<double> (&sides)[4]) {
    std::vector<double> lengths;
    for (size_t i = 0; i < value.size();) {
        size_t end = value.find_first_of(" \t\n", i);
        if (end == std::string_view::npos)
            end = value.size();
        if (end > i) {
            auto length = parseCSSLength(value.substr(i, end - i));
            // Nothing has been written to `sides` yet, so a bad length or a fifth one leaves the
            // earlier values in force.
            if (!length || lengths.size() == 4)
                return;
            lengths.push_back(*length);
        }
        i = end + 1;
    }
    // The row for n lengths tells which of them each side takes. Two lengths, "0 4px", use {0, 1,
    // 0, 1}: top and bottom get 0, right and left get 4.
    static constexpr int kFrom[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    if (lengths.empty())
        return;
    for (int side = 0; side < 4; ++side)
        sides[side] = lengths[static_cast<size_t>(kFrom[lengths.size() - 1][side])];
}

// The result says whether the property belongs to this family, not whether its value could be
// read, so a malformed margin is still used up here and not tried as padding.
bool applySide(const std::string& property, std::string_view value, const char* name,
               std::optional<double> (&sides)[4]) {
    static const char* kSides[4] = {"-top", "-right", "-bottom", "-left"};
    if (property == name) {
        applySides(value, sides);
        return true;
    }
    for (int side = 0; side < 4; ++side)
        if (property == std::string(name) + kSides[side]) {
            if (auto length = parseCSSLength(value))
                sides[side] = *length;
            return true;
        }
    return false;
}

// The declarations in order, a later one winning; what cannot be read leaves the value before it,
// so a page's plain colour stays under a gradient syntax this view does not know.
void applyDeclarations(const std::vector<CSSDeclaration>& declarations, Style& style, Box& box) {
    for (const CSSDeclaration& d : declarations) {
        const std::string& property = d.property;
        if (property == "color") {
            style.color = parseHTMLColor(d.value).value_or(style.color);
        } else if (property == "background-color") {
            if (auto color = parseHTMLColor(d.value))
                box.background = *color;
        } else if (property == "background" || property == "background-image") {
            // A plain colour in the shorthand replaces the whole background and so drops an
            // earlier gradient. A colour given to background-image falls through to the gradient
            // parser, which refuses it.
            if (auto color = parseHTMLColor(d.value); color && property == "background") {
                box.background = *color;
                box.gradient.reset();
            } else if (auto gradient = parseCSSGradient(d.value)) {
                box.gradient = std::move(gradient);
                if (property == "background") // the shorthand resets the colour under it
                    box.background.reset();
            }
        } else if (property == "font-weight") {
            std::string weight = lower(d.value);
            int numeric = 0;
            // "700" gives 700 while "bold" leaves 0, which is why the test for a light weight
            // below also asks for more than 0: an unknown word must not switch bold off.
            std::from_chars(weight.data(), weight.data() + weight.size(), numeric); // 0 when not a number
            if (weight == "bold" || weight == "bolder" || numeric >= 600)
                style.bold = true;
            else if (weight == "normal" || weight == "lighter" || (numeric > 0 && numeric < 600))
                style.bold = false;
        } else if (property == "width" || property == "height") {
            if (auto length = parseCSSLength(d.value))
                (property == "width" ? box.width : box.height) = *length;
        } else if (!applySide(property, d.value, "margin", box.margin)) {
            applySide(property, d.value, "padding", box.padding);
        }
        // font-family needs nothing: whatever family a page names, the platform has one font.
    }
}

// The state of one layout run. finish() moves the page out, so an instance serves for a single
// call.
class Layout {
public:
    explicit Layout(double width) : m_width(width) {
        m_left = kHTMLMargin;
        // The right edge stays at least one point beyond the left, even in a very narrow view. A
        // width of 300 gives text from 8 to 292.
        m_right = std::max(m_left + 1, width - kHTMLMargin);
        m_y = kHTMLMargin;
        m_x = m_left;
    }

    // All style sheets are read before the first element is laid out, because a rule may stand
    // after the elements it applies to. A null root gives a page of margins alone, 8 + 8 = 16
    // points high.
    HTMLPage finish(xmlNode* root) {
        if (root) {
            readStyleSheets(root);
            element(root, Style{}, 0);
        }
        // Text that stands directly in the body leaves its line open, so it is closed here before
        // the height is taken.
        endLine();
        // The margin still pending after the last block is left out of the height, and the body's
        // declared height acts only as a minimum.
        m_page.height = std::max(m_y + m_bottomInset, m_bodyHeight.value_or(0));
        // A tile is as high as the declared body, or as the whole page when no height was
        // declared. The floor of 1 keeps it from having no height at all.
        if (m_page.backgroundGradient)
            m_page.backgroundTileHeight = std::max(1.0, m_bodyHeight.value_or(m_page.height));
        return std::move(m_page);
    }

private:
    // Every <style> element of the page, in document order, without recursing: the rules hold
    // for the whole page, the ones in the head included.
    void readStyleSheets(xmlNode* root) {
        for (xmlNode* node = root; node;) {
            if (node->type == XML_ELEMENT_NODE && lower(nameOf(node)) == "style") {
                std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
                if (content)
                    m_sheet.append(StyleSheet::parse(reinterpret_cast<const char*>(content.get())));
            } else if (node->children && node->type == XML_ELEMENT_NODE) {
                node = node->children;
                continue;
            }
            // Climbs to the nearest ancestor with a next sibling, but not past the root, so the
            // walk stays within this tree and ends when the climb reaches its top.
            while (node && !node->next && node != root)
                node = node->parent;
            node = node && node != root ? node->next : nullptr;
        }
    }

    // The body's margin and padding set the page's insets (the margin 8 when none is given), its
    // width narrows the text and its height is the page's least; its background is the page's.
    void body(const Box& box) {
        double inset[4];
        // Margin and padding add up on each side: a margin of 10 with a padding of 5 starts the
        // text 15 points in.
        for (int side = 0; side < 4; ++side)
            inset[side] = box.margin[side].value_or(kHTMLMargin) + box.padding[side].value_or(0);
        // The cap keeps a huge left margin from starting the text beyond the view's width.
        m_left = std::min(inset[3], std::max(0.0, m_width - 1));
        m_right = std::max(m_left + 1, m_width - inset[1]);
        if (box.width)
            m_right = std::max(m_left + 1, std::min(m_right, m_left + *box.width));
        // The constructor put the cursor at the default margins, so it moves to the new corner
        // before the children are laid out.
        m_x = m_left;
        m_y = inset[0];
        m_bottomInset = inset[2];
        // The declared height covers the content only: 400 with the default margins makes a page
        // of at least 8 + 400 + 8 = 416 points.
        if (box.height)
            m_bodyHeight = inset[0] + *box.height + inset[2];
        if (box.background)
            m_page.background = *box.background;
        m_page.backgroundGradient = box.gradient;
    }

    // Deeper nesting than this is drawn flat; the parser itself stops a little above it.
    static constexpr int kMaxDepth = 200;
    static constexpr double kListIndent = 24;
    // Taken off the right side of each cell, so that the text of neighbouring columns does not
    // touch.
    static constexpr double kCellGap = 4;

    // Callers pass the depth of `parent` itself, and it is raised here for child elements. The
    // limit in element() depends on that count. Comments and other node types are skipped.
    void walkChildren(xmlNode* parent, const Style& style, int depth) {
        for (xmlNode* child = parent->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                text(reinterpret_cast<const char*>(child->content ? child->content : BAD_CAST ""), style);
            else if (child->type == XML_ELEMENT_NODE)
                element(child, style, depth + 1);
        }
    }

    // The order of the steps matters: elements without visible content leave first, then the depth
    // limit applies, then the style is built from the parent's, the sheet's rules and the
    // element's own attribute, and last the tag name picks the layout.
    void element(xmlNode* node, const Style& parentStyle, int depth) {
        std::string name = lower(nameOf(node));
        if (name == "title") {
            // The first title with text wins, and later ones are neither used nor drawn.
            if (m_page.title.empty())
                m_page.title = collapsed(node);
            return;
        }
        // Nothing inside these is drawn; they are only searched for a title. Style elements can be
        // passed over because readStyleSheets() has already collected their rules.
        if (name == "head" || name == "script" || name == "style" || name == "template")
            return findTitle(node);
        if (depth > kMaxDepth) {
            // Drawn flat, without going deeper into the stack.
            std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
            return text(content ? reinterpret_cast<const char*>(content.get()) : "", parentStyle);
        }

        Style style = parentStyle;
        Box box;
        if (name == "body") {
            // The old attributes first, so that the style rules win over them.
            if (auto bg = attribute(node, "bgcolor"))
                box.background = parseHTMLColor(trim(*bg));
            if (auto color = attribute(node, "text"))
                style.color = parseHTMLColor(trim(*color)).value_or(style.color);
        }
        std::vector<CSSDeclaration> declarations;
        if (!m_sheet.empty())
            declarations = m_sheet.declarationsFor(name, attribute(node, "id").value_or(""),
                                                   attribute(node, "class").value_or(""));
        // The element's own declarations go behind those of the sheet, and since
        // applyDeclarations() lets the later one win, they override them.
        if (auto css = attribute(node, "style")) {
            auto own = parseCSSDeclarations(*css);
            declarations.insert(declarations.end(), own.begin(), own.end());
        }
        applyDeclarations(declarations, style, box);
        std::optional<Color> background = box.background;

        if (name == "body") {
            body(box);
            // Read after the declarations were applied, so a colour from CSS beats the old text
            // attribute.
            m_page.textColor = style.color;
            return walkChildren(node, style, depth);
        }
        if (name == "br")
            return lineBreak(style);
        if (name == "hr") {
            blockBoundary(style.size / 2);
            // No word follows that would spend the margin, so it is applied here before the rule
            // gets its place.
            flushMargin();
            // The rule takes up 5 points of height: 2 above, 1 for the line itself and 2 below.
            m_page.fills.push_back({{m_left, m_y + 2, m_right - m_left, 1}, Color::grayColor()});
            m_y += 5;
            return;
        }
        if (name == "b" || name == "strong" || name == "th")
            style.bold = true;
        if (name == "u")
            style.underline = true;
        if (name == "a") {
            if (auto href = attribute(node, "href")) {
                style.href = std::string(trim(*href));
                style.underline = !style.href.empty();
                // A colour that differs from the inherited one was set on the link itself and is
                // kept; only an unchanged one gives way to the link colour.
                if (!style.href.empty() && style.color == parentStyle.color)
                    style.color = kHTMLLinkColor;
            }
        }
        if (name == "table")
            return block(background, style.size / 2, [&] { table(node, style, depth); });
        if (name == "tr")
            return block(background, 0, [&] { row(node, style, depth); });

        double heading = name == "h1"   ? 2.0
                         : name == "h2" ? 1.5
                         : name == "h3" ? 1.17
                         : name == "h4" ? 1.0
                                        : 0;
        if (heading > 0) {
            // The size comes from the base text size, not from the parent's: an h1 is 12 * 2.0 =
            // 24 points, with a margin of 24 * 0.6 = 14.4.
            style.size = kHTMLTextSize * heading;
            style.bold = true;
            return block(background, style.size * 0.6, [&] { walkChildren(node, style, depth); });
        }
        if (name == "ul" || name == "ol") {
            // A list inside another gets no margin of its own, so its items follow on as closely
            // as those of the outer list.
            bool nested = m_listDepth > 0;
            return block(background, nested ? 0 : style.size * 0.75, [&] {
                // The old edge is put back before this body returns, so block() measures the
                // list's fill over the full width, indent included. Keeping m_left below m_right -
                // 1 leaves deeply nested lists some room.
                double left = m_left;
                m_left = std::min(m_left + kListIndent, m_right - 1);
                m_x = m_left;
                ++m_listDepth;
                int number = 0;
                for (xmlNode* child = node->children; child; child = child->next) {
                    if (child->type == XML_ELEMENT_NODE && lower(nameOf(child)) == "li") {
                        // The marker is not drawn yet. It waits in m_marker until the item's first
                        // line opens, so that it shares a line with the first word. Only li
                        // children raise the number.
                        m_marker = name == "ol" ? std::to_string(++number) + "." : "\xE2\x80\xA2";
                        // The list's style, not the item's, so a coloured or bold item leaves its
                        // marker as it was.
                        m_markerStyle = style;
                    }
                    if (child->type == XML_ELEMENT_NODE)
                        element(child, style, depth + 1);
                    else if (child->type == XML_TEXT_NODE)
                        text(reinterpret_cast<const char*>(child->content ? child->content : BAD_CAST ""),
                             style);
                }
                --m_listDepth;
                m_left = left;
                m_x = m_left;
            });
        }
        if (name == "li") {
            return block(background, 0, [&] {
                walkChildren(node, style, depth);
                // word() and lineBreak() clear the marker when they place it, so one that is still
                // set means that the item opened no line.
                if (!m_marker.empty()) {
                    // An empty item still shows its marker on a line of its own.
                    placeMarker();
                    endLine();
                }
            });
        }
        if (name == "p" || name == "blockquote" || name == "dl")
            return block(background, style.size, [&] {
                double left = m_left;
                if (name == "blockquote")
                    m_left = std::min(m_left + kListIndent, m_right - 1);
                m_x = m_left;
                walkChildren(node, style, depth);
                m_left = left;
            });
        // These get no margin or look of their own and merely stand on separate lines. A td is
        // among them, as row() sends its cells through element().
        static const char* plainBlocks[] = {"div",     "center", "address", "pre",     "form", "dt",   "dd",
                                            "header",  "footer", "section", "article", "nav",  "main", "td",
                                            "caption", "tbody",  "thead",   "tfoot",   "html"};
        for (const char* b : plainBlocks)
            if (name == b)
                return block(background, 0, [&] { walkChildren(node, style, depth); });

        // Inline: the background colours the text's own runs.
        if (background)
            style.background = background;
        walkChildren(node, style, depth);
    }

    // Closes the open line, runs `body`, closes the last line it left and keeps the margin
    // pending, so that it can collapse with the next block's. `body` must leave m_left and m_right
    // as it found them, since the fill's frame is measured from them afterwards.
    template <typename Body> void block(std::optional<Color> background, double margin, Body body) {
        blockBoundary(margin);
        // The fill goes in before the body runs, so an outer block's fill comes before those
        // nested in it. Its place is remembered as an index because nested fills may make the
        // vector move its storage.
        size_t fill = m_page.fills.size();
        double top = 0;
        if (background) {
            // The margin lies outside the coloured box, so it has to be spent before the top is
            // noted.
            flushMargin();
            top = m_y;
            m_page.fills.push_back({{}, *background});
        }
        body();
        endLine();
        if (background)
            m_page.fills[fill].frame = {m_left, top, m_right - m_left, m_y - top};
        m_pendingMargin = std::max(m_pendingMargin, margin);
    }

    // Text standing directly in the table, such as the blanks between rows, is passed over; only
    // child elements are laid out.
    void table(xmlNode* node, const Style& style, int depth) {
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                element(child, style, depth + 1);
    }

    // The cells side by side, the row as tall as its tallest cell.
    void row(xmlNode* node, const Style& style, int depth) {
        std::vector<xmlNode*> cells;
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE) {
                std::string n = lower(nameOf(child));
                if (n == "td" || n == "th")
                    cells.push_back(child);
            }
        if (cells.empty())
            return walkChildren(node, style, depth);
        // The margin is spent once, ahead of the cells, so that they all start from the same top.
        flushMargin();
        double left = m_left, right = m_right, top = m_y, bottom = m_y;
        int lines = 0;
        double column = (right - left) / static_cast<double>(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            // Three cells across 300 points get columns of 100: the first has text from 0 to 96,
            // the second from 100 to 196, both counted from the row's left edge.
            m_left = left + column * static_cast<double>(i);
            m_right = std::max(m_left + 1, m_left + column - kCellGap);
            m_x = m_left;
            m_y = top;
            // Otherwise the margin after one cell's last paragraph would push the next cell's text
            // down.
            m_pendingMargin = 0;
            int before = m_page.lineCount;
            element(cells[i], style, depth + 1);
            endLine();
            lines = std::max(lines, m_page.lineCount - before);
            // Lines that stand side by side count once, so the count is wound back after each
            // cell: cells of 2 and 3 lines add 3 in the end, not 5.
            m_page.lineCount = before;
            bottom = std::max(bottom, m_y);
        }
        m_page.lineCount += lines;
        m_left = left;
        m_right = right;
        m_x = m_left;
        m_y = bottom;
        // A margin left by the last cell would otherwise open a gap below the row.
        m_pendingMargin = 0;
    }

    // Looks at direct children only, and keeps a title that was found earlier.
    void findTitle(xmlNode* node) {
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && lower(nameOf(child)) == "title" && m_page.title.empty())
                m_page.title = collapsed(child);
    }

    // A blank is written only once text has begun and another character follows it, so "  My \n
    // page " becomes "My page".
    static std::string collapsed(xmlNode* node) {
        std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
        std::string out;
        bool space = false;
        for (const char* p = content ? reinterpret_cast<const char*>(content.get()) : ""; *p; ++p) {
            if (isSpace(*p)) {
                space = !out.empty();
                continue;
            }
            if (space)
                out += ' ';
            space = false;
            out += *p;
        }
        return platform::validUTF8(out);
    }

    // Blanks are not stored, only noted in m_pendingSpace, which outlives the call: in "a
    // <b>b</b>" the space is seen in the first text node and used by the word in the second.
    void text(std::string_view s, const Style& style) {
        size_t i = 0;
        while (i < s.size()) {
            if (isSpace(s[i])) {
                m_pendingSpace = true;
                ++i;
                continue;
            }
            size_t end = i;
            while (end < s.size() && !isSpace(s[end]))
                ++end;
            word(platform::validUTF8(s.substr(i, end - i)), style);
            i = end;
        }
    }

    // Adds one word to the open line, wrapping first when it does not fit. A word is not split:
    // one wider than the line stands at its start and runs past m_right.
    void word(std::string_view w, const Style& style) {
        Font font = style.font();
        // A blank at the start of a line has no width, so lines do not begin with a gap.
        double space = m_pendingSpace && !m_line.empty() ? font.measure(" ").width : 0;
        double width = font.measure(w).width;
        if (!m_line.empty() && m_x + space + width > m_right) {
            endLine();
            space = 0;
        }
        // Margins are spent only when a line really opens, so several empty blocks in a row leave
        // just one margin pending. The marker comes after that and before the word.
        if (m_line.empty()) {
            flushMargin();
            placeMarker();
        }
        m_pendingSpace = false;
        HTMLRun* last = m_line.empty() ? nullptr : &m_line.back();
        // Joining takes touching frames as well as the same look: a list marker ends 6 points
        // before m_left, so the first word does not merge into it. The tolerance absorbs rounding
        // from adding up widths.
        if (last && std::abs(last->frame.maxX() - m_x) < 1e-6 && sameLook(*last, style)) {
            if (space > 0)
                last->text += ' ';
            last->text += w;
            last->frame.size.width += space + width;
            m_x += space;
        } else {
            // A space between two looks belongs to the earlier one when they share a link, so the
            // link's underline and tap area run on without a gap.
            if (space > 0 && last && !last->href.empty() && last->href == style.href) {
                last->text += ' ';
                last->frame.size.width += space;
            }
            m_x += space;
            // The top and the height stay 0 until endLine() knows the tallest font on the line.
            m_line.push_back({{m_x, 0, width, 0},
                              std::string(w),
                              font,
                              style.color,
                              style.background,
                              style.underline,
                              style.href});
        }
        m_x += width;
        m_hasContent = true;
    }

    // Hangs the marker in the indent, ending 6 points before the text edge, and leaves m_x alone,
    // so the item's first line starts where its wrapped lines do.
    void placeMarker() {
        if (m_marker.empty())
            return;
        Font font = m_markerStyle.font();
        double width = font.measure(m_marker).width;
        m_line.insert(m_line.begin(), HTMLRun{{m_left - width - 6, 0, width, 0},
                                              m_marker,
                                              font,
                                              m_markerStyle.color,
                                              std::nullopt,
                                              false,
                                              {}});
        m_marker.clear();
        m_hasContent = true;
    }

    void lineBreak(const Style& style) {
        if (m_line.empty()) {
            flushMargin();
            placeMarker();
        }
        // Tested again because placeMarker() may just have put a marker on the line. A line that
        // is still empty becomes a blank one, so two br in a row leave a gap.
        if (m_line.empty()) {
            m_y += style.font().lineHeight();
            ++m_page.lineCount;
            m_hasContent = true;
        } else {
            endLine();
        }
    }

    // With no runs gathered it only resets the cursor and the pending space, so block edges can
    // call it without knowing whether a line is open.
    void endLine() {
        m_pendingSpace = false;
        m_x = m_left;
        if (m_line.empty())
            return;
        // The runs share a baseline: one with an ascent of 9 beside one of 18 is lowered by 9.
        // Ascent and descent are maximised apart, as they may come from different fonts.
        double ascent = 0, descent = 0;
        for (const HTMLRun& run : m_line) {
            ascent = std::max(ascent, run.font.ascent());
            descent = std::max(descent, run.font.lineHeight() - run.font.ascent());
        }
        for (HTMLRun& run : m_line) {
            run.frame.origin.y = m_y + ascent - run.font.ascent();
            run.frame.size.height = run.font.lineHeight();
            m_page.runs.push_back(std::move(run));
        }
        m_line.clear();
        m_y += ascent + descent;
        ++m_page.lineCount;
    }

    void blockBoundary(double margin) {
        endLine();
        // A margin of 12 left by a paragraph and 14.4 asked for by the heading after it give 14.4,
        // not 26.4.
        m_pendingMargin = std::max(m_pendingMargin, margin);
    }

    // Margins between blocks collapse to the larger; the page's top has none.
    void flushMargin() {
        if (m_hasContent)
            m_y += m_pendingMargin;
        // Cleared even when it was not applied, or the first block's margin would turn up later in
        // the page.
        m_pendingMargin = 0;
    }

    HTMLPage m_page;
    StyleSheet m_sheet;
    double m_width;
    double m_bottomInset = kHTMLMargin;
    std::optional<double> m_bodyHeight;
    // The open line; its runs have their final x, but no y or height yet.
    std::vector<HTMLRun> m_line;
    // The text edges and the cursor, in page coordinates; m_y is the top of the open line.
    double m_left, m_right, m_x, m_y;
    double m_pendingMargin = 0;
    bool m_pendingSpace = false;
    // Set by the first word, marker or blank line; until then flushMargin() drops margins.
    bool m_hasContent = false;
    int m_listDepth = 0;
    // The marker waiting for a line to open, empty when none is due.
    std::string m_marker;
    Style m_markerStyle;
};

} // namespace

// The first matching run in layout order wins. The pointer leads into `runs`, so it lasts only as
// long as the page and that vector stay unchanged.
const HTMLRun* HTMLPage::linkAt(Point point) const {
    for (const HTMLRun& run : runs)
        if (!run.href.empty() && run.frame.contains(point))
            return &run;
    return nullptr;
}

// Upper and lower case are alike, but blanks around the text make it unreadable, so callers trim
// it first.
std::optional<Color> parseHTMLColor(std::string_view text) {
    if (!text.empty() && text[0] == '#') {
        if (text.size() != 4 && text.size() != 7)
            return std::nullopt;
        double parts[3];
        bool shortForm = text.size() == 4;
        for (int i = 0; i < 3; ++i) {
            // The short form uses each digit twice: in #f80 the green part has hi and lo both 8,
            // which gives 8 * 16 + 8 = 136, the same as #ff8800.
            int hi = hexDigit(text[shortForm ? 1 + i : 1 + i * 2]);
            int lo = hexDigit(text[shortForm ? 1 + i : 2 + i * 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            parts[i] = (hi * 16 + lo) / 255.0;
        }
        return Color{parts[0], parts[1], parts[2], 1.0};
    }
    static const std::pair<const char*, unsigned> named[] = {
        {"black", 0x000000},   {"silver", 0xc0c0c0}, {"gray", 0x808080},     {"grey", 0x808080},
        {"white", 0xffffff},   {"maroon", 0x800000}, {"red", 0xff0000},      {"purple", 0x800080},
        {"fuchsia", 0xff00ff}, {"green", 0x008000},  {"lime", 0x00ff00},     {"olive", 0x808000},
        {"yellow", 0xffff00},  {"navy", 0x000080},   {"blue", 0x0000ff},     {"teal", 0x008080},
        {"aqua", 0x00ffff},    {"orange", 0xffa500}, {"darkgray", 0xa9a9a9}, {"lightgray", 0xd3d3d3},
    };
    std::string name = lower(text);
    for (const auto& [n, rgb] : named)
        if (name == n)
            return Color{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                         1.0};
    return std::nullopt;
}

HTMLPage layoutHTML(std::string_view html, double width) {
    Layout layout(width);
    if (html.empty())
        return layout.finish(nullptr);
    // Broken markup is repaired without messages, and the parser is kept off the network.
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    // The parser takes its length as an int, so longer input is cut at INT32_MAX. The document
    // must outlive finish(), which walks its nodes.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(html.data(), static_cast<int>(std::min<size_t>(html.size(), INT32_MAX)), nullptr,
                       "UTF-8", options),
        xmlFreeDoc);
    return layout.finish(doc ? xmlDocGetRootElement(doc.get()) : nullptr);
}

} // namespace platform
