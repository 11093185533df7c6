#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsagePageViewDelegate.h"

namespace {

class PageViewDelegateTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        UsageSession::createActiveUsageSession("KEY");
    }
    int32_t pageViews() const { return UsageSession::currentSession()->snapshot().pageViewCount; }
};

class OnlyDidShow : public platform::NavigationControllerDelegate {
public:
    void didShowViewController(platform::NavigationController&, platform::ViewController& shown,
                               bool animated) override {
        calls.push_back({&shown, animated});
    }
    std::vector<std::pair<platform::ViewController*, bool>> calls;
};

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
    old->saveSession();
    UsageSession::createActiveUsageSession("KEY");
    m_clock.advance(1.0);
    proxy->didShowViewController(navigation, next, false);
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
    EXPECT_FALSE(proxy->shouldSelectViewController(tabs, tab));
    proxy->didSelectViewController(tabs, tab);
    EXPECT_EQ(own.selected, 1);
    EXPECT_EQ(pageViews(), 1);
    proxy->restore();

    platform::ViewController plain;
    EXPECT_EQ(UsagePageViewDelegate::createDelegateOnTarget(plain), nullptr);
}

} // namespace
