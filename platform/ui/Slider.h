#pragma once

// A value between a minimum and a maximum chosen by sliding. A user's slide sends TouchDown as
// the finger comes down, ValueChanged as the value moves and TouchUpInside as it lets go.

#include "platform/ui/Control.h"

namespace platform {

class Slider : public Control {
public:
    explicit Slider(Rect frame = {}) : Control(frame) {}
    const char* className() const override { return "Slider"; }

    float value() const { return m_value; }
    // Held between the bounds.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_minimum; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_maximum; }
    void setMaximumValue(float value);
    void userSlide(float value);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
};

} // namespace platform
