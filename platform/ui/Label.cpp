/*
 * Keeps a label's text and style, asks for a redraw after changes, and paints the text. Drawing
 * and the check for cut text both go through shownText, which turns the stored text into the lines
 * to show, so the two agree about line breaks and height.
 */
#include "platform/ui/Label.h"

#include "platform/foundation/Quoted.h"
#include "platform/ui/TextView.h"

namespace platform {

Label::Label(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    m_font = font;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    if (lines == m_numberOfLines)
        return;
    m_numberOfLines = lines;
    setNeedsDisplay();
}

// Depends on the current bounds width, so it is worked out afresh at each call. With a limit of 2
// and a text that wraps to three lines, the loop joins the first two with '\n' and drops the
// third.
std::string Label::shownText() const {
    if (m_numberOfLines == 0)
        return m_font.wrapped(m_text, bounds().width());
    if (m_numberOfLines == 1)
        return m_text;
    std::string shown;
    const std::vector<std::string> lines = TextView::wrappedLines(m_text, m_font, bounds().width());
    for (size_t i = 0; i < lines.size() && i < size_t(m_numberOfLines); ++i)
        shown += (i == 0 ? "" : "\n") + lines[i];
    return shown;
}

void Label::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
}

void Label::drawRect(GraphicsContext& context, const Rect& rect) {
    if (m_text.empty())
        return;
    // Centred vertically, as the platform's labels are.
    const std::string text = shownText();
    double height = m_font.measure(text).height;
    // Half the spare height goes above: a text 20 high in a rect 30 high starts 5 down. A taller
    // text gets a negative offset and sticks out equally above and below.
    Rect box{rect.x(), rect.y() + (rect.height() - height) / 2.0, rect.width(), height};
    context.setFillColor(m_enabled ? m_textColor : Color{0.5, 0.5, 0.5, m_textColor.alpha});
    context.drawText(text, box, m_font, m_alignment);
}

bool Label::showsWholeText() const {
    // A text drawn in no colour shows nothing that could be cut.
    if (m_text.empty() || m_textColor.alpha < 0.01)
        return true;
    const Size size = bounds().size;
    const std::string text = shownText();
    const double height = m_font.measure(text).height;
    // The ink is shifted down exactly as drawRect shifts the text; the two sums must stay the
    // same.
    return fitsWithin(
        m_font.inkBounds(text, size.width, m_alignment).offsetBy(0, (size.height - height) / 2.0),
        {{0, 0}, size});
}

std::string Label::describeState() const {
    return " text=" + quoted(m_text) + " color=" + m_textColor.hex() +
           (m_numberOfLines == 0 ? " lines=any" : "") + (m_enabled ? "" : " disabled");
}

} // namespace platform
