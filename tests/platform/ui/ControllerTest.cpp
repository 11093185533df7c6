/*
 * Checks how navigation stacks, tab bars, the "More" list and modal presentation move screens in
 * and out of a window, and which callbacks the screens and delegates get on the way. Test screens
 * and delegates write to one shared journal, so a single comparison covers the order across all of
 * them. The fixtures put the containers into a visible window and clear the journal, so a test
 * sees just its own transitions. Further tests cover what a transition does to layout, the
 * keyboard, row selection, views released on a memory warning, and controllers destroyed while
 * still contained.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoreListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Writes every appearance callback into a shared journal.
class Screen : public ViewController {
public:
    // The title comes from the member, since the parameter has already been moved from. The
    // journal is kept by reference and must outlive the screen.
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

// Delegate lines go into the same list as the screens' lines, which is what lets a test see
// whether a delegate is told before or after the appearance callbacks.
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
    // The order of declaration matters: the journal comes first because the screens write to it,
    // and the containers come after the screens they hold. Destruction runs the other way, from
    // the window back to the journal.
    Journal journal;
    std::vector<std::string>& log = journal.lines;
    Screen a{"A", log}, b{"B", log}, c{"C", log}, other{"Other", log};
    NavigationController nav{a};
    TabBarController tabs;
    Window window;

    void SetUp() override {
        // The stack is what the tab bar controller reports as selected, so it needs a title of its
        // own: a tap on its tab reads "didSelect Nav" and not "didSelect A".
        nav.setTitle("Nav");
        nav.setDelegate(&journal);
        tabs.setDelegate(&journal);
        tabs.setViewControllers({&nav, &other}, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
        // Making the window visible shows the first screen. Those lines are dropped so that each
        // test starts from an empty journal with A on show.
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
    // B sits in the middle of the stack and was already covered, so it gets no callbacks: only C
    // leaves and only A appears.
    nav.popToRootViewControllerAnimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"willShow A", "C.willDisappear", "A.willAppear",
                                             "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav.viewControllers().size(), 1u);
    // A popped screen must forget its stack, even one that was not on show when it was removed.
    EXPECT_EQ(b.navigationController(), nullptr);
    EXPECT_EQ(nav.popViewControllerAnimated(true), nullptr); // the root stays
}

TEST_F(ControllerTest, modalPresentationCoversTheShownScreenUntilDismissed) {
    tabs.presentModalViewController(c, true);
    // The callbacks go to A, the screen really on show inside the stack inside the tabs, and not
    // to the container that presents.
    EXPECT_EQ(log,
              (std::vector<std::string>{"A.willDisappear", "C.willAppear", "A.didDisappear", "C.didAppear"}));
    EXPECT_EQ(tabs.modalViewController(), &c);
    // The last subview is drawn on top, so the presented screen covers the tab bar as well.
    EXPECT_EQ(window.subviews().back(), &c.view());

    log.clear();
    c.dismissModalViewControllerAnimated(true); // the presented screen may ask itself
    EXPECT_EQ(log,
              (std::vector<std::string>{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(tabs.modalViewController(), nullptr);
    EXPECT_FALSE(c.view().isDescendantOf(window));
}

TEST_F(ControllerTest, onlyAUsersTabSelectionReachesTheDelegate) {
    // A selection made from code moves the screens just as a tap does, but the journal has no
    // "didSelect" line.
    tabs.setSelectedIndex(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A.willDisappear", "Other.willAppear", "A.didDisappear",
                                             "Other.didAppear"}));
    log.clear();
    ASSERT_TRUE(tabs.userSelectIndex(0));
    // The delegate hears of the tap last, when both screens have finished changing places.
    EXPECT_EQ(log, (std::vector<std::string>{"Other.willDisappear", "A.willAppear", "Other.didDisappear",
                                             "A.didAppear", "didSelect Nav"}));
    // There are two tabs, so index 7 is refused.
    EXPECT_FALSE(tabs.userSelectIndex(7));
}

TEST_F(ControllerTest, screensOffTheWindowGetNoCallbacks) {
    tabs.setSelectedIndex(1);
    log.clear();
    nav.pushViewController(b, false); // the navigation tab is not on show
    // The stack still changes and its delegate is still told; just the appearance callbacks wait
    // until the stack is in the window.
    EXPECT_EQ(log, (std::vector<std::string>{"willShow B"}));
    tabs.setSelectedIndex(0);
    // Coming back shows B, the screen pushed in the meantime, and not A, which was on top when the
    // tab was left.
    EXPECT_EQ(log.back(), "B.didAppear");
}

TEST(ContainerTest, aScreenDestroyedInItsContainerLeavesIt) {
    // A navigation controller whose root is its own member goes before its base.
    struct OwnRoot : NavigationController {
        // The root is created before the constructor body pushes it. On destruction the member
        // goes first and the base after it, so the root has to take itself off the stack while the
        // base is still alive.
        OwnRoot() : root(std::make_unique<ViewController>()) { pushViewController(*root, false); }
        std::unique_ptr<ViewController> root;
    };
    auto owner = std::make_unique<OwnRoot>();
    auto pushed = std::make_unique<ViewController>();
    owner->pushViewController(*pushed, false);
    // Destroying the top screen removes it from the stack, and the one below becomes the top
    // again.
    pushed.reset();
    ASSERT_EQ(owner->viewControllers().size(), 1u);
    EXPECT_EQ(owner->topViewController(), owner->root.get());
    owner.reset(); // no use of the freed root (AddressSanitizer build)

    TabBarController tabs;
    auto first = std::make_unique<ViewController>();
    // Declared after the tab bar controller, so at the end of the test this screen too is
    // destroyed while still contained.
    ViewController second;
    tabs.setViewControllers({first.get(), &second}, false);
    first.reset();
    EXPECT_EQ(tabs.viewControllers(), (std::vector<ViewController*>{&second}));
}

TEST_F(ControllerTest, tappingTheShownTabAgainPopsItsStackToTheRoot) {
    nav.pushViewController(b, false);
    nav.pushViewController(c, false);
    log.clear();
    ASSERT_TRUE(tabs.userSelectIndex(0));
    EXPECT_EQ(nav.topViewController(), &a);
    EXPECT_EQ(nav.viewControllers().size(), 1u);
    // The pop runs in full before the selection is reported, and B, covered by C, stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"willShow A", "C.willDisappear", "A.willAppear",
                                             "C.didDisappear", "A.didAppear", "didSelect Nav"}));

    // From code, or on another tab's first tap, the stack stays.
    nav.pushViewController(b, false);
    // Selecting the shown tab from code is no tap, so the stack keeps B on top.
    tabs.setSelectedIndex(0);
    EXPECT_EQ(nav.topViewController(), &b);
    ASSERT_TRUE(tabs.userSelectIndex(1));
    ASSERT_TRUE(tabs.userSelectIndex(0));
    EXPECT_EQ(nav.topViewController(), &b);
}

TEST_F(ControllerTest, aStackInATabFillsTheRoomBetweenItsBarAndTheTabBar) {
    // The tab gives the stack its room after the stack laid out its first screen on the whole screen.
    const double room = 480 - TabBarController::kBarHeight - NavigationController::kBarHeight;
    // The screen is 320 by 480. The content starts below the navigation bar and ends above the tab
    // bar, so both heights come off 480.
    EXPECT_EQ(a.view().frame(), (Rect{0, NavigationController::kBarHeight, 320, room}));
    nav.pushViewController(b, false);
    EXPECT_EQ(b.view().frame(), (Rect{0, NavigationController::kBarHeight, 320, room}));
    // Hiding the bar lays out the screen on show at once: it moves up to 0 and grows by the height
    // of the bar.
    nav.setNavigationBarHidden(true, false);
    EXPECT_EQ(b.view().frame(), (Rect{0, 0, 320, 480 - TabBarController::kBarHeight}));
}

TEST_F(ControllerTest, aScreenWhoseInterfaceWasUnloadedIsShownAgainWhenItLoadsAnew) {
    // As the meter does: its interface goes while another tab is on show, and comes back later.
    View first, second;
    // A is on show, so the view is placed in the stack straight away instead of at the next
    // transition.
    a.setHostedView(&first);
    ASSERT_EQ(first.superview(), &nav.view());
    a.setHostedView(nullptr);
    EXPECT_EQ(first.superview(), nullptr);
    a.setHostedView(&second);
    EXPECT_EQ(second.superview(), &nav.view());
    EXPECT_EQ(second.frame(), (Rect{0, NavigationController::kBarHeight, 320,
                                    480 - TabBarController::kBarHeight - NavigationController::kBarHeight}));
    // A screen not on show waits for its turn.
    nav.pushViewController(b, false);
    a.setHostedView(nullptr);
    a.setHostedView(&first);
    EXPECT_EQ(first.superview(), nullptr);
    nav.popViewControllerAnimated(false);
    EXPECT_EQ(first.superview(), &nav.view());
    // The hosted views are locals while the screen belongs to the fixture and lives longer, so the
    // screen must let go before they are destroyed.
    a.setHostedView(nullptr);
}

// However a screen leaves (popped, covered by another tab or by a presented screen), a field of
// its own that holds the keyboard ends its edit: the keyboard never stays up over what comes next.
TEST_F(ControllerTest, aLeavingScreenTakesItsKeyboardAlong) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // Each way of leaving acts on B, which holds the field. The loop undoes all three afterwards,
    // so the cases do not depend on one another.
    const Case cases[] = {
        {"popped", [this] { nav.popViewControllerAnimated(false); }},
        {"another tab", [this] { tabs.setSelectedIndex(1); }},
        {"a presented screen", [this] { tabs.presentModalViewController(c, false); }},
    };
    for (const Case& leaving : cases) {
        SCOPED_TRACE(leaving.name);
        // Brings the stack back on show after the case that moved to the other tab.
        tabs.setSelectedIndex(0);
        nav.pushViewController(b, false);
        // The view of B owns the field; the pointer is good until the field is removed at the end
        // of the pass.
        TextField* field = b.view().addSubview(std::make_unique<TextField>(Rect{20, 20, 200, 30}));
        int ended = 0;
        field->addTarget(
            this, [&ended](Control&) { ++ended; }, ControlEvent::EditingDidEnd);
        field->beginEditing();
        // Without this check a keyboard that never came up would make the case pass for nothing.
        ASSERT_TRUE(Keyboard::shared().isVisible());
        leaving.leave();
        EXPECT_FALSE(Keyboard::shared().isVisible());
        // The edit must end exactly once, even where leaving touches the field by more than one
        // route.
        EXPECT_EQ(ended, 1);
        // B and its view are used again in the next pass, and the target writes to a counter local
        // to this one, so the field must not stay behind.
        field->removeFromSuperview();
        if (tabs.modalViewController())
            tabs.dismissModalViewControllerAnimated(false);
        // A screen already on the stack is not pushed again, so B has to come off before the next
        // pass can push it.
        nav.popToRootViewControllerAnimated(false);
    }
    // A screen leaving does not take the keyboard from a field it does not hold.
    TextField elsewhere;
    elsewhere.beginEditing();
    nav.pushViewController(b, false);
    nav.popViewControllerAnimated(false);
    EXPECT_TRUE(elsewhere.isEditing());
    // The keyboard is shared beyond this test, so the edit ends before the local field is
    // destroyed.
    elsewhere.endEditing();
}

namespace {

// A list screen of three rows: its view is the table, or holds it, as interface files make them.
class ListScreen : public ViewController, public TableViewDataSource {
public:
    // With held true the table lies one level down in a plain view; otherwise it is the screen's
    // view itself. The two shapes matter because clearing the selection must find the table in
    // both.
    explicit ListScreen(bool held) {
        auto table = std::make_unique<TableView>(Rect{0, 0, 320, 400});
        table->setDataSource(this);
        // The plain pointer is taken before ownership moves to the view. The local hides the
        // member of the same name, hence the explicit this.
        this->table = table.get();
        if (held) {
            auto holder = std::make_unique<View>(Rect{0, 0, 320, 400});
            holder->addSubview(std::move(table));
            setView(std::move(holder));
        } else {
            setView(std::move(table));
        }
        this->table->reloadData();
    }
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::unique_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath ip) override {
        auto cell = std::make_unique<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->textLabel().setText("Row " + std::to_string(ip.row));
        return cell;
    }
    TableView* table = nullptr;
};

} // namespace

// A list screen shown again has let go of the row that led away from it, as the phone's table
// screens do: back from the pushed screen, or back on its tab.
TEST_F(ControllerTest, aListShownAgainHasNoRowSelected) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a table in the screen's view" : "a table as the screen's view");
        ListScreen list(held);
        nav.pushViewController(list, false);
        // Two ways back to the list: a pop uncovers it within its stack, and a tab change shows
        // the whole stack again.
        const std::function<void()> leaveAndReturn[] = {
            [this] {
                nav.pushViewController(b, false);
                nav.popViewControllerAnimated(false);
            },
            [this] {
                tabs.setSelectedIndex(1);
                tabs.setSelectedIndex(0);
            },
        };
        for (const auto& leave : leaveAndReturn) {
            // Selects the second row as a tap would, and the next line makes sure the cell shows
            // it, so there is something to clear.
            ASSERT_TRUE(list.table->userSelectRow({0, 1}));
            ASSERT_TRUE(list.table->cellForRowAtIndexPath({0, 1})->isSelected());
            leave();
            ASSERT_EQ(nav.topViewController(), &list);
            // The table's record and the cell's own flag are checked separately, since clearing
            // one need not clear the other.
            EXPECT_FALSE(list.table->indexPathForSelectedRow().has_value());
            EXPECT_FALSE(list.table->cellForRowAtIndexPath({0, 1})->isSelected());
        }
        // The list is local to this pass and is taken off the stack before it is destroyed.
        nav.popToRootViewControllerAnimated(false);
    }
}

namespace {

// The application's six tabs: four fit on the bar beside "More".
class MoreTabsTest : public ::testing::Test {
protected:
    Journal journal;
    std::vector<std::string>& log = journal.lines;
    Screen meter{"Meter", log}, history{"History", log}, music{"Music", log}, body{"Body tracker", log},
        settings{"More-tab screen", log}, exit{"Exit", log};
    // The order here decides the indexes: 0 to 3 are on the bar, and 4 and 5, the settings and
    // exit screens, are behind "More".
    std::vector<ViewController*> six{&meter, &history, &music, &body, &settings, &exit};
    TabBarController tabs;
    // This stack belongs to the tab bar controller and is given no delegate here, so pushes onto
    // it leave no "willShow" lines in the journal.
    NavigationController& more = tabs.moreNavigationController();
    Window window;

    void SetUp() override {
        Bitmap pixels({4, 4}, 1.0);
        // Only this tab gets a picture, so the list can be checked both for a row with an image
        // and for one without.
        exit.tabBarItem().image = Image::fromBitmap(pixels, "exit.png");
        for (ViewController* c : six)
            c->tabBarItem().title = c->title();
        tabs.setDelegate(&journal);
        tabs.setViewControllers(six, false);
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();
        log.clear();
    }

    // Reads what the bar really shows, so "More" appears in the result while the tabs behind it do
    // not.
    std::vector<std::string> barTitles() {
        std::vector<std::string> titles;
        for (TabBarItem* item : tabs.barItems())
            titles.push_back(item->title);
        return titles;
    }
};

} // namespace

TEST_F(MoreTabsTest, onlyMoreThanFiveTabsPutTheRestBehindMore) {
    struct Case {
        const char* name;
        size_t count;
        std::vector<std::string> bar;
    };
    const Case cases[] = {
        {"five fit", 5, {"Meter", "History", "Music", "Body tracker", "More-tab screen"}},
        {"six", 6, {"Meter", "History", "Music", "Body tracker", "More"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is built from the first count pointers of the six. Setting it again replaces
        // the tabs of the previous case.
        tabs.setViewControllers({six.begin(), six.begin() + static_cast<std::ptrdiff_t>(c.count)}, false);
        EXPECT_EQ(barTitles(), c.bar);
        EXPECT_EQ(tabs.hasMoreItem(), c.count > 5);
        // The fifth bar item is either the fifth tab itself or the "More" list.
        ASSERT_TRUE(tabs.userSelectBarItem(4));
        // Comparing two truth values checks both cases in one line: with five tabs the fifth item
        // selects the settings screen, with six it selects the "More" stack and not that screen.
        EXPECT_EQ(tabs.selectedViewController() == &settings, c.count == 5);
        EXPECT_EQ(tabs.selectedViewController() == &more, c.count > 5);
        EXPECT_NE(tabs.tabBar().describeState().find("selected=4"), std::string::npos);
        // Goes back to the first tab, so the next case changes the tabs with "Meter" on show.
        ASSERT_TRUE(tabs.userSelectIndex(0));
    }
}

TEST_F(MoreTabsTest, moreListsTheHiddenTabsAndARowPushesItsScreen) {
    ASSERT_TRUE(tabs.userSelectBarItem(4));
    // The list is not one of the six tabs, so no index stands for it, although a controller is
    // selected.
    EXPECT_EQ(tabs.selectedIndex(), TabBarController::kNoSelection);
    EXPECT_EQ(tabs.selectedViewController(), &more);
    EXPECT_EQ(more.topViewController(), &tabs.moreList());
    EXPECT_TRUE(tabs.moreList().view().isDescendantOf(window));
    TableView& list = tabs.moreList().tableView();
    // Six tabs less the four on the bar leave two rows.
    ASSERT_EQ(list.numberOfRowsInSection(0), 2);
    const char* rows[] = {"More-tab screen", "Exit"};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(rows[row]);
        TableViewCell* cell = list.cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel().text(), rows[row]);
    }
    // Compares pointers: the row shows the very image of the tab item, not a copy of it.
    EXPECT_EQ(list.cellForRowAtIndexPath({0, 1})->imageView().currentImage(), exit.tabBarItem().image.get());
    EXPECT_EQ(list.cellForRowAtIndexPath({0, 0})->imageView().currentImage(), nullptr);
    // The list screen does not write to the journal, so only "Meter" is seen leaving before the
    // delegate is told.
    EXPECT_EQ(log, (std::vector<std::string>{"Meter.willDisappear", "Meter.didDisappear", "didSelect More"}));
    log.clear();

    ASSERT_TRUE(list.userSelectRow({0, 1}));
    // Row 1 of the list is the second tab after the four on the bar, so the index is 4 + 1 = 5.
    EXPECT_EQ(tabs.selectedIndex(), 5);
    EXPECT_EQ(tabs.selectedViewController(), &exit);
    EXPECT_EQ(more.viewControllers(), (std::vector<ViewController*>{&tabs.moreList(), &exit}));
    EXPECT_TRUE(exit.view().isDescendantOf(window));
    // While on the "More" stack the screen still finds the tab bar controller it belongs to.
    EXPECT_EQ(exit.tabBarController(), &tabs);
    EXPECT_EQ(log, (std::vector<std::string>{"Exit.willAppear", "Exit.didAppear", "didSelect Exit"}));
    // The bar has five places, so index 5 has none of its own: the mark stays on "More".
    EXPECT_NE(tabs.tabBar().describeState().find("selected=4"), std::string::npos);

    // Going back leaves the tab with its tab bar controller and shows the list again.
    more.popViewControllerAnimated(true);
    EXPECT_EQ(tabs.selectedIndex(), TabBarController::kNoSelection);
    // The pop ends its stay on the stack but not its membership, so the tab bar controller is its
    // parent again.
    EXPECT_EQ(exit.parentViewController(), &tabs);
    EXPECT_FALSE(exit.isOnScreen());
}

TEST_F(MoreTabsTest, theDelegateMayRefuseMoreOrAHiddenTab) {
    struct Refusing : TabBarControllerDelegate {
        // Null refuses nothing, because the controller passed in is a reference and its address
        // never matches.
        ViewController* refused = nullptr;
        bool shouldSelectViewController(TabBarController&, ViewController& c) override {
            return &c != refused;
        }
    } delegate;
    tabs.setDelegate(&delegate);
    delegate.refused = &more;
    // A refusal leaves the first tab selected, and the call reports it to the caller.
    EXPECT_FALSE(tabs.userSelectBarItem(4));
    EXPECT_EQ(tabs.selectedViewController(), &meter);
    delegate.refused = &exit;
    ASSERT_TRUE(tabs.userSelectBarItem(4));
    // A row tap asks the delegate as well: the list opened, but the refused screen is not pushed
    // and the list stays on top.
    tabs.moreList().tableView().userSelectRow({0, 1});
    EXPECT_EQ(tabs.selectedViewController(), &more);
    EXPECT_EQ(more.topViewController(), &tabs.moreList());
}

TEST_F(MoreTabsTest, hiddenTabsChosenFromCodeShowInsideMore) {
    struct Case {
        const char* name;
        std::function<void()> select;
        ViewController* shown;
    };
    const Case cases[] = {
        {"by index", [&] { tabs.setSelectedIndex(4); }, &settings},
        {"by controller", [&] { tabs.setSelectedViewController(exit); }, &exit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from "History", which takes the hidden tab of the previous case off
        // show and makes the expected lines the same but for the name.
        tabs.setSelectedIndex(1);
        log.clear();
        c.select();
        EXPECT_EQ(tabs.selectedViewController(), c.shown);
        EXPECT_EQ(more.viewControllers(), (std::vector<ViewController*>{&tabs.moreList(), c.shown}));
        // Only the hidden tab appears: the list under it never shows.
        std::string name = c.shown->title();
        // There is no "didSelect" line, as the choice came from code.
        EXPECT_EQ(log, (std::vector<std::string>{"History.willDisappear", name + ".willAppear",
                                                 "History.didDisappear", name + ".didAppear"}));
        EXPECT_TRUE(c.shown->view().isDescendantOf(window));
    }
    // One hidden tab replaces another on the "More" stack.
    log.clear();
    tabs.setSelectedIndex(4);
    // The stack stays two deep: the settings screen takes the place of the exit screen and is not
    // put on top of it.
    EXPECT_EQ(more.viewControllers(), (std::vector<ViewController*>{&tabs.moreList(), &settings}));
    EXPECT_FALSE(exit.view().isDescendantOf(window));
    EXPECT_EQ(exit.parentViewController(), &tabs);
    EXPECT_EQ(log.back(), "More-tab screen.didAppear");
}

TEST_F(MoreTabsTest, tappingMoreAgainReturnsToTheListAndFewerTabsDropIt) {
    tabs.setSelectedViewController(exit);
    // The exit screen counts as being under "More", so this is a tap on the item already selected,
    // and it pops to the list.
    ASSERT_TRUE(tabs.userSelectBarItem(4));
    EXPECT_EQ(more.topViewController(), &tabs.moreList());
    EXPECT_FALSE(exit.isOnScreen());

    tabs.setSelectedViewController(exit);
    log.clear();
    // Three tabs all fit, so "More" goes. The selected tab is not among them, and the selection
    // falls back to the first.
    tabs.setViewControllers({&meter, &history, &music}, false);
    EXPECT_EQ(tabs.selectedViewController(), &meter);
    EXPECT_EQ(log, (std::vector<std::string>{"Exit.willDisappear", "Meter.willAppear", "Exit.didDisappear",
                                             "Meter.didAppear"}));
    // Unlike a pop, being dropped from the tabs leaves the screen without a parent. It must also
    // leave the "More" stack, which keeps just its list.
    EXPECT_EQ(exit.parentViewController(), nullptr);
    EXPECT_EQ(more.viewControllers(), (std::vector<ViewController*>{&tabs.moreList()}));
    EXPECT_EQ(barTitles(), (std::vector<std::string>{"Meter", "History", "Music"}));
}

// The system "More" item has no picture of its own to draw: the bar draws its three dots, there
// and nowhere else.
TEST_F(MoreTabsTest, theMoreItemShowsItsDots) {
    // Records drawing calls as text instead of making pixels, so the dots can be counted by their
    // arcs.
    RecordingContext context;
    tabs.tabBar().drawRect(context, tabs.tabBar().bounds());
    // Five items share the width equally, and the last one starts at four fifths: on a bar 320
    // wide that is x = 256.
    const double moreCell = tabs.tabBar().bounds().width() * 4.0 / 5.0;
    int dotsInMore = 0, dotsElsewhere = 0;
    for (const std::string& arc : context.callsNamed("addArc")) {
        double x = 0;
        // The first number after the name is the x of the arc, which is enough to tell in which
        // item it lies.
        ASSERT_EQ(std::sscanf(arc.c_str(), "addArc %lf", &x), 1) << arc;
        ++(x >= moreCell ? dotsInMore : dotsElsewhere);
    }
    EXPECT_EQ(dotsInMore, 3);
    EXPECT_EQ(dotsElsewhere, 0);
}

// A memory warning takes the view only from a screen out of every window, which then lets go of
// what pointed into it and builds the view anew when it is shown again.
TEST(MemoryWarningTest, aScreenAwayFromTheWindowLetsItsViewGoAndBuildsItAgain) {
    // Counts loads and unloads and keeps a plain pointer into its own view. The view owns the
    // label, so the pointer is cleared on unload and set afresh by the next load.
    struct Form : ViewController {
        int loads = 0, unloads = 0;
        Label* field = nullptr;
        void viewDidLoad() override {
            ++loads;
            field = view().addSubview(std::make_unique<Label>());
        }
        void viewDidUnload() override {
            ++unloads;
            field = nullptr;
        }
    };
    ViewController root;
    Window window;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    Form form;
    NavigationController nav(form);
    // Presenting the stack loads the form's view, which is what sets the field read next.
    root.presentModalViewController(nav, false);
    Label* shown = form.field;
    ASSERT_TRUE(shown);
    form.didReceiveMemoryWarning();
    EXPECT_EQ(form.field, shown) << "on show, the view stays";
    EXPECT_EQ(form.unloads, 0);

    // After this the form is still in its stack but in no window, and that is what allows its view
    // to go.
    root.dismissModalViewControllerAnimated(false);
    form.didReceiveMemoryWarning();
    EXPECT_FALSE(form.isViewLoaded());
    EXPECT_EQ(form.unloads, 1);
    EXPECT_EQ(form.field, nullptr);
    form.didReceiveMemoryWarning(); // nothing left to let go
    EXPECT_EQ(form.unloads, 1);

    root.presentModalViewController(nav, false);
    // The second load came from presenting the stack again; no test code asked for the view in
    // between.
    EXPECT_EQ(form.loads, 2);
    ASSERT_TRUE(form.field);
    EXPECT_TRUE(form.field->window()) << "the new view is in place under the bar";
    EXPECT_EQ(form.view().superview(), &nav.view());
    EXPECT_EQ(form.view().frame().y(), NavigationController::kBarHeight);
    // The stack and the form are destroyed before the root, so the presentation is ended first.
    root.dismissModalViewControllerAnimated(false);

    // A view someone else owns stays theirs.
    View hosted;
    ViewController host;
    host.setHostedView(&hosted);
    host.didReceiveMemoryWarning();
    // This host is in no window either, so it is the ownership of the view that keeps it in place.
    EXPECT_EQ(host.viewIfLoaded(), &hosted);
    host.setHostedView(nullptr);
}
