/*
 * Plays a script of touches on a window: each line is cut at "#", split into words and carried out
 * as one command. The device's commands are asked first, then a table that pairs each name with a
 * check of its words and a method that runs it. check() applies those word checks to a whole
 * script without touching a view, and run() carries the lines out and stops at the first failure.
 * The running methods read numbers out of the words without testing them again, so they must be
 * reached through execute(), which checks first. Views are looked up by name only when their line
 * runs.
 */
#include "platform/device/TouchScript.h"

#include "platform/device/Screen.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Printable.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoreListController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace platform {

namespace {

// How long, in real seconds, a wait in virtual time lets started transfers take.
constexpr double kNetworkWaitLimit = 10.0;

// Uses the same 0.01 limit as the screen's drawing, so a view too faint to be drawn cannot be
// named.
bool visible(const View& view) {
    return !view.isHidden() && view.alpha() >= 0.01;
}

// Any view answers to its identifier or spoken label, and a label or button also to the text it
// shows. The whole text must match, case included. A target is one word of the script, so a title
// with a space cannot be used here.
bool names(const View& view, const std::string& name) {
    if (view.accessibilityIdentifier() == name || view.accessibilityLabel() == name)
        return true;
    if (auto* label = dynamic_cast<const Label*>(&view))
        return !label->text().empty() && label->text() == name;
    if (auto* button = dynamic_cast<const Button*>(&view))
        return !button->currentTitle().empty() && button->currentTitle() == name;
    return false;
}

// Front to back, so that the view a person sees on top wins.
View* search(View& root, const std::string& name) {
    // A child is tried before its own subviews, and its whole subtree before the sibling behind
    // it. The root itself is never tested, and a hidden view hides all it contains from the
    // search.
    const auto& children = root.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        View& child = **it;
        if (!visible(child))
            continue;
        if (names(child, name))
            return &child;
        if (View* found = search(child, name))
            return found;
    }
    return nullptr;
}

// The whole word must be a number: "12px", an empty word and "+5" all fail. "inf" and "nan" do
// parse, so callers that need a finite value test for it themselves.
std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// "1.5" fails because reading stops at the dot, and a number too large for an int fails too. "-1"
// passes, so the range is left to whoever uses the index.
std::optional<int> parseIndex(const std::string& text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Goes from the last panel back, since the last one is drawn on top. Panels of the other kind are
// skipped, so an alert is found even with a sheet over it.
template <typename T> T* frontPanel() {
    const auto& panels = ChoicePanel::visiblePanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (auto* p = dynamic_cast<T*>(*it))
            return p;
    return nullptr;
}

// Looks for a bar on show, front to back, and takes the controller of the view that holds it. A
// bar held by some other controller does not end the search.
NavigationController* visibleNavigation(View& root) {
    const auto& children = root.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!visible(**it))
            continue;
        if (auto* bar = dynamic_cast<NavigationBar*>(*it))
            if (auto* nav = dynamic_cast<NavigationController*>(bar->superview()->viewController()))
                return nav;
        if (auto* nav = visibleNavigation(**it))
            return nav;
    }
    return nullptr;
}

// Tests the given view before its children, so the outermost tab controller wins over one nested
// inside it.
TabBarController* visibleTabs(View& root) {
    if (auto* tabs = dynamic_cast<TabBarController*>(root.viewController()))
        return tabs;
    for (View* child : root.subviews())
        if (visible(*child))
            if (auto* tabs = visibleTabs(*child))
                return tabs;
    return nullptr;
}

// The caller reports the error, once; "line N" without a source, "file:N" with one.
// The message goes to a terminal, so outside bytes are shown, not acted on.
Error failure(std::string_view source, int lineNumber, const Error& error) {
    const std::string where = source.empty() ? "line " + std::to_string(lineNumber)
                                             : std::string(source) + ":" + std::to_string(lineNumber);
    // The code is kept, so a caller can still tell a missing target (ENOENT) from a bad line
    // (EINVAL).
    return Error{error.code, printable(where + ": " + error.message)};
}

// Some editors start a UTF-8 file with a byte-order mark; it is no part of the first command.
void skipByteOrderMark(std::string& line, int number) {
    // Must run before the line is split, or the first word would carry the three bytes and match
    // no command.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.erase(0, 3);
}

// A "#" starts a comment even inside a word: "tap a#b" gives "tap" and "a". A blank line or a bare
// comment gives no words, so callers must test for that before they read the first one.
TouchScript::Words splitWords(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    TouchScript::Words words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A week of waiting is already more than any recording holds; more is a typing slip.
constexpr double kLongestWait = 7 * 24 * 3600.0;
// slide() cuts a distance into steps of ten points, so this limit keeps one distance to about
// 10000 steps.
constexpr double kLongestSlide = 100000.0;

// A number is taken as an index before any title is tried, so "2" means the button at index 2 even
// if another is titled "2". The range is not checked here: panel() relies on what answer()
// returns.
int panelIndex(const ChoicePanel& panel, const std::string& word) {
    if (auto index = parseIndex(word))
        return *index;
    return panel.indexOfButton(word);
}

} // namespace

namespace {

using Words = TouchScript::Words;

// The count includes the command itself: need(w, 2) asks for one word after it.
bool need(const Words& w, size_t count) {
    return w.size() >= count;
}

// Also serves a line that lacks the word, in which case the message gives no name.
Error noTarget(const Words& w, size_t index) {
    // The script runs as the screens come up: a view of the next screen is not there until a wait
    // lets the screen appear.
    return Error{ENOENT, "no target " + (need(w, index + 1) ? w[index] : "") +
                             " (not on screen yet; wait first, or check the name)"};
}

// For commands that take no words; extra ones are ignored.
Expected<void> anyWords(const Words&) {
    return {};
}

// Tests only that a target is given. Whether it is on the screen is not known until the line runs.
Expected<void> needsTarget(const Words& w) {
    return need(w, 2) ? Expected<void>() : Error{EINVAL, w[0] + " needs a target"};
}

Expected<void> needsTargetAndAddress(const Words& w) {
    if (w.size() < 3)
        return Error{EINVAL, w[0] + " needs a web view and an address"};
    return {};
}

Expected<void> needsWord(const Words& w) {
    return need(w, 2) ? Expected<void>() : Error{EINVAL, w[0] + " needs a title or index"};
}

// Uses the same parseWait() as wait(), which can therefore read the result without a test.
Expected<void> needsSeconds(const Words& w) {
    if (auto seconds = TouchScript::parseWait(w); !seconds)
        return seconds.error();
    return {};
}

// Words are split at spaces, so a file name with a space gives three words or more and is refused.
Expected<void> needsFile(const Words& w) {
    if (w.size() != 2)
        return Error{EINVAL, "screenshot needs a file"};
    return {};
}

Expected<void> needsBarSide(const Words& w) {
    if (w.size() != 2 || (w[1] != "left" && w[1] != "right"))
        return Error{EINVAL, "bar needs left or right"};
    return {};
}

// Several distances make one drag that may change direction, as in "slide row 50 -20". The last
// word may be "decelerate" and is then not read as a number. Infinity must be refused: slide()
// takes steps off the distance until nothing is left, which would never happen.
Expected<void> needsDistances(const Words& w) {
    if (!need(w, 3))
        return Error{EINVAL, w[0] + " needs a target and distances"};
    const bool decelerate = w.back() == "decelerate";
    for (size_t i = 2; i < w.size() - (decelerate ? 1 : 0); ++i)
        if (auto dx = parseNumber(w[i]); !dx || !std::isfinite(*dx) || std::fabs(*dx) > kLongestSlide)
            return Error{EINVAL, "bad distance " + w[i]};
    return {};
}

// slider() reads the value without a test, so it has to be a finite number by then.
Expected<void> needsValue(const Words& w) {
    if (w.size() != 3 || !parseNumber(w[2]) || !std::isfinite(*parseNumber(w[2])))
        return Error{EINVAL, w[0] + " needs a value"};
    return {};
}

// A negative index passes here; segment() refuses it once the number of segments is known.
Expected<void> needsIndex(const Words& w) {
    if (w.size() != 3 || !parseIndex(w[2]))
        return Error{EINVAL, w[0] + " needs a target and an index"};
    return {};
}

// Six words: the command, the table, two numbers for the row to move and two for its new place.
Expected<void> needsTwoRows(const Words& w) {
    if (w.size() != 6)
        return Error{EINVAL, "move needs a table, a row and where it goes"};
    for (size_t i = 2; i < 6; ++i)
        if (!parseIndex(w[i]))
            return Error{EINVAL, "no such row"};
    return {};
}

// Four words: the command, the table and the two numbers that make up a row's index path.
Expected<void> needsRow(const Words& w) {
    if (w.size() != 4 || !parseIndex(w[2]) || !parseIndex(w[3]))
        return Error{EINVAL, "no such row"};
    return {};
}

} // namespace

// `check` sees only the words, so it can judge a script before any screen exists. `run` may rely
// on all that `check` has tested, so a change to one calls for a look at the other.
struct TouchScript::Command {
    std::string_view name;
    Expected<void> (TouchScript::*run)(const Words&);
    Expected<void> (*check)(const Words&);
};

// Some names share a method that tells them apart by the first word: "alert" and "sheet", "slide"
// and "scroll", "link" and "page". The array's size must equal the number of entries, since a
// larger one would leave entries with null pointers at the end. The table is static, so the
// returned pointer stays valid.
const TouchScript::Command* TouchScript::findCommand(const std::string& name) {
    static constexpr std::array<Command, 22> kCommands{{
        {"wait", &TouchScript::wait, needsSeconds},
        {"dump", &TouchScript::dump, anyWords},
        {"screenshot", &TouchScript::screenshot, needsFile},
        {"layout", &TouchScript::layout, anyWords},
        {"tap", &TouchScript::tap, needsTarget},
        {"cell", &TouchScript::cell, needsRow},
        {"delete", &TouchScript::deleteRow, needsRow},
        {"move", &TouchScript::moveRow, needsTwoRows},
        {"tab", &TouchScript::tab, needsWord},
        {"alert", &TouchScript::panel, needsWord},
        {"sheet", &TouchScript::panel, needsWord},
        {"back", &TouchScript::back, anyWords},
        {"bar", &TouchScript::bar, needsBarSide},
        {"slide", &TouchScript::slide, needsDistances},
        {"scroll", &TouchScript::slide, needsDistances},
        {"type", &TouchScript::type, needsTarget},
        {"link", &TouchScript::link, needsTargetAndAddress},
        {"page", &TouchScript::link, needsTargetAndAddress},
        {"switch", &TouchScript::toggle, needsTarget},
        {"slider", &TouchScript::slider, needsValue},
        {"segment", &TouchScript::segment, needsIndex},
        {"pick", &TouchScript::pick, needsTarget},
    }};
    for (const Command& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// A target may be a path: "form/save" finds "form" in the window, then "save" inside it. Each step
// keeps its first match and does not go back to try another "form". A name that holds a slash
// cannot be reached.
View* TouchScript::find(const std::string& target) const {
    View* at = &m_window;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        std::string step =
            target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        at = search(*at, step);
        // A step that is not found ends the path here, before a null view could be searched.
        if (!at || slash == std::string::npos)
            return at;
        start = slash + 1;
    }
    return at;
}

// Negative, infinite and non-number waits share one message, as does a wrong number of words. Only
// a wait beyond the limit has its own.
Expected<double> TouchScript::parseWait(const Words& w) {
    auto seconds = w.size() == 2 ? parseNumber(w[1]) : std::nullopt;
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return Error{EINVAL, "wait needs seconds"};
    if (*seconds > kLongestWait)
        return Error{EINVAL, "wait " + w[1] + ": longer than a week"};
    return *seconds;
}

// Needs at least one word. The device's commands come first, so one of them would win over a table
// entry of the same name.
Expected<void> TouchScript::checkLine(const Words& words, std::vector<std::string>* outputs) const {
    if (m_device.handles(words[0]))
        return m_device.check(words);
    const Command* command = findCommand(words[0]);
    if (!command)
        return Error{EINVAL, "unknown command " + words[0]};
    if (auto checked = command->check(words); !checked)
        return checked;
    // Only a screenshot names a file to write, so the other commands are done here. The method is
    // compared, not the name, so another name for the same method would be covered too.
    if (command->run != &TouchScript::screenshot)
        return {};
    // An output check that was set takes the place of the screen's own test of the path.
    if (auto writable = m_outputCheck ? m_outputCheck(words[1]) : Screen::checkOutput(words[1]); !writable)
        return writable;
    // Only paths that passed are collected, and a caller that does not want them passes null.
    if (outputs)
        outputs->push_back(words[1]);
    return {};
}

Expected<void> TouchScript::check(std::istream& input, std::string_view source,
                                  std::vector<std::string>* outputs) const {
    std::string line;
    // Blank lines are counted too, so the number matches what an editor shows. The first bad line
    // ends the check, and paths from the lines before it stay in `outputs`.
    for (int number = 1; std::getline(input, line); ++number) {
        skipByteOrderMark(line, number);
        const Words words = splitWords(line);
        if (words.empty())
            continue;
        if (auto checked = checkLine(words, outputs); !checked)
            return failure(source, number, checked.error());
    }
    return {};
}

// A line without words succeeds and does nothing.
Expected<void> TouchScript::runLine(const std::string& line, int lineNumber, std::string_view source) {
    const Words words = splitWords(line);
    if (words.empty())
        return {};
    auto result = execute(words);
    if (!result.ok())
        return failure(source, lineNumber, result.error());
    return {};
}

Expected<void> TouchScript::run(std::istream& input, std::string_view source) {
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        // The flags are read between lines, so a command under way is finished first. A script cut
        // short this way counts as a success.
        if ((m_stop && m_stop->load()) || (m_ended && m_ended->load()))
            return {};
        skipByteOrderMark(line, number);
        if (auto r = runLine(line, number, source); !r.ok())
            return r;
    }
    return {};
}

Expected<void> TouchScript::runFile(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        return Error{ENOENT, "cannot open the script " + path};
    // The path doubles as the source, so a failure reads as the path, a colon and the line number.
    return run(file, path);
}

Expected<void> TouchScript::execute(const Words& w) {
    if (m_device.handles(w[0]))
        return m_device.execute(w);
    const Command* command = findCommand(w[0]);
    if (!command)
        return Error{EINVAL, "unknown command " + w[0]};
    // Checked here even if check() has seen the whole script, because runLine() and run() can be
    // called without it and the methods below read the words unguarded.
    if (auto checked = command->check(w); !checked)
        return checked;
    return (this->*command->run)(w);
}

// Gives null both for a word that is not there and for a view that is not found; noTarget()
// reports either.
View* TouchScript::target(const Words& w, size_t index) const {
    return need(w, index + 1) ? find(w[index]) : nullptr;
}

Expected<void> TouchScript::wait(const Words& w) {
    const double seconds = *parseWait(w);
    // Asked before the loop runs, so a refused wait fails without any time having passed.
    if (auto reach = DeviceCommands::allowsTimeToPass(seconds); !reach)
        return Error{reach.error().code, "wait " + w[1] + ": " + reach.error().message};
    RunLoop::main().runFor(seconds);
    // The application may have ended during the wait, and then there is nobody to hand an answer
    // to.
    if (m_ended && m_ended->load())
        return {};
    // In virtual time the wait takes no time at all, so a transfer it started (a page, a post)
    // is let finish and its answer handed on, as a person waiting would see it.
    if (dynamic_cast<VirtualClock*>(&currentClock())) {
        // Gives up after kNetworkWaitLimit real seconds, so a stalled transfer cannot hold the
        // script for good. The run of zero seconds then lets the main loop deal with what has
        // arrived.
        URLConnection::waitForPendingConnections(kNetworkWaitLimit);
        RunLoop::main().runFor(0.0);
    }
    return {};
}

Expected<void> TouchScript::dump(const Words& w) {
    // The text is written before the layout is judged, so a dump that fails for a fault still
    // shows the screen it speaks of.
    m_output << Screen(m_window).textDump();
    return m_checkLayout ? layout(w) : Expected<void>();
}

Expected<void> TouchScript::screenshot(const Words& w) {
    // The picture and its text are on disk before the layout is judged, so they can be looked at
    // when a fault stops the script.
    if (auto written = Screen(m_window).writeScreenshot(w[1]); !written)
        return written.error();
    return m_checkLayout ? layout(w) : Expected<void>();
}

// Any fault makes the command fail, which ends the run. The message gives the count, then one
// indented line for each fault. Alerts and sheets count as views here.
Expected<void> TouchScript::layout(const Words&) {
    const std::vector<std::string> faults = Screen(m_window).layoutFaults();
    if (faults.empty())
        return {};
    std::string message = "layout: " + std::to_string(faults.size()) +
                          (faults.size() == 1 ? " view" : " views") + " with a text cut off or out of reach:";
    for (const std::string& fault : faults)
        message += "\n  " + fault;
    return Error{EINVAL, message};
}

namespace {

// A finger lifted on a control: a text field starts editing, as its own touch handling does;
// every other control that is enabled sends its touch-up action.
void press(Control& control, Point at) {
    // A disabled control gets no action, and the command still succeeds, as a tap on it would
    // simply do nothing.
    if (dynamic_cast<TextField*>(&control))
        control.touchesEnded(Touch(at, &control));
    else if (control.isEnabled())
        control.sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

} // namespace

Expected<void> TouchScript::tap(const Words& w) {
    // Two numbers are a point in the window, and anything else is a target's name. In "tap 3 save"
    // the second word is no number, so "3" is looked up as a name.
    if (need(w, 3))
        if (auto x = parseNumber(w[1]), y = parseNumber(w[2]); x && y) {
            // The window decides what lies at the point, so a view on top takes the touch, unlike
            // a control tapped by name.
            View* hit = m_window.hitTest({*x, *y});
            if (!hit)
                return Error{ENOENT, "nothing to touch at " + w[1] + " " + w[2]};
            // A disabled control is not pressed but gets the bare touch below, like a view that is
            // no control.
            if (auto* control = dynamic_cast<Control*>(hit); control && control->isEnabled()) {
                press(*control, {*x, *y});
                return {};
            }
            hit->touchesEnded(Touch({*x, *y}, hit));
            return {};
        }
    View* view = target(w, 1);
    if (!view)
        return noTarget(w, 1);
    if (auto* control = dynamic_cast<Control*>(view)) {
        // A control found by name is pressed directly, with no test of what lies over it.
        press(*control, control->frameInWindow().center());
        return {};
    }
    // A label inside a cell stands for its row: the climb goes up to the cell, asks its table for
    // the row and selects it. A cell that is not directly in a table, or has no row there, is
    // passed over.
    for (View* v = view; v; v = v->superview())
        if (auto* cell = dynamic_cast<TableViewCell*>(v))
            if (auto* table = dynamic_cast<TableView*>(cell->superview()))
                if (auto ip = table->indexPathForCell(*cell)) {
                    table->userSelectRow(*ip);
                    return {};
                }
    Point center = view->frameInWindow().center();
    // Other views are touched at their centre, where whatever is on top gets the touch. If nothing
    // is hit there, for instance outside the window, the named view gets it itself.
    View* hit = m_window.hitTest(center);
    View* receiver = hit ? hit : view;
    receiver->touchesEnded(Touch(center, receiver));
    return {};
}

Expected<void> TouchScript::cell(const Words& w) {
    // Casting a null view gives null, so a name not found and a view of another kind both end in
    // the same error.
    auto* table = dynamic_cast<TableView*>(target(w, 1));
    if (!table)
        return noTarget(w, 1);
    // needsRow() has tested that both words are numbers, but only the table knows whether it has
    // such a row.
    if (!table->userSelectRow({*parseIndex(w[2]), *parseIndex(w[3])}))
        return Error{EINVAL, "no such row"};
    return {};
}

Expected<void> TouchScript::deleteRow(const Words& w) {
    return editRow(w, [&](TableView& table) {
        return table.userDeleteRow({*parseIndex(w[2]), *parseIndex(w[3])});
    });
}

Expected<void> TouchScript::moveRow(const Words& w) {
    // The first pair of numbers is the row to move, the second its destination.
    return editRow(w, [&](TableView& table) {
        return table.userMoveRow({*parseIndex(w[2]), *parseIndex(w[3])},
                                 {*parseIndex(w[4]), *parseIndex(w[5])});
    });
}

// Holds what deleting and moving share: finding the table and reporting a refusal. `edit` returns
// false when the table did not take the change.
Expected<void> TouchScript::editRow(const Words& w, const std::function<bool(TableView&)>& edit) {
    auto* table = dynamic_cast<TableView*>(target(w, 1));
    if (!table)
        return noTarget(w, 1);
    if (!edit(*table))
        return Error{EINVAL, "no row to " + w[0] + " there (is the table in editing mode?)"};
    return {};
}

Expected<void> TouchScript::tab(const Words& w) {
    TabBarController* tabs = visibleTabs(m_window);
    if (!tabs)
        return Error{ENOENT, "no tab bar"};
    // Titles may have spaces ("Body tracker"); words are joined by single spaces.
    std::string title;
    for (size_t i = 1; i < w.size(); ++i)
        title += (i > 1 ? " " : "") + w[i];
    // A number is read as an index counted from 0, so "tab 2" picks the third tab. Only other
    // words are compared with the titles.
    auto index = parseIndex(title);
    if (!index) {
        const auto& list = tabs->viewControllers();
        // The loop runs to the end, so of several tabs with the same title the last is taken.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->tabBarItem().title == title)
                index = static_cast<int>(i);
    }
    int count = static_cast<int>(tabs->viewControllers().size());
    if (!index || *index < 0 || *index >= count)
        return Error{ENOENT, "no tab " + title};
    int firstHidden = tabs->firstIndexBehindMore();
    // Tabs before firstHidden have their own place on the bar and are tapped directly.
    if (*index < firstHidden)
        return tabs->userSelectIndex(*index) ? Expected<void>() : Error{ENOENT, "no tab " + title};
    // A person reaches a tab behind "More" by tapping "More", then the tab's row.
    if (!tabs->userSelectBarItem(TabBarController::kMaximumBarItems - 1))
        return Error{ENOENT, "no tab More"};
    // The list behind "More" starts at the first hidden tab: with firstHidden at 4, tab 6 is row
    // 2. Success is judged below by the tab that ends up selected, not by the tap on the row.
    tabs->moreList().tableView().userSelectRow({0, *index - firstHidden});
    if (tabs->selectedIndex() != *index)
        return Error{ENOENT, "no tab " + title};
    return {};
}

// Only the first word after the command is used, so a button whose title has a space must be given
// by its index.
Expected<void> TouchScript::panel(const Words& w) {
    const std::string& command = w[0];
    ChoicePanel* panel = command == "alert" ? static_cast<ChoicePanel*>(frontPanel<AlertView>())
                                            : static_cast<ChoicePanel*>(frontPanel<ActionSheet>());
    if (!panel)
        return Error{ENOENT, "no " + command + " on show"};
    if (!panel->answer(panelIndex(*panel, w[1])))
        return Error{ENOENT, "no button " + w[1]};
    return {};
}

Expected<void> TouchScript::back(const Words&) {
    // Acts on the front navigation bar on show, even if others lie behind it.
    NavigationController* nav = visibleNavigation(m_window);
    if (!nav)
        return Error{ENOENT, "no navigation bar"};
    return nav->navigationBar().tapBackButton() ? Expected<void>() : Error{ENOENT, "no back button"};
}

Expected<void> TouchScript::bar(const Words& w) {
    NavigationController* nav = visibleNavigation(m_window);
    if (!nav)
        return Error{ENOENT, "no navigation bar"};
    // needsBarSide() lets only "left" and "right" through, so anything but "left" is "right" here.
    BarButtonItem* item = w[1] == "left" ? nav->navigationBar().leftItem() : nav->navigationBar().rightItem();
    if (!item)
        return Error{ENOENT, "no bar item " + w[1]};
    item->tap();
    return {};
}

// A finger's drag: "slide" moves it right by dx, "scroll" moves the content up by dy (further
// down the page or the text), each in small steps as a drag reports them.
Expected<void> TouchScript::slide(const Words& w) {
    View* view = target(w, 1);
    auto* scroll = dynamic_cast<ScrollView*>(view);
    // A text view can only be scrolled, so "slide" on one ends as no target.
    auto* text = w[0] == "scroll" ? dynamic_cast<TextView*>(view) : nullptr;
    if (!scroll && !text)
        return noTarget(w, 1);
    const bool decelerate = w.back() == "decelerate";
    const bool across = w[0] == "slide";
    std::vector<Point> path;
    // The drag starts from where the content is now, so distances are relative. A text view has
    // only a vertical offset, which goes into y.
    Point at = scroll ? scroll->contentOffset() : Point{0, text->contentOffset()};
    const Point start = at;
    for (size_t i = 2; i < w.size() - (decelerate ? 1 : 0); ++i) {
        double remaining = *parseNumber(w[i]);
        while (remaining != 0.0) {
            // 25 becomes steps of 10, 10 and 5, and -12 becomes -10 and -2. The last step equals
            // what remains, so the subtraction gives exactly zero and the loop ends.
            double step = remaining > 0 ? std::min(10.0, remaining) : std::max(-10.0, remaining);
            if (across)
                at.x -= step; // the finger goes right, the offset the other way
            else
                at.y += step;
            remaining -= step;
            path.push_back(at);
        }
    }
    if (scroll) {
        // A table's content springs back to its end when the finger lets go: a scroll past the
        // end stops at the end, not on an empty page. (A slide keeps its overshoot: a slider
        // reads how far it was pulled.)
        if (!across) {
            // The furthest offset at which the content still fills the view: 1000 high in a view
            // of 400 without insets gives 600. Content shorter than the view gives the top
            // position, minus the top inset.
            const double lastY = std::max(-scroll->contentInset().top, scroll->contentSize().height +
                                                                           scroll->contentInset().bottom -
                                                                           scroll->bounds().height());
            // If the content already stood past its end, the limit is where it stood, so the drag
            // does not pull it back. Only the lower end is held; a scroll up past the top is
            // passed on as it is.
            for (Point& p : path)
                p.y = std::min(p.y, std::max(lastY, start.y));
        }
        scroll->userDrag(path, decelerate);
        return {};
    }
    // A text view stops where the finger lets go: it has no glide.
    std::vector<double> offsets;
    for (Point p : path)
        offsets.push_back(p.y);
    text->userDrag(offsets);
    return {};
}

// What a page would do by itself: a link the user taps, or a script that moves the page.
Expected<void> TouchScript::link(const Words& w) {
    auto* web = dynamic_cast<WebView*>(target(w, 1));
    if (!web)
        return noTarget(w, 1);
    // Only "link" and "page" lead here, so the other branch is "page".
    if (w[0] == "link")
        web->tapLink(w[2]);
    else
        web->pageNavigates(w[2]);
    return {};
}

Expected<void> TouchScript::type(const Words& w) {
    auto* field = dynamic_cast<TextField*>(target(w, 1));
    if (!field)
        return noTarget(w, 1);
    std::string text;
    // The words are joined by single spaces, so longer gaps in the script are lost. With no words
    // after the target, an empty text is typed.
    for (size_t i = 2; i < w.size(); ++i)
        text += (i > 2 ? " " : "") + w[i];
    field->typeText(text);
    return {};
}

Expected<void> TouchScript::toggle(const Words& w) {
    auto* sw = dynamic_cast<Switch*>(target(w, 1));
    if (!sw)
        return noTarget(w, 1);
    sw->userToggle();
    return {};
}

Expected<void> TouchScript::slider(const Words& w) {
    auto* slider = dynamic_cast<Slider*>(target(w, 1));
    if (!slider)
        return noTarget(w, 1);
    // The range is not tested here; the value is passed on as given.
    slider->userSlide(static_cast<float>(*parseNumber(w[2])));
    return {};
}

Expected<void> TouchScript::segment(const Words& w) {
    auto* segments = dynamic_cast<SegmentedControl*>(target(w, 1));
    if (!segments)
        return noTarget(w, 1);
    // needsIndex() lets a negative number through, so both ends are tested here, against the
    // segments the control has now.
    const int index = *parseIndex(w[2]);
    if (index < 0 || index >= segments->numberOfSegments())
        return Error{EINVAL, "no such segment"};
    segments->userSelect(index);
    return {};
}

Expected<void> TouchScript::pick(const Words& w) {
    // A date picker takes one word, a date; a plain picker takes two numbers. The table's check
    // cannot know which one the target is, so the words are counted here.
    if (auto* datePicker = dynamic_cast<DatePicker*>(target(w, 1))) {
        auto day =
            w.size() == 3 ? Calendar::parseDay(w[2]) : Expected<Date>(Error{EINVAL, "pick needs a date"});
        if (!day.ok())
            return day.error();
        datePicker->userChooseDate(*day);
        return {};
    }
    auto* picker = dynamic_cast<PickerView*>(target(w, 1));
    if (!picker)
        return noTarget(w, 1);
    // The script gives the component first and then the row: "pick wheel 0 3" turns component 0 to
    // row 3. userSelectRow() takes them the other way round.
    auto component = w.size() == 4 ? parseIndex(w[2]) : std::nullopt;
    auto row = w.size() == 4 ? parseIndex(w[3]) : std::nullopt;
    if (!component || !row || !picker->userSelectRow(*row, *component))
        return Error{EINVAL, "no such row"};
    return {};
}

} // namespace platform
