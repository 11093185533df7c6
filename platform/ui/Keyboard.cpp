/*
 * Tracks which text field holds the one shared keyboard and posts a will-notice, then a
 * did-notice, when it comes up or goes down.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

void Keyboard::show(TextField& field) {
    const bool wasVisible = isVisible();
    m_field = &field;
    if (wasVisible)
        return;
    post(kWillShow);
    post(kDidShow);
}

void Keyboard::hide(TextField& field) {
    // After another field has taken the keyboard over, a late hide from the earlier one must not
    // send it away.
    if (m_field != &field)
        return;
    m_field = nullptr;
    post(kWillHide);
    post(kDidHide);
}

void Keyboard::post(NotificationName name) {
    const Array frame{Value(kFrame.x()), Value(kFrame.y()), Value(kFrame.width()), Value(kFrame.height())};
    NotificationCenter::defaultCenter().post(name, this, Dictionary{{kFrameEndKey, Value(frame)}});
}

} // namespace platform
