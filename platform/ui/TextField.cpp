/*
 * Runs a one-line text field: editing, typed input, drawing and a state dump. No editing flag is
 * kept here, because the field counts as editing while the shared Keyboard names it as its field.
 * Typed text passes through beginEditing(), setText(), the EditingChanged event and pressReturn(),
 * in that order. drawRect() and showsWholeText() each work out the text area themselves, so a
 * change to the insets belongs in both.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLines.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Stores the text as given: no event is sent, and the storableText() pass is left to typeText().
void TextField::setText(std::string text) {
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style) {
    m_borderStyle = style;
    setNeedsDisplay();
}

// The Keyboard refers to the edited field by address, so it must let go before the field is gone.
TextField::~TextField() {
    Keyboard::shared().hide(*this);
}

bool TextField::isEditing() const {
    return Keyboard::shared().field() == this;
}

void TextField::beginEditing() {
    if (isEnabled() && !isEditing())
        Keyboard::shared().show(*this);
}

void TextField::endEditing() {
    if (!isEditing())
        return;
    // The keyboard is released before the event goes out, so handlers of EditingDidEnd run after
    // the field has given it up.
    Keyboard::shared().hide(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
}

void TextField::pressReturn() {
    if (!isEditing())
        return;
    if (m_delegate)
        m_delegate->textFieldShouldReturn(*this);
    else
        endEditing();
}

void TextField::touchesEnded(const Touch&) {
    beginEditing();
}

void TextField::typeText(const std::string& text) {
    if (!isEnabled())
        return;
    beginEditing();
    // Whatever bytes come in, the field holds text that every stored format can carry: a lap's
    // notes that are not UTF-8 could never be archived again, and one control character in an
    // address would stop every save of the XML settings file.
    setText(storableText(text));
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    // Does nothing if a handler of EditingChanged has already ended editing. With a delegate set,
    // the field may still be editing afterwards.
    pressReturn();
}

void TextField::drawBox(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(Color::whiteColor());
    context.fillRect(rect);
    context.setStrokeColor(Color::grayColor());
    context.setLineWidth(1);
    // A line one point wide straddles its path, so the half-point inset keeps it inside: a box
    // from 10 to 110 is stroked from 10.5 to 109.5 and inks exactly 10 to 110.
    context.strokeRect({rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1});
}

void TextField::drawRect(GraphicsContext& context, const Rect& rect) {
    if (m_borderStyle == BorderStyle::RoundedRect) {
        // The radius shrinks for small fields: 30 points high gives 7, 10 points high gives 5.
        const double r = std::min(7.0, std::min(rect.width(), rect.height()) / 2.0);
        const double left = rect.x() + 0.5, top = rect.y() + 0.5;
        const double right = rect.x() + rect.width() - 0.5, bottom = rect.y() + rect.height() - 0.5;
        // acos(0) is pi / 2, a quarter turn. The four arcs start at the left end of the top left
        // corner and run on through top right, bottom right and bottom left.
        const double quarter = std::acos(0.0);
        auto outline = [&] {
            context.beginPath();
            context.addArc(left + r, top + r, r, 2 * quarter, 3 * quarter, true);
            context.addArc(right - r, top + r, r, 3 * quarter, 4 * quarter, true);
            context.addArc(right - r, bottom - r, r, 0, quarter, true);
            context.addArc(left + r, bottom - r, r, quarter, 2 * quarter, true);
            context.closePath();
        };
        outline();
        context.setFillColor(Color::whiteColor());
        context.fillPath();
        outline();
        context.setStrokeColor(Color::grayColor());
        context.setLineWidth(1);
        context.strokePath();
    } else {
        drawBox(context, rect);
    }
    bool empty = m_text.empty();
    context.setFillColor(empty ? Color::grayColor() : m_textColor);
    double height = m_font.lineHeight();
    context.drawText(empty ? m_placeholder : m_text,
                     {rect.x() + 4, rect.y() + (rect.height() - height) / 2.0, rect.width() - 8, height},
                     m_font, m_alignment);
}

bool TextField::showsWholeText() const {
    const std::string& shown = m_text.empty() ? m_placeholder : m_text;
    if (shown.empty())
        return true;
    const Size size = bounds().size;
    const Rect area{4, (size.height - m_font.lineHeight()) / 2.0, size.width - 8, m_font.lineHeight()};
    // The ink is moved to where drawRect() puts the text. Sideways it must stay within the 4-point
    // insets, but up and down it may use the full height.
    return fitsWithin(m_font.inkBounds(shown, area.width(), m_alignment).offsetBy(area.x(), area.y()),
                      {4, 0, size.width - 8, size.height});
}

std::string TextField::describeState() const {
    std::string s = " text=" + quoted(m_text);
    if (!m_placeholder.empty())
        s += " placeholder=" + quoted(m_placeholder);
    if (m_alignment != TextAlignment::Left)
        s += m_alignment == TextAlignment::Right ? " align=right" : " align=center";
    if (m_keyboardType == KeyboardType::NumberPad)
        s += " keyboard=numberPad";
    if (m_borderStyle == BorderStyle::RoundedRect)
        s += " border=rounded";
    return s + Control::describeState();
}

} // namespace platform
