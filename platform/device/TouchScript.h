#pragma once

// The touches of a person, as commands one a line, from a script file or standard input.
// Targets are views named by their outlet (accessibility identifier), accessibility label, text
// or title, or a path of such names ("mainView/startButton") where each step is searched among
// the descendants of the previous one. Waits run the main run loop in the clock's time.
//
//   tap <target>                 a button's action, a cell's selection, or a touch at its centre
//   tap <x> <y>                  a touch at a point of the window
//   cell <table> <section> <row> a user's tap on a table row
//   delete <table> <section> <row>   a row's delete control, in editing mode
//   move <table> <section> <row> <to section> <to row>   a row dragged by its grip, in editing mode
//   tab <title or index>         choose a tab; one behind "More" through the "More" list
//   alert <title or index>       answer the front alert
//   sheet <title or index>       answer the front action sheet
//   back                         the navigation bar's back button
//   bar left|right               a navigation bar item
//   slide <target> <dx> [<dx> ...] [decelerate]   drag a scroll view's content by dx points
//   scroll <target> <dy> [<dy> ...] [decelerate]  drag a scroll view's content (a web page) or
//                                a text view's lines up by dy points, so the view shows dy
//                                points further down
//   type <target> <text ...>     type into a text field
//   link <web view> <address>    a link tapped on the page (resolved against it)
//   page <web view> <address>    the page moving itself (a script setting its location)
//   switch <target>              toggle a switch
//   slider <target> <value>      move a slider
//   segment <target> <index>     choose a segment
//   pick <target> <component> <row>  turn a picker wheel
//   pick <target> <yyyy-MM-dd>   choose a day on a date picker
//   wait <seconds>               let virtual (or real) time pass; in virtual time, then also let
//                                the transfers under way finish (up to 10 real seconds)
//   dump                         print the text dump
//   screenshot <file.png>        write the screen's picture, and its text dump (as dump
//                                prints it) in <file>.txt beside it
//   layout                       fail when the screen has a text cut off or a control out of
//                                reach (LayoutCheck.h), listing them
//
// and the device's own commands (DeviceCommands.h): background, foreground, lock, unlock, cover,
// uncover, clock, zone, url, mail, network, browser, rotate.
//
// A "#" starts a comment. An unknown command or target is an error naming the line (and the
// file, when the script has a name). check() looks at a whole script before anything runs:
// unknown commands, missing or bad arguments (a wait that is not a finite number of seconds up
// to a week, a clock with month 13), screenshot files that cannot be written. Targets exist only
// once the screens are up, so a missing one is found while running.

#include "platform/device/DeviceCommands.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TableView;
class View;
class Window;

class TouchScript {
public:
    using Words = std::vector<std::string>;

    TouchScript(Window& window, std::ostream& output)
        : m_window(window), m_output(output), m_device(output) {}

    DeviceCommands& device() { return m_device; }
    // How check() tells whether a screenshot could be written (Screen::checkOutput unless set):
    // a run may allow folders it makes before the script runs, and checks the text's path
    // (Screen::textPathOf) as well as the picture's.
    void setOutputCheck(std::function<Expected<void>(const std::string&)> check) {
        m_outputCheck = std::move(check);
    }
    // With the check on, every dump and screenshot also fails as `layout` does.
    void setCheckLayout(bool check) { m_checkLayout = check; }
    // Once the flag is set the script stops before its next line.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Once the application has ended itself the script plays nothing more: no later line, and no
    // more of the wait it ended in.
    void setEndedFlag(const std::atomic<bool>* ended) { m_ended = ended; }

    // Every line's command and arguments; the screenshots' pictures named are added to `outputs`.
    Expected<void> check(std::istream& input, std::string_view source = {},
                         std::vector<std::string>* outputs = nullptr) const;
    Expected<void> runLine(const std::string& line, int lineNumber, std::string_view source = {});
    // Stops at the first error.
    Expected<void> run(std::istream& input, std::string_view source = {});
    Expected<void> runFile(const std::string& path);

    // The view a target names, or null.
    View* find(const std::string& target) const;
    // A wait's seconds: finite, not negative, at most a week.
    static Expected<double> parseWait(const Words& words);

private:
    struct Command;
    static const Command* findCommand(const std::string& name);

    Expected<void> checkLine(const Words& words, std::vector<std::string>* outputs) const;
    Expected<void> execute(const Words& words);
    View* target(const Words& words, size_t index) const;

    Expected<void> wait(const Words&);
    Expected<void> dump(const Words&);
    Expected<void> screenshot(const Words&);
    Expected<void> layout(const Words&);
    Expected<void> tap(const Words&);
    Expected<void> cell(const Words&);
    Expected<void> deleteRow(const Words&);
    Expected<void> moveRow(const Words&);
    Expected<void> editRow(const Words&, const std::function<bool(TableView&)>& edit);
    Expected<void> tab(const Words&);
    Expected<void> panel(const Words&);
    Expected<void> back(const Words&);
    Expected<void> bar(const Words&);
    Expected<void> slide(const Words&);
    Expected<void> type(const Words&);
    Expected<void> link(const Words&);
    Expected<void> toggle(const Words&);
    Expected<void> slider(const Words&);
    Expected<void> segment(const Words&);
    Expected<void> pick(const Words&);

    Window& m_window;
    std::ostream& m_output;
    DeviceCommands m_device;
    const std::atomic<bool>* m_stop = nullptr;
    const std::atomic<bool>* m_ended = nullptr;
    bool m_checkLayout = false;
    std::function<Expected<void>(const std::string&)> m_outputCheck;
};

} // namespace platform
