/*
 * Wraps a text to the view's width, scrolls it by a point offset and draws the lines that fit
 * whole. Text, font and events come from TextField; this code adds two wrap caches, one for the
 * text and one for the placeholder, and the offset. lines() and drawnLines() fill the caches on
 * demand, shownLines() picks the visible range from them, and drawing, the layout check and the
 * state dump all build on that range.
 */
#include "platform/ui/TextView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace platform {

namespace {

// The length of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead) {
    // The tests run from the highest lead byte down. ASCII and stray continuation bytes fall
    // through to 1, so the scan always moves on.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// A word wider than the line, cut into pieces that fit, between whole characters. Each piece is
// found by doubling then halving how many characters it takes, so a word of a million characters
// costs a few measures a line, not one a character.
std::vector<std::string> breakWord(const std::string& word, const Font& font, double width) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < word.size();
         i += std::min(sequenceLength(static_cast<unsigned char>(word[i])), word.size() - i))
        starts.push_back(i);
    // The end of the word closes the list, so characters i up to j are the bytes from starts[i] to
    // starts[j].
    starts.push_back(word.size());
    const size_t characters = starts.size() - 1;
    auto fits = [&](size_t from, size_t to) {
        return font.measure(std::string_view(word).substr(starts[from], starts[to] - starts[from])).width <=
               width;
    };
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from < characters) {
        // A piece holds one character at least, however wide.
        size_t good = from + 1;
        // `good` is a count end that fits (or the one forced character), `bad` one that does not.
        // If 10 characters fit, `good` goes 1, 2, 4, 8 and 16 fails; halving then tries 12, 10 and
        // 11 and settles on 10. When the rest of the word fits, `bad` stays past the end and
        // halving is skipped.
        size_t step = 1;
        size_t bad = characters + 1;
        while (good < characters) {
            const size_t next = std::min(good + step, characters);
            if (!fits(from, next)) {
                bad = next;
                break;
            }
            good = next;
            step *= 2;
        }
        while (bad <= characters && bad - good > 1) {
            const size_t middle = good + (bad - good) / 2;
            (fits(from, middle) ? good : bad) = middle;
        }
        pieces.push_back(word.substr(starts[from], starts[good] - starts[from]));
        from = good;
    }
    // An empty word still gives one empty piece, because wrappedLines() takes back() and end() - 1
    // of the result.
    if (pieces.empty())
        pieces.emplace_back();
    return pieces;
}

} // namespace

std::vector<std::string> TextView::wrappedLines(const std::string& text, const Font& font, double width) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitLines(text)) {
        std::string line;
        size_t from = 0;
        // The body runs at least once, so an empty paragraph still yields an empty line. After the
        // last word `from` is size + 1, which ends the loop.
        do {
            const size_t end = std::min(paragraph.find(' ', from), paragraph.size());
            const std::string word = paragraph.substr(from, end - from);
            const std::string joined = line.empty() ? word : line + " " + word;
            if (font.measure(joined).width <= width) {
                line = joined;
            } else {
                if (!line.empty())
                    lines.push_back(line);
                std::vector<std::string> pieces = breakWord(word, font, width);
                // All pieces but the last are finished lines; the last stays open so that
                // following words can join it.
                lines.insert(lines.end(), pieces.begin(), pieces.end() - 1);
                line = pieces.back();
            }
            from = end + 1;
        } while (from <= paragraph.size());
        lines.push_back(line);
    }
    return lines;
}

const std::vector<std::string>& TextView::wrapped(Wrapped& cache, const std::string& text) const {
    const double width = std::max(bounds().width() - 2 * kInset, 1.0);
    // The width is at least 1 and a new cache holds -1, so the first call always wraps. The
    // returned reference holds its lines until the next change of text, font or width.
    if (cache.width != width || !(cache.font == font()) || cache.text != text) {
        cache.lines = wrappedLines(text, font(), width);
        ++m_wraps;
        cache.text = text;
        cache.font = font();
        cache.width = width;
    }
    return cache.lines;
}

const std::vector<std::string>& TextView::lines() const {
    return wrapped(m_textLines, text());
}

double TextView::contentHeight() const {
    return static_cast<double>(lines().size()) * font().lineHeight();
}

void TextView::setContentOffset(double offset) {
    // Ten lines of 20 points in a view 90 high leave 200 - 82 = 118 points to scroll.
    const double most = std::max(contentHeight() - (bounds().height() - 2 * kInset), 0.0);
    // Infinity and NaN both go to the first line, not to the end.
    m_offset = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, most);
    setNeedsDisplay();
}

void TextView::scrollToEnd() {
    setContentOffset(contentHeight());
}

void TextView::typeText(const std::string& typed) {
    TextField::typeText(typed);
    scrollToEnd();
}

void TextView::userDrag(const std::vector<double>& offsets) {
    if (!m_scrollEnabled)
        return;
    // Each value is a position, not a step, so the last one decides where the text rests.
    for (double offset : offsets)
        setContentOffset(offset);
}

const std::vector<std::string>& TextView::drawnLines() const {
    return text().empty() ? wrapped(m_placeholderLines, placeholder()) : lines();
}

TextView::LineRange TextView::shownLines() const {
    const double height = font().lineHeight();
    const double top = kInset, bottom = bounds().height() - kInset;
    const size_t count = drawnLines().size();
    LineRange range{count, count};
    double y = top - drawnOffset();
    for (size_t i = 0; i < count; ++i, y += height) {
        if (y < top - 0.5 || y + height > bottom + 0.5)
            continue;
        if (range.first == count)
            range.first = i;
        range.end = i + 1;
    }
    if (range.first == count)
        range = {};
    return range;
}

bool TextView::hidesLines() const {
    if (text().empty() && placeholder().empty())
        return false;
    const LineRange shown = shownLines();
    return shown.end - shown.first < drawnLines().size();
}

bool TextView::showsWholeText() const {
    if (!hidesLines())
        return true;
    // Scrolling helps only if one whole line fits, since partly visible lines are not drawn.
    const bool holdsALine = bounds().height() - 2 * kInset + 0.5 >= font().lineHeight();
    return m_scrollEnabled && isUserInteractionEnabled() && holdsALine;
}

void TextView::drawRect(GraphicsContext& context, const Rect& rect) {
    drawBox(context, rect);
    context.setFillColor(text().empty() ? Color::grayColor() : textColor());
    const double height = font().lineHeight();
    const Rect area{rect.x() + kInset, rect.y() + kInset, rect.width() - 2 * kInset,
                    rect.height() - 2 * kInset};
    // shownLines() asks for the same lines again and hits the cache, so this reference stays good.
    const std::vector<std::string>& shown = drawnLines();
    const LineRange range = shownLines();
    // Only whole lines inside the view are drawn; the others are a scroll away.
    for (size_t i = range.first; i < range.end; ++i)
        context.drawText(shown[i],
                         {area.x(), area.y() - drawnOffset() + double(i) * height, area.width(), height},
                         font(), TextAlignment::Left);
}

std::string TextView::describeState() const {
    // The dump counts from 1 with the end included: [2, 5) reads "3-5". While the text is empty,
    // this range refers to the placeholder's lines.
    const LineRange shown = shownLines();
    const std::string range =
        shown.end > shown.first ? std::to_string(shown.first + 1) + "-" + std::to_string(shown.end) : "none";
    return TextField::describeState() + " lines=" + std::to_string(lines().size()) +
           " offset=" + std::to_string(static_cast<int>(m_offset)) + " shown=" + range +
           (m_scrollEnabled ? "" : " scrolling=off");
}

} // namespace platform
