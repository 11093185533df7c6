#pragma once

// The bar of a navigation controller. It draws what the controller's stack says; a tap on its
// back button pops, a tap on an item calls the item.

#include "platform/graphics/Font.h"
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

    // Where each part goes and what it shows, as a phone lays out its bar: the items keep their
    // width, the title is centred on the bar when it fits there, and nothing overlaps. A back title
    // too long for the room beside the title is ellipsised, then replaced by the plain "Back"; the
    // title then shrinks to a smaller size, then moves into the room left and is ellipsised.
    // Frames are in the bar's coordinates; an empty text has an empty frame.
    struct Layout {
        std::string backText; // with its "< " arrow
        Rect backFrame;
        std::string leftText;
        Rect leftFrame;
        std::string rightText;
        Rect rightFrame;
        std::string titleText;
        Font titleFont;
        Rect titleFrame;
    };
    Layout layout() const;

    static constexpr double kTitleFontSize = 18.0;
    static constexpr double kSmallestTitleFontSize = 14.0;
    static constexpr double kItemFontSize = 12.0;
    // A Done item's button reaches this far beyond its title on each side, and has this colour.
    static constexpr double kDonePadding = 5.0;
    static constexpr Color kDoneColor{0.16, 0.35, 0.75, 1.0};

    // What a user's tap on each part does. The back button pops animated.
    bool tapBackButton();

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    NavigationController& m_controller;
    Style m_style = Style::Default;
};

} // namespace platform
