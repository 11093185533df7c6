#include "platform/device/LayoutCheck.h"

#include "platform/device/Screen.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <gtest/gtest.h>
#include <numbers>
#include <sstream>

using namespace platform;

namespace {

// A bare screen: views are added to the root one by one, as a case needs them.
class LayoutCheckTest : public ::testing::Test {
protected:
    VirtualClock clock{Date(0)};
    ScopedClock use{clock};
    ViewController controller;
    Window window;
    View* root = nullptr;

    void SetUp() override {
        controller.setView(std::make_unique<View>(Rect{0, 0, 320, 480}));
        root = &controller.view();
        window.setRootViewController(&controller);
        window.makeKeyAndVisible();
    }

    Label* label(Rect frame, const std::string& text, double size = 17) {
        auto* l = root->addSubview(std::make_unique<Label>(frame));
        l->setText(text);
        l->setFont(Font::systemFontOfSize(size));
        return l;
    }

    std::string faults() {
        std::string s;
        for (const std::string& fault : Screen(window).layoutFaults())
            s += fault + "\n";
        return s;
    }
};

} // namespace

TEST_F(LayoutCheckTest, aTextThatLeavesItsViewIsClippedWhereverItIsCut) {
    struct Case {
        const char* what;
        Rect frame;
        const char* text;
        double size;
        bool clipped;
    };
    const Case cases[] = {
        {"fits", {10, 10, 200, 21}, "Distance (km)", 17, false},
        {"empty", {10, 10, 5, 5}, "", 17, false},
        {"a word wider than the view", {10, 10, 60, 21}, "Distance (km)", 17, true},
        {"a small font fits where a large one does not", {10, 10, 60, 12}, "Tap to change", 8, false},
        {"two lines in the height of one", {10, 10, 200, 21}, "Or enter\nmanually:", 17, true},
        {"two lines in the height of two", {10, 10, 200, 42}, "Or enter\nmanually:", 17, false},
        {"descenders below a view too low", {10, 10, 200, 13}, "gyp", 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label* l = label(c.frame, c.text, c.size);
        l->setAccessibilityIdentifier("probe");
        EXPECT_EQ(!l->showsWholeText(), c.clipped);
        const std::string dump = Screen(window).textDump();
        EXPECT_EQ(dump.find(" clipped\n") != std::string::npos, c.clipped) << dump;
        EXPECT_EQ(faults().empty(), !c.clipped);
        l->removeFromSuperview();
    }
}

TEST_F(LayoutCheckTest, aButtonOrFieldIsMarkedForTheTextOfItsParts) {
    auto* reload = root->addSubview(std::make_unique<Button>(Rect{10, 10, 44, 30}));
    reload->setTitle("Reload");
    auto* fine = root->addSubview(std::make_unique<Button>(Rect{10, 50, 120, 30}));
    fine->setTitle("Reload");
    auto* notes = root->addSubview(std::make_unique<TextField>(Rect{10, 90, 150, 30}));
    notes->setText("A note far longer than the field can hold");
    auto* empty = root->addSubview(std::make_unique<TextField>(Rect{10, 130, 150, 30}));
    empty->setPlaceholder("Altitude");
    // A picture button whose title is drawn in no colour (the title names it in the dump only).
    auto* pictured = root->addSubview(std::make_unique<Button>(Rect{10, 170, 27, 30}));
    pictured->setTitle("Reload");
    pictured->setTitleColor(Color::clearColor());
    EXPECT_EQ(faults(),
              "Button (10,10 44x30) title=\"Reload\" clipped\n"
              "TextField (10,90 150x30) text=\"A note far longer than the field can hold\" clipped\n");
    // The title label is the button's part: the dump names the button only.
    EXPECT_EQ(Screen(window).textDump().find("  Label"), std::string::npos);
}

// A text view is whole when every line shows or a finger can scroll the hidden ones in; lines
// that no touch can bring into view are clipped, and the dump tells which lines show.
TEST_F(LayoutCheckTest, aTextViewsLinesOutOfReachAreClipped) {
    struct Case {
        const char* what;
        int lines;
        double height;
        bool scrolls;
        bool touches; // its container takes touches
        bool clipped;
        const char* shown;
    };
    const Case cases[] = {
        {"every line shows", 3, 90, false, true, false, " shown=1-3"},
        {"hidden lines a finger scrolls in", 7, 90, true, true, false, " shown=1-4"},
        {"hidden lines and no scrolling", 7, 90, false, true, true, " shown=1-4"},
        {"hidden lines in a container that takes no touches", 7, 90, true, false, true, " shown=1-4"},
        {"lower than a line", 1, 16, true, true, true, " shown=none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* holder = root->addSubview(std::make_unique<View>(Rect{0, 100, 320, 200}));
        holder->setUserInteractionEnabled(c.touches);
        auto* notes = holder->addSubview(std::make_unique<TextView>(Rect{10, 10, 300, c.height}));
        notes->setFont(Font::systemFontOfSize(15));
        notes->setScrollEnabled(c.scrolls);
        std::string text;
        for (int i = 1; i <= c.lines; ++i)
            text.append(i > 1 ? "\n" : "").append("Split ").append(std::to_string(i));
        notes->setText(text);
        EXPECT_EQ(faults().empty(), !c.clipped) << faults();
        EXPECT_NE(Screen(window).textDump().find(c.shown), std::string::npos) << Screen(window).textDump();
        holder->removeFromSuperview();
    }
}

TEST_F(LayoutCheckTest, aControlOutOfSightIsOffscreenUnlessItsScrollViewCanBringItIn) {
    auto* edge = root->addSubview(std::make_unique<Switch>(Rect{232, 12, 94, 27}));
    edge->setAccessibilityIdentifier("edge");
    auto* inside = root->addSubview(std::make_unique<Switch>(Rect{218, 52, 94, 27}));
    inside->setAccessibilityIdentifier("inside");
    // A page of 387 points that does not scroll, its last controls below its end.
    auto* page = root->addSubview(std::make_unique<ScrollView>(Rect{0, 44, 320, 387}));
    auto* alert = page->addSubview(std::make_unique<Switch>(Rect{200, 452, 94, 27}));
    alert->setAccessibilityIdentifier("alert");
    auto* hidden = page->addSubview(std::make_unique<Switch>(Rect{200, 500, 94, 27}));
    hidden->setHidden(true);
    EXPECT_EQ(faults(), "Switch edge (232,12 94x27) off offscreen\n"
                        "Switch alert (200,452 94x27) off offscreen\n");
    // Scrolling as far as the content goes brings it into view.
    page->setContentSize({320, 490});
    EXPECT_EQ(faults(), "Switch edge (232,12 94x27) off offscreen\n");
    // ... but not when the page's own container cuts off its lower part.
    page->setFrame({0, 44, 320, 480});
    page->setContentSize({320, 480});
    EXPECT_EQ(faults(), "Switch edge (232,12 94x27) off offscreen\n"
                        "Switch alert (200,452 94x27) off offscreen\n");
    page->removeFromSuperview();

    // A row with no content size that a right inset alone makes scrollable.
    auto* row = root->addSubview(std::make_unique<ScrollView>(Rect{0, 100, 320, 60}));
    auto* far = row->addSubview(std::make_unique<Switch>(Rect{400, 10, 94, 27}));
    far->setAccessibilityIdentifier("far");
    EXPECT_EQ(faults(), "Switch edge (232,12 94x27) off offscreen\n"
                        "Switch far (400,10 94x27) off offscreen\n");
    row->setContentInset({0, 0, 0, 500});
    EXPECT_EQ(row->maximumContentOffset().x, 180.0);
    EXPECT_EQ(faults(), "Switch edge (232,12 94x27) off offscreen\n");
}

// A view turned a quarter is drawn, touched and checked where the screen shows it: a panel too
// wide for the screen fits once turned, and the button at its far end is reached at the bottom.
TEST_F(LayoutCheckTest, aTurnedViewIsDrawnTouchedAndCheckedWhereTheScreenShowsIt) {
    root->setBackgroundColor(Color::whiteColor());
    auto* panel = root->addSubview(std::make_unique<View>(Rect{-40, 190, 400, 100}));
    panel->setBackgroundColor(Color::blueColor());
    auto* far = panel->addSubview(std::make_unique<Button>(Rect{340, 35, 50, 30}));
    far->setAccessibilityIdentifier("far");
    far->setBackgroundColor(Color::redColor());
    far->setTitle("Go");
    int taps = 0;
    far->addTarget(
        this, [&taps](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    std::ostringstream output;
    TouchScript script(window, output);
    EXPECT_EQ(faults(), "Button far (340,35 50x30) bg=#ff0000 title=\"Go\" offscreen\n");
    ASSERT_TRUE(script.runLine("tap 160 405", 1).ok());
    EXPECT_EQ(taps, 0);

    // A quarter clockwise about its centre (160, 240): its right end is now at the bottom.
    panel->setRotation(std::numbers::pi / 2);
    EXPECT_EQ(faults(), "");
    EXPECT_NE(Screen(window).textDump().find("  View (-40,190 400x100) turned=90 bg=#0000ff\n"),
              std::string::npos);
    EXPECT_EQ(far->frame(), Rect(340, 35, 50, 30));
    EXPECT_EQ(far->frameInWindow(), Rect(145, 380, 30, 50));
    EXPECT_EQ(far->convertFromWindow({170, 390}), (Point{10, 5}));
    ASSERT_TRUE(script.runLine("tap 160 405", 2).ok());
    ASSERT_TRUE(script.runLine("tap far", 3).ok());
    EXPECT_EQ(taps, 2);
    auto bitmap = Screen(window).render();
    EXPECT_EQ(bitmap->pixel(2 * 150, 2 * 385).hex(), "#ff0000");
    EXPECT_EQ(bitmap->pixel(2 * 160, 2 * 120).hex(), "#0000ff");
    EXPECT_EQ(bitmap->pixel(2 * 20, 2 * 240).hex(), "#ffffff");

    // Half a turn: the far end is on the left, still off the screen.
    panel->setRotation(-std::numbers::pi);
    EXPECT_EQ(far->frameInWindow(), Rect(-30, 225, 50, 30));
    EXPECT_EQ(faults(), "Button far (340,35 50x30) bg=#ff0000 title=\"Go\" offscreen\n");
}

TEST_F(LayoutCheckTest, aBarDrawnOverAControlHidesItAndOneDrawnBelowItDoesNot) {
    TabBarController tabs;
    auto* under = root->addSubview(std::make_unique<Button>(Rect{10, 440, 100, 30}));
    under->setTitle("Under");
    root->addHostedSubview(tabs.tabBar());
    EXPECT_EQ(faults(), "Button (10,440 100x30) title=\"Under\" offscreen\n");
    root->bringSubviewToFront(*under);
    EXPECT_EQ(faults(), "");
    // Nobody can touch what does not take touches.
    root->sendSubviewToBack(*under);
    under->setUserInteractionEnabled(false);
    EXPECT_EQ(faults(), "");
    tabs.tabBar().removeFromSuperview();
}

// A screen presented over the window hides the one under it: the bar of the presented screen
// puts nothing of the screen below out of reach.
TEST_F(LayoutCheckTest, aPresentedScreenHidesTheScreenUnderIt) {
    auto* top = root->addSubview(std::make_unique<Button>(Rect{8, 30, 30, 30}));
    top->setTitle("?");
    ViewController form;
    NavigationController navigation(form);
    controller.presentModalViewController(navigation, false);
    EXPECT_EQ(faults(), "");
    controller.dismissModalViewControllerAnimated(false);
    // Such a bar laid over the screen itself hides the button.
    ViewController other;
    NavigationController overlay(other);
    root->addHostedSubview(overlay.navigationBar());
    EXPECT_EQ(faults(), "Button (8,30 30x30) title=\"?\" offscreen\n");
    overlay.navigationBar().removeFromSuperview();
}

TEST_F(LayoutCheckTest, panelsWrapLongMessagesAndReportWhatStillCannotFit) {
    AlertView wraps(
        "Idle timeout",
        "No steps for a long while: the counting stops now to save the battery unless you tap Continue.",
        nullptr, "Dismiss");
    wraps.show();
    EXPECT_EQ(faults(), "");
    wraps.dismissWithClickedButtonIndex(0, false);

    // A line that fits by its letters' advances while its last glyph's ink reaches past the
    // edge: the wrap breaks it sooner, so what is drawn fits.
    AlertView connection(
        "Twitter update error",
        "Could not connect to the server. (Failed to connect to 127.0.0.1 port 45678 after 1 "
        "ms: Couldn't connect to server)",
        nullptr, "Dismiss");
    connection.show();
    EXPECT_EQ(faults(), "");
    connection.dismissWithClickedButtonIndex(0, false);

    AlertView word("Oops", "Averyveryveryveryverylongwordwithoutanyspaceatallinside", nullptr, "Dismiss");
    word.show();
    EXPECT_NE(Screen(window).textDump().find("buttons=[\"Dismiss\"] cancel=0 clipped\n"), std::string::npos);
    word.dismissWithClickedButtonIndex(0, false);

    ActionSheet sheet("Share", nullptr);
    for (int i = 0; i < 9; ++i)
        sheet.addButtonWithTitle("Choice " + std::to_string(i));
    sheet.showInView(*root);
    EXPECT_NE(faults().find(" offscreen\n"), std::string::npos);
    sheet.dismissWithClickedButtonIndex(0, false);
}

TEST_F(LayoutCheckTest, theScriptsLayoutCommandFailsWithTheListAndTheCheckCoversDumpsAndScreenshots) {
    std::ostringstream output;
    TouchScript script(window, output);
    ASSERT_TRUE(script.runLine("layout", 1).ok());
    label({10, 10, 60, 21}, "Distance (km)")->setAccessibilityIdentifier("distance");
    auto failed = script.runLine("layout", 2);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message,
              "line 2: layout: 1 view with a text cut off or out of reach:\n"
              "  Label distance (10,10 60x21) text=\"Distance (km)\" color=#000000 clipped");
    EXPECT_TRUE(script.runLine("dump", 3).ok());
    script.setCheckLayout(true);
    EXPECT_FALSE(script.runLine("dump", 4).ok());
    const TemporaryFolder folder("zz-layout");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("layout.png");
    EXPECT_FALSE(script.runLine("screenshot " + path, 5).ok());
    std::istringstream checked("layout\n");
    EXPECT_TRUE(script.check(checked).ok());
}

// The shown keyboard covers what lies under it, as a bar drawn over everything would: a control
// there is out of reach unless its scroll view can bring it up; with the keyboard down it is not.
TEST_F(LayoutCheckTest, theShownKeyboardHidesWhatLiesUnderIt) {
    auto* field = root->addSubview(std::make_unique<TextField>(Rect{10, 60, 300, 30}));
    auto* under = root->addSubview(std::make_unique<Button>(Rect{10, 300, 100, 30}));
    under->setTitle("Under");
    auto* page = root->addSubview(std::make_unique<ScrollView>(Rect{0, 100, 320, 331}));
    page->setContentSize({320, 500});
    page->addSubview(std::make_unique<Switch>(Rect{200, 300, 94, 27}));
    EXPECT_EQ(faults(), "");
    field->beginEditing();
    ASSERT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(faults(), "Button (10,300 100x30) title=\"Under\" offscreen\n");
    field->endEditing();
    EXPECT_EQ(faults(), "");
}
