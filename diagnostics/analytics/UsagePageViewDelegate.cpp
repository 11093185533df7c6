#include "diagnostics/analytics/UsagePageViewDelegate.h"

#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"

std::unique_ptr<UsagePageViewDelegate>
UsagePageViewDelegate::createDelegateOnTarget(platform::ViewController& controller) {
    std::unique_ptr<UsagePageViewDelegate> proxy(new UsagePageViewDelegate());
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&controller)) {
        proxy->m_navigation = navigation;
        proxy->m_navigationDelegate = navigation->delegate();
        navigation->setDelegate(proxy.get());
        return proxy;
    }
    if (auto* tabs = dynamic_cast<platform::TabBarController*>(&controller)) {
        proxy->m_tabs = tabs;
        proxy->m_tabsDelegate = tabs->delegate();
        tabs->setDelegate(proxy.get());
        return proxy;
    }
    return nullptr;
}

void UsagePageViewDelegate::restore() {
    if (m_navigation && m_navigation->delegate() == this)
        m_navigation->setDelegate(m_navigationDelegate);
    if (m_tabs && m_tabs->delegate() == this)
        m_tabs->setDelegate(m_tabsDelegate);
}

void UsagePageViewDelegate::countPageView() {
    if (auto session = UsageSession::currentSession()) {
        session->maybeIncrementPageView();
        UsageUtil::debugLog("Usage: pageViewCount[" + std::to_string(session->snapshot().pageViewCount) +
                            "]");
    }
}

void UsagePageViewDelegate::willShowViewController(platform::NavigationController& navigation,
                                                   platform::ViewController& shown, bool animated) {
    if (m_navigationDelegate)
        m_navigationDelegate->willShowViewController(navigation, shown, animated);
}

void UsagePageViewDelegate::didShowViewController(platform::NavigationController& navigation,
                                                  platform::ViewController& shown, bool animated) {
    if (m_navigationDelegate)
        m_navigationDelegate->didShowViewController(navigation, shown, animated);
    countPageView();
}

bool UsagePageViewDelegate::shouldSelectViewController(platform::TabBarController& tabs,
                                                       platform::ViewController& selected) {
    return m_tabsDelegate ? m_tabsDelegate->shouldSelectViewController(tabs, selected) : true;
}

void UsagePageViewDelegate::didSelectViewController(platform::TabBarController& tabs,
                                                    platform::ViewController& selected) {
    if (m_tabsDelegate)
        m_tabsDelegate->didSelectViewController(tabs, selected);
    countPageView();
}
