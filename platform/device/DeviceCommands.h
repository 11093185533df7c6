#pragma once

// The script commands that act on the device rather than on the screen:
//
//   background | foreground      send the application to the background and back
//   lock | unlock                the phone's own lock (the accelerometer stops while locked)
//   cover | uncover              the proximity sensor
//   clock <yyyy-MM-dd> <HH:mm[:ss]>  set the device's wall clock (virtual time only); the
//                                sensors keep their own time, so recordings play on unchanged
//   zone <time zone>             set the device's time zone
//   url <address>                open an address in the application; prints whether it was handled
//   mail cancelled|saved|sent|failed  answer the composer on show; prints where the message went
//   network on|off               the device's network (off when a run starts)
//   browser on|off               whether a browser and other applications take the addresses
//                                the application hands out (on when a run starts)
//   rotate portrait|upside-down|landscape-left|landscape-right|face-up|face-down
//                                turn the phone (upright when a run starts); the status bar
//                                follows into the first four
//   memory-warning               the phone runs short of memory: the application is told, and each
//                                screen listening lets go of what it can build again
//
// Setting the clock or the zone posts the significant time change, as the phone does.
// check() looks at a command's words without acting, so a whole script can be refused before
// anything runs. Libraries above the platform add commands of their own with addCommand (the ad
// SDK's "adnet"); those check their words when they run.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

class TimeChangeMonitor;

class DeviceCommands {
public:
    using Words = std::vector<std::string>;

    explicit DeviceCommands(std::ostream& output) : m_output(output) {}

    // A command of its own for every script: the words of the line and where to print.
    using Extension = std::function<Expected<void>(const Words& words, std::ostream& output)>;
    static void addCommand(const std::string& name, Extension handler);

    void setTimeChangeMonitor(TimeChangeMonitor* monitor) { m_monitor = monitor; }
    // False when the words are not a device command.
    bool handles(const std::string& command) const;
    Expected<void> check(const Words& words) const;
    Expected<void> execute(const Words& words);

    // The local date a clock command's words name; months, days and times out of range are errors.
    static Expected<Date> parseClock(const Words& words);
    // Whether the clock may move `seconds` on: no stored day can lie past 9999-12-31, so the clock
    // stops short of it, with an error naming the last moment.
    static Expected<void> allowsTimeToPass(double seconds);

private:
    struct Command;
    static const Command* find(const std::string& name);

    Expected<void> background(const Words&);
    Expected<void> foreground(const Words&);
    Expected<void> lock(const Words&);
    Expected<void> unlock(const Words&);
    Expected<void> cover(const Words&);
    Expected<void> uncover(const Words&);
    Expected<void> clock(const Words&);
    Expected<void> zone(const Words&);
    Expected<void> url(const Words&);
    Expected<void> network(const Words&);
    Expected<void> browser(const Words&);
    Expected<void> rotate(const Words&);
    Expected<void> memoryWarning(const Words&);
    void timeChanged();
    Expected<void> finishComposer(const Words& words);

    std::ostream& m_output;
    TimeChangeMonitor* m_monitor = nullptr;
};

} // namespace platform
