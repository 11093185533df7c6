#pragma once

// The on-screen keyboard. A text field brings it up when it starts editing (a user's tap, or
// typing) and sends it away when editing ends; each change posts
// "UIKeyboardWillShowNotification" then "UIKeyboardDidShowNotification", or
// "UIKeyboardWillHideNotification" then "UIKeyboardDidHideNotification", with the keyboard's frame
// in the window under "UIKeyboardFrameEndUserInfoKey" (an array x, y, width, height). The keyboard
// has no animation here: the field holds it (or not) from the will-notice on, so an observer may
// ask field() which one brought it up. It comes up over the bottom of a 320 x 480 screen and does
// not turn with the phone.

#include "platform/foundation/NotificationName.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class TextField;

class Keyboard {
public:
    static constexpr NotificationName kWillShow{"UIKeyboardWillShowNotification"};
    static constexpr NotificationName kWillHide{"UIKeyboardWillHideNotification"};
    static constexpr NotificationName kDidShow{"UIKeyboardDidShowNotification"};
    static constexpr NotificationName kDidHide{"UIKeyboardDidHideNotification"};
    static constexpr const char* kFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr Rect kFrame{0, 264, 320, 216};

    static Keyboard& shared();
    // Down, with no field; posts nothing (tests).
    void reset() { m_field = nullptr; }

    bool isVisible() const { return m_field != nullptr; }
    // The field being edited, or null.
    TextField* field() const { return m_field; }
    // A field that starts editing takes the keyboard from another one without it going down.
    void show(TextField& field);
    // Only the field that holds the keyboard sends it away.
    void hide(TextField& field);

private:
    Keyboard() = default;
    void post(NotificationName name);

    TextField* m_field = nullptr;
};

} // namespace platform
