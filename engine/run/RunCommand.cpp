#include "engine/run/RunCommand.h"

#include "ads/adnet/ADNDeviceCommands.h"
#include "ads/inhouse/AdvertDeviceCommands.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "engine/HeartSensor.h"
#include "engine/run/RunHome.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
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
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/media/MusicLibrary.h"
#include "platform/media/Speaker.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The engine stores a window every 5 s; running this much past the recording stores the last one.
constexpr double kSettleSeconds = 5.0;

std::atomic<bool> g_stopRequested{false};

// The screen's picture at `png` and its text dump beside it, with ".txt" in place of ".png".
platform::Expected<std::pair<std::string, std::string>>
writeScreen(platform::Window& window, const std::string& png, const std::string& text) {
    if (auto written = platform::Screen(window).writePng(png); !written)
        return written.error();
    std::string textPath = fs::path(png).replace_extension(".txt").string();
    if (auto written = platform::writeFileAtomically(textPath, text); !written)
        return written.error();
    return std::pair{png, textPath};
}

platform::Expected<std::string> readScript(const std::string& path) {
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::error_code error;
    if (fs::is_directory(path, error))
        return platform::Error{EISDIR, "the script " + path + " is a folder, not a file"};
    auto bytes = platform::readFile(path);
    if (!bytes)
        return platform::Error{bytes.error().code, "cannot read the script " + path};
    return std::string(bytes->begin(), bytes->end());
}

// An input that is missing or a folder is named as such, once, before any reader logs about it.
platform::Expected<void> checkInput(const std::string& path, const std::string& option) {
    std::error_code error;
    if (fs::is_directory(path, error))
        return platform::Error{EISDIR, option + " " + path + " is a folder; it takes " +
                                           (option == "--audio-in" ? "a WAV file" : "a file")};
    if (!fs::exists(path, error))
        return platform::Error{ENOENT, option + " " + path + ": no such file"};
    return {};
}

// Outside words for a heart-rate signal that cannot be played.
platform::Error audioError(const std::string& path) {
    return {EINVAL, "--audio-in " + path + " is not a sound file we can read (a WAV file, 8 to 32 bits)"};
}

// The run's outputs must not replace any of its inputs, however they are spelled.
// A picture's or sound's folder must exist, or be the home folder, which the run makes before it
// writes anything else.
platform::Expected<void> checkOutput(const std::string& path, const std::string& what, const fs::path& home) {
    std::error_code error;
    const fs::path folder = fs::absolute(fs::path(path).parent_path(), error).lexically_normal();
    if (folder == home && !fs::exists(home, error) && fs::path(path).has_filename())
        return {};
    return what.empty() ? platform::Screen::checkOutput(path) : checkWritable(path, what);
}

platform::Expected<void> checkOutputs(const RunCommand::Options& options,
                                      const std::vector<std::string>& pictures, const fs::path& home) {
    std::vector<std::string> inputs{options.accel};
    for (const auto* input : {&options.gpx, &options.audioIn, &options.script})
        if (*input && **input != "-")
            inputs.push_back(**input);
    std::vector<std::pair<std::string, std::string>> outputs;
    if (options.speaker) {
        if (auto ok = checkOutput(*options.speaker, "the speaker's file", home); !ok)
            return ok;
        outputs.emplace_back(*options.speaker, "--speaker");
    }
    if (options.screenshot) {
        if (auto ok = checkOutput(*options.screenshot, "", home); !ok)
            return ok;
        outputs.emplace_back(*options.screenshot, "--screenshot");
        outputs.emplace_back(fs::path(*options.screenshot).replace_extension(".txt").string(),
                             "--screenshot's text");
    }
    for (const auto& picture : pictures)
        outputs.emplace_back(picture, "the script's screenshot");
    for (const auto& [output, what] : outputs)
        for (const auto& input : inputs)
            if (sameFile(output, input))
                return platform::Error{EEXIST, what + " " + output + " is the input " + input +
                                                   "; it would be overwritten"};
    return {};
}

// Each day the replay reaches: the start's, every midnight's and every clock change's.
class DaysTouched {
public:
    DaysTouched() {
        note(platform::now());
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::Application::kSignificantTimeChange, [this](auto&) { note(platform::now()); });
    }
    void note(platform::Date date) {
        const std::string day = platform::Calendar::formatDay(date);
        for (const auto& seen : m_days)
            if (seen.date == day)
                return;
        std::error_code error;
        const std::string file = Day::getFilePath(date);
        const auto before = fs::last_write_time(file, error);
        m_days.push_back({day, date, file, error ? std::nullopt : std::optional(before)});
    }
    std::vector<RunCommand::DayTotals> totals() const;

private:
    struct Seen {
        std::string date;
        platform::Date when;
        std::string file;
        std::optional<fs::file_time_type> before;
    };
    std::vector<Seen> m_days;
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

std::vector<RunCommand::DayTotals> DaysTouched::totals() const {
    std::vector<RunCommand::DayTotals> days;
    for (const Seen& seen : m_days) {
        RunCommand::DayTotals totals;
        totals.date = seen.date;
        const auto day = Day::loadDay(seen.when);
        totals.steps = day->getSteps();
        totals.distanceMeters = day->getDistance();
        totals.activeSeconds = day->getTime();
        totals.calories = day->getCalories();
        totals.heartrate = averageHeartrate(*day);
        totals.dayFile = seen.file;
        std::error_code error;
        const auto after = fs::last_write_time(seen.file, error);
        totals.dayFileWritten = !error && (!seen.before || after != *seen.before);
        days.push_back(std::move(totals));
    }
    return days;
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
           "           [--check-layout]\n"
           "       zirezudiz --help | --version\n";
}

std::string RunCommand::findResources(const std::string& executable) {
    return platform::Bundle::resourcesBeside(executable);
}

platform::Expected<RunCommand::Options>
RunCommand::parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--home" && hasValue)
            options.home = arguments[++i];
        else if (arg == "--accel" && hasValue)
            options.accel = arguments[++i];
        else if (arg == "--gpx" && hasValue)
            options.gpx = arguments[++i];
        // Device options
        else if (arg == "--speaker" && hasValue)
            options.speaker = arguments[++i];
        else if (arg == "--music" && hasValue)
            options.music = arguments[++i];
        else if (arg == "--script" && hasValue)
            options.script = arguments[++i];
        else if (arg == "--real-time")
            options.realTime = true;
        else if (arg == "--screenshot" && hasValue)
            options.screenshot = arguments[++i];
        else if (arg == "--check-layout")
            options.checkLayout = true;
        else if (arg == "--audio-in" && hasValue)
            options.audioIn = arguments[++i];
        else
            return platform::Error{EINVAL, "unknown or incomplete option \"" + arg + "\""};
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
    std::error_code error;
    fs::path homeRoot =
        fs::absolute(options.home ? *options.home : platform::Home::root(), error).lexically_normal();
    if (!homeRoot.has_filename())
        homeRoot = homeRoot.parent_path();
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
        platform::TouchScript checker(window, ignored);
        checker.setOutputCheck(
            [&homeRoot](const std::string& path) { return checkOutput(path, "", homeRoot); });
        if (auto checked = checker.check(lines, name, &pictures); !checked)
            return checked.error();
        scriptText = std::move(*text);
    }
    if (auto checked = checkOutputs(options, pictures, homeRoot); !checked)
        return checked.error();
    if (options.music && !fs::is_directory(*options.music, error))
        return platform::Error{ENOTDIR, "--music: no folder at " + *options.music};
    // Heart-rate sensor: its recording plays (looped) into the audio jack.
    auto& jack = platform::AudioJack::shared();
    if (options.audioIn) {
        if (auto played = jack.play(*options.audioIn, true); !played)
            return audioError(*options.audioIn);
    }
    if (options.home)
        platform::Home::setRoot(homeRoot.string());
    if (options.music)
        platform::MusicLibrary::setFolder(fs::absolute(*options.music, error).string());
    auto home = RunHome::open(platform::Home::root());
    if (!home) {
        jack.stop();
        return home.error();
    }
    // Without a snapshot a failing run still stops, but what it saved until then stays.
    const bool canRollBack = home->takeSnapshot().ok();
    if (!canRollBack)
        home->dropSnapshot();
    if (options.speaker) {
        if (auto opened = platform::Speaker::open(*options.speaker); !opened) {
            jack.stop();
            if (canRollBack)
                home->rollBack();
            return opened.error();
        }
    }

    // Heart-rate sensor: plugged in and switched on in the settings the application reads, so
    // counting starts the monitor.
    if (options.audioIn) {
        Config settings(true);
        settings.doUseHeartSensorMonitor = true;
        settings.saveState();
        jack.plug();
    }

    Totals totals;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::ObserverToken> kinds;
    kinds.push_back(center.addObserver(&totals, note::playWalk, [&totals](auto&) { ++totals.walkSteps; }));
    kinds.push_back(center.addObserver(&totals, note::playJog, [&totals](auto&) { ++totals.jogSteps; }));
    kinds.push_back(center.addObserver(&totals, note::playRun, [&totals](auto&) { ++totals.runSteps; }));

    DaysTouched days;
    std::optional<platform::Error> scriptError;
    bool started = false;
    platform::setApplicationMainLoopDriver([&](platform::ApplicationDelegate& delegate) {
        started = true;
        auto& application = platform::Application::shared();
        auto& loop = platform::RunLoop::main();
        bool exited = false;
        application.setExitHandler([&](int status) {
            exited = true;
            totals.exitStatus = status;
            loop.stop();
        });
        platform::TimeChangeMonitor timeChanges;
        timeChanges.start();
        auto& accelerometer = platform::Accelerometer::shared();
        accelerometer.play(*recording, platform::now());
        // ---- location receiver ----
        auto& receiver = platform::LocationReceiver::shared();
        if (options.gpx)
            receiver.play(*track, platform::now());
        // ---- end of location receiver ----
        // On the monotonic clock: a script that sets the wall clock does not cut the replay short.
        const double end = platform::monotonicNow() + recording->duration() + kSettleSeconds;
        if (scriptText && delegate.window) {
            platform::TouchScript script(*delegate.window, std::cout);
            script.device().setTimeChangeMonitor(&timeChanges);
            script.setStopFlag(&g_stopRequested);
            script.setCheckLayout(options.checkLayout);
            std::istringstream lines(*scriptText);
            auto ran = script.run(lines, *options.script == "-" ? "standard input" : *options.script);
            if (!ran)
                scriptError = ran.error();
        }
        const double remaining = end - platform::monotonicNow();
        if (!exited && !scriptError && !g_stopRequested.load() && remaining > 0.0)
            loop.runFor(remaining);
        totals.interrupted = g_stopRequested.load();
        days.note(platform::now());
        if (delegate.window)
            totals.screen = platform::Screen(*delegate.window).textDump();
        if (delegate.window && options.screenshot && !scriptError) {
            if (auto written = writeScreen(*delegate.window, *options.screenshot, totals.screen); !written)
                scriptError = written.error();
            else
                std::tie(totals.screenshot, totals.screenText) = *written;
        }
        accelerometer.stop();
        accelerometer.suspended = false;
        receiver.stop();
        if (!exited)
            application.terminate();
        timeChanges.stop();
        application.setExitHandler(nullptr);
        return totals.exitStatus;
    });
    platform::ApplicationMain(0, nullptr, nullptr, nullptr);
    // The usage report of the closing session is written by a worker of its own; the run is over
    // (and its home may be rolled back or handed to the next run) only once that write is done.
    if (!UsageAnalytics::waitForUploads())
        std::cerr << "zirezudiz: the usage report was still being written when the run ended\n";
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
    auto closed = platform::Speaker::close();
    if (!started || scriptError) {
        // A failed run leaves the home as it found it, so that running it again counts nothing twice.
        if (canRollBack)
            home->rollBack();
        if (!started)
            return platform::Error{EINVAL, "cannot start the application: its main interface or delegate is "
                                           "missing from " +
                                               platform::Bundle::main().bundlePath()};
        return *scriptError;
    }
    home->dropSnapshot();
    if (!closed)
        return closed.error();
    // The application saved the day and the settings when it terminated; read them as stored.
    totals.metric = Config(true).isMetric();
    totals.days = days.totals();
    return totals;
}
