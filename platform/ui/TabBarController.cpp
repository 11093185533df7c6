/*
 * Switches between tab screens, with the tabs that do not fit the bar reached through a "More"
 * navigation stack. m_tabs lists the tabs; m_shown is the tab on show, the stack, or null. For a
 * tab behind "More", m_shown is the stack and the tab lies on it, so selectedIndex looks at the
 * stack's top screen. show() swaps the screens for code and user alike; the user paths also ask
 * and tell the delegate.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/MoreListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

TabBarController::TabBarController() {
    // Owned here until loadView moves the bar into the container view. m_bar points to the same
    // object throughout, so it can be used before and after loading.
    m_barBeforeLoad = std::make_unique<TabBar>(*this);
    m_bar = m_barBeforeLoad.get();
    m_moreList = std::make_unique<MoreListController>(*this);
    m_moreNavigation = std::make_unique<NavigationController>(*m_moreList);
    m_moreNavigation->setTitle(m_moreItem.title);
    m_moreNavigation->tabBarItem() = m_moreItem;
    m_moreNavigation->setParentViewController(this);
}

TabBarController::~TabBarController() {
    // The "More" stack hands its tabs back to us as it goes, so it goes first.
    m_moreNavigation.reset();
    // A tab that has been given another parent since is left alone.
    for (ViewController* c : m_tabs)
        if (c->parentViewController() == this)
            c->setParentViewController(nullptr);
}

// Only drops the pointers: no other tab is chosen and the controller itself is not called.
void TabBarController::forgetViewController(ViewController& controller) {
    std::erase(m_tabs, &controller);
    if (m_shown == &controller)
        m_shown = nullptr;
}

void TabBarController::loadView() {
    auto view = std::make_unique<View>(Rect{{0, 0}, Window::kScreenSize});
    view->addSubview(std::move(m_barBeforeLoad));
    setView(std::move(view));
    // A tab may have been selected before there was a container; its view is put in now.
    layoutContent();
}

// The "More" item takes the last place on the bar: if kMaximumBarItems were 5, tabs 0 to 3 would
// stay and those from 4 on lie behind it. Without the item this is the tab count, so no tab lies
// behind.
int TabBarController::firstIndexBehindMore() const {
    return hasMoreItem() ? kMaximumBarItems - 1 : static_cast<int>(m_tabs.size());
}

int TabBarController::selectedIndex() const {
    ViewController* shown =
        m_shown == m_moreNavigation.get() ? m_moreNavigation->topViewController() : m_shown;
    // The "More" list is not in m_tabs, so while it is on top the result is kNoSelection.
    auto it = std::find(m_tabs.begin(), m_tabs.end(), shown);
    return it == m_tabs.end() || !shown ? kNoSelection : static_cast<int>(it - m_tabs.begin());
}

ViewController* TabBarController::selectedViewController() const {
    int index = selectedIndex();
    return index == kNoSelection ? m_shown : m_tabs[static_cast<size_t>(index)];
}

// The pointers lead to the tabs' own items, so use them at once and do not keep them across a
// change of tabs.
std::vector<TabBarItem*> TabBarController::barItems() {
    std::vector<TabBarItem*> items;
    for (int i = 0; i < firstIndexBehindMore(); ++i)
        items.push_back(&m_tabs[static_cast<size_t>(i)]->tabBarItem());
    if (hasMoreItem())
        items.push_back(&m_moreItem);
    return items;
}

int TabBarController::selectedBarIndex() const {
    // The stack is tested first because selectedIndex would give the place of the tab on it, which
    // has no cell on the bar.
    return m_shown && m_shown == m_moreNavigation.get() ? kMaximumBarItems - 1 : selectedIndex();
}

void TabBarController::setViewControllers(std::vector<ViewController*> controllers, bool) {
    // Worked out before m_tabs is replaced, since selectedIndex searches the old list.
    int previousIndex = selectedIndex();
    ViewController* previous =
        previousIndex == kNoSelection ? nullptr : m_tabs[static_cast<size_t>(previousIndex)];
    bool listShown = m_shown && m_shown == m_moreNavigation.get() && !previous;
    std::vector<ViewController*> old = std::move(m_tabs);
    m_tabs = std::move(controllers);

    auto still = std::find(m_tabs.begin(), m_tabs.end(), previous);
    int index = kNoSelection;
    // The tab on show stays selected at its new place. If it is gone, the first tab follows,
    // unless the "More" list was on show and there is still a "More" item.
    if (previous && still != m_tabs.end())
        index = static_cast<int>(still - m_tabs.begin());
    else if (!(listShown && hasMoreItem()) && !m_tabs.empty())
        index = 0;
    show(index);
    // Off screen the "More" stack starts again from its list, so no tab is left on it twice.
    if (m_shown != m_moreNavigation.get())
        m_moreNavigation->popToRootViewControllerAnimated(false);

    // Old tabs are released before the new ones are claimed, so a tab in both lists ends with this
    // parent.
    for (ViewController* c : old)
        if (c->parentViewController() == this)
            c->setParentViewController(nullptr);
    // A tab lying on the "More" stack keeps the stack as its parent.
    for (ViewController* c : m_tabs)
        if (c->parentViewController() != m_moreNavigation.get())
            c->setParentViewController(this);
    m_moreList->reloadData();
    layoutContent();
    m_bar->setNeedsDisplay();
}

void TabBarController::layoutContent() {
    View* container = viewIfLoaded();
    if (!container)
        return;
    m_bar->setFrame({0, container->bounds().height() - kBarHeight, container->bounds().width(), kBarHeight});
    if (!m_shown)
        return;
    View& content = m_shown->view();
    // The screens keep their full height: a hidden tab bar uncovers the bottom of the screen.
    content.setFrame({0, 0, container->bounds().width(), container->bounds().height() - kBarHeight});
    // Index 0 puts the screen behind the bar; one already in place is not inserted again.
    if (content.superview() != container)
        container->insertHostedSubview(content, 0);
}

void TabBarController::show(int index) {
    ViewController* tab = index == kNoSelection ? nullptr : m_tabs[static_cast<size_t>(index)];
    // Without a tab, the "More" list is meant if there is such an item; otherwise nothing is
    // shown.
    bool behindMore = tab ? index >= firstIndexBehindMore() : hasMoreItem();
    ViewController* to = behindMore ? m_moreNavigation.get() : tab;
    if (behindMore) {
        // Arranged before the swap, so that callbacks reach only the screen that ends on top.
        NavigationController& more = *m_moreNavigation;
        if (!tab)
            more.popToRootViewControllerAnimated(false);
        else if (more.topViewController() != tab) {
            // Going back to the list first puts the new tab directly on it, not on top of the
            // previous tab.
            more.popToRootViewControllerAnimated(false);
            more.pushViewController(*tab, false);
        }
    }
    ViewController* from = m_shown;
    // Changing between two tabs behind "More" ends here: the stack has already made the change,
    // and only the bar needs drawing.
    if (from == to) {
        m_bar->setNeedsDisplay();
        return;
    }
    // Read once before the swap, so that each "will" callback gets its matching "did".
    bool visible = isOnScreen();
    if (visible && from)
        from->sendWillDisappear(false);
    if (visible && to)
        to->sendWillAppear(false);
    // viewIfLoaded avoids loading a view just to remove it, and the superview test spares one that
    // now sits elsewhere.
    if (from)
        if (View* old = from->viewIfLoaded(); old && old->superview() == viewIfLoaded())
            old->removeFromSuperview();
    // Must come before layoutContent, which places the view of m_shown.
    m_shown = to;
    layoutContent();
    if (visible && from)
        from->sendDidDisappear(false);
    if (visible && to)
        to->sendDidAppear(false);
    m_bar->setNeedsDisplay();
}

void TabBarController::setSelectedIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_tabs.size()))
        show(index);
}

void TabBarController::setSelectedViewController(ViewController& controller) {
    auto it = std::find(m_tabs.begin(), m_tabs.end(), &controller);
    if (it != m_tabs.end())
        show(static_cast<int>(it - m_tabs.begin()));
}

// The index counts through all tabs, including those behind "More"; userSelectBarItem takes a
// place on the bar instead.
bool TabBarController::userSelectIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return false;
    ViewController& target = *m_tabs[static_cast<size_t>(index)];
    if (m_delegate && !m_delegate->shouldSelectViewController(*this, target))
        return false;
    if (index == selectedIndex() && index < firstIndexBehindMore())
        // Tapping the tab on show again takes its stack back to the first screen.
        if (auto* nav = dynamic_cast<NavigationController*>(&target))
            nav->popToRootViewControllerAnimated(true);
    show(index);
    if (m_delegate)
        m_delegate->didSelectViewController(*this, target);
    return true;
}

bool TabBarController::userSelectBarItem(int barIndex) {
    // Every other place on the bar has the same index as its tab.
    if (!hasMoreItem() || barIndex != kMaximumBarItems - 1)
        return barIndex < firstIndexBehindMore() && userSelectIndex(barIndex);
    NavigationController& more = *m_moreNavigation;
    if (m_delegate && !m_delegate->shouldSelectViewController(*this, more))
        return false;
    if (m_shown == &more) {
        // A second tap goes back to the list, as on any navigation tab.
        more.popToRootViewControllerAnimated(true);
    } else {
        // Coming back to "More" finds its stack as it was left.
        auto it = std::find(m_tabs.begin(), m_tabs.end(), more.topViewController());
        // If the top screen is a tab, its index makes show() leave the stack untouched;
        // kNoSelection asks for the list.
        show(it == m_tabs.end() ? kNoSelection : static_cast<int>(it - m_tabs.begin()));
    }
    m_bar->setNeedsDisplay();
    if (m_delegate)
        m_delegate->didSelectViewController(*this, more);
    return true;
}

} // namespace platform
