/*
 * Feeds text commands to a TouchScript and checks what they do to an interface held in memory.
 * `run` takes a stream of lines, `runLine` one line with the number its errors should carry, and
 * `check` examines a stream without acting on it. Results are read from the controls themselves,
 * from lists filled by callbacks, from the `output` stream that `dump` prints to, and from error
 * messages. The fixtures install a virtual clock, so waits and glides pass in simulated time. The
 * navigation and tab tests have fixtures of their own, with containers in place of the demo
 * screen.
 */
#include "platform/device/TouchScript.h"

#include "platform/device/Screen.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/ui/DemoScreen.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;

namespace {

// The demo screen on a window, with a controller that keeps the touches that reach it.
class TouchScriptTest : public ::testing::Test, public ScrollViewDelegate {
protected:
    // Stands at the end of the touch's way up from a view that does not handle it. Points are
    // recorded in the coordinates of the controller's view, which fills the window from 0,0.
    class Controller : public ViewController {
    public:
        std::vector<Point> touches;
        void touchesEnded(const Touch& touch) override { touches.push_back(touch.locationInView(view())); }
    };

    VirtualClock clock{Date(0)};
    ScopedClock use{clock};
    zz_test::DemoScreen demo;
    // Initialised by calling `demo.load()`, so `demo` has to be declared before it. SetUp stops
    // the test if loading failed, before `demo.mainView` is used.
    Expected<LoadedInterface> loaded = demo.load();
    Controller controller;
    Window window;
    std::ostringstream output;
    // Built from the window and the stream, so both are declared above it and outlive it.
    TouchScript script{window, output};
    // A shared log in order of arrival: the scroll callbacks below write to it, and so do the
    // control actions of a later test.
    std::vector<std::string> scrolls;

    void SetUp() override {
        ASSERT_TRUE(loaded.ok());
        controller.setHostedView(demo.mainView);
        window.setRootViewController(&controller);
        window.makeKeyAndVisible();
    }

    void scrollViewDidScroll(ScrollView& s) override {
        // The horizontal offset alone, cut to whole points, which suits the sideways slides. Tests
        // of vertical scrolling read the view's offset instead.
        scrolls.push_back(std::to_string(int(s.contentOffset().x)));
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        scrolls.push_back(decelerate ? "end+glide" : "end");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        // `std::to_string` gives six decimals, so three characters keep one of them for times
        // under ten seconds: 0.500000 becomes "0.5".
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
    // The switch starts on, so one `switch` command turns it off. Both ways of naming the button
    // end in the same action.
    EXPECT_EQ(demo.actions, (std::vector<std::string>{"buttonPressed:startButton",
                                                      "buttonPressed:startButton", "switchChanged:off"}));
    // Row 2 comes from the `cell` command with section and row, row 1 from the tap on the text
    // "Yesterday".
    EXPECT_EQ(demo.selected, (std::vector<IndexPath>{{0, 2}, {0, 1}}));
    // A tap by name lands in the middle of its target: the label at 10,50 measuring 300x40 gives
    // 160,70. The bare numbers of the last line are used as the point itself.
    EXPECT_EQ(controller.touches, (std::vector<Point>{{160, 70}, {5, 5}}));
}

TEST_F(TouchScriptTest, aDisabledButtonIgnoresTaps) {
    demo.startButton->setEnabled(false);
    // The command itself still succeeds: the button was found and touched, it just sends no
    // action. A script therefore gets no error from tapping a disabled control.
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
        {"unknown target", "\n# nothing\ntap noSuchButton\n",
         "line 3: no target noSuchButton (not on screen yet; wait first, or check the name)"},
        {"hidden target", "tap hidden note\n",
         "line 1: no target hidden (not on screen yet; wait first, or check the name)"},
        {"no alert", "alert OK\n", "line 1: no alert on show"},
        {"bad wait", "wait soon\n", "line 1: wait needs seconds"},
        {"no such row", "cell table 0 9\n", "line 1: no such row"},
        // Skipped before the first command only: anywhere else it is part of a word.
        {"byte-order mark past the start", "\xEF\xBB\xBFwait 1\n\xEF\xBB\xBFwait 1\n",
         "line 2: unknown command \\xef\\xbb\\xbfwait"},
        // Invisible marks read as what they are, not as the command they hide in.
        {"zero-width space before a command", "\xE2\x80\x8Bwait 1\n",
         "line 1: unknown command \\xe2\\x80\\x8bwait"},
        {"right-to-left override in a target", "tap \xE2\x80\xAEnottuBtrats\n",
         "line 1: no target \\xe2\\x80\\xaenottuBtrats (not on screen yet; wait first, or check the name)"},
        {"isolate and line separator", "wait\xE2\x81\xA6 1\xE2\x80\xA8\n",
         "line 1: unknown command wait\\xe2\\x81\\xa6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before the script runs, so that the check at the end of the loop sees what
        // `run` logged.
        LogCapture capture;
        std::istringstream in(c.text);
        auto result = script.run(in);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        // The caller reports the error: logging it here too would print it twice.
        EXPECT_FALSE(capture.contains(c.message));
    }
}

TEST_F(TouchScriptTest, alertsAreAnsweredAndWaitsRunInVirtualTime) {
    struct Delegate : AlertViewDelegate {
        int index = -1;
        void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
    } delegate;
    // Buttons are numbered from the cancel button: "Dismiss" is 0 and "Rate" is 1, the index
    // expected below.
    AlertView alert("Application rating", "", &delegate, "Dismiss", {"Rate"});
    alert.show();
    std::istringstream lines("wait 3600\nalert Rate\ndump\n");
    ASSERT_TRUE(script.run(lines).ok());
    EXPECT_EQ(delegate.index, 1);
    // The clock began at 0 and the hour's wait is the one thing that moved it, so answering the
    // alert and dumping take no virtual time.
    EXPECT_EQ(now().timeIntervalSinceReferenceDate(), 3600.0);
    // The dump comes after the answer, so the alert must already be gone from the screen by then.
    EXPECT_EQ(output.str().find("AlertView"), std::string::npos);
    EXPECT_NE(output.str().find("Label stepsLabel"), std::string::npos);
}

TEST_F(TouchScriptTest, slideDragsTheContentAndGlidesInVirtualTime) {
    auto scroll = std::make_unique<ScrollView>(Rect{0, 440, 320, 40});
    scroll->setAccessibilityIdentifier("unlockScrollView");
    // Content as wide as the view leaves nothing to scroll to, so any sideways offset is
    // overscroll that has to spring back to 0.
    scroll->setContentSize({320, 40});
    scroll->setDelegate(this);
    demo.mainView->addSubview(std::move(scroll));

    ASSERT_TRUE(script.runLine("slide unlockScrollView 25 -25", 1).ok());
    // The finger moves in steps of at most 10 points, and the content offset runs against it: 25
    // to the right gives -10, -20, -25, then 25 back gives -15, -5, 0. Without `decelerate` the
    // drag ends with no glide.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"-10", "-20", "-25", "-15", "-5", "0", "end"}));
    scrolls.clear();
    ASSERT_TRUE(script.runLine("slide unlockScrollView 10 decelerate", 2).ok());
    // The list ends with the release, so the glide has not moved the content yet when `runLine`
    // returns; it needs the wait on the next line.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"-10", "end+glide"}));
    ASSERT_TRUE(script.runLine("wait 1", 3).ok());
    // The two slides left the clock at 0, so this is the length of the glide, and the rest of the
    // one-second wait passes with the content at rest.
    EXPECT_EQ(scrolls.back(), "stopped at 0.5");
}

// A drag past a table's last row stops with the last row at the bottom, as the content springs
// back when the finger lets go; a table shorter than itself does not move down at all.
TEST_F(TouchScriptTest, scrollStopsAtTheEndOfTheContent) {
    struct Case {
        const char* name;
        double contentHeight;
        const char* line;
        double offset;
    };
    // A view 200 high over content 1000 high can scroll to 800. Here a positive distance raises
    // the offset, the opposite of `slide`. The cases that turn back show that the offset is not
    // held at 800 during the drag: 1000 then -500 ends at 500, where holding it would give 800 -
    // 500 = 300.
    const Case cases[] = {
        {"within the content", 1000, "scroll list 300", 300},
        {"past the end", 1000, "scroll list 2000", 1000 - 200},
        // The finger still past the end when it lets go: the content rests at the end.
        {"past the end and back a little", 1000, "scroll list 2000 -100", 1000 - 200},
        {"past the end and back into the content", 1000, "scroll list 1000 -500", 1000 - 500},
        {"shorter than the view", 100, "scroll list 500", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<ScrollView>(Rect{0, 100, 320, 200});
        // Ownership moves to the main view below, so the raw pointer is taken first to read the
        // offset later.
        ScrollView* list = owned.get();
        list->setAccessibilityIdentifier("list");
        list->setContentSize({320, c.contentHeight});
        demo.mainView->addSubview(std::move(owned));
        ASSERT_TRUE(script.runLine(c.line, 1).ok());
        EXPECT_EQ(list->contentOffset().y, c.offset);
        // The next case adds another view with the same identifier, and the script must find that
        // one and not this.
        list->removeFromSuperview();
    }
}

TEST_F(TouchScriptTest, controlCommandsActAsTheUserAndCheckTheirArguments) {
    struct Wheel : PickerViewDataSource {
        int numberOfComponentsInPickerView(PickerView&) override { return 2; }
        int numberOfRowsInComponent(PickerView&, int component) override { return component == 0 ? 30 : 10; }
    } wheel;
    // Gives a control its script name, logs its events and hands it to the main view, returning a
    // pointer that stays usable while the view holds it. The callback keeps `name` as a bare
    // pointer, so callers must pass text that lives as long as the control, such as a literal.
    auto add = [&](std::unique_ptr<Control> control, const char* name) {
        control->setAccessibilityIdentifier(name);
        // Two kinds of event, because a text field reports when its editing ends while a slider or
        // segmented control reports a changed value.
        control->addTarget(
            this, [this, name](Control&) { scrolls.push_back(std::string("changed ") + name); },
            ControlEvent::ValueChanged | ControlEvent::EditingDidEnd);
        Control* raw = control.get();
        demo.mainView->addSubview(std::move(control));
        return raw;
    };
    // `add` returns the base type; the cast back is valid because the object was made as a
    // TextField in the same expression.
    auto* field = static_cast<TextField*>(add(std::make_unique<TextField>(Rect{0, 0, 100, 30}), "nameField"));
    auto* slider = static_cast<Slider*>(add(std::make_unique<Slider>(Rect{0, 0, 100, 30}), "tolerance"));
    // Sets the limit the script meets below: 3.5 fits, while 80 is held at 5.
    slider->setMaximumValue(5);
    auto* segments = static_cast<SegmentedControl*>(
        add(std::make_unique<SegmentedControl>(Rect{0, 0, 100, 30}, std::vector<std::string>{"Off", "Speed"}),
            "mode"));
    auto picker = std::make_unique<PickerView>(Rect{0, 0, 320, 216});
    picker->setAccessibilityIdentifier("speedPicker");
    // The wheel supplies the limits that `pick` checks: component 0 has rows 0 to 29, component 1
    // rows 0 to 9.
    picker->setDataSource(&wheel);
    PickerView* speed = picker.get();
    demo.mainView->addSubview(std::move(picker));

    std::istringstream lines("type nameField Jane   Doe\n"
                             "slider tolerance 3.5\n"
                             "slider tolerance 80   # held at the top\n"
                             "segment mode 1\n"
                             "pick speedPicker 1 7\n");
    ASSERT_TRUE(script.run(lines).ok());
    // Words are joined by single spaces, as they were split.
    EXPECT_EQ(field->text(), "Jane Doe");
    EXPECT_FLOAT_EQ(slider->value(), 5.0f);
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(speed->selectedRowInComponent(1), 7);
    // One entry for the whole typed text, not one per letter or word, and one for each slider
    // command. The picker is not added through `add`, so it leaves no entry.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"changed nameField", "changed tolerance",
                                                 "changed tolerance", "changed mode"}));

    struct Case {
        const char* line;
        const char* message;
    };
    // A view of the wrong kind counts as no target at all: "mode" exists, but it is no slider.
    // Indexes start at 0, so 2 is past the two segments and 30 past the thirty rows. A row left
    // out gets the same message as one out of range.
    const Case cases[] = {
        {"type stepsLabel hello",
         "line 1: no target stepsLabel (not on screen yet; wait first, or check the name)"},
        {"slider tolerance", "line 1: slider needs a value"},
        {"slider tolerance lots", "line 1: slider needs a value"},
        {"slider mode 1", "line 1: no target mode (not on screen yet; wait first, or check the name)"},
        {"segment mode 2", "line 1: no such segment"},
        {"segment mode -1", "line 1: no such segment"},
        {"pick speedPicker 2 0", "line 1: no such row"},
        {"pick speedPicker 0 30", "line 1: no such row"},
        {"pick speedPicker 0", "line 1: no such row"},
        {"screenshot", "line 1: screenshot needs a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture capture;
        auto result = script.runLine(c.line, 1);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST_F(TouchScriptTest, pickChoosesADayOnADatePicker) {
    auto picker = std::make_unique<DatePicker>(Rect{0, 0, 320, 216});
    picker->setAccessibilityIdentifier("birthday");
    picker->setDatePickerMode(DatePicker::Mode::Date);
    picker->setDate(Calendar::localDate(1980, 1, 1));
    // Counts the events the picker sends. Setting the date from code above happens before the
    // target is added, so it cannot add to the count.
    int changes = 0;
    picker->addTarget(
        this, [&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    DatePicker* birthday = picker.get();
    demo.mainView->addSubview(std::move(picker));

    // On a date picker the same `pick` command takes one date, where a wheel takes a component and
    // a row.
    ASSERT_TRUE(script.runLine("pick birthday 2012-03-05", 1).ok());
    EXPECT_EQ(birthday->date(), Calendar::localDate(2012, 3, 5));
    EXPECT_EQ(changes, 1);

    struct Case {
        const char* line;
        const char* message;
    };
    // Shape and calendar are checked apart: 2012-02-30 is well formed but names no day, while
    // 5.3.2012 fails on its form. The 4 in the messages is the number handed to `runLine`.
    const Case cases[] = {
        {"pick birthday 2012-02-30", "line 4: no such day: \"2012-02-30\""},
        {"pick birthday 5.3.2012", "line 4: not a yyyy-MM-dd date: \"5.3.2012\""},
        {"pick birthday", "line 4: pick needs a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture capture;
        auto result = script.runLine(c.line, 4);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        // A refused date must leave the earlier choice in place; the count after the loop shows
        // that no event was sent either.
        EXPECT_EQ(birthday->date(), Calendar::localDate(2012, 3, 5));
    }
    EXPECT_EQ(changes, 1);
}

// A screenshot is the screen's picture and, beside it, the same screen as `dump` prints it; the
// two are put in place together or not at all.
TEST_F(TouchScriptTest, screenshotWritesThePictureAndTheTextOfTheScreen) {
    namespace fs = std::filesystem;
    const TemporaryFolder temporary("zz-touch-screenshot");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& folder = temporary.path();
    // Reads a whole file. A file that cannot be opened gives an empty string, so a missing one
    // shows up as a mismatch in the comparisons.
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Changes the screen first, so the picture and text are taken of a state reached by the
    // script.
    ASSERT_TRUE(script.runLine("tap startButton", 1).ok());
    ASSERT_TRUE(script.runLine("screenshot " + folder + "/shot.png", 2).ok());
    auto image = Image::fromFile(folder + "/shot.png");
    ASSERT_TRUE(image.ok());
    EXPECT_EQ((*image)->size(), (Size{320 * Screen::kScale, 480 * Screen::kScale}));
    ASSERT_TRUE(script.runLine("dump", 3).ok());
    const std::string text = slurp(folder + "/shot.txt");
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the window line.
    EXPECT_EQ(text.rfind("Window (0,0 320x480)", 0), 0u) << text;
    // The stream holds the dump and nothing else, so neither the tap nor the screenshot may print
    // to it.
    EXPECT_EQ(text, output.str());
    // A picture named without an extension gets ".txt" added for its text.
    ASSERT_TRUE(script.runLine("screenshot " + folder + "/plain", 4).ok());
    EXPECT_EQ(slurp(folder + "/plain.txt"), text);

    // The text cannot go where a folder is: the earlier picture stays, and nothing is left beside.
    std::ofstream(folder + "/kept.png") << "an earlier picture";
    // A folder under the name the text needs makes the second half of the screenshot fail, though
    // the picture could be written.
    fs::create_directory(folder + "/kept.txt");
    LogCapture capture;
    EXPECT_FALSE(script.runLine("screenshot " + folder + "/kept.png", 5).ok());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes of
    // a picture.
    EXPECT_TRUE(slurp(folder + "/kept.png") == "an earlier picture") << "the picture was replaced";
    EXPECT_TRUE(fs::is_empty(folder + "/kept.txt"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The exact list also catches a temporary file left by the failed screenshot.
    EXPECT_EQ(names, (std::vector<std::string>{"kept.png", "kept.txt", "plain", "plain.txt", "shot.png",
                                               "shot.txt"}));
    // A missing folder is an error; the command does not create it.
    EXPECT_FALSE(script.runLine("screenshot /no/such/folder/shot.png", 6).ok());
}

namespace {

// Two tabs, the first a navigation stack with a right bar item on its root screen.
class TouchScriptNavigationTest : public ::testing::Test {
protected:
    VirtualClock clock{Date(0)};
    ScopedClock use{clock};
    // Declared ahead of the two containers that are given them, so they are destroyed after those
    // containers.
    ViewController root, detail, settings;
    NavigationController nav{root};
    TabBarController tabs;
    BarButtonItem edit{"Edit"};
    Window window;
    std::ostringstream output;
    TouchScript script{window, output};
    int edits = 0;

    void SetUp() override {
        root.setTitle("History");
        detail.setTitle("Day");
        settings.setTitle("More");
        nav.tabBarItem().title = "History";
        settings.tabBarItem().title = "More";
        edit.setAction([this](BarButtonItem&) { ++edits; });
        root.navigationItem().rightBarButtonItem = &edit;
        // The navigation stack comes first and is the tab on show at the start, so `bar` and
        // `back` have a navigation bar to act on.
        tabs.setViewControllers({&nav, &settings}, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
    }
};

} // namespace

TEST_F(TouchScriptNavigationTest, backBarAndTabDriveTheContainers) {
    ASSERT_TRUE(script.runLine("bar right", 1).ok());
    EXPECT_EQ(edits, 1);
    // The stack holds just its root here, so there is nothing to go back to. The same command
    // works once `detail` has been pushed.
    auto noBack = script.runLine("back", 2);
    ASSERT_FALSE(noBack.ok());
    EXPECT_EQ(noBack.error().message, "line 2: no back button");
    auto noLeft = script.runLine("bar left", 3);
    ASSERT_FALSE(noLeft.ok());
    EXPECT_EQ(noLeft.error().message, "line 3: no bar item left");

    nav.pushViewController(detail, false);
    ASSERT_TRUE(script.runLine("back", 4).ok());
    EXPECT_EQ(nav.topViewController(), &root);

    // A tab can be named by its title, spaces included, or by an index from 0, as the later "tab
    // 0" does.
    ASSERT_TRUE(script.runLine("tab More", 5).ok());
    EXPECT_EQ(tabs.selectedViewController(), &settings);
    // With the navigation stack off screen there is no bar to use.
    auto hidden = script.runLine("bar right", 6);
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error().message, "line 6: no navigation bar");
    ASSERT_TRUE(script.runLine("tab 0", 7).ok());
    EXPECT_EQ(tabs.selectedViewController(), &nav);

    // No tab has the title "Music", the two tabs have indexes 0 and 1, and the last line names no
    // tab at all.
    for (const char* line : {"tab Music", "tab 2", "tab -1", "tab"}) {
        SCOPED_TRACE(line);
        LogCapture capture;
        EXPECT_FALSE(script.runLine(line, 8).ok());
    }
}

namespace {

// The application's six tabs, the last two behind "More".
class TouchScriptMoreTest : public ::testing::Test {
protected:
    VirtualClock clock{Date(0)};
    ScopedClock use{clock};
    ViewController meter, history, music, body, settings, exit;
    TabBarController tabs;
    Window window;
    std::ostringstream output;
    TouchScript script{window, output};

    void SetUp() override {
        // The fifth title begins with "More" but is longer, so tests can tell that screen from the
        // bar's own "More" item.
        const std::pair<ViewController*, const char*> named[] = {
            {&meter, "Meter"},       {&history, "History"},          {&music, "Music"},
            {&body, "Body tracker"}, {&settings, "More-tab screen"}, {&exit, "Exit"}};
        for (auto [controller, title] : named) {
            controller->setTitle(title);
            controller->tabBarItem().title = title;
        }
        // Six controllers for a bar of five items: the first four keep their place, and the last
        // two move to the list behind "More".
        tabs.setViewControllers({&meter, &history, &music, &body, &settings, &exit}, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
    }
};

} // namespace

TEST_F(TouchScriptMoreTest, tabReachesTabsBehindMoreAndTheDumpShowsTheList) {
    struct Case {
        const char* line;
        ViewController* shown;
        bool behindMore;
    };
    // An index counts the six controllers and not the items on the bar, so 4 is the first screen
    // behind "More". The cases run on from each other, which covers moves into the list, out of
    // it, and between two screens inside it.
    const Case cases[] = {
        {"tab Exit", &exit, true},  {"tab Body tracker", &body, false},
        {"tab 4", &settings, true}, {"tab Exit   # from one hidden tab to another", &exit, true},
        {"tab 0", &meter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(script.runLine(c.line, 1).ok());
        EXPECT_EQ(tabs.selectedViewController(), c.shown);
        // Compares two truth values: a screen behind "More" must be on top of that stack, and one
        // with its own bar item must not be.
        EXPECT_EQ(tabs.moreNavigationController().topViewController() == c.shown, c.behindMore);
        EXPECT_TRUE(c.shown->isOnScreen());
    }

    ASSERT_TRUE(script.runLine("tab Exit", 2).ok());
    // Going back from a screen behind "More" uncovers the list itself, which the dump then shows
    // with bar item 4 still selected.
    ASSERT_TRUE(script.runLine("back", 3).ok());
    ASSERT_TRUE(script.runLine("dump", 4).ok());
    std::string dump = output.str();
    EXPECT_NE(dump.find("tabs=[\"Meter\", \"History\", \"Music\", \"Body tracker\", \"More\"] selected=4"),
              std::string::npos);
    size_t list = dump.find("TableView moreList");
    ASSERT_NE(list, std::string::npos);
    // The search starts at the list, so the same title elsewhere in the dump cannot match.
    size_t first = dump.find("text=\"More-tab screen\" accessory=disclosure", list);
    size_t second = dump.find("text=\"Exit\" accessory=disclosure", list);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);

    // Indexes end at 5. "More" is refused here because it is the bar's own item and not one of the
    // six controllers; in the two-tab fixture a controller has that title, and the same line
    // works.
    for (const char* line : {"tab Nothing", "tab 6", "tab More"}) {
        SCOPED_TRACE(line);
        LogCapture capture;
        EXPECT_FALSE(script.runLine(line, 5).ok());
    }
}

TEST_F(TouchScriptTest, pagesOfAWebViewFollowTappedLinksAndMoveThemselves) {
    // Records each load the web view asks about and whether it came from a tapped link, then
    // allows it.
    struct Asked : WebViewDelegate {
        std::vector<std::string> urls;
        bool shouldStartLoadWithRequest(WebView&, const std::string& url,
                                        WebViewNavigationType type) override {
            urls.push_back(url + (type == WebViewNavigationType::LinkClicked ? " tapped" : " by the page"));
            return true;
        }
    } asked;
    auto web = std::make_unique<WebView>(Rect{0, 0, 320, 200});
    web->setAccessibilityIdentifier("adPage");
    web->delegate = &asked;
    // `addSubview` hands back a plain pointer of the view's own type, still usable after ownership
    // has moved.
    WebView* page = demo.mainView->addSubview(std::move(web));
    page->loadHTMLString("<a href='x'>x</a>", "http://ads.test/a/");
    // The page has no link to b.html, so the command follows the address it is given and need not
    // find it in the page. It is resolved against the page's base address, as the second entry
    // below shows.
    ASSERT_TRUE(script.runLine("link adPage b.html", 1).ok());
    // `page` stands for a page that moves itself: the delegate sees the address unchanged, with a
    // type other than a tapped link.
    ASSERT_TRUE(script.runLine("page adPage rmedia://close", 2).ok());
    EXPECT_EQ(asked.urls,
              (std::vector<std::string>{"http://ads.test/a/ by the page", "http://ads.test/a/b.html tapped",
                                        "rmedia://close by the page"}));
    EXPECT_FALSE(script.runLine("link adPage", 3).ok());
    EXPECT_FALSE(script.runLine("link titleLabel x.html", 4).ok());
    // The web view belongs to the fixture and outlives `asked`, a local of this test, so the
    // pointer is cleared before `asked` goes.
    page->delegate = nullptr;
}

TEST_F(TouchScriptTest, scrollMovesAWebPageUpAndDownAndHoldsItOnThePage) {
    auto web = std::make_unique<WebView>(Rect{0, 0, 320, 200});
    web->setAccessibilityIdentifier("manual");
    WebView* page = demo.mainView->addSubview(std::move(web));
    std::string html;
    for (int i = 0; i < 40; ++i)
        html += "<p>line " + std::to_string(i) + "</p>";
    page->loadHTMLString(html);
    ASSERT_TRUE(script.runLine("wait 0.1", 1).ok());
    // The offset that puts the end of the page at the bottom of a view 200 high. The check below
    // makes sure the page is long enough for the offsets 120 and 100 to lie well inside it.
    const double last = page->contentSize().height - 200;
    ASSERT_GT(last, 300);
    struct Case {
        const char* line;
        double offset; // negative: the last screenful
    };
    // Each case starts where the one before stopped: 120, then 120 + 25 - 45 = 100, then back to
    // the top. The fourth reaches the end, and the last stays there although it pushes on with a
    // glide.
    const Case cases[] = {
        {"scroll manual 120", 120},   {"scroll manual 25 -45", 100},       {"scroll manual -500", 0},
        {"scroll manual 100000", -1}, {"scroll manual 15 decelerate", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(script.runLine(c.line, 2).ok());
        EXPECT_EQ(page->contentOffset(), (Point{0, c.offset < 0 ? last : c.offset}));
    }
    EXPECT_FALSE(script.runLine("scroll titleLabel 10", 3).ok()) << "a label does not scroll";
}

// A finger's drag scrolls the lines of a text view too, no further than its first and last line;
// a tap on it starts editing.
TEST_F(TouchScriptTest, scrollMovesTheLinesOfATextViewAndATapEditsIt) {
    auto made = std::make_unique<TextView>(Rect{0, 0, 300, 90});
    made->setAccessibilityIdentifier("notes");
    made->setFont(Font::systemFontOfSize(15));
    TextView* notes = demo.mainView->addSubview(std::move(made));
    notes->setText("1\n2\n3\n4\n5\n6\n7\n8");
    // The offset with the last line at the bottom: the text's height less the 90 points of the
    // view without its inset above and below.
    const double last = notes->contentHeight() - (90 - 2 * TextView::kInset);
    ASSERT_GT(last, 40.0);
    struct Case {
        const char* line;
        bool fromLast; // the offset counts back from the last line at the bottom
        double offset;
    };
    // Offsets carry over from case to case: 30, then 30 + 10 - 15 = 25, then the top. After 1000
    // the text rests at its end, and -5 takes it 5 back from there. The final 20 leaves it
    // scrolled when the tap comes.
    const Case cases[] = {
        {"scroll notes 30", false, 30},          {"scroll notes 10 -15", false, 25},
        {"scroll notes -100", false, 0},         {"scroll notes 1000", true, 0},
        {"scroll notes -5 decelerate", true, 5}, {"scroll notes -1000", false, 0},
        {"scroll notes 20", false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(script.runLine(c.line, 1).ok());
        EXPECT_DOUBLE_EQ(notes->contentOffset(), c.fromLast ? last - c.offset : c.offset);
    }
    EXPECT_EQ(notes->text(), "1\n2\n3\n4\n5\n6\n7\n8") << "a drag edits nothing";
    // Seven drags have touched the view by now; a drag must not be taken for the tap that starts
    // editing.
    EXPECT_FALSE(notes->isEditing());
    ASSERT_TRUE(script.runLine("tap notes", 2).ok());
    EXPECT_TRUE(notes->isEditing()) << "a tap starts editing, as a finger's does";
    notes->endEditing();
}

namespace {

// The whole script is looked at before anything runs: a slip on line 40 must not leave 39 lines
// of a replay behind.
TEST_F(TouchScriptTest, checkRefusesBadLinesBeforeAnythingRuns) {
    const std::string folder = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string text;
        std::string message; // empty: the script is fine
    };
    // The zone cases sit on both sides of each limit: an offset of 24 hours passes and 99 fails,
    // month 12 passes and 13 fails, week 5 passes and 6 fails, day 365 passes and J366 fails. A
    // rule needs both of its changes. One literal is split after \x9b because the 2 that follows
    // would otherwise be read as part of the hex escape. `folder` ends in a slash: with it the
    // path has no file name, and with its last character cut off it names the folder.
    const Case cases[] = {
        {"fine", "tap startButton\nwait 1.5\nclock 2027-01-01 10:00\nscreenshot " + folder + "/a.png\n", ""},
        {"leap day", "clock 2028-02-29 23:59:59\n", ""},
        {"unknown command", "wait 1\nfly away\n", "day.script:2: unknown command fly"},
        {"wait not a number", "wait soon\n", "day.script:1: wait needs seconds"},
        {"wait nan", "wait nan\n", "day.script:1: wait needs seconds"},
        {"wait inf", "\n\nwait inf\n", "day.script:3: wait needs seconds"},
        {"wait negative", "wait -1\n", "day.script:1: wait needs seconds"},
        {"wait too long", "wait 1e9\n", "day.script:1: wait 1e9: longer than a week"},
        {"wait two numbers", "wait 1 2\n", "day.script:1: wait needs seconds"},
        {"month 13", "clock 2027-13-01 10:00\n", "day.script:1: clock: no such day: \"2027-13-01\""},
        {"30 February", "clock 2027-02-30 10:00\n", "day.script:1: clock: no such day: \"2027-02-30\""},
        {"hour 24", "clock 2027-01-01 24:00\n", "day.script:1: clock: no such time \"24:00\""},
        {"minute 60", "clock 2027-01-01 10:60\n", "day.script:1: clock: no such time \"10:60\""},
        {"clock without time", "clock 2027-01-01\n", "day.script:1: clock needs <yyyy-MM-dd> <HH:mm[:ss]>"},
        {"clock with signs", "clock 2027-01-01 +1:-5\n",
         "day.script:1: clock needs <yyyy-MM-dd> <HH:mm[:ss]>"},
        {"zone without name", "zone\n", "day.script:1: zone needs a time zone"},
        {"zone spelled out", "zone CET-1CEST,M3.5.0,M10.5.0/3\nzone <+03>-3\nzone UTC\n", ""},
        {"zone rules at their bounds",
         "zone EST5EDT\nzone AAA-24\nzone <-03>3<-02>,M1.1.0/-1:30,M12.5.6/167\nzone "
         "NZST-12:00:00NZDT,J1/2,365\n",
         ""},
        // The C library would drop the rule's summer time, or clamp the offset, and keep going.
        {"zone rule with month 13", "zone XYZ-1ABC,M13.5.0,M99.5.0/3\n",
         "day.script:1: zone: no such time zone \"XYZ-1ABC,M13.5.0,M99.5.0/3\""},
        {"zone offset of 99 hours", "zone AAA+99\n", "day.script:1: zone: no such time zone \"AAA+99\""},
        {"zone rule week 6", "zone CET-1CEST,M3.6.0,M10.5.0\n",
         "day.script:1: zone: no such time zone \"CET-1CEST,M3.6.0,M10.5.0\""},
        {"zone rule day 366", "zone CET-1CEST,J366,J300\n",
         "day.script:1: zone: no such time zone \"CET-1CEST,J366,J300\""},
        {"zone rule of one change", "zone CET-1CEST,M3.5.0\n",
         "day.script:1: zone: no such time zone \"CET-1CEST,M3.5.0\""},
        {"zone minutes 60", "zone AAA-1:60\n", "day.script:1: zone: no such time zone \"AAA-1:60\""},
        {"zone name too short", "zone AB-1\n", "day.script:1: zone: no such time zone \"AB-1\""},
        // Some editors start a file with a byte-order mark; only at the very start is it one.
        {"byte-order mark", "\xEF\xBB\xBFwait 1\n", ""},
        {"unknown zone", "zone Mars/Olympus_Mons\n",
         "day.script:1: zone: no such time zone \"Mars/Olympus_Mons\""},
        {"zone outside the database", "zone ../../../etc/passwd\n",
         "day.script:1: zone: no such time zone \"../../../etc/passwd\""},
        {"control bytes echoed", "fl\x1b[2Jy\x07\n", "day.script:1: unknown command fl\\x1b[2Jy\\x07"},
        // Bytes that show nothing, or garble the terminal, are named.
        {"byte-order mark on line 2", "wait 1\n\xEF\xBB\xBFwait 1\n",
         "day.script:2: unknown command \\xef\\xbb\\xbfwait"},
        {"bytes not UTF-8", "zone \xff\xfe\xc3(\n",
         "day.script:1: zone: no such time zone \"\\xff\\xfe\\xc3(\""},
        {"a terminal control past ASCII",
         "fl\xc2\x9b"
         "2Jy\n",
         "day.script:1: unknown command fl\\xc2\\x9b2Jy"},
        {"UTF-8 as it is", "\xc5\xa0i\xc5\xa1ka\n", "day.script:1: unknown command \xc5\xa0i\xc5\xa1ka"},
        {"bar sideways", "bar up\n", "day.script:1: bar needs left or right"},
        {"slide nan", "slide content nan\n", "day.script:1: bad distance nan"},
        {"scroll without distance", "scroll manual\n", "day.script:1: scroll needs a target and distances"},
        {"scroll too far", "scroll manual 1e6\n", "day.script:1: bad distance 1e6"},
        {"screenshot in no folder", "screenshot /no/such/folder/a.png\n",
         "day.script:1: cannot write a picture to /no/such/folder/a.png: no folder /no/such/folder"},
        {"screenshot to a folder name", "screenshot " + folder + "\n",
         "day.script:1: cannot write a picture to \"" + folder + "\": not a file name"},
        {"screenshot to a folder", "screenshot " + folder.substr(0, folder.size() - 1) + "\n",
         "day.script:1: cannot write a picture to \"" + folder.substr(0, folder.size() - 1) +
             "\": it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        // A fresh list for each case, so pictures named by one script do not carry over to the
        // next.
        std::vector<std::string> outputs;
        auto checked = script.check(in, "day.script", &outputs);
        // Success is turned into an empty text, so one comparison covers both outcomes: a script
        // that should pass but fails shows its message.
        EXPECT_EQ(checked.ok() ? std::string() : checked.error().message, c.message);
    }
    // Checking acts on nothing, and names the pictures the script will write.
    std::istringstream in("tap startButton\nscreenshot " + folder + "/a.png\n");
    std::vector<std::string> outputs;
    ASSERT_TRUE(script.check(in, "day.script", &outputs).ok());
    EXPECT_TRUE(demo.actions.empty());
    // The path is listed as the script wrote it, although no screenshot has been taken.
    EXPECT_EQ(outputs, std::vector<std::string>{folder + "/a.png"});
}

TEST_F(TouchScriptTest, aRaisedStopFlagEndsTheScriptBeforeItsNextLine) {
    std::atomic<bool> stop{false};
    // The script is given the flag's address, and the flag is raised after this call, so it has to
    // be read while running. It is a local of this test: the script must not run again once the
    // test body has ended.
    script.setStopFlag(&stop);
    std::istringstream in("tap startButton\ntap startButton\n");
    stop = true;
    // Stopping is not an error: `run` reports success though neither line was carried out.
    ASSERT_TRUE(script.run(in).ok());
    EXPECT_TRUE(demo.actions.empty());
}

} // namespace
