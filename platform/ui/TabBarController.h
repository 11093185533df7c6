#pragma once

// Screens side by side behind a tab bar (49 points at the bottom). Selecting from code shows
// the screen; a user's selection also asks and tells the delegate. A user's tap on the tab
// already on show takes a navigation stack there back to its root screen.

#include "platform/ui/ViewController.h"

#include <vector>

namespace platform {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    static constexpr double kBarHeight = 49.0;
    static constexpr int kNoSelection = -1;

    TabBarController();
    ~TabBarController() override;

    const std::vector<ViewController*>& viewControllers() const { return m_tabs; }
    // Selects the first tab when nothing (or something no longer listed) was selected.
    void setViewControllers(std::vector<ViewController*> controllers, bool animated);
    int selectedIndex() const { return m_selected; }
    ViewController* selectedViewController() const;
    void setSelectedIndex(int index);
    void setSelectedViewController(ViewController& controller);
    // A user's tap on a tab: the delegate may refuse it, and hears of it when it happened.
    bool userSelectIndex(int index);

    TabBar& tabBar() { return *m_bar; }

    TabBarControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TabBarControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    ViewController* childOnShow() const override { return selectedViewController(); }

private:
    void select(int index);
    void layoutContent();

    std::vector<ViewController*> m_tabs;
    int m_selected = kNoSelection;
    TabBar* m_bar = nullptr;
    std::unique_ptr<TabBar> m_barBeforeLoad;
    TabBarControllerDelegate* m_delegate = nullptr;
};

} // namespace platform
