/*
 * Keeps a stack of screens and shows the top one below a navigation bar. Push and pop first change
 * m_stack and m_formerParents, which must stay the same length and order, and then call
 * transition(), which swaps the views and sends the callbacks. layoutContent() places the top
 * screen's view whenever the stack, the container's size or the bar's visibility changes. The
 * screens are held by plain pointers and are not owned.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <functional>

namespace platform {

namespace {

// The navigation controller's own view. Whoever holds it may give it another size (a tab bar
// controller gives it the room above its bar); the bar and the top screen then follow, so that
// the screen's lower part does not stay out of sight below its container.
class ContainerView : public View {
public:
    ContainerView(Rect frame, std::function<void()> resized) : View(frame), m_resized(std::move(resized)) {}
    void layoutSubviews() override { m_resized(); }

private:
    std::function<void()> m_resized;
};

} // namespace

NavigationController::NavigationController() {
    // The bar exists before the view does, so that its style and visibility can be set early.
    m_barBeforeLoad = std::make_unique<NavigationBar>(*this);
    // This pointer stays valid when loadView() moves ownership of the bar to the container view.
    m_bar = m_barBeforeLoad.get();
}

NavigationController::NavigationController(ViewController& root) : NavigationController() {
    pushViewController(root, false);
}

NavigationController::~NavigationController() {
    // A screen that has since been given another parent is left alone.
    for (size_t i = 0; i < m_stack.size(); ++i)
        if (m_stack[i]->parentViewController() == this)
            m_stack[i]->setParentViewController(m_formerParents[i]);
}

// Erases the same index from both lists, so each remaining screen keeps its own former parent. The
// screen itself is not touched or called. One match is enough, because push refuses duplicates.
void NavigationController::forgetViewController(ViewController& controller) {
    for (size_t i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i] != &controller)
            continue;
        m_stack.erase(m_stack.begin() + static_cast<std::ptrdiff_t>(i));
        m_formerParents.erase(m_formerParents.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void NavigationController::loadView() {
    auto view =
        std::make_unique<ContainerView>(Rect{{0, 0}, Window::kScreenSize}, [this] { layoutContent(); });
    view->addSubview(std::move(m_barBeforeLoad));
    setView(std::move(view));
    // Has to follow setView(), as layoutContent() does nothing until the view is loaded.
    layoutContent();
}

// Looks one modal level deep: a modal screen shown by that modal screen is not followed.
ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (top && top->modalViewController())
        return top->modalViewController();
    return top;
}

Rect NavigationController::contentFrame() const {
    Rect bounds = viewIfLoaded() ? viewIfLoaded()->bounds() : Rect{{0, 0}, Window::kScreenSize};
    if (m_bar->isHidden())
        return bounds;
    // A container of 320 by 460 leaves the screen 320 by 416, starting at y 44.
    return {bounds.x(), bounds.y() + kBarHeight, bounds.width(), bounds.height() - kBarHeight};
}

void NavigationController::layoutContent() {
    View* container = viewIfLoaded();
    if (!container)
        return;
    m_bar->setFrame({0, 0, container->bounds().width(), kBarHeight});
    ViewController* top = topViewController();
    if (!top)
        return;
    // Asking for view() can load the screen, so it comes after the checks: screens pushed before
    // the container exists are not loaded early.
    View& content = top->view();
    content.setFrame(contentFrame());
    // Also brings back a view that was hosted elsewhere in the meantime. Index 0 keeps it beneath
    // the bar.
    if (content.superview() != container)
        container->insertHostedSubview(content, 0);
}

// The stack must already be changed when this is called, because layoutContent() shows the top of
// the stack and not `to`. `from` is null on the first push.
void NavigationController::transition(ViewController* from, ViewController* to, bool animated) {
    if (to && m_delegate)
        m_delegate->willShowViewController(*this, *to, animated);
    // Read once, so that each "will" callback gets its matching "did" even if a callback changes
    // what is on screen.
    bool visible = isOnScreen();
    if (visible && from)
        from->sendWillDisappear(animated);
    if (visible && to)
        to->sendWillAppear(animated);
    // The old view is removed only if it still sits in this container.
    if (from && from != to)
        if (View* old = from->viewIfLoaded(); old && old->superview() == viewIfLoaded())
            old->removeFromSuperview();
    layoutContent();
    if (visible && from)
        from->sendDidDisappear(animated);
    if (visible && to)
        to->sendDidAppear(animated);
    if (to && m_delegate)
        m_delegate->didShowViewController(*this, *to, animated);
}

void NavigationController::pushViewController(ViewController& controller, bool animated) {
    if (std::find(m_stack.begin(), m_stack.end(), &controller) != m_stack.end())
        return; // already on the stack: the platform refuses a second push
    ViewController* from = topViewController();
    m_stack.push_back(&controller);
    // Must be recorded before the next line overwrites it.
    m_formerParents.push_back(controller.parentViewController());
    controller.setParentViewController(this);
    transition(from, &controller, animated);
}

// The last screen cannot be popped; null is returned then. The former parent is given back after
// the transition, so during the callbacks the screen still has this controller as its parent.
ViewController* NavigationController::popViewControllerAnimated(bool animated) {
    if (m_stack.size() < 2)
        return nullptr;
    ViewController* from = m_stack.back();
    ViewController* formerParent = m_formerParents.back();
    m_stack.pop_back();
    m_formerParents.pop_back();
    transition(from, m_stack.back(), animated);
    from->setParentViewController(formerParent);
    return from;
}

void NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (!m_stack.empty())
        popToViewController(*m_stack.front(), animated);
}

// Makes a single transition from the old top to the target. Screens in between get their parents
// back but no appearance callbacks. With four screens and the second as target, kept is 2 and
// removed holds the third and fourth.
void NavigationController::popToViewController(ViewController& controller, bool animated) {
    auto it = std::find(m_stack.begin(), m_stack.end(), &controller);
    if (it == m_stack.end() || &controller == m_stack.back())
        return;
    ViewController* from = m_stack.back();
    auto kept = static_cast<size_t>(it - m_stack.begin()) + 1;
    std::vector<ViewController*> removed(it + 1, m_stack.end());
    std::vector<ViewController*> formerParents(m_formerParents.begin() + static_cast<std::ptrdiff_t>(kept),
                                               m_formerParents.end());
    m_stack.resize(kept);
    m_formerParents.resize(kept);
    transition(from, &controller, animated);
    for (size_t i = 0; i < removed.size(); ++i)
        removed[i]->setParentViewController(formerParents[i]);
}

bool NavigationController::isNavigationBarHidden() const {
    return m_bar->isHidden();
}

// The second argument is ignored: the change is immediate. The screen's frame depends on the bar's
// visibility, hence the new layout.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_bar->setHidden(hidden);
    layoutContent();
}

} // namespace platform
