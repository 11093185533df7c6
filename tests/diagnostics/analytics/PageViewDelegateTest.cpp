/*
 * Checks that a page-view proxy placed in front of a navigation or tab bar controller's delegate
 * counts screens in the current session and still passes calls on to the delegate it displaced.
 * Each test sets its own delegate first, then creates the proxy on the controller, and ends by
 * calling restore(). Counts are read from session snapshots, so a session has to exist before the
 * proxy is used. The test delegates record, refuse or throw, to show what the proxy does with each
 * outcome.
 */
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsagePageViewDelegate.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Log.h"

#include <stdexcept>

namespace {

class PageViewDelegateTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        // pageViews() dereferences the current session, so one is created before the test body
        // runs.
        UsageSession::createActiveUsageSession("KEY");
    }
    // Reads whichever session is current at the moment of the call; once a new one starts, the old
    // count has to be read from the old session.
    int32_t pageViews() const { return UsageSession::currentSession()->snapshot().pageViewCount; }
};

// Overrides the did-show callback alone. The stored pointers are only compared with the test's own
// controllers.
class OnlyDidShow : public platform::NavigationControllerDelegate {
public:
    void didShowViewController(platform::NavigationController&, platform::ViewController& shown,
                               bool animated) override {
        calls.push_back({&shown, animated});
    }
    std::vector<std::pair<platform::ViewController*, bool>> calls;
};

// Answers no to each selection but counts the did-select calls, so refusing and being told can be
// checked apart.
class RefusingTabs : public platform::TabBarControllerDelegate {
public:
    bool shouldSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        return false;
    }
    void didSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        ++selected;
    }
    int selected = 0;
};

TEST_F(PageViewDelegateTest, shownScreensCountAndReachTheDisplacedDelegate) {
    platform::ViewController root;
    platform::NavigationController navigation(root);
    OnlyDidShow own;
    // Has to come before the proxy is created, which displaces the delegate it finds on the
    // controller.
    navigation.setDelegate(&own);
    auto proxy = UsagePageViewDelegate::createDelegateOnTarget(navigation);
    ASSERT_NE(proxy, nullptr);
    platform::ViewController next;
    proxy->didShowViewController(navigation, next, true);
    ASSERT_EQ(own.calls.size(), 1u);
    EXPECT_EQ(own.calls[0].first, &next);
    EXPECT_TRUE(own.calls[0].second);
    EXPECT_EQ(pageViews(), 1);
    // A new session gets the counts from then on.
    auto old = UsageSession::currentSession();
    // The old session stays held in a local, so its snapshot can still be read after another one
    // becomes current.
    old->saveSession();
    UsageSession::createActiveUsageSession("KEY");
    m_clock.advance(1.0);
    proxy->didShowViewController(navigation, next, false);
    // The second screen goes to the new session alone: 1 there, while the old one stays at 1
    // instead of reaching 2.
    EXPECT_EQ(pageViews(), 1);
    EXPECT_EQ(old->snapshot().pageViewCount, 1);
    proxy->restore();
    EXPECT_EQ(navigation.delegate(), &own);
}

TEST_F(PageViewDelegateTest, aRefusalStillRefusesAndOtherControllersAreLeftAlone) {
    platform::TabBarController tabs;
    RefusingTabs own;
    tabs.setDelegate(&own);
    auto proxy = UsagePageViewDelegate::createDelegateOnTarget(tabs);
    ASSERT_NE(proxy, nullptr);
    platform::ViewController tab;
    // The displaced delegate's no comes back through the proxy unchanged.
    EXPECT_FALSE(proxy->shouldSelectViewController(tabs, tab));
    proxy->didSelectViewController(tabs, tab);
    EXPECT_EQ(own.selected, 1);
    // The question and the news together make one page view, not two.
    EXPECT_EQ(pageViews(), 1);
    proxy->restore();

    platform::ViewController plain;
    // A plain view controller gets no proxy, so callers have to expect null.
    EXPECT_EQ(UsagePageViewDelegate::createDelegateOnTarget(plain), nullptr);
}

// Throws from the selection calls; records the rearranging calls it is passed.
class ThrowingTabs : public platform::TabBarControllerDelegate {
public:
    bool shouldSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        throw std::runtime_error("asked");
    }
    void didSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        throw std::runtime_error("told");
    }
    void
    willBeginCustomizingViewControllers(platform::TabBarController&,
                                        const std::vector<platform::ViewController*>& controllers) override {
        calls.push_back("willBegin " + std::to_string(controllers.size()));
    }
    void willEndCustomizingViewControllers(platform::TabBarController&,
                                           const std::vector<platform::ViewController*>& controllers,
                                           bool changed) override {
        // The count and the flag both go into the text, so a lost argument shows: two controllers
        // and true give "willEnd 2 changed".
        calls.push_back("willEnd " + std::to_string(controllers.size()) + (changed ? " changed" : ""));
    }
    void didEndCustomizingViewControllers(platform::TabBarController&,
                                          const std::vector<platform::ViewController*>& controllers,
                                          bool changed) override {
        calls.push_back("didEnd " + std::to_string(controllers.size()) + (changed ? " changed" : ""));
    }
    std::vector<std::string> calls;
};

TEST_F(PageViewDelegateTest, aThrowingDelegateIsReportedAndRearrangingCallsArePassedOn) {
    // The expected log lines need both switches. They are static settings, so the end of the test
    // turns them off again for the tests that follow.
    UsageUtil::setDebugLogEnabled(true);
    UsageUtil::setShowErrorInLogEnabled(true);
    platform::TabBarController tabs;
    platform::ViewController first;
    platform::ViewController second;
    // Two tabs make index 1 a valid tap and give the 2 in the recorded strings below.
    tabs.setViewControllers({&first, &second}, false);
    ThrowingTabs own;
    tabs.setDelegate(&own);
    auto proxy = UsagePageViewDelegate::createDelegateOnTarget(tabs);
    ASSERT_NE(proxy, nullptr);
    {
        platform::LogCapture capture;
        // A user's tap: the question ends in an exception and is answered yes, the news ends in one
        // before the count.
        EXPECT_TRUE(tabs.userSelectIndex(1));
        // The selection took place although both callbacks threw.
        EXPECT_EQ(tabs.selectedIndex(), 1);
        EXPECT_TRUE(capture.contains("Usage: Name:std::runtime_error Reason:asked"));
        EXPECT_TRUE(capture.contains("Usage: Name:std::runtime_error Reason:told"));
    }
    EXPECT_EQ(pageViews(), 0);

    // Rearranging calls reach the displaced delegate with their arguments intact and add no page
    // view.
    proxy->willBeginCustomizingViewControllers(tabs, tabs.viewControllers());
    proxy->willEndCustomizingViewControllers(tabs, tabs.viewControllers(), true);
    proxy->didEndCustomizingViewControllers(tabs, tabs.viewControllers(), false);
    EXPECT_EQ(own.calls, (std::vector<std::string>{"willBegin 2", "willEnd 2 changed", "didEnd 2"}));
    EXPECT_EQ(pageViews(), 0);
    proxy->restore();
    UsageUtil::setDebugLogEnabled(false);
    UsageUtil::setShowErrorInLogEnabled(false);
}

} // namespace
