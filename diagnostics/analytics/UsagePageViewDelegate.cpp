/*
 * Puts a proxy in the place of a controller's delegate, so that screen changes and tab selections
 * pass through it before they reach the displaced delegate. createDelegateOnTarget installs the
 * proxy and restore takes it out again. In between, the callbacks share one pattern: inside
 * guarded they log if debugging is on, then forward to the displaced delegate if there was one.
 * Only didShowViewController and didSelectViewController go on to countPageView, which looks up
 * the current session at that moment instead of holding one.
 */
#include "diagnostics/analytics/UsagePageViewDelegate.h"

#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"

#include <cstdio>
#include <exception>

namespace {

std::string describeController(const platform::ViewController& controller) {
    return UsagePageViewDelegate::describe("ViewController", &controller);
}

// Gives "(<ViewController: 0x1>, <ViewController: 0x2>)" for two entries and "()" for an empty
// list. A null entry is harmless, because describe writes it as "(null)".
std::string describeControllers(const std::vector<platform::ViewController*>& controllers) {
    std::string text = "(";
    for (size_t i = 0; i < controllers.size(); ++i)
        text += (i ? ", " : "") + UsagePageViewDelegate::describe("ViewController", controllers[i]);
    return text + ")";
}

// Each value gets its own brackets, so the values "a" and "1" give "Usage: UsagePageViewDelegate
// [a] [1]".
std::string proxyLine(std::initializer_list<std::string> values) {
    std::string text = "Usage: UsagePageViewDelegate";
    for (const auto& value : values)
        text += " [" + value + "]";
    return text;
}

std::string onOff(bool value) {
    return value ? "1" : "0";
}

} // namespace

// The name is the label the caller passes, not the object's run-time class, so a navigation
// controller is also logged as "ViewController". The object is never dereferenced; only its
// address is printed.
std::string UsagePageViewDelegate::describe(const char* className, const void* object) {
    if (!object)
        return "(null)";
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    return std::string("<") + className + ": " + address + ">";
}

std::unique_ptr<UsagePageViewDelegate>
UsagePageViewDelegate::createDelegateOnTarget(platform::ViewController& controller) {
    // Plain new is needed here, since the constructor is private and std::make_unique could not
    // reach it.
    std::unique_ptr<UsagePageViewDelegate> proxy(new UsagePageViewDelegate());
    // Held as an untyped pointer because the two branches displace unrelated delegate types; it
    // serves the log line only.
    const void* displaced = nullptr;
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&controller)) {
        proxy->m_navigation = navigation;
        // The old delegate must be read before setDelegate. In the other order the proxy would
        // record itself as the displaced delegate and forward each call to itself without end.
        proxy->m_navigationDelegate = navigation->delegate();
        displaced = proxy->m_navigationDelegate;
        navigation->setDelegate(proxy.get());
    } else if (auto* tabs = dynamic_cast<platform::TabBarController*>(&controller)) {
        proxy->m_tabs = tabs;
        proxy->m_tabsDelegate = tabs->delegate();
        displaced = proxy->m_tabsDelegate;
        tabs->setDelegate(proxy.get());
    } else {
        return nullptr;
    }
    if (UsageUtil::isDebugLogEnabled())
        UsageUtil::debugLog("Usage: UsagePageViewDelegate session[" +
                            describe("UsageSession", UsageSession::currentSession().get()) + "] delegate[" +
                            describe("Delegate", displaced) + "] created");
    // Moving the unique_ptr does not move the object, so the raw pointer the controller now holds
    // stays valid for as long as the caller keeps the result.
    return proxy;
}

// Puts the old delegate back only where the controller still points at this proxy, so a delegate
// the application set later is left alone. It calls into the controller, which must therefore
// still be alive.
void UsagePageViewDelegate::restore() {
    if (m_navigation && m_navigation->delegate() == this)
        m_navigation->setDelegate(m_navigationDelegate);
    if (m_tabs && m_tabs->delegate() == this)
        m_tabs->setDelegate(m_tabsDelegate);
}

// Runs the call at once on the calling thread, which is why the callbacks can pass lambdas that
// capture their arguments by reference.
void UsagePageViewDelegate::guarded(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        UsageUtil::handleException(std::current_exception());
    }
}

void UsagePageViewDelegate::countPageView() {
    // The shared pointer keeps the session alive through the block, even if it stops being current
    // meanwhile. With no current session nothing is counted.
    if (auto session = UsageSession::currentSession()) {
        session->maybeIncrementPageView();
        UsageUtil::debugLog("Usage: pageViewCount[" + std::to_string(session->snapshot().pageViewCount) +
                            "]");
    }
}

void UsagePageViewDelegate::willShowViewController(platform::NavigationController& navigation,
                                                   platform::ViewController& shown, bool animated) {
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(
                proxyLine({describeController(navigation), describeController(shown), onOff(animated)}));
        if (m_navigationDelegate)
            m_navigationDelegate->willShowViewController(navigation, shown, animated);
    });
}

void UsagePageViewDelegate::didShowViewController(platform::NavigationController& navigation,
                                                  platform::ViewController& shown, bool animated) {
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(proxyLine({describeController(navigation)}));
        // The displaced delegate runs before the count. If it throws, guarded leaves the lambda
        // here and this page view is not counted.
        if (m_navigationDelegate)
            m_navigationDelegate->didShowViewController(navigation, shown, animated);
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog("Usage: Navigation View [" + describeController(navigation) + "]");
        countPageView();
    });
}

bool UsagePageViewDelegate::shouldSelectViewController(platform::TabBarController& tabs,
                                                       platform::ViewController& selected) {
    // Holds the answer for no displaced delegate and also for one that throws, since the
    // assignment inside the lambda is then never reached.
    bool answer = true;
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(proxyLine({describeController(tabs), describeController(selected)}));
        if (m_tabsDelegate)
            answer = m_tabsDelegate->shouldSelectViewController(tabs, selected);
    });
    // Nothing is counted for the question itself, as the selection may still be refused;
    // didSelectViewController does the counting.
    return answer;
}

void UsagePageViewDelegate::didSelectViewController(platform::TabBarController& tabs,
                                                    platform::ViewController& selected) {
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(proxyLine({describeController(tabs), describeController(selected)}));
        if (m_tabsDelegate)
            m_tabsDelegate->didSelectViewController(tabs, selected);
        countPageView();
    });
}

void UsagePageViewDelegate::willBeginCustomizingViewControllers(
    platform::TabBarController& tabs, const std::vector<platform::ViewController*>& controllers) {
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(proxyLine({describeController(tabs), describeControllers(controllers)}));
        if (m_tabsDelegate)
            m_tabsDelegate->willBeginCustomizingViewControllers(tabs, controllers);
    });
}

void UsagePageViewDelegate::willEndCustomizingViewControllers(
    platform::TabBarController& tabs, const std::vector<platform::ViewController*>& controllers,
    bool changed) {
    // The will and did variants differ only in the interface function they name, so both hand a
    // member pointer to passOnEndOfCustomizing.
    passOnEndOfCustomizing(&platform::TabBarControllerDelegate::willEndCustomizingViewControllers, tabs,
                           controllers, changed);
}

void UsagePageViewDelegate::didEndCustomizingViewControllers(
    platform::TabBarController& tabs, const std::vector<platform::ViewController*>& controllers,
    bool changed) {
    passOnEndOfCustomizing(&platform::TabBarControllerDelegate::didEndCustomizingViewControllers, tabs,
                           controllers, changed);
}

void UsagePageViewDelegate::passOnEndOfCustomizing(EndOfCustomizing call, platform::TabBarController& tabs,
                                                   const std::vector<platform::ViewController*>& controllers,
                                                   bool changed) {
    guarded([&] {
        if (UsageUtil::isDebugLogEnabled())
            UsageUtil::debugLog(
                proxyLine({describeController(tabs), describeControllers(controllers), onOff(changed)}));
        // Calling through a pointer to a virtual member still dispatches on the object, so the
        // displaced delegate's own override runs although the pointer names the interface.
        if (m_tabsDelegate)
            (m_tabsDelegate->*call)(tabs, controllers, changed);
    });
}
