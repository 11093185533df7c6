#pragma once

// A one-line editable text. A user's tap starts editing and brings up the keyboard; typing (from
// the simulated device) starts editing when it has not started, replaces the text and sends
// EditingChanged, then ends editing as the keyboard's Return does: EditingDidEnd, and the
// keyboard goes down.

#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Control.h"

namespace platform {

class TextField;

// Asked when the keyboard's Return is pressed in the field; the delegate ends editing itself
// if it wants the keyboard down. Without a delegate Return ends editing.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(TextField& field) = 0;
};

class TextField : public Control {
public:
    // The keys the keyboard shows while the field is edited.
    enum class KeyboardType { Default, NumberPad };
    // Square: the white box with a grey edge; rounded: the same box with round corners.
    enum class BorderStyle { Square, RoundedRect };

    explicit TextField(Rect frame = {}) : Control(frame) {}
    ~TextField() override;
    const char* className() const override { return "TextField"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; } // not owned

    // What a user's typing does: the new text, then the editing events.
    virtual void typeText(const std::string& text);
    // Editing holds the keyboard (Keyboard.h); a disabled field does not start.
    bool isEditing() const;
    void beginEditing();
    void endEditing();
    // The keyboard's Return key.
    void pressReturn();
    void touchesEnded(const Touch& touch) override;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;
    bool showsWholeText() const override;

protected:
    // The white box with its grey edge that every text editor draws under its text.
    static void drawBox(GraphicsContext& context, const Rect& rect);

private:
    std::string m_text;
    std::string m_placeholder;
    Color m_textColor = Color::blackColor();
    Font m_font = Font::systemFontOfSize(17);
    TextAlignment m_alignment = TextAlignment::Left;
    KeyboardType m_keyboardType = KeyboardType::Default;
    BorderStyle m_borderStyle = BorderStyle::Square;
    TextFieldDelegate* m_delegate = nullptr;
};

} // namespace platform
