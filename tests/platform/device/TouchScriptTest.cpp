#include "platform/device/TouchScript.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/DemoScreen.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace platform;

namespace {

// The demo screen on a window, with a controller that keeps the touches that reach it.
class TouchScriptTest : public ::testing::Test, public ScrollViewDelegate {
protected:
    class Controller : public ViewController {
    public:
        std::vector<Point> touches;
        void touchesEnded(const Touch& touch) override { touches.push_back(touch.locationInView(view())); }
    };

    VirtualClock clock{Date(0)};
    ScopedClock use{clock};
    zz_test::DemoScreen demo;
    Expected<LoadedInterface> loaded = demo.load();
    Controller controller;
    Window window;
    std::ostringstream output;
    TouchScript script{window, output};
    std::vector<std::string> scrolls;

    void SetUp() override {
        ASSERT_TRUE(loaded.ok());
        controller.setHostedView(demo.mainView);
        window.setRootViewController(&controller);
        window.makeKeyAndVisible();
    }

    void scrollViewDidScroll(ScrollView& s) override {
        scrolls.push_back(std::to_string(int(s.contentOffset().x)));
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        scrolls.push_back(decelerate ? "end+glide" : "end");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        scrolls.push_back("stopped at " +
                          std::to_string(now().timeIntervalSinceReferenceDate()).substr(0, 3));
    }
};

} // namespace

TEST_F(TouchScriptTest, tapsReachTheirTargetsByOutletPathTitleOrPoint) {
    std::istringstream lines("tap startButton      # by outlet\n"
                             "tap mainView/STOP    # a path ending in the title it shows now\n"
                             "switch soundSwitch\n"
                             "cell table 0 2\n"
                             "tap Yesterday        # a cell by its text\n"
                             "tap stepsLabel       # not a control: the touch goes up to the controller\n"
                             "tap 5 5\n");
    ASSERT_TRUE(script.run(lines).ok());
    EXPECT_EQ(demo.actions, (std::vector<std::string>{"buttonPressed:startButton",
                                                      "buttonPressed:startButton", "switchChanged:off"}));
    EXPECT_EQ(demo.selected, (std::vector<IndexPath>{{0, 2}, {0, 1}}));
    EXPECT_EQ(controller.touches, (std::vector<Point>{{160, 70}, {5, 5}}));
}

TEST_F(TouchScriptTest, aDisabledButtonIgnoresTaps) {
    demo.startButton->setEnabled(false);
    ASSERT_TRUE(script.runLine("tap startButton", 1).ok());
    EXPECT_TRUE(demo.actions.empty());
}

TEST_F(TouchScriptTest, errorsNameTheLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"unknown command", "tap startButton\nfly away\n", "line 2: unknown command fly"},
        {"unknown target", "\n# nothing\ntap noSuchButton\n", "line 3: no target noSuchButton"},
        {"hidden target", "tap hidden note\n", "line 1: no target hidden"},
        {"no alert", "alert OK\n", "line 1: no alert on show"},
        {"bad wait", "wait soon\n", "line 1: wait needs seconds"},
        {"no such row", "cell table 0 9\n", "line 1: no such row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        std::istringstream in(c.text);
        auto result = script.run(in);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_TRUE(capture.contains(c.message));
    }
}

TEST_F(TouchScriptTest, alertsAreAnsweredAndWaitsRunInVirtualTime) {
    struct Delegate : AlertViewDelegate {
        int index = -1;
        void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
    } delegate;
    AlertView alert("Application rating", "", &delegate, "Dismiss", {"Rate"});
    alert.show();
    std::istringstream lines("wait 3600\nalert Rate\ndump\n");
    ASSERT_TRUE(script.run(lines).ok());
    EXPECT_EQ(delegate.index, 1);
    EXPECT_EQ(now().timeIntervalSinceReferenceDate(), 3600.0);
    EXPECT_EQ(output.str().find("AlertView"), std::string::npos);
    EXPECT_NE(output.str().find("Label stepsLabel"), std::string::npos);
}

TEST_F(TouchScriptTest, slideDragsTheContentAndGlidesInVirtualTime) {
    auto scroll = std::make_unique<ScrollView>(Rect{0, 440, 320, 40});
    scroll->setAccessibilityIdentifier("unlockScrollView");
    scroll->setContentSize({320, 40});
    scroll->setDelegate(this);
    demo.mainView->addSubview(std::move(scroll));

    ASSERT_TRUE(script.runLine("slide unlockScrollView 25 -25", 1).ok());
    EXPECT_EQ(scrolls, (std::vector<std::string>{"-10", "-20", "-25", "-15", "-5", "0", "end"}));
    scrolls.clear();
    ASSERT_TRUE(script.runLine("slide unlockScrollView 10 decelerate", 2).ok());
    EXPECT_EQ(scrolls, (std::vector<std::string>{"-10", "end+glide"}));
    ASSERT_TRUE(script.runLine("wait 1", 3).ok());
    EXPECT_EQ(scrolls.back(), "stopped at 0.5");
}
