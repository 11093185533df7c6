/*
 * Runs the script commands that act on the device. The first word of a line is looked up among the
 * commands added by other libraries, then in a fixed table that pairs a name with a checker and a
 * member function. check() stops after the checker; execute() runs it again before the member
 * function, which may therefore read the words its checker asked for. The clock and zone commands
 * also test what depends on the time zone in force, and end in timeChanged(). Much of the state
 * they change sits in shared objects such as Application and Accelerometer, not in DeviceCommands.
 */
#include "platform/device/DeviceCommands.h"

#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Quoted.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ProximitySensor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// For commands without arguments; further words on the line are accepted and ignored.
Expected<void> anyWords(const DeviceCommands::Words&) {
    return {};
}

// A zone from the time zone database ("Europe/Ljubljana"), read from where the C library reads
// it: a relative name that stays inside the database and names one of its files.
bool isZoneFile(const std::string& name) {
    // An absolute name or one with ".." could lead out of the database folder, so both are turned
    // away before the name is joined to the path.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    const char* folder = std::getenv("TZDIR");
    std::ifstream file(std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + name,
                       std::ios::binary);
    // Opening the file proves little, since the folder may hold files that are not zones. A
    // compiled zone begins with the four bytes "TZif"; a shorter file fails the read.
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "TZif";
}

// A rule spelled out ("CET-1CEST,M3.5.0,M10.5.0/3", "<+03>-3"), or UTC itself: names, offsets and
// change dates each within their range. The C library reads what it can of a rule and quietly
// drops or clamps the rest (month 13, a 99-hour offset), so such a rule would set another zone.
class ZoneRule {
public:
    explicit ZoneRule(std::string_view text) : m_text(text) {}

    // Reads the text once from left to right, each part moving m_at past what it accepts. Nothing
    // moves m_at back, so one object answers one call. "CET-1CEST,M3.5.0,M10.5.0/3" is read as the
    // name CET, the offset -1, the name CEST, no second offset because a comma follows, then two
    // changes and the end.
    bool valid() {
        if (m_text == "UTC" || m_text == "GMT")
            return true;
        // The first offset is required: a bare "CET" fails here and is left for isZoneFile to
        // find.
        if (!name() || !offset(24))
            return false;
        if (ended())
            return true;
        if (!name())
            return false;
        if (!ended() && peek() != ',' && !offset(24))
            return false;
        if (ended())
            return true;
        return take(',') && change() && take(',') && change() && ended();
    }

private:
    bool ended() const { return m_at == m_text.size(); }
    // The '\0' given at the end is no letter, digit or sign, so the reading loops below stop there
    // without a bounds test of their own.
    char peek() const { return ended() ? '\0' : m_text[m_at]; }
    bool take(char c) {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // "CET", or "<+03>" for names that are not letters.
    bool name() {
        const size_t start = m_at;
        if (take('<')) {
            while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '+' || peek() == '-')
                ++m_at;
            // One is taken off for the '<', so "<+03>" counts three characters, the least a name
            // may have.
            return m_at - start - 1 >= 3 && take('>');
        }
        while (std::isalpha(static_cast<unsigned char>(peek())))
            ++m_at;
        return m_at - start >= 3;
    }
    // One to three digits, from `lowest` to `highest`.
    bool number(int lowest, int highest, size_t mostDigits = 3) {
        size_t digits = 0;
        int value = 0;
        // Stopping at mostDigits keeps the value small, and the test after the loop refuses a
        // further digit: "1234" fails instead of being read as 123 with a 4 left over.
        while (digits < mostDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (m_text[m_at++] - '0');
            ++digits;
        }
        return digits > 0 && !std::isdigit(static_cast<unsigned char>(peek())) && value >= lowest &&
               value <= highest;
    }
    // [+-]hh[:mm[:ss]]
    bool offset(int hours) {
        // The sign is optional and at most one is taken, so the result of the second take is
        // dropped.
        if (!take('+'))
            (void)take('-');
        if (!number(0, hours))
            return false;
        for (int part = 0; part < 2 && take(':'); ++part)
            if (!number(0, 59, 2))
                return false;
        return true;
    }
    // Jn, n or Mm.w.d, then an optional /time.
    bool change() {
        bool day = false;
        // M10.5.0 reads as month 10, week 5, day 0. Days after a J count from 1 and plain ones
        // from 0, hence the different lower bounds.
        if (take('J'))
            day = number(1, 365);
        else if (take('M'))
            day = number(1, 12) && take('.') && number(1, 5) && take('.') && number(0, 6);
        else
            day = number(0, 365);
        // The time of a change may be signed and run to 167 hours, one short of a full week, where
        // a zone's offset stops at 24.
        return day && (!take('/') || offset(167));
    }

    std::string_view m_text;
    size_t m_at = 0;
};

bool isZoneRule(const std::string& text) {
    return ZoneRule(text).valid();
}

// The C library takes any name and quietly keeps UTC for one it does not know.
Expected<void> needsTimeZone(const DeviceCommands::Words& w) {
    if (w.size() < 2)
        return Error{EINVAL, "zone needs a time zone"};
    // The rule is tried first, as it needs no file. "Europe/Ljubljana" fails it at the slash,
    // where an offset should start, and goes on to the database.
    if (!isZoneRule(w[1]) && !isZoneFile(w[1]))
        return Error{EINVAL, "zone: no such time zone " + quoted(w[1])};
    return {};
}

Expected<void> needsAddress(const DeviceCommands::Words& w) {
    if (w.size() < 2)
        return Error{EINVAL, "url needs an address"};
    return {};
}

Expected<void> needsMailResult(const DeviceCommands::Words& w) {
    if (w.size() < 2 || !mailComposeResultNamed(w[1]))
        return Error{EINVAL, "mail needs cancelled, saved, sent or failed"};
    return {};
}

Expected<void> needsOnOrOff(const DeviceCommands::Words& w) {
    if (w.size() < 2 || (w[1] != "on" && w[1] != "off"))
        return Error{EINVAL, w[0] + " needs on or off"};
    return {};
}

// The ways "rotate" names, in the platform's numbering.
constexpr std::array<std::pair<std::string_view, int>, 6> kOrientations{{
    {"portrait", 1},
    {"upside-down", 2},
    {"landscape-left", 3},
    {"landscape-right", 4},
    {"face-up", 5},
    {"face-down", 6},
}};

std::optional<int> orientationNamed(const DeviceCommands::Words& w) {
    if (w.size() >= 2)
        for (const auto& [name, number] : kOrientations)
            if (w[1] == name)
                return number;
    return std::nullopt;
}

Expected<void> needsOrientation(const DeviceCommands::Words& w) {
    if (!orientationNamed(w))
        return Error{EINVAL,
                     "rotate needs portrait, upside-down, landscape-left, landscape-right, face-up or "
                     "face-down"};
    return {};
}

// Commands that libraries above the platform add for every script.
std::map<std::string, DeviceCommands::Extension>& extensions() {
    // Created on first use and not deleted, so it can be used while other static objects are still
    // being built or destroyed.
    static auto* commands = new std::map<std::string, DeviceCommands::Extension>; // lives for the process
    return *commands;
}

Expected<void> needsClock(const DeviceCommands::Words& w) {
    if (auto date = DeviceCommands::parseClock(w); !date)
        return date.error();
    return {};
}

// Whole fields of digits separated by `separator`: "2027-01-01" or "10:00[:30]".
bool parseFields(std::string_view text, char separator, int* fields, size_t least, size_t most) {
    // Each round turns the text up to the next separator into a number and cuts it off. "10:00"
    // with least 2 and most 3 gives 10 and 0 and ends with a count of 2; "10:" fails on its empty
    // second field, and "10:00:30:1" leaves the loop with text over. `fields` needs room for
    // `most` numbers.
    size_t count = 0;
    while (count < most) {
        const size_t end = std::min(text.find(separator), text.size());
        const char* first = text.data();
        const char* last = first + end;
        auto [ptr, ec] = std::from_chars(first, last, fields[count]);
        // from_chars would accept a leading minus, and it stops early at other characters: for
        // "10x", ptr falls short of last.
        if (end == 0 || ec != std::errc() || ptr != last || *first == '-' || *first == '+')
            return false;
        ++count;
        if (end == text.size())
            return count >= least;
        text.remove_prefix(end + 1);
    }
    return false;
}

// The day and time of "clock <yyyy-MM-dd> <HH:mm[:ss]>"; the weekday is left unset.
Expected<DateComponents> clockFields(const DeviceCommands::Words& w) {
    int time[3] = {};
    if (w.size() != 3 || !parseFields(w[2], ':', time, 2, 3))
        return Error{EINVAL, "clock needs <yyyy-MM-dd> <HH:mm[:ss]>"};
    // parseDay knows the calendar: month 13 or 30 February are no days.
    int date[3] = {};
    // parseDay decides whether the day exists; parseFields then takes out its three numbers.
    if (auto day = Calendar::parseDay(w[1]); !day || !parseFields(w[1], '-', date, 3, 3))
        return Error{EINVAL, "clock: " + (day ? "not a day \"" + w[1] + "\"" : day.error().message)};
    if (time[0] > 23 || time[1] > 59 || time[2] > 59)
        return Error{EINVAL, "clock: no such time \"" + w[2] + "\""};
    DateComponents fields;
    fields.year = date[0];
    fields.month = date[1];
    fields.day = date[2];
    fields.hour = time[0];
    fields.minute = time[1];
    fields.second = time[2];
    return fields;
}

} // namespace

// One row of the table. `run` needs the object, while `check` is a plain function that sees only
// the words, which lets a script be judged without touching the device.
struct DeviceCommands::Command {
    std::string_view name;
    Expected<void> (DeviceCommands::*run)(const Words&);
    Expected<void> (*check)(const Words&);
};

const DeviceCommands::Command* DeviceCommands::find(const std::string& name) {
    static constexpr std::array<Command, 14> kCommands{{
        {"background", &DeviceCommands::background, anyWords},
        {"foreground", &DeviceCommands::foreground, anyWords},
        {"lock", &DeviceCommands::lock, anyWords},
        {"unlock", &DeviceCommands::unlock, anyWords},
        {"cover", &DeviceCommands::cover, anyWords},
        {"uncover", &DeviceCommands::uncover, anyWords},
        {"clock", &DeviceCommands::clock, needsClock},
        {"zone", &DeviceCommands::zone, needsTimeZone},
        {"url", &DeviceCommands::url, needsAddress},
        {"mail", &DeviceCommands::finishComposer, needsMailResult},
        {"network", &DeviceCommands::network, needsOnOrOff},
        {"browser", &DeviceCommands::browser, needsOnOrOff},
        {"rotate", &DeviceCommands::rotate, needsOrientation},
        {"memory-warning", &DeviceCommands::memoryWarning, anyWords},
    }};
    for (const Command& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// A second handler under the same name replaces the first. One named like a command in the table
// runs in its place, because check() and execute() look among the added commands first.
void DeviceCommands::addCommand(const std::string& name, Extension handler) {
    extensions()[name] = std::move(handler);
}

bool DeviceCommands::handles(const std::string& command) const {
    return find(command) != nullptr || extensions().count(command) != 0;
}

Expected<void> DeviceCommands::check(const Words& w) const {
    // An added command checks its own words when it runs.
    if (!w.empty() && extensions().count(w[0]) != 0)
        return {};
    const Command* command = w.empty() ? nullptr : find(w[0]);
    if (!command)
        return Error{EINVAL, "unknown device command " + (w.empty() ? std::string() : w[0])};
    return command->check(w);
}

Expected<void> DeviceCommands::execute(const Words& w) {
    if (!w.empty())
        if (auto extension = extensions().find(w[0]); extension != extensions().end())
            return extension->second(w, m_output);
    // Needed even when the script was checked beforehand: it ensures that find() below is not null
    // and that w[1] is there for the commands that read it.
    if (auto checked = check(w); !checked)
        return checked;
    return (this->*find(w[0])->run)(w);
}

// The result depends on the time zone in force at the call, so the same words can name another
// moment after a zone command. clock() works the date out again when it runs.
Expected<Date> DeviceCommands::parseClock(const Words& w) {
    auto asked = clockFields(w);
    if (!asked)
        return asked.error();
    return Calendar::localDate(asked->year, asked->month, asked->day, asked->hour, asked->minute,
                               asked->second);
}

// A running monitor is told of the change; with none set or running, the application is told
// directly.
void DeviceCommands::timeChanged() {
    if (m_monitor && m_monitor->isRunning())
        m_monitor->clockChanged();
    else
        Application::shared().significantTimeChange();
}

Expected<void> DeviceCommands::network(const Words& w) {
    Reachability::setDeviceFlags(w[1] == "on" ? Reachability::kReachable : 0);
    return {};
}

Expected<void> DeviceCommands::browser(const Words& w) {
    Application::shared().setOpensURLs(w[1] == "on");
    return {};
}

Expected<void> DeviceCommands::memoryWarning(const Words&) {
    Application::shared().memoryWarning();
    return {};
}

Expected<void> DeviceCommands::background(const Words&) {
    Application::shared().enterBackground();
    return {};
}

Expected<void> DeviceCommands::foreground(const Words&) {
    // Foreground comes first, then active. unlock() needs only the second step, because lock()
    // does not send the application to the background.
    Application::shared().enterForeground();
    Application::shared().becomeActive();
    return {};
}

Expected<void> DeviceCommands::lock(const Words&) {
    // Set before the application is told, so whatever it does on resigning already finds the
    // sensor suspended. unlock() lifts it first for the same reason.
    Accelerometer::shared().suspended = true;
    Application::shared().resignActive();
    return {};
}

Expected<void> DeviceCommands::unlock(const Words&) {
    Accelerometer::shared().suspended = false;
    Application::shared().becomeActive();
    return {};
}

Expected<void> DeviceCommands::cover(const Words&) {
    ProximitySensor::shared().setCovered(true);
    return {};
}

Expected<void> DeviceCommands::uncover(const Words&) {
    ProximitySensor::shared().setCovered(false);
    return {};
}

Expected<void> DeviceCommands::rotate(const Words& w) {
    const std::optional<int> orientation = orientationNamed(w);
    if (!orientation)
        return needsOrientation(w);
    DeviceOrientation::shared().turn(*orientation);
    return {};
}

Expected<void> DeviceCommands::allowsTimeToPass(double seconds) {
    // In the zone in force now: the day files are named by local days.
    const Date last = Calendar::localDate(9999, 12, 31, 23, 59, 59);
    // The interval is negative until the last moment. Ten seconds before it, 10 more give 0 and
    // are allowed, while 11 give 1 and are refused.
    if (now().timeIntervalSince(last) + seconds <= 0.0)
        return {};
    return Error{ERANGE, "the clock would pass 9999-12-31 23:59:59, the last moment a day can be stored on"};
}

Expected<void> DeviceCommands::clock(const Words& w) {
    // With any other kind of clock in use the cast gives null, and the command stops before it has
    // changed anything.
    auto* clock = dynamic_cast<VirtualClock*>(&currentClock());
    if (!clock)
        return Error{EINVAL, "the clock can be set only in virtual time"};
    auto asked = clockFields(w);
    if (!asked)
        return asked.error();
    const Date date =
        Calendar::localDate(asked->year, asked->month, asked->day, asked->hour, asked->minute, asked->second);
    // Known only now, in the zone an earlier line may have set: a local time the clocks skip when
    // summer time starts does not exist, and the calendar would quietly move it past the gap.
    DateComponents set = Calendar::components(date);
    // The request carries no weekday, so it is copied across and only day and time are compared.
    // In Europe/Ljubljana, 2027-03-28 02:30 lies in the gap from 02:00 to 03:00 and comes back
    // with other fields.
    set.weekday = asked->weekday;
    if (set != *asked)
        return Error{EINVAL, "clock: " + w[1] + " " + w[2] +
                                 " does not exist in this time zone (the clocks skip it)"};
    // Has to be measured before setNow, while the clock still shows the old time; afterwards the
    // difference would be lost. It is positive when the clock goes forward.
    const double moved = date.timeIntervalSince(clock->now());
    clock->setNow(date);
    RunLoop::main().wallClockMoved(moved);
    // Only the wall clock moved: the sensors' next samples are due when they always were.
    Accelerometer::shared().clockChanged();
    LocationReceiver::shared().clockChanged();
    timeChanged();
    return {};
}

Expected<void> DeviceCommands::zone(const Words& w) {
    const char* was = std::getenv("TZ");
    // Copied, because setenv may overwrite the text getenv points to. An empty optional records
    // that TZ was not set, so that a refused zone ends with it unset again, not set to an empty
    // text.
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv("TZ", w[1].c_str(), 1);
    ::tzset();
    // A zone to the east can put the local date past the last one a day can be stored on.
    if (auto reach = allowsTimeToPass(0.0); !reach) {
        if (before)
            ::setenv("TZ", before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        return Error{reach.error().code, "zone " + w[1] + ": " + reach.error().message};
    }
    // The moment itself has not moved, only its local reading, so unlike in clock() neither the
    // run loop nor the sensors are told.
    timeChanged();
    return {};
}

Expected<void> DeviceCommands::url(const Words& w) {
    const bool handled = Application::shared().openURLInApplication(w[1]);
    m_output << "url " << w[1] << (handled ? " handled" : " not handled") << "\n";
    return {};
}

// The person's answer to the composer on show: the mail composer, else the text composer.
Expected<void> DeviceCommands::finishComposer(const Words& w) {
    const auto result = w.size() < 2 ? std::nullopt : mailComposeResultNamed(w[1]);
    if (!result)
        return Error{EINVAL, "mail needs cancelled, saved, sent or failed"};
    // Two layers: the Expected tells whether finishing worked, the optional whether there is a
    // text to print after the result.
    Expected<std::optional<std::string>> finished = std::optional<std::string>();
    if (auto* composer = MailComposeViewController::front()) {
        finished = composer->finish(*result);
    } else if (auto* texter = MessageComposeViewController::front()) {
        // Refused before finish() is called, so the composer has not been answered and a later
        // line can still do so.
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
    // A failed finish is printed on the same line and the command itself still succeeds.
    if (finished && *finished)
        m_output << " " << **finished;
    else if (!finished)
        m_output << " failed: " << finished.error().message;
    m_output << "\n";
    return {};
}

} // namespace platform
