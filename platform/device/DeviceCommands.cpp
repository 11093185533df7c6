#include "platform/device/DeviceCommands.h"

#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProximitySensor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <set>

namespace platform {

bool DeviceCommands::handles(const std::string& command) const {
    static const std::set<std::string> kCommands{"background", "foreground", "lock", "unlock", "cover",
                                                 "uncover",    "clock",      "zone", "url"};
    return kCommands.count(command) != 0;
}

void DeviceCommands::timeChanged() {
    if (m_monitor && m_monitor->isRunning())
        m_monitor->clockChanged();
    else
        Application::shared().significantTimeChange();
}

Expected<void> DeviceCommands::execute(const std::vector<std::string>& w) {
    const std::string& command = w[0];
    Application& application = Application::shared();
    if (command == "background") {
        application.enterBackground();
    } else if (command == "foreground") {
        application.enterForeground();
        application.becomeActive();
    } else if (command == "lock") {
        Accelerometer::shared().suspended = true;
        application.resignActive();
    } else if (command == "unlock") {
        Accelerometer::shared().suspended = false;
        application.becomeActive();
    } else if (command == "cover" || command == "uncover") {
        ProximitySensor::shared().setCovered(command == "cover");
    } else if (command == "clock") {
        auto* clock = dynamic_cast<VirtualClock*>(&currentClock());
        if (!clock)
            return Error{EINVAL, "the clock can be set only in virtual time"};
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (w.size() < 3 || std::sscanf(w[1].c_str(), "%d-%d-%d", &year, &month, &day) != 3 ||
            std::sscanf(w[2].c_str(), "%d:%d:%d", &hour, &minute, &second) < 2)
            return Error{EINVAL, "clock needs <yyyy-MM-dd> <HH:mm[:ss]>"};
        clock->setNow(Calendar::localDate(year, month, day, hour, minute, second));
        timeChanged();
    } else if (command == "zone") {
        if (w.size() < 2)
            return Error{EINVAL, "zone needs a time zone"};
        ::setenv("TZ", w[1].c_str(), 1);
        ::tzset();
        timeChanged();
    } else if (command == "url") {
        if (w.size() < 2)
            return Error{EINVAL, "url needs an address"};
        const bool handled = application.openURLInApplication(w[1]);
        m_output << "url " << w[1] << (handled ? " handled" : " not handled") << "\n";
    } else {
        return Error{EINVAL, "unknown device command " + command};
    }
    return {};
}

} // namespace platform
