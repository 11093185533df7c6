/*
 * Draws the tab items and finds the item under a point. The bar stores no items or selection: it
 * asks the controller afresh on each call, so a change there needs only a redraw. Hit testing and
 * drawing both divide the width equally by the item count, which keeps touches in line with the
 * cells.
 */
#include "platform/ui/TabBar.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TabBarController.h"

#include <cmath>

namespace platform {

namespace {

// Kept free on each side of a title: a cell 64 wide leaves 60 for the text.
constexpr double kTitleMargin = 2.0;
constexpr double kTitleSize = 10.0;
constexpr double kSmallestTitleSize = 7.0;

// A title too long for its item shrinks, as a tab bar's do, rather than spilling into the
// neighbouring items, where the next item's highlight would cut it off.
Font titleFont(const std::string& title, double width) {
    Font font = Font::boldSystemFontOfSize(kTitleSize);
    // Tries 10, 9.5, 9 and so on until the title fits or the size reaches 7, where it may still be
    // too wide.
    while (font.size > kSmallestTitleSize && font.measure(title).width > width)
        font.size -= 0.5;
    return font;
}

// The system "More" item's own icon: three dots in a row, in the colour of its title.
void drawMoreIcon(GraphicsContext& context, const Rect& cell, const Color& colour) {
    context.setFillColor(colour);
    for (const double dx : {-10.0, 0.0, 10.0}) {
        context.beginPath();
        // 18 is the middle of the image box, which starts at 3 and is 30 high, so the dots sit
        // where an icon would.
        context.addArc(cell.center().x + dx, cell.y() + 18, 3.5, 0, 2 * M_PI, true);
        context.fillPath();
    }
}

} // namespace

// The controller creates the bar in its own constructor, so it is only stored here, not called. It
// must outlive the bar. The frame holds until layoutContent sets another.
TabBar::TabBar(TabBarController& controller)
    : View({0, 480 - TabBarController::kBarHeight, 320, TabBarController::kBarHeight}),
      m_controller(controller) {}

int TabBar::indexAt(Point point) const {
    size_t count = m_controller.barItems().size();
    if (count == 0 || !bounds().contains(point))
        return -1;
    double width = bounds().width() / static_cast<double>(count);
    int index = static_cast<int>(point.x / width);
    // With 320 across 5 items each is 64 wide, and x = 130 gives index 2. Should rounding at the
    // right edge give the count itself, the last item is taken.
    return index < static_cast<int>(count) ? index : static_cast<int>(count) - 1;
}

void TabBar::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor({0.1, 0.1, 0.1, 1.0});
    context.fillRect(rect);
    const auto items = m_controller.barItems();
    if (items.empty())
        return;
    double width = rect.width() / static_cast<double>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        TabBarItem& item = *items[i];
        Rect cell{rect.x() + width * static_cast<double>(i), rect.y(), width, rect.height()};
        bool selected = static_cast<int>(i) == m_controller.selectedBarIndex();
        if (selected) {
            // Painted before the icon and title, which it would otherwise cover.
            context.setFillColor({0.25, 0.25, 0.25, 1.0});
            context.fillRect(cell);
        }
        const Color titleColour = selected ? Color::whiteColor() : Color{0.6, 0.6, 0.6, 1.0};
        // An item's image comes first; the dots are only for a "More" item without one, and an
        // item with neither shows its title alone.
        if (item.image)
            context.drawImage(*item.image, {cell.center().x - 15, cell.y() + 3, 30, 30});
        else if (item.system == TabBarItem::SystemItem::More)
            drawMoreIcon(context, cell, titleColour);
        context.setFillColor(titleColour);
        context.drawText(item.title, {cell.x(), cell.y() + 34, cell.width(), 12},
                         titleFont(item.title, cell.width() - 2 * kTitleMargin), TextAlignment::Center);
        // Drawn last, so that it lies over the icon.
        if (item.badgeValue) {
            // A red disc in a white ring, with the badge's text on it.
            const double cx = cell.maxX() - 13;
            const double cy = cell.y() + 11;
            context.setFillColor(Color::whiteColor());
            context.beginPath();
            context.addArc(cx, cy, 10, 0, 2 * M_PI, true);
            context.fillPath();
            context.setFillColor(Color::redColor());
            context.beginPath();
            // The smaller radius leaves 1.5 of the white disc showing as the ring.
            context.addArc(cx, cy, 8.5, 0, 2 * M_PI, true);
            context.fillPath();
            context.setFillColor(Color::whiteColor());
            context.drawText(*item.badgeValue, {cx - 8, cy - 7, 16, 14}, Font::boldSystemFontOfSize(11),
                             TextAlignment::Center);
        }
    }
}

std::string TabBar::describeState() const {
    std::string s = " tabs=[";
    const auto items = m_controller.barItems();
    for (size_t i = 0; i < items.size(); ++i) {
        TabBarItem& item = *items[i];
        s += (i ? ", " : "") + quoted(item.title);
        if (item.image)
            s += " image=" + item.image->name();
        if (item.badgeValue)
            s += " badge=" + quoted(*item.badgeValue);
    }
    return s + "] selected=" + std::to_string(m_controller.selectedBarIndex());
}

} // namespace platform
