#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

TabBarController::TabBarController() {
    m_barBeforeLoad = std::make_unique<TabBar>(*this);
    m_bar = m_barBeforeLoad.get();
}

TabBarController::~TabBarController() {
    for (ViewController* c : m_tabs)
        if (c->parentViewController() == this)
            c->setParentViewController(nullptr);
}

void TabBarController::loadView() {
    auto view = std::make_unique<View>(Rect{{0, 0}, Window::kScreenSize});
    view->addSubview(std::move(m_barBeforeLoad));
    setView(std::move(view));
    layoutContent();
}

ViewController* TabBarController::selectedViewController() const {
    if (m_selected < 0 || m_selected >= static_cast<int>(m_tabs.size()))
        return nullptr;
    return m_tabs[static_cast<size_t>(m_selected)];
}

void TabBarController::setViewControllers(std::vector<ViewController*> controllers, bool) {
    ViewController* previous = selectedViewController();
    for (ViewController* c : m_tabs)
        c->setParentViewController(nullptr);
    m_tabs = std::move(controllers);
    for (ViewController* c : m_tabs)
        c->setParentViewController(this);
    auto still = std::find(m_tabs.begin(), m_tabs.end(), previous);
    int index = still != m_tabs.end() ? static_cast<int>(still - m_tabs.begin()) : (m_tabs.empty() ? -1 : 0);
    if (still == m_tabs.end() && previous) {
        // The shown screen left the list: it disappears like any replaced screen.
        m_selected = kNoSelection;
        if (isOnScreen())
            previous->sendWillDisappear(false);
        if (View* v = previous->viewIfLoaded(); v && v->superview() == viewIfLoaded())
            v->removeFromSuperview();
        if (isOnScreen())
            previous->sendDidDisappear(false);
    }
    m_selected = kNoSelection;
    if (still != m_tabs.end())
        m_selected = index;
    else if (index >= 0)
        select(index);
    layoutContent();
    m_bar->setNeedsDisplay();
}

void TabBarController::layoutContent() {
    View* container = viewIfLoaded();
    if (!container)
        return;
    m_bar->setFrame({0, container->bounds().height() - kBarHeight, container->bounds().width(), kBarHeight});
    ViewController* shown = selectedViewController();
    if (!shown)
        return;
    View& content = shown->view();
    // The screens keep their full height: a hidden tab bar uncovers the bottom of the screen.
    content.setFrame({0, 0, container->bounds().width(), container->bounds().height() - kBarHeight});
    if (content.superview() != container)
        container->insertHostedSubview(content, 0);
}

void TabBarController::select(int index) {
    if (index < 0 || index >= static_cast<int>(m_tabs.size()) || index == m_selected)
        return;
    ViewController* from = selectedViewController();
    ViewController* to = m_tabs[static_cast<size_t>(index)];
    bool visible = isOnScreen();
    if (visible && from)
        from->sendWillDisappear(false);
    if (visible)
        to->sendWillAppear(false);
    if (from)
        if (View* old = from->viewIfLoaded(); old && old->superview() == viewIfLoaded())
            old->removeFromSuperview();
    m_selected = index;
    layoutContent();
    if (visible && from)
        from->sendDidDisappear(false);
    if (visible)
        to->sendDidAppear(false);
    m_bar->setNeedsDisplay();
}

void TabBarController::setSelectedIndex(int index) {
    select(index);
}

void TabBarController::setSelectedViewController(ViewController& controller) {
    auto it = std::find(m_tabs.begin(), m_tabs.end(), &controller);
    if (it != m_tabs.end())
        select(static_cast<int>(it - m_tabs.begin()));
}

bool TabBarController::userSelectIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return false;
    ViewController& target = *m_tabs[static_cast<size_t>(index)];
    if (m_delegate && !m_delegate->shouldSelectViewController(*this, target))
        return false;
    if (index == m_selected)
        // Tapping the tab on show again takes its stack back to the first screen.
        if (auto* nav = dynamic_cast<NavigationController*>(&target))
            nav->popToRootViewControllerAnimated(true);
    select(index);
    if (m_delegate)
        m_delegate->didSelectViewController(*this, target);
    return true;
}

} // namespace platform
