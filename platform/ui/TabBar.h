#pragma once

// The row of tab items of a tab bar controller, drawn from its screens' items.

#include "platform/ui/View.h"

namespace platform {

class TabBarController;

class TabBar : public View {
public:
    explicit TabBar(TabBarController& controller);
    const char* className() const override { return "TabBar"; }

    // The index of the bar item under a point of the bar, or -1.
    int indexAt(Point point) const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    TabBarController& m_controller;
};

} // namespace platform
