#pragma once

// Screens side by side behind a tab bar (49 points at the bottom). Selecting from code shows
// the screen; a user's selection also asks and tells the delegate. A user's tap on the tab
// already on show takes a navigation stack there back to its root screen.
//
// With more than five screens the bar holds the first four and the system "More" item. "More"
// shows a navigation stack whose root lists the other tabs; a tab chosen there, by a user or
// from code, is pushed onto that stack. While the bare list is on show selectedIndex() is
// kNoSelection and selectedViewController() is the "More" navigation controller.

#include "platform/ui/ViewController.h"

#include <vector>

namespace platform {

class MoreListController;
class NavigationController;
class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
    // Rearranging the tabs. This bar offers no rearranging of its own; a delegate that stands in
    // for another passes these on all the same.
    virtual void willBeginCustomizingViewControllers(TabBarController&, const std::vector<ViewController*>&) {
    }
    virtual void willEndCustomizingViewControllers(TabBarController&, const std::vector<ViewController*>&,
                                                   bool /*changed*/) {}
    virtual void didEndCustomizingViewControllers(TabBarController&, const std::vector<ViewController*>&,
                                                  bool /*changed*/) {}
};

class TabBarController : public ViewController {
public:
    static constexpr double kBarHeight = 49.0;
    static constexpr int kNoSelection = -1;
    static constexpr int kMaximumBarItems = 5;

    TabBarController();
    ~TabBarController() override;

    const std::vector<ViewController*>& viewControllers() const { return m_tabs; }
    // Selects the first tab when nothing (or something no longer listed) was selected.
    void setViewControllers(std::vector<ViewController*> controllers, bool animated);
    int selectedIndex() const;
    ViewController* selectedViewController() const;
    void setSelectedIndex(int index);
    void setSelectedViewController(ViewController& controller);
    // Takes a screen that is being destroyed out of the tabs, without transitions.
    void forgetViewController(ViewController& controller);
    // A user's tap on a tab: the delegate may refuse it, and hears of it when it happened.
    bool userSelectIndex(int index);

    // The bar's items, "More" included, and which of them is lit.
    std::vector<TabBarItem*> barItems();
    int selectedBarIndex() const;
    // A user's tap on the bar; the "More" item is asked about and told as the "More"
    // navigation controller.
    bool userSelectBarItem(int barIndex);
    // The index of the first tab listed behind "More"; the tab count when all fit on the bar.
    int firstIndexBehindMore() const;
    bool hasMoreItem() const { return m_tabs.size() > static_cast<size_t>(kMaximumBarItems); }

    NavigationController& moreNavigationController() { return *m_moreNavigation; }
    MoreListController& moreList() { return *m_moreList; }

    TabBar& tabBar() { return *m_bar; }

    TabBarControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TabBarControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    ViewController* childOnShow() const override { return m_shown; }
    void childViewDidReturn(ViewController&) override { layoutContent(); }

private:
    // Shows the tab at `index`, or the bare "More" list for kNoSelection.
    void show(int index);
    void layoutContent();

    std::vector<ViewController*> m_tabs;
    ViewController* m_shown = nullptr;
    TabBar* m_bar = nullptr;
    std::unique_ptr<TabBar> m_barBeforeLoad;
    TabBarItem m_moreItem = TabBarItem::systemItem(TabBarItem::SystemItem::More, 0);
    std::unique_ptr<MoreListController> m_moreList;
    std::unique_ptr<NavigationController> m_moreNavigation;
    TabBarControllerDelegate* m_delegate = nullptr;
};

} // namespace platform
