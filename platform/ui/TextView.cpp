#include "platform/ui/TextView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The length of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// A word wider than the line, cut into pieces that fit, between whole characters.
std::vector<std::string> breakWord(const std::string& word, const Font& font, double width) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < word.size();) {
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string character = word.substr(i, n);
        if (!piece.empty() && font.measure(piece + character).width > width) {
            pieces.push_back(piece);
            piece.clear();
        }
        piece += character;
        i += n;
    }
    pieces.push_back(piece);
    return pieces;
}

} // namespace

std::vector<std::string> TextView::wrappedLines(const std::string& text, const Font& font, double width) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitLines(text)) {
        std::string line;
        size_t from = 0;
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
                lines.insert(lines.end(), pieces.begin(), pieces.end() - 1);
                line = pieces.back();
            }
            from = end + 1;
        } while (from <= paragraph.size());
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TextView::lines() const {
    return wrappedLines(text(), font(), std::max(bounds().width() - 2 * kInset, 1.0));
}

double TextView::contentHeight() const {
    return static_cast<double>(lines().size()) * font().lineHeight();
}

void TextView::setContentOffset(double offset) {
    const double most = std::max(contentHeight() - (bounds().height() - 2 * kInset), 0.0);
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

void TextView::drawRect(GraphicsContext& context, const Rect& rect) {
    drawBox(context, rect);
    const bool empty = text().empty();
    context.setFillColor(empty ? Color::grayColor() : textColor());
    const double height = font().lineHeight();
    const Rect area{rect.x() + kInset, rect.y() + kInset, rect.width() - 2 * kInset,
                    rect.height() - 2 * kInset};
    const std::vector<std::string> shown =
        empty ? wrappedLines(placeholder(), font(), area.width()) : lines();
    // Only whole lines inside the view are drawn; the others are a scroll away.
    double y = area.y() - (empty ? 0.0 : m_offset);
    for (const std::string& line : shown) {
        if (y >= area.y() - 0.5 && y + height <= area.maxY() + 0.5)
            context.drawText(line, {area.x(), y, area.width(), height}, font(), TextAlignment::Left);
        y += height;
    }
}

std::string TextView::describeState() const {
    return TextField::describeState() + " lines=" + std::to_string(lines().size()) +
           " offset=" + std::to_string(static_cast<int>(m_offset));
}

} // namespace platform
