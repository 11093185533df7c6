#include "platform/device/Screen.h"

#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/ui/DemoScreen.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The demo interface as the only screen of a visible window.
class ScreenTest : public ::testing::Test {
protected:
    zz_test::DemoScreen demo;
    Expected<LoadedInterface> loaded = demo.load();
    ViewController controller;
    Window window;

    void SetUp() override {
        ASSERT_TRUE(loaded.ok());
        controller.setHostedView(demo.mainView);
        window.setRootViewController(&controller);
        window.makeKeyAndVisible();
    }
};

} // namespace

TEST_F(ScreenTest, demoInterfaceRendersToAPngOfTheScreenSize) {

    const TemporaryFolder folder("zz-screen");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("screen.png");
    ASSERT_TRUE(Screen(window).writePng(path).ok());
    auto image = Image::fromFile(path);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ((*image)->size(), (Size{640, 960}));

    auto bitmap = Screen(window).render();
    EXPECT_EQ(bitmap->pixel(2 * 12, 2 * 102).hex(), "#00c800"); // the level image
    EXPECT_EQ(bitmap->pixel(2 * 5, 2 * 5).hex(), "#000000");    // the black background
    EXPECT_EQ(bitmap->pixel(2 * 20, 2 * 250).hex(), "#ffffff"); // a white table cell
}

TEST_F(ScreenTest, textDumpShowsTheVisibleTreeWithTextsAndStates) {
    demo.startButton->setSelected(true);
    demo.stepsLabel->setText("1234");
    AlertView alert("GPS", "Signal lost", nullptr, "Dismiss");
    alert.show();

    const std::string expected =
        "Window (0,0 320x480) bg=#000000\n"
        "  View mainView (0,0 320x480) bg=#000000\n"
        "    Label titleLabel (10,10 300x30) text=\"Stridebar\" color=#ffffff\n"
        "    Label stepsLabel (10,50 300x40) text=\"1234\" color=#0c9ff9\n"
        "    ImageView levelIndicator (10,100 20x20) image=raz_level_3.png\n"
        "    Button startButton (20,130 280x44) title=\"STOP\" selected\n"
        "    Switch soundSwitch (20,190 94x27) on\n"
        "    TableView table (0,230 320x200) bg=#ffffff content=320x120 offset=0,0 "
        "sections=1\n"
        "      TableViewCell (0,0 320x40) bg=#ffffff text=\"Today\"\n"
        "      TableViewCell (0,40 320x40) bg=#ffffff text=\"Yesterday\"\n"
        "      TableViewCell (0,80 320x40) bg=#ffffff text=\"This week\"\n"
        "AlertView title=\"GPS\" message=\"Signal lost\" buttons=[\"Dismiss\"] cancel=0\n"
        "Application badge=0 networkIndicator=off idleTimerDisabled=no\n";
    EXPECT_EQ(Screen(window).textDump(), expected);
}

// Typed text goes to a terminal in the dump: what would act on it, or not show, is escaped.
TEST_F(ScreenTest, textDumpEscapesTerminalControlsAndBytesNotUtf8) {
    demo.titleLabel->setText("\x1b[31mred\x1b[0m\x07");
    demo.stepsLabel->setText("\xff\xfe \xEF\xBB\xBF \xc5\xa0i\xc5\xa1ka");
    const std::string dump = Screen(window).textDump();
    EXPECT_NE(dump.find("text=\"\\x1b[31mred\\x1b[0m\\x07\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"\\xff\\xfe \\xef\\xbb\\xbf \xc5\xa0i\xc5\xa1ka\""), std::string::npos)
        << dump;
    EXPECT_EQ(dump.find('\x1b'), std::string::npos);
}

namespace {

// The application's own tab titles on a bar of five items, each 64 points wide.
class TabBarScreenTest : public ::testing::Test {
protected:
    ViewController stridebar, history, body, music, other;
    std::vector<ViewController*> screens{&stridebar, &history, &body, &music, &other};
    TabBarController tabs;
    Window window;

    void SetUp() override {
        const char* titles[] = {"Stridebar", "History", "Body tracker", "Music", "More"};
        for (size_t i = 0; i < screens.size(); ++i)
            screens[i]->tabBarItem().title = titles[i];
        tabs.setViewControllers(screens, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
    }

    // Whether any pixel in the title band of the bar, at that pixel column, is lit by text.
    static bool inkAt(const Bitmap& bitmap, int x) {
        const double top = 480 - TabBarController::kBarHeight + 34;
        for (int y = int(top * Screen::kScale); y < int((top + 12) * Screen::kScale); ++y) {
            const Color c = bitmap.pixel(x, y);
            if (c.red > 0.35 && c.green > 0.35 && c.blue > 0.35)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(TabBarScreenTest, everyTitleStaysInsideItsOwnItem) {
    // The neighbour of the long title is selected too: its highlight would cut off what spills over.
    for (int selected : {0, 1, 3}) {
        SCOPED_TRACE("selected item " + std::to_string(selected));
        tabs.setSelectedIndex(selected);
        auto bitmap = Screen(window).render();
        const int itemPixels = int(64 * Screen::kScale);
        for (int boundary = 0; boundary <= 5 * itemPixels; boundary += itemPixels) {
            // A pixel either side of each edge between items, and the screen's own edges.
            for (int x : {boundary - 2, boundary - 1, boundary, boundary + 1}) {
                if (x < 0 || x >= bitmap->pixelWidth())
                    continue;
                EXPECT_FALSE(inkAt(*bitmap, x)) << "text at pixel column " << x;
            }
        }
        // Every item does show its title.
        for (int item = 0; item < 5; ++item) {
            bool drawn = false;
            for (int x = item * itemPixels; x < (item + 1) * itemPixels && !drawn; ++x)
                drawn = inkAt(*bitmap, x);
            EXPECT_TRUE(drawn) << "item " << item;
        }
    }
}
