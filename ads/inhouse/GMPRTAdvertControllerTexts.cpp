// The adverts pager's title and text: shrunk, then wrapped, until both fit the band under the
// pictures. A reply may hold a megabyte of text, so breaking lines costs one look-up per character
// (each character is measured once per font), and stops once the lines fill the whole height above
// the toolbar: whatever is left over is cut with an ellipsis.

#include "ads/inhouse/GMPRTAdvertController.h"
#include "platform/device/Screen.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {
namespace pagertext {

constexpr std::string_view kEllipsis = "\u2026";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The byte length of the UTF-8 character that starts at `at` (a stray byte counts as one).
size_t characterLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t n = 1;
    while (n < length && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// The widths of one font's characters, each measured once: the toolkit draws a line as its
// characters' advances one after another (no kerning), so a line is as wide as their sum.
class Advances {
public:
    explicit Advances(const platform::Font& font) : m_font(font) { m_ascii.fill(-1.0); }

    double of(std::string_view character) {
        if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 128) {
            double& width = m_ascii[static_cast<unsigned char>(character[0])];
            if (width < 0)
                width = m_font.measure(character).width;
            return width;
        }
        auto [found, added] = m_others.try_emplace(std::string(character), 0.0);
        if (added)
            found->second = m_font.measure(character).width;
        return found->second;
    }

private:
    platform::Font m_font;
    std::array<double, 128> m_ascii;
    std::unordered_map<std::string, double> m_others;
};

// Breaks a text into lines no wider than `width`: between words, and inside a word wider than a
// line; blanks and line breaks of the text become single spaces. At most `maxLines` lines; when
// text is left over, the last line ends in an ellipsis.
class LineBreaker {
public:
    LineBreaker(std::string_view text, Advances& advances, double width, size_t maxLines)
        : m_text(text), m_advances(advances), m_width(width), m_maxLines(maxLines) {}

    std::vector<std::string> lines() {
        if (m_maxLines == 0)
            return {};
        const double space = m_advances.of(" ");
        size_t at = 0;
        while (!m_full) {
            while (at < m_text.size() && isBlank(m_text[at]))
                ++at;
            if (at == m_text.size())
                break;
            size_t end = at;
            while (end < m_text.size() && !isBlank(m_text[end]))
                ++end;
            const std::string_view word = m_text.substr(at, end - at);
            at = end;
            if (!m_line.empty()) {
                const double wordWidth = widthUpTo(word, m_width);
                if (m_lineWidth + space + wordWidth <= m_width) {
                    m_line += ' ';
                    m_line += word;
                    m_lineWidth += space + wordWidth;
                    continue;
                }
                endLine();
            }
            place(word);
        }
        if (!m_full && !m_line.empty())
            m_lines.push_back(std::move(m_line));
        return std::move(m_lines);
    }

private:
    // A word's width, or something over `limit` once it is past that: a long word is not
    // measured to its end.
    double widthUpTo(std::string_view word, double limit) {
        double width = 0;
        for (size_t at = 0; at < word.size() && width <= limit;) {
            const size_t length = characterLength(word, at);
            width += m_advances.of(word.substr(at, length));
            at += length;
        }
        return width;
    }

    // Starts a line with the word, as many of its characters a line at a time as it takes.
    void place(std::string_view word) {
        size_t at = 0;
        while (!m_full) {
            double width = 0;
            size_t end = at;
            while (end < word.size()) {
                const size_t length = characterLength(word, end);
                const double next = m_advances.of(word.substr(end, length));
                // A character wider than a line still takes a line of its own.
                if (width + next > m_width && end > at)
                    break;
                width += next;
                end += length;
            }
            m_line.assign(word.substr(at, end - at));
            m_lineWidth = width;
            at = end;
            if (at == word.size())
                return;
            endLine();
        }
    }

    // Ends the current line, with more of the text still to come.
    void endLine() {
        if (m_lines.size() + 1 < m_maxLines) {
            m_lines.push_back(std::move(m_line));
            m_line.clear();
            m_lineWidth = 0;
            return;
        }
        // The last line there is room for: it says that the text goes on.
        const double ellipsis = m_advances.of(kEllipsis);
        while (!m_line.empty() && (m_lineWidth + ellipsis > m_width || isBlank(m_line.back()))) {
            size_t start = m_line.size() - 1;
            while (start > 0 && (static_cast<unsigned char>(m_line[start]) & 0xC0) == 0x80)
                --start;
            m_lineWidth -= m_advances.of(std::string_view(m_line).substr(start));
            m_line.erase(start);
        }
        m_lines.push_back(m_line + std::string(kEllipsis));
        m_full = true;
    }

    std::string_view m_text;
    Advances& m_advances;
    double m_width;
    size_t m_maxLines;
    std::vector<std::string> m_lines;
    std::string m_line;
    double m_lineWidth = 0;
    bool m_full = false;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

// The height a label needs to show all of the ink of `text`, which it centres vertically in its
// frame: the lines' height, and as much again above and below as any glyph reaches past them. The
// screen draws each line at its own scale, its height rounded to the screen's pixels: up to half
// a pixel a line away from where the glyphs measure.
double labelHeight(const std::string& text, const platform::Font& font, double width,
                   platform::TextAlignment alignment) {
    if (text.empty())
        return 0;
    const double lines = font.measure(text).height;
    const platform::Rect ink = font.inkBounds(text, width, alignment);
    const double halfPixel = 0.5 / platform::Screen::kScale;
    const double drift = halfPixel * double(1 + std::count(text.begin(), text.end(), '\n'));
    return lines + 2 * std::max({0.0, ink.maxY() + drift - lines, halfPixel - ink.y()});
}

struct Fitted {
    std::string text;
    double height = 0;
};

// The text wrapped for a label `width` wide in lines a margin narrower, in at most `maxHeight`.
Fitted fit(const std::string& text, const platform::Font& font, platform::TextAlignment alignment,
           double width, double maxHeight) {
    Advances advances(font);
    const double lineHeight = font.lineHeight();
    size_t maxLines =
        lineHeight > 0 && maxHeight > 0 ? static_cast<size_t>(std::floor(maxHeight / lineHeight)) : 0;
    for (;; --maxLines) {
        Fitted fitted;
        fitted.text = joined(
            LineBreaker(text, advances, width * GMPRTAdvertController::kDrawnWidthMargin, maxLines).lines());
        fitted.height = labelHeight(fitted.text, font, width, alignment);
        // The ink may reach a little past the lines: one line fewer then.
        if (fitted.height <= maxHeight || maxLines <= 1)
            return fitted;
    }
}

} // namespace pagertext
} // namespace

using pagertext::Fitted;

void GMPRTAdvertController::layOutTexts(const std::string& header, const std::string& body) {
    if (!title || !text)
        return;
    if (!m_textBand) {
        // The nib's frames and fonts are the most the two labels take.
        platform::Rect top = title->frame(), bottom = text->frame();
        m_textBand = platform::Rect{top.x(), top.y(), top.width(), bottom.maxY() - top.y()};
        m_titleFont = title->font();
        m_textFont = text->font();
    }
    platform::Rect band = *m_textBand;
    // Texts longer than the band rise over the pictures, at most to the top of the screen.
    const double room = band.maxY();
    struct Texts {
        platform::Font titleFont, textFont;
        Fitted title, text;
        double height() const { return title.height + text.height; }
    };
    auto fitBoth = [&](double less) {
        Texts t{m_titleFont, m_textFont, {}, {}};
        t.titleFont.size = std::max(kSmallestTitle, m_titleFont.size - less);
        t.textFont.size = std::max(kSmallestText, m_textFont.size - less);
        // The text gets at least half the room a long title would leave it.
        const Fitted textAlone = pagertext::fit(body, t.textFont, text->textAlignment(), band.width(),
                                                header.empty() ? room : room / 2);
        t.title = pagertext::fit(header, t.titleFont, title->textAlignment(), band.width(),
                                 room - textAlone.height);
        t.text = pagertext::fit(body, t.textFont, text->textAlignment(), band.width(), room - t.title.height);
        return t;
    };
    // Each step down in size fits more: a text that does not fit the band in the smallest fonts
    // takes those at once, and any other the largest fonts it fits in.
    const double smallest = std::max(m_titleFont.size - kSmallestTitle, m_textFont.size - kSmallestText);
    Texts texts = fitBoth(smallest);
    if (texts.height() <= band.height())
        for (double less = 0; less < smallest; less += 0.5)
            if (Texts larger = fitBoth(less); larger.height() <= band.height()) {
                texts = std::move(larger);
                break;
            }
    if (texts.height() > band.height()) {
        const double over = texts.height() - band.height();
        band = {band.x(), std::max(0.0, band.y() - over), band.width(), texts.height()};
    }
    title->setFont(texts.titleFont);
    title->setText(texts.title.text);
    title->setFrame({band.x(), band.y(), band.width(), texts.title.height});
    text->setFont(texts.textFont);
    text->setText(texts.text.text);
    text->setFrame(
        {band.x(), band.y() + texts.title.height, band.width(), band.height() - texts.title.height});
}
