#include "platform/device/Screen.h"

#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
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

    std::string path = ::testing::TempDir() + "/zz_screen.png";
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
