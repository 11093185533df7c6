#pragma once

// The touches of a person, as commands one a line, from a script file or standard input.
// Targets are views named by their outlet (accessibility identifier), accessibility label, text
// or title, or a path of such names ("mainView/startButton") where each step is searched among
// the descendants of the previous one. Waits run the main run loop in the clock's time.
//
//   tap <target>                 a button's action, a cell's selection, or a touch at its centre
//   tap <x> <y>                  a touch at a point of the window
//   cell <table> <section> <row> a user's tap on a table row
//   tab <title or index>         choose a tab; one behind "More" through the "More" list
//   alert <title or index>       answer the front alert
//   sheet <title or index>       answer the front action sheet
//   back                         the navigation bar's back button
//   bar left|right               a navigation bar item
//   slide <target> <dx> [<dx> ...] [decelerate]   drag a scroll view's content by dx points
//   type <target> <text ...>     type into a text field
//   link <web view> <address>    a link tapped on the page (resolved against it)
//   page <web view> <address>    the page moving itself (a script setting its location)
//   switch <target>              toggle a switch
//   slider <target> <value>      move a slider
//   segment <target> <index>     choose a segment
//   pick <target> <component> <row>  turn a picker wheel
//   pick <target> <yyyy-MM-dd>   choose a day on a date picker
//   wait <seconds>               let virtual (or real) time pass
//   dump                         print the text dump
//   screenshot <file.png>        write the screen
//
// and the device's own commands (DeviceCommands.h): background, foreground, lock, unlock, cover,
// uncover, clock, zone, url, mail.
//
// A "#" starts a comment. An unknown command or target is an error naming the line.

#include "platform/device/DeviceCommands.h"
#include "platform/foundation/Expected.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

class View;
class Window;

class TouchScript {
public:
    TouchScript(Window& window, std::ostream& output)
        : m_window(window), m_output(output), m_device(output) {}

    DeviceCommands& device() { return m_device; }

    Expected<void> runLine(const std::string& line, int lineNumber);
    // Stops at the first error.
    Expected<void> run(std::istream& input);
    Expected<void> runFile(const std::string& path);

    // The view a target names, or null.
    View* find(const std::string& target) const;

private:
    Expected<void> execute(const std::vector<std::string>& words);

    Window& m_window;
    std::ostream& m_output;
    DeviceCommands m_device;
};

} // namespace platform
