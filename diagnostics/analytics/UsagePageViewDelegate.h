#pragma once

// Counts page views for a navigation or tab-bar controller without the application's help: it
// takes the controller's delegate's place, passes every call on to the delegate it displaced, and
// counts a page view each time a screen has been shown or a tab selected. Counts go to the
// session current at that moment, never to one that has already been filed.
//
//   m_pageViews = UsagePageViewDelegate::createDelegateOnTarget(tabBarController); // caller keeps it
//
// Calls are passed on through the delegate interfaces' virtual functions, with no call records
// built from a method signature (there are none in C++): a delegate that leaves a call out has the
// interface's do-nothing default, which answers yes to a selection question.
//
// Whatever the displaced delegate or the counting throws is reported (UsageUtil::handleException)
// and ends only that call: a counter must not take the application down. A selection question
// that ended so is answered yes.
//
// Main thread. The controller does not keep its delegate alive: the caller must, and must put the
// displaced delegate back (restore()) before letting the proxy go while the controller lives.

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UsagePageViewDelegate : public platform::NavigationControllerDelegate,
                              public platform::TabBarControllerDelegate {
public:
    // Null for a controller that is neither a navigation nor a tab-bar controller.
    static std::unique_ptr<UsagePageViewDelegate>
    createDelegateOnTarget(platform::ViewController& controller);
    void restore();

    void willShowViewController(platform::NavigationController& navigation, platform::ViewController& shown,
                                bool animated) override;
    void didShowViewController(platform::NavigationController& navigation, platform::ViewController& shown,
                               bool animated) override;
    bool shouldSelectViewController(platform::TabBarController& tabs,
                                    platform::ViewController& selected) override;
    void didSelectViewController(platform::TabBarController& tabs,
                                 platform::ViewController& selected) override;
    void
    willBeginCustomizingViewControllers(platform::TabBarController& tabs,
                                        const std::vector<platform::ViewController*>& controllers) override;
    void willEndCustomizingViewControllers(platform::TabBarController& tabs,
                                           const std::vector<platform::ViewController*>& controllers,
                                           bool changed) override;
    void didEndCustomizingViewControllers(platform::TabBarController& tabs,
                                          const std::vector<platform::ViewController*>& controllers,
                                          bool changed) override;

    // "<Class: 0x…>", as the debug log names an object; "(null)" for none.
    static std::string describe(const char* className, const void* object);

private:
    UsagePageViewDelegate() = default;
    static void countPageView();
    static void guarded(const std::function<void()>& call);
    using EndOfCustomizing = void (platform::TabBarControllerDelegate::*)(
        platform::TabBarController&, const std::vector<platform::ViewController*>&, bool);
    void passOnEndOfCustomizing(EndOfCustomizing call, platform::TabBarController& tabs,
                                const std::vector<platform::ViewController*>& controllers, bool changed);

    platform::NavigationController* m_navigation = nullptr;
    platform::TabBarController* m_tabs = nullptr;
    platform::NavigationControllerDelegate* m_navigationDelegate = nullptr;
    platform::TabBarControllerDelegate* m_tabsDelegate = nullptr;
};
