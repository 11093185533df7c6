/*
 * Checks that interface XML becomes live objects wired to an owner: outlets receive pointers,
 * actions arrive with their sender, and mistakes in the markup are logged. The owner names its
 * outlets and actions in bindOutlets, and the loader matches them with the names in the file.
 * Outlets are plain pointers into objects that the load result holds, so a test keeps that result
 * in a local for as long as it follows them. Interfaces are demo resources found by name or short
 * texts in a temporary folder. A LogCapture must exist before the load it reports on.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/ui/DemoScreen.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Truncates first, so a short text leaves no tail of a longer one written before it. A file that
// did not open makes the insertion fail and gives false. The stream closes on return, before the
// caller loads the file.
bool writeText(const std::string& path, const char* text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

} // namespace

TEST(InterfaceLoaderTest, demoFileBuildsItsTreeAndBindsTheOwnersOutletsAndActions) {
    zz_test::DemoScreen screen;
    LogCapture capture;
    auto loaded = screen.load();
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->views.size(), 1u);
    ASSERT_EQ(loaded->items.size(), 1u);

    // ASSERT stops the test here, since the lines below follow the pointer.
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
    // The switch was loaded on, so one toggle turns it off, and the owner has to record the state
    // after the change: switchChanged:off.
    screen.soundSwitch->userToggle();
    screen.saveButton->tap();
    EXPECT_EQ(screen.actions,
              (std::vector<std::string>{"buttonPressed:startButton", "switchChanged:off", "save"}));
    // STOP was read above as the title for the Selected state; once the press has been handled it
    // has to be the title in use.
    EXPECT_EQ(screen.startButton->currentTitle(), "STOP");

    // The owner's outlet that the file lacks stays null and is reported.
    EXPECT_EQ(screen.notInTheFile, nullptr);
    EXPECT_TRUE(capture.contains("no object for outlet notInTheFile"));
}

TEST(InterfaceLoaderTest, problemsAreLoggedNotFatal) {
    zz_test::DemoScreen screen;
    Bundle::setMainPath(zz_test::demoResources());
    LogCapture capture;

    // A file that cannot be found is the one problem in this test that must make the result itself
    // fail; the cases below look only at the log.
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
    const TemporaryFolder folder("zz-interface");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("interface.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One capture serves all the cases, so it is emptied each time; otherwise a message from
        // an earlier case could satisfy a later one.
        capture.clear();
        ASSERT_TRUE(writeText(path, c.xml));
        auto result = InterfaceLoader::loadFile(path, screen);
        (void)result;
        EXPECT_TRUE(capture.contains(c.logged));
    }
    // The last case offers a Button to this outlet, which is declared for another class. The
    // pointer has to stay null rather than hold an object of the wrong type.
    EXPECT_EQ(screen.stepsLabel, nullptr);
}

namespace {

// Owns pages, navigation items and tab entries of a file, and writes down who pressed what.
class PagesOwner : public InterfaceOwner {
public:
    // Borrowed pointers, null until a load fills them. What they point to belongs to the load
    // result, directly or through a page or view inside it, so they must not be followed once that
    // result is gone.
    ViewController* mainController = nullptr;
    ViewController* pickerController = nullptr;
    NavigationItem* mainNavTitle = nullptr;
    NavigationItem* pickerTitle = nullptr;
    NavigationItem* meterTitle = nullptr;
    TabBarItem* tabBarButton = nullptr;
    TabBarItem* moreButton = nullptr;
    BarButtonItem* actionButton = nullptr;
    BarButtonItem* dismissButton = nullptr;
    Button* setStartButton = nullptr;
    Label* startDateLabel = nullptr;
    DatePicker* picker = nullptr;
    std::vector<std::string> pressed;

    // Each name has to be spelled as in the file. The member's pointer type matters too: an object
    // of another kind is not stored in it.
    void bindOutlets(OutletBinder& b) override {
        b.outlet("mainController", mainController);
        b.outlet("pickerController", pickerController);
        b.outlet("mainNavTitle", mainNavTitle);
        b.outlet("pickerTitle", pickerTitle);
        b.outlet("meterTitle", meterTitle);
        b.outlet("tabBarButton", tabBarButton);
        b.outlet("moreButton", moreButton);
        b.outlet("actionButton", actionButton);
        b.outlet("dismissButton", dismissButton);
        b.outlet("setStartButton", setStartButton);
        b.outlet("startDateLabel", startDateLabel);
        b.outlet("picker", picker);
        b.action("buttonPressed", [this](Control& c) { pressed.push_back(c.accessibilityIdentifier()); });
        // The same action name is registered a second time because bar button items are not passed
        // as a Control. Both handlers append to one list, so the order of presses can be checked
        // across the two kinds of sender.
        b.itemAction("buttonPressed",
                     [this](BarButtonItem& i) { pressed.push_back(i.accessibilityIdentifier()); });
        b.action("pickerChanged", [this](Control&) { pressed.push_back("pickerChanged"); });
    }
};

} // namespace

TEST(InterfaceLoaderTest, pagesCarryTheirViewsNavigationItemsAndTabEntries) {
    Bundle::setMainPath(zz_test::demoResources());
    // Declared before the load result, so the controls, whose handlers capture the owner, are
    // destroyed first.
    PagesOwner owner;
    LogCapture capture;
    auto loaded = InterfaceLoader::load("Pages", owner);
    ASSERT_TRUE(loaded.ok());
    // These lists count only what stands at the top of the file. Of the three navigation items
    // with outlets, two belong to pages, which leaves meterTitle; the views all sit inside pages,
    // so their list is empty.
    EXPECT_EQ(loaded->controllers.size(), 2u);
    EXPECT_EQ(loaded->navigationItems.size(), 1u);
    EXPECT_EQ(loaded->tabBarItems.size(), 2u);
    EXPECT_TRUE(loaded->views.empty());
    EXPECT_FALSE(capture.contains("Pages"));

    // Each page owns its view; the outlets inside reach into it.
    ASSERT_NE(owner.mainController, nullptr);
    // Checked before the first call of view(), so a view made merely by asking for it could not
    // pass for the one from the file.
    ASSERT_TRUE(owner.mainController->isViewLoaded());
    EXPECT_EQ(owner.startDateLabel->superview(), &owner.mainController->view());
    EXPECT_EQ(owner.picker->superview(), &owner.pickerController->view());
    EXPECT_EQ(owner.mainController->title(), "Range");

    // A page's navigation item is its own, with the bar buttons in their places.
    EXPECT_EQ(owner.mainNavTitle, &owner.mainController->navigationItem());
    EXPECT_EQ(owner.mainNavTitle->leftBarButtonItem, owner.dismissButton);
    EXPECT_EQ(owner.mainNavTitle->rightBarButtonItem, owner.actionButton);
    EXPECT_TRUE(owner.mainNavTitle->hidesBackButton);
    EXPECT_EQ(owner.pickerTitle, &owner.pickerController->navigationItem());
    // Written through the outlet and read back through the page: the page's title and that of its
    // navigation item have to be the same value.
    owner.pickerTitle->title = "End";
    EXPECT_EQ(owner.pickerController->title(), "End");
    EXPECT_EQ(owner.pickerController->tabBarItem().title, "Pick");
    EXPECT_EQ(owner.pickerController->tabBarItem().tag, 2);

    // Stand-alone entries.
    EXPECT_EQ(owner.meterTitle->title, "Zirezudiz");
    EXPECT_EQ(owner.tabBarButton->title, "Meter");
    ASSERT_NE(owner.tabBarButton->image, nullptr);
    EXPECT_EQ(owner.tabBarButton->badgeValue, "1");
    EXPECT_EQ(owner.tabBarButton->tag, 4);
    EXPECT_EQ(owner.moreButton->system, TabBarItem::SystemItem::More);
    EXPECT_EQ(owner.moreButton->title, "More");
    EXPECT_EQ(owner.moreButton->tag, 5);

    // Bar buttons and controls share one action name, each with its own kind of sender.
    owner.setStartButton->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    owner.actionButton->tap();
    owner.dismissButton->tap();
    // The date itself is not recorded; what counts is that a user's choice sends the picker's
    // action.
    owner.picker->userChooseDate(Date(100));
    EXPECT_EQ(owner.pressed,
              (std::vector<std::string>{"setStartButton", "actionButton", "dismissButton", "pickerChanged"}));

    // The pages can be shown like any screen.
    NavigationController nav(*owner.mainController);
    nav.pushViewController(*owner.pickerController, false);
    EXPECT_EQ(nav.topViewController(), owner.pickerController);
}

TEST(InterfaceLoaderTest, malformedPagesAreLogged) {
    struct Case {
        const char* name;
        const char* xml;
        const char* logged;
    };
    const Case cases[] = {
        {"two views in a page", "<interface><ViewController><View/><Label/></ViewController></interface>",
         "a page has one view, so <Label> on line 1"},
        {"bar item without a place",
         "<interface><NavigationItem><BarButtonItem title='x'/></NavigationItem></interface>",
         "needs placement left or right"},
        {"a view in a navigation item", "<interface><NavigationItem><Label/></NavigationItem></interface>",
         "holds only bar button items, not <Label>"},
        {"a page the owner lacks", "<interface><ViewController outlet='lostPage'/></interface>",
         "the owner has no outlet lostPage"},
        {"a page bound to a view outlet", "<interface><ViewController outlet='startDateLabel'/></interface>",
         "no object for outlet startDateLabel"},
        {"a view bound to a page outlet", "<interface><View outlet='mainController'/></interface>",
         "no object for outlet mainController"},
    };
    const TemporaryFolder folder("zz-pages");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("pages.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture and the owner are new for each case, so neither a message nor a pointer left
        // from the case before can influence this one.
        LogCapture capture;
        ASSERT_TRUE(writeText(path, c.xml));
        PagesOwner owner;
        auto result = InterfaceLoader::loadFile(path, owner);
        // A mistake inside a readable file does not fail the load, unlike a missing file; the log
        // is the only place where it shows.
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(capture.contains(c.logged));
    }
}
