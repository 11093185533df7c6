#pragma once

// An on/off control. A user's toggle flips it and sends ValueChanged; setOn from code sends
// nothing.

#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
public:
    // The platform's switch has a fixed size.
    explicit Switch(Rect frame = {});
    const char* className() const override { return "Switch"; }

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    void userToggle();

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    bool m_on = false;
};

} // namespace platform
