#pragma once

// A line (or, with '\n', lines) of text in one colour and font; with any number of lines allowed
// (0), the text also breaks between words to fit the label's width. Given the text or the colour
// it already has, it is not redrawn: readouts refreshed at every step mostly show what they showed.

#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/View.h"

namespace platform {

class Label : public View {
public:
    explicit Label(Rect frame = {});
    const char* className() const override { return "Label"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as the text takes at the label's width. 1 keeps the text's own lines,
    // unbroken. 2 or more: the text breaks to the label's width as a text view breaks it (a word
    // wider than a line across lines) and only its first lines, that many, show.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // A disabled label draws its text greyed, whatever its colour.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;
    bool showsWholeText() const override;

private:
    std::string m_text;
    Color m_textColor = Color::blackColor();
    Font m_font = Font::systemFontOfSize(17);
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_enabled = true;
    int m_numberOfLines = 1;

    // The lines as drawn.
    std::string shownText() const;
};

} // namespace platform
