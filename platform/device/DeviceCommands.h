#pragma once

// The script commands that act on the device rather than on the screen:
//
//   background | foreground      send the application to the background and back
//   lock | unlock                the phone's own lock (the accelerometer stops while locked)
//   cover | uncover              the proximity sensor
//   clock <yyyy-MM-dd> <HH:mm[:ss]>  set the device's clock (virtual time only)
//   zone <time zone>             set the device's time zone
//   url <address>                open an address in the application; prints whether it was handled
//   mail cancelled|saved|sent|failed  answer the composer on show; prints where the message went
//   network on|off               the device's network (off when a run starts)
//
// Setting the clock or the zone posts the significant time change, as the phone does.
// Libraries above the platform add commands of their own with addCommand (the ad SDK's "adnet").

#include "platform/foundation/Expected.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

class TimeChangeMonitor;

class DeviceCommands {
public:
    explicit DeviceCommands(std::ostream& output) : m_output(output) {}

    // A command of its own for every script: the words of the line and where to print.
    using Extension =
        std::function<Expected<void>(const std::vector<std::string>& words, std::ostream& output)>;
    static void addCommand(const std::string& name, Extension handler);

    void setTimeChangeMonitor(TimeChangeMonitor* monitor) { m_monitor = monitor; }
    // False when the words are not a device command.
    bool handles(const std::string& command) const;
    Expected<void> execute(const std::vector<std::string>& words);

private:
    void timeChanged();
    Expected<void> finishComposer(const std::vector<std::string>& words);

    std::ostream& m_output;
    TimeChangeMonitor* m_monitor = nullptr;
};

} // namespace platform
