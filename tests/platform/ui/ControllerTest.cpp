#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Writes every appearance callback into a shared journal.
class Screen : public ViewController {
public:
    Screen(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {
        setTitle(m_name);
    }
    void viewWillAppear(bool) override { m_journal.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_journal.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_journal.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_journal.push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class Journal : public NavigationControllerDelegate, public TabBarControllerDelegate {
public:
    std::vector<std::string> lines;
    void willShowViewController(NavigationController&, ViewController& c, bool) override {
        lines.push_back("willShow " + c.title());
    }
    void didSelectViewController(TabBarController&, ViewController& c) override {
        lines.push_back("didSelect " + c.title());
    }
};

class ControllerTest : public ::testing::Test {
protected:
    Journal journal;
    std::vector<std::string>& log = journal.lines;
    Screen a{"A", log}, b{"B", log}, c{"C", log}, other{"Other", log};
    NavigationController nav{a};
    TabBarController tabs;
    Window window;

    void SetUp() override {
        nav.setTitle("Nav");
        nav.setDelegate(&journal);
        tabs.setDelegate(&journal);
        tabs.setViewControllers({&nav, &other}, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
        log.clear();
    }
};

} // namespace

TEST_F(ControllerTest, pushAndPopCallTheDelegateThenTheCallbacksInOrder) {
    nav.pushViewController(b, true);
    EXPECT_EQ(log, (std::vector<std::string>{"willShow B", "A.willDisappear", "B.willAppear",
                                             "A.didDisappear", "B.didAppear"}));
    EXPECT_TRUE(b.view().isDescendantOf(window));
    EXPECT_FALSE(a.view().isDescendantOf(window));

    nav.pushViewController(c, true);
    nav.pushViewController(c, true); // already on the stack
    log.clear();
    nav.popToRootViewControllerAnimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"willShow A", "C.willDisappear", "A.willAppear",
                                             "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav.viewControllers().size(), 1u);
    EXPECT_EQ(b.navigationController(), nullptr);
    EXPECT_EQ(nav.popViewControllerAnimated(true), nullptr); // the root stays
}

TEST_F(ControllerTest, modalPresentationCoversTheShownScreenUntilDismissed) {
    tabs.presentModalViewController(c, true);
    EXPECT_EQ(log,
              (std::vector<std::string>{"A.willDisappear", "C.willAppear", "A.didDisappear", "C.didAppear"}));
    EXPECT_EQ(tabs.modalViewController(), &c);
    EXPECT_EQ(window.subviews().back(), &c.view());

    log.clear();
    c.dismissModalViewControllerAnimated(true); // the presented screen may ask itself
    EXPECT_EQ(log,
              (std::vector<std::string>{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(tabs.modalViewController(), nullptr);
    EXPECT_FALSE(c.view().isDescendantOf(window));
}

TEST_F(ControllerTest, onlyAUsersTabSelectionReachesTheDelegate) {
    tabs.setSelectedIndex(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A.willDisappear", "Other.willAppear", "A.didDisappear",
                                             "Other.didAppear"}));
    log.clear();
    ASSERT_TRUE(tabs.userSelectIndex(0));
    EXPECT_EQ(log, (std::vector<std::string>{"Other.willDisappear", "A.willAppear", "Other.didDisappear",
                                             "A.didAppear", "didSelect Nav"}));
    EXPECT_FALSE(tabs.userSelectIndex(7));
}

TEST_F(ControllerTest, screensOffTheWindowGetNoCallbacks) {
    tabs.setSelectedIndex(1);
    log.clear();
    nav.pushViewController(b, false); // the navigation tab is not on show
    EXPECT_EQ(log, (std::vector<std::string>{"willShow B"}));
    tabs.setSelectedIndex(0);
    EXPECT_EQ(log.back(), "B.didAppear");
}

TEST_F(ControllerTest, tappingTheShownTabAgainPopsItsStackToTheRoot) {
    nav.pushViewController(b, false);
    nav.pushViewController(c, false);
    log.clear();
    ASSERT_TRUE(tabs.userSelectIndex(0));
    EXPECT_EQ(nav.topViewController(), &a);
    EXPECT_EQ(nav.viewControllers().size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"willShow A", "C.willDisappear", "A.willAppear",
                                             "C.didDisappear", "A.didAppear", "didSelect Nav"}));

    // From code, or on another tab's first tap, the stack stays.
    nav.pushViewController(b, false);
    tabs.setSelectedIndex(0);
    EXPECT_EQ(nav.topViewController(), &b);
    ASSERT_TRUE(tabs.userSelectIndex(1));
    ASSERT_TRUE(tabs.userSelectIndex(0));
    EXPECT_EQ(nav.topViewController(), &b);
}
