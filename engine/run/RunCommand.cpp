#include "engine/run/RunCommand.h"

#include "ads/adnet/ADNDeviceCommands.h"
#include "ads/inhouse/AdvertDeviceCommands.h"
#include "ads/richmedia/RMDeviceCommands.h"
#include "engine/HeartSensor.h"
#include "engine/run/RunHome.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "model/CountingEvents.h"
#include "model/DamagedFile.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/SettingsFile.h"
#include "platform/device/DeviceCommands.h"
#include "platform/device/Screen.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/TouchScript.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/foundation/WriteFailuresNamed.h"
#include "platform/mail/MailMessage.h"
#include "platform/media/MusicLibrary.h"
#include "platform/media/Speaker.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Window.h"
#include "screens/more/PlaylistArchive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_stopRequested{false};

// A script is typed by hand: anything longer is a mistake (a device or a binary file named by slip).
constexpr size_t kLongestScript = 1 << 20;
constexpr size_t kLongestLine = 4096;
// A day file larger than this is set aside unread (DamagedFile): nothing to compare.
constexpr uintmax_t kLargestDayFile = 32u << 20;

// Reads everything from `fd`, giving up when a stop is requested (Ctrl-C while standard input
// stays open) or when there is more than a script can hold.
platform::Expected<std::string> readScriptFrom(int fd, const std::string& name) {
    std::string text;
    char buffer[65536];
    for (;;) {
        if (g_stopRequested.load())
            return platform::Error{EINTR, "stopped while reading " + name + "; nothing was written"};
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR)
            return platform::Error{errno, "cannot read " + name + ": " + std::strerror(errno)};
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return platform::Error{errno, "cannot read " + name + ": " + std::strerror(errno)};
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kLongestScript)
            return platform::Error{EFBIG, name + " is longer than " + std::to_string(kLongestScript >> 20) +
                                              " MB; a script is a text of commands"};
    }
    size_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > kLongestLine)
            return platform::Error{EINVAL, name + ":" + std::to_string(number) + ": a line longer than " +
                                               std::to_string(kLongestLine) + " bytes"};
        start = end + 1;
    }
    return text;
}

// Why `path` cannot be read, in a user's words; empty when it names a regular file.
std::string unreadable(const std::string& path, const std::string& option, const char* takes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return option + " " + path + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return option + " " + path + " is a folder; it takes " + takes;
    if (!S_ISREG(info.st_mode))
        return option + " " + path + " is not a regular file; it takes " + takes;
    return {};
}

platform::Expected<std::string> readScript(const std::string& path) {
    if (path == "-")
        return readScriptFrom(STDIN_FILENO, "standard input");
    if (const std::string why = unreadable(path, "--script", "a script file"); !why.empty())
        return platform::Error{EINVAL, why};
    // Not blocking: a file swapped for a pipe after the look above must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return platform::Error{errno, "cannot read the script " + path + ": " + std::strerror(errno)};
    struct stat info {};
    platform::Expected<std::string> text =
        platform::Error{EINVAL, "--script " + path + " is not a regular file; it takes a script file"};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        text = readScriptFrom(fd, path);
    ::close(fd);
    return text;
}

// An input that is missing, a folder, a device or a pipe is named as such, once, before any
// reader opens it (a pipe with no writer would hold the run forever).
platform::Expected<void> checkInput(const std::string& path, const std::string& option) {
    if (const std::string why = unreadable(path, option, option == "--audio-in" ? "a WAV file" : "a file");
        !why.empty())
        return platform::Error{EINVAL, why};
    return {};
}

// Outside words for a heart-rate signal that cannot be played, with the reader's reason.
platform::Error audioError(const std::string& path, const platform::Error& why) {
    return {EINVAL, "--audio-in " + path + " is not a sound file we can read: " + why.message};
}

fs::path canonical(const std::string& path) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(path, error), error).lexically_normal();
    return full.has_filename() || full == full.root_path() ? full : full.parent_path();
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Where an output may not go: over an input, into the home (the run's own files, and a failed run
// puts the home back as it was) or into the music folder.
struct Inputs {
    std::vector<std::string> files;
    fs::path home;
    std::optional<fs::path> music;
    // The resources the run reads its Info.plist from, and the program itself.
    std::optional<fs::path> resources = std::nullopt;
    std::string program = {};
    // The folders the home links to: the run writes there as it does in the home.
    std::vector<std::string> linkedFromHome = {};
    // Every folder the home reaches, by identity, with its path in the home.
    std::map<std::pair<dev_t, ino_t>, std::string> homeFolders = {};
};

// One output on its own: a regular file or a new one, in a folder that takes it, clear of the
// inputs. `what` names the option in the message; `writable` checks the folder.
platform::Expected<void> checkOutput(const std::string& path, const std::string& what, const Inputs& inputs,
                                     const std::function<platform::Expected<void>()>& writable) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return platform::Error{EINVAL, what + " " + path + " is not a regular file; it takes a file name"};
    // A link that leads nowhere it could write (a loop) is found now, not after the run.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0 &&
        errno != ENOENT)
        return platform::Error{errno, what + " " + path + ": " + std::strerror(errno)};
    const fs::path full = canonical(path);
    if (isInside(full, inputs.home))
        return platform::Error{EEXIST, what + " " + path + " is inside the home folder " +
                                           inputs.home.string() +
                                           "; it would be overwritten or overwrite the run's own files"};
    for (const std::string& linked : inputs.linkedFromHome)
        if (isInside(full, linked))
            return platform::Error{EEXIST, what + " " + path + " is inside the folder " + linked +
                                               ", which the home folder links to; it would be overwritten or "
                                               "overwrite the run's own files"};
    // By identity: the home's folder under another name (a bind mount of it, a link to a folder
    // that holds the home) is the home's all the same.
    if (struct stat folder{}; ::stat(full.parent_path().c_str(), &folder) == 0)
        if (const auto found = inputs.homeFolders.find({folder.st_dev, folder.st_ino});
            found != inputs.homeFolders.end())
            return platform::Error{EEXIST, what + " " + path + " is in " + full.parent_path().string() +
                                               ", which is the home's folder " + found->second +
                                               " under another name; it would be overwritten or overwrite "
                                               "the run's own files"};
    if (inputs.music && isInside(full, *inputs.music))
        return platform::Error{EEXIST, what + " " + path + " is inside the music folder " +
                                           inputs.music->string() + "; it would be overwritten"};
    if (inputs.resources && isInside(full, *inputs.resources))
        return platform::Error{EEXIST, what + " " + path + " is inside the resources folder " +
                                           inputs.resources->string() + "; it would be overwritten"};
    if (!inputs.program.empty() && (sameFile(path, inputs.program) || full == canonical(inputs.program)))
        return platform::Error{EEXIST, what + " " + path + " is the program itself; it would be overwritten"};
    // A hard link is one file under two names: writing the output would write the stored file.
    for (const auto& [folder, name] :
         {std::pair{std::optional(inputs.home), "home"}, std::pair{inputs.music, "music"},
          std::pair{inputs.resources, "resources"}})
        if (folder)
            if (const std::string linked = hardLinkedFileIn(path, folder->string()); !linked.empty())
                return platform::Error{EEXIST, what + " " + path + " is " + linked + " of the " + name +
                                                   " folder under another name (a hard link); it would be "
                                                   "overwritten"};
    for (const auto& input : inputs.files)
        if (sameFile(path, input) || full == canonical(input))
            return platform::Error{EEXIST, what + " " + path + " is the input " + input +
                                               "; it would be overwritten"};
    // Last: that an output would overwrite what the run reads or keeps says more than its name.
    return writable();
}

// A screenshot's picture and its text beside it, each an output on its own; `what` names the
// picture in the messages ("--screenshot").
platform::Expected<void> checkScreenshot(const std::string& path, const std::string& what,
                                         const Inputs& inputs) {
    if (auto ok = checkOutput(path, what, inputs, [&] { return platform::Screen::checkOutput(path); }); !ok)
        return ok;
    const std::string text = platform::Screen::textPathOf(path);
    return checkOutput(text, what + "'s text", inputs,
                       [&] { return checkWritable(text, "the screenshot's text"); });
}

platform::Expected<void> checkOutputs(const RunCommand::Options& options,
                                      const std::vector<std::string>& pictures, const Inputs& inputs) {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (options.speaker) {
        const std::string& path = *options.speaker;
        if (auto ok = checkOutput(path, "--speaker", inputs,
                                  [&] { return checkWritable(path, "the speaker's file"); });
            !ok)
            return ok;
        outputs.emplace_back(path, "--speaker");
    }
    if (options.screenshot) {
        const std::string& path = *options.screenshot;
        if (auto ok = checkScreenshot(path, "--screenshot", inputs); !ok)
            return ok;
        outputs.emplace_back(path, "--screenshot");
        outputs.emplace_back(platform::Screen::textPathOf(path), "--screenshot's text");
    }
    if (options.log) {
        const std::string& path = *options.log;
        if (auto ok = checkOutput(path, "--log", inputs, [&] { return checkWritable(path, "the log"); }); !ok)
            return ok;
        outputs.emplace_back(path, "--log");
    }
    for (const auto& picture : pictures) {
        outputs.emplace_back(picture, "the script's screenshot");
        outputs.emplace_back(platform::Screen::textPathOf(picture), "the script's screenshot's text");
    }
    // A script may write one picture again; no two options may write one file.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (outputs[i].second != outputs[j].second &&
                (canonical(outputs[i].first) == canonical(outputs[j].first) ||
                 sameFile(outputs[i].first, outputs[j].first)))
                return platform::Error{EEXIST, outputs[i].second + " " + outputs[i].first + " is also " +
                                                   outputs[j].second + " " + outputs[j].first +
                                                   "; one would overwrite the other"};
    return {};
}

// Hands the diagnostics back to standard error before the file closes.
struct LogFileCloser {
    void operator()(std::FILE* file) const {
        platform::logTo(nullptr);
        std::fclose(file);
    }
};

// A day file as the undo of a killed run names it, read as the application reads it.
std::optional<RunHome::StoredDay> storedDay(const std::string& path) {
    std::error_code error;
    // Read only when there: one the run noted but never wrote is no file to warn about.
    if (!path.ends_with(".day-archive") || !fs::is_regular_file(path, error))
        return std::nullopt;
    const auto date = Day::fileNameToDate(path);
    if (!date)
        return std::nullopt;
    auto day = Day::readArchive(path);
    if (!day)
        return std::nullopt;
    return RunHome::StoredDay{platform::Calendar::formatDay(date->midnight()), (*day)->getSteps()};
}

// The first file whose latest write failed, with its writer's reason: later failures follow from it
// or beside it (a full disk fails the export's archive, then a cache).
std::optional<platform::Error> anyUnwritten() {
    const auto failed = platform::failedWrites();
    if (failed.empty())
        return std::nullopt;
    return failed.front().second;
}

// A failed run leaves the home as it found it, so that running it again counts nothing twice.
platform::Error failedRun(RunHome& home, platform::Error why) {
    if (auto rolledBack = home.rollBack(); !rolledBack)
        why.message += "; " + rolledBack.error().message;
    return why;
}

// Each day the replay reaches (the start's, every midnight's and every clock change's), and each
// other day whose file the run changed: a lap cleared or edited in History, a day removed in More.
class DaysTouched {
public:
    DaysTouched() : m_filesBefore(dayFiles()), m_contentBefore(contents(m_filesBefore)) {
        note();
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::Application::kSignificantTimeChange, [this](auto&) { note(); });
    }
    // The day in progress, as the engine files it.
    void note() {
        const CalendarDate day = CalendarDate::of(Day::inProgress().midnight());
        if (find(day))
            return;
        std::error_code error;
        const std::string file = Day::getFilePath(day);
        const auto before = fs::last_write_time(file, error);
        m_days.push_back(seen(day, error ? std::nullopt : std::optional(before), true));
    }
    // Every day, reached or changed, as its saved file holds it: the days the run did not reach
    // (the user changed them) first, by date, then those it reached, in their order.
    std::vector<RunCommand::DayTotals> totals();
    // The user cleared steps of the day, or removed it. A file gone with it no longer keeps
    // earlier runs' steps.
    void clearedByUser(CalendarDate day) {
        Seen* cleared = find(day);
        if (!cleared) {
            m_changed.push_back(seen(day, before(Day::getFilePath(day)), false));
            cleared = &m_changed.back();
        }
        cleared->cleared = true;
        std::error_code error;
        if (!fs::exists(cleared->file, error))
            cleared->removed = true;
    }
    // Why a day, an edit, the settings or the playlist could not be stored, when one could not:
    // its latest save failed. A file
    // of the home that could not be read fails the run first: the run went on without it.
    // The files unsaved() names: their failure is said once, as the run's error.
    static bool namedByTheRun(const std::string& file) {
        if (auto date = Day::fileNameToDate(file); date && file == Day::getFilePath(*date))
            return true;
        if (file == settingsFilePath() || file == PlaylistArchive::path())
            return true;
        const std::string folder = fs::path(file).parent_path().string();
        return folder == platform::MailMessage::outboxFolder() ||
               folder == platform::MailMessage::draftsFolder();
    }
    static std::optional<platform::Error> unsaved() {
        if (auto unread = DamagedFile::firstUnreadable())
            return unread;
        for (const auto& [file, failed] : platform::failedWrites())
            if (auto date = Day::fileNameToDate(file); date && file == Day::getFilePath(*date))
                return platform::Error{failed.code, "the day " +
                                                        platform::Calendar::formatDay(date->midnight()) +
                                                        " could not be stored: " + failed.message};
        for (const auto& [file, failed] : platform::failedWrites()) {
            if (file == settingsFilePath())
                return platform::Error{failed.code, "the settings could not be stored: " + failed.message};
            if (file == PlaylistArchive::path())
                return platform::Error{failed.code, "the playlist could not be stored: " + failed.message};
        }
        // A mail the user sent or saved that its folder could not take is lost: the run did not do
        // what it was asked.
        for (const auto& [file, failed] : platform::failedWrites()) {
            const std::string folder = fs::path(file).parent_path().string();
            if (folder == platform::MailMessage::outboxFolder())
                return platform::Error{failed.code,
                                       "the mail could not be put into the outbox: " + failed.message};
            if (folder == platform::MailMessage::draftsFolder())
                return platform::Error{failed.code,
                                       "the mail could not be saved as a draft: " + failed.message};
        }
        return std::nullopt;
    }

private:
    using Times = std::map<std::string, fs::file_time_type>;
    struct Seen {
        std::string date;
        // By its calendar date, not an instant: the zone in force at the end may put that
        // instant on another date.
        CalendarDate day;
        std::string file;
        std::optional<fs::file_time_type> before;
        bool reached = true;
        bool cleared = false;
        bool removed = false;
    };
    static Seen seen(CalendarDate day, std::optional<fs::file_time_type> before, bool reached) {
        return {platform::Calendar::formatDay(day.midnight()), day, Day::getFilePath(day), before, reached};
    }
    // The day files of the home, with when each was last written.
    static Times dayFiles() {
        Times files;
        std::error_code error;
        for (fs::directory_iterator it(platform::Home::documents(), error), end; !error && it != end;
             it.increment(error)) {
            const std::string file = it->path().string();
            const auto date = Day::fileNameToDate(file);
            const auto written = fs::last_write_time(it->path(), error);
            if (date && file == Day::getFilePath(*date) && !error)
                files.emplace(file, written);
            error.clear();
        }
        return files;
    }
    // What each file held, as a digest: a day only looked at may be written again with the same
    // bytes (the lap details save what they show), and that changes nothing.
    static std::optional<size_t> contentOf(const std::string& file) {
        // Only what a day file can be: a pipe would never end, a device or a huge file is no day.
        std::error_code error;
        if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kLargestDayFile || error)
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        // In blocks: a character at a time costs a fifth of a short run in the sanitized builds.
        std::string bytes;
        std::vector<char> block(1 << 16);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            bytes.append(block.data(), static_cast<size_t>(in.gcount()));
        if (in.bad())
            return std::nullopt;
        return std::hash<std::string>{}(bytes);
    }
    static std::map<std::string, std::optional<size_t>> contents(const Times& files) {
        std::map<std::string, std::optional<size_t>> digests;
        for (const auto& [file, written] : files)
            digests.emplace(file, contentOf(file));
        return digests;
    }
    bool changed(const std::string& file, fs::file_time_type written) const {
        const auto earlier = before(file);
        if (!earlier)
            return true;
        if (*earlier == written)
            return false;
        const auto digest = m_contentBefore.find(file);
        return digest == m_contentBefore.end() || !digest->second || digest->second != contentOf(file);
    }
    std::optional<fs::file_time_type> before(const std::string& file) const {
        const auto it = m_filesBefore.find(file);
        return it == m_filesBefore.end() ? std::nullopt : std::optional(it->second);
    }
    Seen* find(CalendarDate day) {
        for (auto* list : {&m_days, &m_changed})
            for (auto& seen : *list)
                if (seen.day == day)
                    return &seen;
        return nullptr;
    }
    // Those the run did not reach whose file it wrote or removed all the same.
    void noteChangedFiles() {
        const Times now = dayFiles();
        std::vector<std::string> changed;
        for (const auto& [file, written] : now)
            if (this->changed(file, written))
                changed.push_back(file);
        for (const auto& [file, written] : m_filesBefore)
            if (!now.contains(file))
                changed.push_back(file);
        for (const std::string& file : changed)
            if (const auto day = Day::fileNameToDate(file); day && !find(*day))
                m_changed.push_back(seen(*day, before(file), false));
    }

    const Times m_filesBefore;
    const std::map<std::string, std::optional<size_t>> m_contentBefore;
    std::vector<Seen> m_days;
    std::vector<Seen> m_changed;
    platform::ObserverToken m_token;
};

RunCommand::Heartrate averageHeartrate(const Day& day) {
    RunCommand::Heartrate heartrate;
    uint64_t sum = 0;
    for (const auto& lap : day.laps) {
        for (uint32_t bpm : lap->heartrates) {
            if (bpm == 0)
                continue;
            sum += bpm;
            ++heartrate.minutes;
        }
    }
    if (heartrate.minutes != 0)
        heartrate.beatsPerMinute = static_cast<uint32_t>(sum / heartrate.minutes);
    return heartrate;
}

std::vector<RunCommand::DayTotals> DaysTouched::totals() {
    noteChangedFiles();
    std::vector<const Seen*> all;
    for (const Seen& seen : m_changed)
        all.push_back(&seen);
    std::sort(all.begin(), all.end(), [](const Seen* a, const Seen* b) { return a->day < b->day; });
    for (const Seen& seen : m_days)
        all.push_back(&seen);
    std::vector<RunCommand::DayTotals> days;
    for (const Seen* each : all) {
        const Seen& seen = *each;
        RunCommand::DayTotals totals;
        totals.date = seen.date;
        const auto day = Day::loadDay(seen.day);
        totals.steps = day->getSteps();
        totals.distanceMeters = day->getDistance();
        totals.activeSeconds = day->getTime();
        totals.calories = day->getCalories();
        totals.heartrate = averageHeartrate(*day);
        totals.dayFile = seen.file;
        std::error_code error;
        const auto after = fs::last_write_time(seen.file, error);
        totals.dayFileWritten = !error && (!seen.before || after != *seen.before);
        totals.dayFileBefore = seen.before.has_value();
        totals.removedByUser = seen.removed;
        // What the user took from a day the run never reached, or from a file there before the
        // run that went whole, was earlier runs' too.
        totals.clearedEarlierSteps = seen.cleared && seen.before && (seen.removed || !seen.reached);
        days.push_back(std::move(totals));
    }
    return days;
}

// Now, as the phone's clock shows it.
RunCommand::Moment momentNow() {
    const platform::Date now = platform::now();
    const platform::DateComponents parts = platform::Calendar::components(now);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", parts.hour, parts.minute);
    return {platform::Calendar::formatDay(now), time};
}

} // namespace

void RunCommand::requestStop() {
    g_stopRequested.store(true);
    // Posted rather than stopped directly: a loop that is not running yet stops when it starts.
    platform::RunLoop::performOnMain([] { platform::RunLoop::main().stop(); });
}

void RunCommand::clearStop() {
    g_stopRequested.store(false);
}

std::string RunCommand::usage() {
    return "usage: zirezudiz [--home DIR] --accel FILE [--gpx FILE] [--audio-in FILE.wav]\n"
           "           [--speaker FILE.wav] [--music DIR] [--script FILE|-] [--real-time] [--screenshot "
           "FILE.png]\n"
           "           [--check-layout] [--network] [--resources DIR] [--log FILE] [--verbose]\n"
           "       zirezudiz --help | --version\n";
}

std::string RunCommand::help() {
    return usage() +
           "\n"
           "Runs the pedometer on a recorded walk and reports each day it stored.\n"
           "\n"
           "  --home DIR          the phone's data folder (default: $XDG_DATA_HOME/zirezudiz, else\n"
           "                      $HOME/.local/share/zirezudiz)\n"
           "  --accel FILE        the accelerometer recording to replay (required): CSV with the\n"
           "                      header t,x,y,z, t in seconds, x y z in g, 1 to 1000 samples a second\n"
           "  --gpx FILE          a GPX 1.1 track (trk/trkseg/trkpt, each with a time) the location\n"
           "                      receiver replays beside it; a point's accuracy is zz:hacc, else\n"
           "                      hdop x 5 m, else 10 m\n"
           "  --audio-in FILE.wav the heart-rate sensor's signal in the audio jack, looped\n"
           "  --speaker FILE.wav  writes every sound the phone plays into this file\n"
           "  --music DIR         the folder of the phone's music library\n"
           "  --script FILE|-     touches and device commands to play (-: standard input)\n"
           "  --real-time         plays in the wall clock's time, not as fast as it can\n"
           "  --screenshot FILE.png  the last screen as a PNG, with its text in FILE.txt\n"
           "  --check-layout      fails the run on a text cut off or a control out of reach\n"
           "  --network           the phone launches with its network on, so the launch's install\n"
           "                      tracker and download ping go out; without it the phone launches\n"
           "                      offline and sends neither, not even after the script's network on\n"
           "  --resources DIR     the resources to use in place of those beside the program\n"
           "  --log FILE          writes every log line into FILE: the warnings, which standard\n"
           "                      error shows too, and the diagnostics, which it does not\n"
           "  --verbose           shows the diagnostics on standard error as well\n"
           "  --help, --version   prints this help or the version\n"
           "\n"
           "A script holds one command a line (# starts a comment); start it with a wait:\n"
           "  touches   tap TARGET | tap X Y, cell TABLE SECTION ROW, delete TABLE SECTION ROW,\n"
           "            move TABLE SECTION ROW TO-SECTION TO-ROW, tab TITLE|INDEX, alert TITLE|INDEX,\n"
           "            sheet TITLE|INDEX, back, bar left|right, slide TARGET DX... [decelerate],\n"
           "            scroll TARGET DY... [decelerate], type TARGET TEXT, switch TARGET,\n"
           "            slider TARGET VALUE, segment TARGET INDEX, pick TARGET COMPONENT ROW,\n"
           "            pick TARGET yyyy-MM-dd, link WEBVIEW ADDRESS, page WEBVIEW ADDRESS\n"
           "  time      wait SECONDS, clock yyyy-MM-dd HH:mm[:ss] (not with --real-time), zone TZ\n"
           "  screen    dump, screenshot FILE.png (with its text in FILE.txt), layout\n"
           "  device    background, foreground, lock, unlock, cover, uncover, url ADDRESS,\n"
           "            mail sent|saved|cancelled|failed, network on|off, browser on|off,\n"
           "            rotate portrait|upside-down|landscape-left|landscape-right|face-up|face-down\n"
           "            memory-warning\n"
           "  adverts   adverts wait|show, adnet banner|interstitial|show|close|state|answer PATH|page URL\n"
           "            richmedia toast|banner|fullscreen WORDS, richmedia profile\n"
           "A TARGET is a view's name, label, text or title, or a path of them (mainView/startButton).\n"
           "\n"
           "Exit status: 0 the run went through (also when Ctrl-C ended it early), 1 bad input or a\n"
           "failure while running (the home is left as it was), 2 a usage error. A run's error is the\n"
           "last line of standard error, after \"zirezudiz: error: \".\n";
}

std::string RunCommand::findResources(const std::string& executable) {
    return platform::Bundle::resourcesBeside(executable);
}

platform::Expected<std::string> RunCommand::chooseResources(const Options& options,
                                                            const std::string& executable) {
    if (!options.resources) {
        std::string beside = findResources(executable);
        if (beside.empty())
            return platform::Error{ENOENT, "cannot start the application: no resources beside the program "
                                           "or in <prefix>/share/zirezudiz"};
        return beside;
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::path(*options.resources) / "Info.plist", error))
        return platform::Error{ENOENT, "--resources " + *options.resources + " holds no Info.plist"};
    return fs::absolute(*options.resources, error).lexically_normal().string();
}

platform::Expected<RunCommand::Options>
RunCommand::parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    // A value given twice is a slip (two recordings, two homes): which one the user meant is not ours to
    // guess.
    std::vector<std::string> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--real-time") {
            options.realTime = true;
            continue;
        }
        if (arg == "--check-layout") {
            options.checkLayout = true;
            continue;
        }
        if (arg == "--network") {
            options.network = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        std::optional<std::string>* valued = arg == "--home"         ? &options.home
                                             : arg == "--gpx"        ? &options.gpx
                                             : arg == "--speaker"    ? &options.speaker
                                             : arg == "--music"      ? &options.music
                                             : arg == "--script"     ? &options.script
                                             : arg == "--screenshot" ? &options.screenshot
                                             : arg == "--audio-in"   ? &options.audioIn
                                             : arg == "--resources"  ? &options.resources
                                             : arg == "--log"        ? &options.log
                                                                     : nullptr;
        if (valued || arg == "--accel") {
            if (!hasValue)
                return platform::Error{EINVAL, arg + " needs a value after it"};
            if (std::find(given.begin(), given.end(), arg) != given.end())
                return platform::Error{EINVAL, arg + " is given twice; a run takes one"};
            given.push_back(arg);
            if (valued)
                *valued = arguments[++i];
            else
                options.accel = arguments[++i];
            continue;
        }
        if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos)
            return platform::Error{EINVAL, "unknown option \"" + arg + "\" (give the value after a space: " +
                                               arg.substr(0, equals) + " " + arg.substr(equals + 1) + ")"};
        if (arg.starts_with("-"))
            return platform::Error{EINVAL, "unknown option \"" + arg + "\""};
        return platform::Error{EINVAL, "unexpected word \"" + arg + "\"; every value follows its option"};
    }
    if (options.accel.empty() && !options.help && !options.version)
        return platform::Error{EINVAL, "--accel FILE is required"};
    return options;
}

platform::Expected<RunCommand::Totals> RunCommand::run(const Options& options) {
    // Everything that can be checked is checked before the home folder is touched.
    if (!platform::Bundle::main().objectForInfoDictionaryKey("NSMainNibFile"))
        return platform::Error{ENOENT, "cannot start the application: no resources (Info.plist) in " +
                                           platform::Bundle::main().bundlePath()};
    for (const auto& [input, option] :
         {std::pair{std::optional(options.accel), "--accel"}, std::pair{options.gpx, "--gpx"},
          std::pair{options.audioIn, "--audio-in"}})
        if (input)
            if (auto found = checkInput(*input, option); !found)
                return found.error();
    std::error_code error;
    if (options.music) {
        struct stat info {};
        const int why = ::stat(options.music->c_str(), &info) == 0 ? 0 : errno;
        if (why != 0 || !S_ISDIR(info.st_mode))
            return platform::Error{ENOTDIR,
                                   "--music " + *options.music +
                                       (why == 0 ? " is a file; it takes the folder of the music library"
                                        : why == ENOENT ? ": no such folder"
                                                        : std::string(": ") + std::strerror(why))};
    }
    // ---- location receiver: the track is checked before anything is written, too, on a thread of
    // its own while the recording is checked, and then read again point by point as the replay
    // reaches them ----
    std::optional<platform::Expected<platform::GpxFile>> checkedTrack;
    platform::Thread trackCheck("track check",
                                [&] { checkedTrack.emplace(platform::GpxFile::open(*options.gpx)); });
    if (options.gpx)
        trackCheck.start();
    auto recording = platform::AccelFile::open(options.accel);
    trackCheck.join();
    if (!recording)
        return recording.error();
    std::optional<platform::GpxFile> track;
    if (checkedTrack) {
        if (!*checkedTrack)
            return checkedTrack->error();
        track = std::move(checkedTrack->value());
    }
    if (options.home && options.home->empty())
        return platform::Error{EINVAL, "--home names no folder (an empty name)"};
    // Without HOME the data directory would be a folder named after the program in whatever folder
    // the run starts in: the next run, started elsewhere, would not find the days.
    if (!options.home && fs::path(platform::Home::root()).is_relative())
        return platform::Error{ENOENT, "no home folder: neither XDG_DATA_HOME nor HOME names a folder "
                                       "from the root (/); give one with --home DIR"};
    fs::path homeRoot = fs::absolute(options.home ? *options.home : platform::Home::root(), error);
    // "link/.." is the folder the link's target is in, as the system resolves it, not the one the
    // text names.
    homeRoot =
        std::any_of(homeRoot.begin(), homeRoot.end(), [](const fs::path& part) { return part == ".."; })
            ? fs::weakly_canonical(homeRoot, error)
            : homeRoot.lexically_normal();
    if (!homeRoot.has_filename())
        homeRoot = homeRoot.parent_path();
    Inputs inputs{{options.accel},
                  canonical(homeRoot.string()),
                  options.music ? std::optional(canonical(*options.music)) : std::nullopt,
                  platform::Bundle::main().bundlePath().empty()
                      ? std::nullopt
                      : std::optional(canonical(platform::Bundle::main().bundlePath())),
                  fs::read_symlink("/proc/self/exe", error).string()};
    inputs.linkedFromHome = foldersLinkedFrom(homeRoot.string());
    inputs.homeFolders = foldersOfHome(homeRoot.string());
    for (const auto* input : {&options.gpx, &options.audioIn, &options.script})
        if (*input && **input != "-")
            inputs.files.push_back(**input);
    std::optional<std::string> scriptText;
    std::vector<std::string> pictures;
    if (options.script) {
        auto text = readScript(*options.script);
        if (!text)
            return text.error();
        platform::Window window;
        std::ostringstream ignored;
        std::istringstream lines(*text);
        const std::string name = *options.script == "-" ? "standard input" : *options.script;
        // The ad SDK's commands are known to the check as well as to the run.
        ADNDeviceCommands::install();
        AdvertDeviceCommands::install();
        RMDeviceCommands::install();
        platform::TouchScript checker(window, ignored);
        checker.setOutputCheck(
            [&inputs](const std::string& path) { return checkScreenshot(path, "screenshot", inputs); });
        if (auto checked = checker.check(lines, name, &pictures); !checked)
            return checked.error();
        scriptText = std::move(*text);
    }
    if (auto checked = checkOutputs(options, pictures, inputs); !checked)
        return checked.error();
    // Log lines from here on go to the log file too; the run's own messages stay on standard error.
    std::unique_ptr<std::FILE, LogFileCloser> logFile;
    if (options.log) {
        logFile.reset(std::fopen(options.log->c_str(), "we"));
        if (!logFile)
            return platform::Error{errno,
                                   "cannot write the log " + *options.log + ": " + std::strerror(errno)};
        platform::logTo(logFile.get());
    }
    // Heart-rate sensor: its recording plays (looped) into the audio jack.
    auto& jack = platform::AudioJack::shared();
    if (options.audioIn) {
        if (auto played = jack.play(*options.audioIn, true); !played)
            return audioError(*options.audioIn, played.error());
    }
    if (options.home)
        platform::Home::setRoot(homeRoot.string());
    if (options.music)
        platform::MusicLibrary::setFolder(fs::absolute(*options.music, error).string());
    auto home = RunHome::open(platform::Home::root(), storedDay);
    if (!home) {
        jack.stop();
        return home.error();
    }
    // A run that could not be undone does not start: its failure would leave half a day behind.
    if (auto taken = home->takeSnapshot(); !taken) {
        jack.stop();
        if (auto rolledBack = home->rollBack(); !rolledBack)
            platform::warn(rolledBack.error().message);
        return taken.error();
    }
    home->removeStaleTemporaries();
    platform::forgetFailedWrites();
    // Said once, in the run's error, for the files whose failure fails the run.
    struct NamedAtEnd {
        NamedAtEnd() { platform::setFailuresNamedAtEnd(&DaysTouched::namedByTheRun); }
        ~NamedAtEnd() { platform::setFailuresNamedAtEnd(nullptr); }
        NamedAtEnd(const NamedAtEnd&) = delete;
        NamedAtEnd& operator=(const NamedAtEnd&) = delete;
    } namedAtEnd;
    DamagedFile::forgetUnreadable();
    if (options.speaker) {
        if (auto opened = platform::Speaker::open(*options.speaker); !opened) {
            jack.stop();
            return failedRun(*home, opened.error());
        }
    }

    // Heart-rate sensor: plugged in and switched on in the settings the application reads, so
    // counting starts the monitor. The application reads the setting from the file, so a write of
    // it that fails fails the run: forgiven once a later save went through, it used to leave the
    // monitor off for the whole run and no pulse stored, that later save carrying the setting off.
    if (options.audioIn) {
        Config settings(true);
        settings.doUseHeartSensorMonitor = true;
        settings.saveState();
        if (auto failed = platform::failedWrite(settings.filePath)) {
            jack.stop();
            platform::Speaker::discard();
            // A write the journal refused names the journal, as at the run's end.
            return failedRun(*home, platform::journalFailure().value_or(*failed));
        }
        jack.plug();
    }

    Totals totals;
    DaysTouched days;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::ObserverToken> kinds;
    kinds.push_back(center.addObserver(&totals, note::playWalk, [&totals](auto&) { ++totals.walkSteps; }));
    kinds.push_back(center.addObserver(&totals, note::playJog, [&totals](auto&) { ++totals.jogSteps; }));
    kinds.push_back(center.addObserver(&totals, note::playRun, [&totals](auto&) { ++totals.runSteps; }));
    // Why the days may end with fewer steps than were heard, as it happens.
    double recordingEnd = 0.0; // on the monotonic clock
    kinds.push_back(
        center.addObserver(&totals, note::stepNotCounted, [&totals](auto&) { ++totals.heardPaused; }));
    kinds.push_back(center.addObserver(&totals, note::idleStopped, [&](const platform::Notification& n) {
        const double unplayed = recordingEnd - platform::monotonicNow();
        totals.idleStop =
            IdleStop{momentNow(), counting::idleStopHoursIn(n).value_or(0.0), std::max(0.0, unplayed), true};
    }));
    kinds.push_back(center.addObserver(&totals, note::startCounting, [&totals](auto&) {
        if (totals.idleStop)
            totals.idleStop->lasting = false;
    }));
    kinds.push_back(center.addObserver(&totals, note::stepsCleared, [&](const platform::Notification& n) {
        const auto cleared = counting::stepsClearedIn(n);
        if (!cleared)
            return;
        days.clearedByUser(cleared->day);
        if (cleared->steps == 0)
            return;
        totals.clearedSteps += cleared->steps;
        // One removal of several days is one moment.
        if (const RunCommand::Moment at = momentNow(); totals.clearedAt.empty() ||
                                                       totals.clearedAt.back().day != at.day ||
                                                       totals.clearedAt.back().time != at.time)
            totals.clearedAt.push_back(at);
    }));

    std::optional<platform::Error> scriptError;
    bool started = false;
    platform::setApplicationMainLoopDriver([&](platform::ApplicationDelegate& delegate) {
        started = true;
        // Nothing is played over a file the launch could not read.
        scriptError = DamagedFile::firstUnreadable();
        auto& application = platform::Application::shared();
        auto& loop = platform::RunLoop::main();
        // The application ends itself (saveConfigAndExit: "Reset all settings" and the sheets that
        // quit it) as a process ends: nothing after it is played, counted or stored.
        std::atomic<bool> exited{false};
        application.setExitHandler([&](int status) {
            if (exited.exchange(true))
                return;
            totals.exitStatus = status;
            totals.quitAt = momentNow();
            loop.stop();
        });
        platform::TimeChangeMonitor timeChanges;
        timeChanges.start();
        auto& accelerometer = platform::Accelerometer::shared();
        // ---- location receiver ----
        auto& receiver = platform::LocationReceiver::shared();
        // The phone's walk ends with its recording: a longer track adds no leg, distance or step
        // past it, however long the script waits.
        accelerometer.onRunOut = [&receiver] { receiver.stop(); };
        accelerometer.play(*recording, platform::now());
        if (options.gpx && !accelerometer.hasRunOut())
            receiver.play(*track, platform::now());
        // ---- end of location receiver ----
        // On the monotonic clock: a script that sets the wall clock does not cut the replay short.
        // The run ends with the recording, so that no time past it counts as active: the steps
        // and the part-window since the engine's last 5-s store are saved as the phone saves them
        // on quitting.
        const double end = platform::monotonicNow() + recording->duration();
        recordingEnd = end;
        if (scriptText && delegate.window && !scriptError) {
            platform::TouchScript script(*delegate.window, std::cout);
            script.device().setTimeChangeMonitor(&timeChanges);
            script.setStopFlag(&g_stopRequested);
            script.setEndedFlag(&exited);
            script.setCheckLayout(options.checkLayout);
            std::istringstream lines(*scriptText);
            auto ran = script.run(lines, *options.script == "-" ? "standard input" : *options.script);
            if (!ran)
                scriptError = ran.error();
        }
        const double remaining = end - platform::monotonicNow();
        if (!exited && !scriptError && !g_stopRequested.load() && remaining > 0.0) {
            if (auto reach = platform::DeviceCommands::allowsTimeToPass(remaining); !reach)
                scriptError = platform::Error{reach.error().code,
                                              "the rest of the recording: " + reach.error().message};
            else
                loop.runFor(remaining);
        }
        totals.interrupted = g_stopRequested.load();
        days.note();
        if (delegate.window)
            totals.screen = platform::Screen(*delegate.window).textDump();
        if (delegate.window && options.screenshot && !scriptError) {
            auto written = platform::Screen(*delegate.window).writeScreenshot(*options.screenshot);
            if (!written) {
                scriptError = written.error();
            } else {
                totals.screenshot = *options.screenshot;
                totals.screenText = *written;
            }
        }
        accelerometer.stop();
        accelerometer.suspended = false;
        accelerometer.onRunOut = nullptr;
        receiver.stop();
        if (!exited)
            application.terminate();
        timeChanges.stop();
        application.setExitHandler(nullptr);
        return totals.exitStatus;
    });
    platform::ApplicationMain(0, nullptr, nullptr, nullptr);
    // The usage report of the closing session, crash notices and advert checks are sent by workers
    // of their own that write into the home; the run is over (and its home may be rolled back or
    // handed to the next run) only once they have ended: within the exit's bound, or cancelled.
    if (!platform::WorkerGroup::finishAll())
        std::cerr << "zirezudiz: work for the network was cancelled as the run ended\n";
    platform::setApplicationMainLoopDriver(nullptr);
    kinds.clear();
    // On the diagnostic stream, as the report's figures are the day's: what saving cost this run,
    // on the application's thread and on the writer thread that flushed the files.
    const auto autosaves = ZirezudizDelegate::autosaveCost();
    const auto writer = platform::deferredWriteFigures();
    char cost[160];
    std::snprintf(cost, sizeof cost,
                  "Autosaves: %llu in %.6f s; writer thread: %llu files in %llu rounds, %.6f s",
                  static_cast<unsigned long long>(autosaves.saves), autosaves.seconds,
                  static_cast<unsigned long long>(writer.files),
                  static_cast<unsigned long long>(writer.rounds), writer.seconds);
    platform::log(cost);

    // Heart-rate sensor: the process ends here, and with it the microphone; then the jack falls
    // silent.
    if (HeartSensor::sharedInstance().isListening())
        HeartSensor::sharedInstance().stopListening();
    jack.stop();
    if (!started)
        scriptError =
            platform::Error{EINVAL, "cannot start the application: its main interface or delegate is "
                                    "missing from " +
                                        platform::Bundle::main().bundlePath()};
    // A write the home refused (it is no longer the folder the run opened, or another run holds a
    // folder it made) says more than the save it failed.
    if (auto refused = home->refusedWrite())
        scriptError = refused;
    if (!scriptError) {
        scriptError = days.unsaved();
    } else if (!home->refusedWrite()) {
        // A file that could not be written (a full disk) is why a later step found nothing to act
        // on, an export that never reached the composer: the run's error leads with it.
        std::optional<platform::Error> cause = days.unsaved();
        if (!cause)
            cause = anyUnwritten();
        if (cause && scriptError->message.find(cause->message) == std::string::npos)
            scriptError = platform::Error{cause->code, cause->message + "; then " + scriptError->message};
    }
    // A change the journal could not record was not made: the run did not do what it was asked.
    platform::settleWrites();
    // The changes it refused are why later steps found nothing to act on: the error leads with it.
    if (auto refused = platform::journalFailure(); refused && !scriptError)
        scriptError = *refused;
    else if (refused && scriptError->message.find(refused->message) == std::string::npos)
        scriptError = platform::Error{refused->code, refused->message + "; then " + scriptError->message};
    if (scriptError) {
        platform::Speaker::discard();
        return failedRun(*home, *scriptError);
    }
    if (auto closed = platform::Speaker::close(); !closed)
        return failedRun(*home, closed.error());
    if (auto kept = home->dropSnapshot(); !kept)
        return failedRun(*home, kept.error());
    // The application saved the day and the settings when it terminated; read them as stored.
    const Config stored(true);
    totals.metric = stored.isMetric();
    totals.paused = stored.isPaused;
    totals.days = days.totals();
    totals.track = options.gpx.has_value();
    return totals;
}
