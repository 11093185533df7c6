#include "platform/device/DeviceCommands.h"

#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProximitySensor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace platform {

namespace {

std::map<std::string, DeviceCommands::Extension>& extensions() {
    static auto* commands = new std::map<std::string, DeviceCommands::Extension>; // lives for the process
    return *commands;
}

} // namespace

void DeviceCommands::addCommand(const std::string& name, Extension handler) {
    extensions()[name] = std::move(handler);
}

bool DeviceCommands::handles(const std::string& command) const {
    static const std::set<std::string> kCommands{"background", "foreground", "lock",   "unlock",
                                                 "cover",      "uncover",    "clock",  "zone",
                                                 "url",        "mail",       "network"};
    return kCommands.count(command) != 0 || extensions().count(command) != 0;
}

void DeviceCommands::timeChanged() {
    if (m_monitor && m_monitor->isRunning())
        m_monitor->clockChanged();
    else
        Application::shared().significantTimeChange();
}

Expected<void> DeviceCommands::execute(const std::vector<std::string>& w) {
    const std::string& command = w[0];
    if (auto extension = extensions().find(command); extension != extensions().end())
        return extension->second(w, m_output);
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
    } else if (command == "mail") {
        return finishComposer(w);
    } else if (command == "network") {
        if (w.size() < 2 || (w[1] != "on" && w[1] != "off"))
            return Error{EINVAL, "network needs on or off"};
        Reachability::setDeviceFlags(w[1] == "on" ? Reachability::kReachable : 0);
    } else {
        return Error{EINVAL, "unknown device command " + command};
    }
    return {};
}

// The person's answer to the composer on show: the mail composer, else the text composer.
Expected<void> DeviceCommands::finishComposer(const std::vector<std::string>& w) {
    const auto result = w.size() < 2 ? std::nullopt : mailComposeResultNamed(w[1]);
    if (!result)
        return Error{EINVAL, "mail needs cancelled, saved, sent or failed"};
    Expected<std::optional<std::string>> finished = std::optional<std::string>();
    if (auto* composer = MailComposeViewController::front()) {
        finished = composer->finish(*result);
    } else if (auto* texter = MessageComposeViewController::front()) {
        if (*result == MailComposeResult::Saved)
            return Error{EINVAL, "a text message cannot be saved"};
        const auto textResult = *result == MailComposeResult::Sent     ? MessageComposeResult::Sent
                                : *result == MailComposeResult::Failed ? MessageComposeResult::Failed
                                                                       : MessageComposeResult::Cancelled;
        finished = texter->finish(textResult);
    } else {
        return Error{ENOENT, "no composer is on show"};
    }
    m_output << "mail " << w[1];
    if (finished && *finished)
        m_output << " " << **finished;
    else if (!finished)
        m_output << " failed: " << finished.error().message;
    m_output << "\n";
    return {};
}

} // namespace platform
