#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "tests/platform/ui/DemoScreen.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(InterfaceLoaderTest, demoFileBuildsItsTreeAndBindsTheOwnersOutletsAndActions) {
    zz_test::DemoScreen screen;
    LogCapture capture;
    auto loaded = screen.load();
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->views.size(), 1u);
    ASSERT_EQ(loaded->items.size(), 1u);

    ASSERT_NE(screen.mainView, nullptr);
    EXPECT_EQ(screen.mainView, loaded->views[0].get());
    ASSERT_NE(screen.stepsLabel, nullptr);
    EXPECT_EQ(screen.stepsLabel->superview(), screen.mainView);
    EXPECT_EQ(screen.stepsLabel->frame(), (Rect{10, 50, 300, 40}));
    EXPECT_EQ(screen.stepsLabel->textColor().hex(), "#0c9ff9");
    EXPECT_EQ(screen.stepsLabel->textAlignment(), TextAlignment::Right);
    EXPECT_EQ(screen.titleLabel->font(), Font::boldSystemFontOfSize(20));
    ASSERT_NE(screen.levelIndicator->image(), nullptr);
    EXPECT_EQ(screen.levelIndicator->image()->size(), (Size{20, 20}));
    // A missing image is nil, as on the platform.
    EXPECT_EQ(screen.levelIndicator->highlightedImage(), nullptr);
    EXPECT_TRUE(screen.soundSwitch->isOn());
    EXPECT_EQ(screen.startButton->titleForState(ControlState::Selected), "STOP");
    EXPECT_EQ(screen.saveButton, loaded->items[0].get());

    // Actions named in the file reach the owner with the sender.
    screen.startButton->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    screen.soundSwitch->userToggle();
    screen.saveButton->tap();
    EXPECT_EQ(screen.actions,
              (std::vector<std::string>{"buttonPressed:startButton", "switchChanged:off", "save"}));
    EXPECT_EQ(screen.startButton->currentTitle(), "STOP");

    // The owner's outlet that the file lacks stays null and is reported.
    EXPECT_EQ(screen.notInTheFile, nullptr);
    EXPECT_TRUE(capture.contains("no object for outlet notInTheFile"));
}

TEST(InterfaceLoaderTest, problemsAreLoggedNotFatal) {
    zz_test::DemoScreen screen;
    Resources::setRoot(zz_test::demoResources());
    LogCapture capture;

    auto missing = InterfaceLoader::load("raz_NoSuchScreen", screen);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(capture.contains("raz_NoSuchScreen"));

    struct Case {
        const char* name;
        const char* xml;
        const char* logged;
    };
    const Case cases[] = {
        {"malformed", "<interface><View></interface>", "Could not read"},
        {"wrong root", "<screen/>", "no <interface> root"},
        {"unknown element", "<interface><Gauge outlet='x'/></interface>", "unknown element <Gauge>"},
        {"outlet the owner lacks", "<interface><Label outlet='mystery'/></interface>", "no outlet mystery"},
        {"action the owner lacks", "<interface><Button action='launch'/></interface>", "no action launch"},
        {"outlet of another class", "<interface><Button outlet='stepsLabel'/></interface>",
         "outlet stepsLabel is a Button"},
    };
    std::string path = ::testing::TempDir() + "/zz_interface.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.xml, f);
        std::fclose(f);
        auto result = InterfaceLoader::loadFile(path, screen);
        (void)result;
        EXPECT_TRUE(capture.contains(c.logged));
    }
    EXPECT_EQ(screen.stepsLabel, nullptr);
}
