#include "platform/ui/NavigationBar.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

namespace platform {

NavigationBar::NavigationBar(NavigationController& controller)
    : View({0, 0, 320, NavigationController::kBarHeight}), m_controller(controller) {}

std::string NavigationBar::title() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().title : std::string();
}

std::string NavigationBar::backButtonTitle() const {
    const auto& stack = m_controller.viewControllers();
    if (stack.size() < 2)
        return {};
    NavigationItem& top = stack.back()->navigationItem();
    if (top.hidesBackButton || top.leftBarButtonItem)
        return {};
    const std::string& below = stack[stack.size() - 2]->navigationItem().title;
    return below.empty() ? "Back" : below;
}

BarButtonItem* NavigationBar::leftItem() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().leftBarButtonItem : nullptr;
}

BarButtonItem* NavigationBar::rightItem() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().rightBarButtonItem : nullptr;
}

bool NavigationBar::tapBackButton() {
    if (backButtonTitle().empty())
        return false;
    m_controller.popViewControllerAnimated(true);
    return true;
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(m_style == Style::Black ? Color{0.1, 0.1, 0.1, 1.0} : Color{0.43, 0.52, 0.64, 1.0});
    context.fillRect(rect);
    context.setFillColor(Color::whiteColor());
    Font bold = Font::boldSystemFontOfSize(18);
    context.drawText(title(), {rect.x() + 70, rect.y() + 11, rect.width() - 140, 22}, bold,
                     TextAlignment::Center);
    Font small = Font::boldSystemFontOfSize(12);
    std::string left = leftItem() ? leftItem()->title() : backButtonTitle();
    if (!left.empty())
        context.drawText((leftItem() ? "" : "< ") + left, {rect.x() + 6, rect.y() + 14, 64, 16}, small,
                         TextAlignment::Left);
    if (BarButtonItem* right = rightItem())
        context.drawText(right->title(), {rect.maxX() - 70, rect.y() + 14, 64, 16}, small,
                         TextAlignment::Right);
}

std::string NavigationBar::describeState() const {
    std::string s = " title=" + quoted(title());
    if (!backButtonTitle().empty())
        s += " back=" + quoted(backButtonTitle());
    if (BarButtonItem* left = leftItem())
        s += " left=" + quoted(left->title());
    if (BarButtonItem* right = rightItem())
        s += " right=" + quoted(right->title());
    s += m_style == Style::Black ? " style=black" : " style=default";
    return s;
}

} // namespace platform
