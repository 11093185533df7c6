#pragma once

// The bar of a navigation controller. It draws what the controller's stack says; a tap on its
// back button pops, a tap on an item calls the item.

#include "platform/ui/View.h"

namespace platform {

class BarButtonItem;
class NavigationController;

class NavigationBar : public View {
public:
    enum class Style { Default = 0, Black = 1 };

    explicit NavigationBar(NavigationController& controller);
    const char* className() const override { return "NavigationBar"; }

    Style barStyle() const { return m_style; }
    void setBarStyle(Style style) { m_style = style; }

    std::string title() const;
    // Empty when there is no back button.
    std::string backButtonTitle() const;
    BarButtonItem* leftItem() const;
    BarButtonItem* rightItem() const;

    // What a user's tap on each part does. The back button pops animated.
    bool tapBackButton();

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    NavigationController& m_controller;
    Style m_style = Style::Default;
};

} // namespace platform
