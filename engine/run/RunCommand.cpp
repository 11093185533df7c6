#include "engine/run/RunCommand.h"

#include "ads/adnet/ADNDeviceCommands.h"
#include "engine/HeartSensor.h"
#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/Screen.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/TouchScript.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MusicLibrary.h"
#include "platform/media/Speaker.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// The engine stores a window every 5 s; running this much past the recording stores the last one.
constexpr double kSettleSeconds = 5.0;

// Heart-rate sensor: the mean of the day's per-minute rates, minutes without a rate left out.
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

// The screen's picture at `png` and its text dump beside it, with ".txt" in place of ".png".
platform::Expected<std::pair<std::string, std::string>>
writeScreen(platform::Window& window, const std::string& png, const std::string& text) {
    if (auto written = platform::Screen(window).writePng(png); !written)
        return written.error();
    std::string textPath = std::filesystem::path(png).replace_extension(".txt").string();
    if (auto written = platform::writeFileAtomically(textPath, text); !written)
        return written.error();
    return std::pair{png, textPath};
}

} // namespace

platform::Expected<RunCommand::Options>
RunCommand::parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--home" && hasValue)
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
        else if (arg == "--audio-in" && hasValue)
            options.audioIn = arguments[++i];
        else
            return platform::Error{EINVAL, "unknown or incomplete option \"" + arg + "\""};
    }
    if (options.accel.empty())
        return platform::Error{EINVAL, "--accel FILE is required"};
    return options;
}

platform::Expected<RunCommand::Totals> RunCommand::run(const Options& options) {
    // Read the whole recording before touching the home folder: a bad line writes nothing.
    auto recording = platform::AccelRecording::read(options.accel);
    if (!recording)
        return recording.error();
    // ---- location receiver: the track is read before anything is written, too ----
    platform::GpxTrack track;
    if (options.gpx) {
        auto read = platform::GpxTrack::read(*options.gpx);
        if (!read)
            return read.error();
        track = std::move(read.value());
    }
    // Heart-rate sensor: its recording plays (looped) into the audio jack.
    auto& jack = platform::AudioJack::shared();
    if (options.audioIn) {
        if (auto played = jack.play(*options.audioIn, true); !played)
            return played.error();
    }
    if (options.home)
        platform::Home::setRoot(std::filesystem::absolute(*options.home).string());
    if (options.music)
        platform::MusicLibrary::setFolder(std::filesystem::absolute(*options.music).string());
    if (options.speaker) {
        if (auto opened = platform::Speaker::open(*options.speaker); !opened)
            return opened.error();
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

    const platform::Date started = platform::now();
    // The report names the day file only when this run wrote it.
    const std::string dayFile = Day::getFilePath(started);
    std::error_code error;
    const auto before = std::filesystem::last_write_time(dayFile, error);
    const bool existed = !error;
    std::optional<platform::Error> scriptError;
    platform::setApplicationMainLoopDriver([&](platform::ApplicationDelegate& delegate) {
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
            receiver.play(track, platform::now());
        // ---- end of location receiver ----
        const platform::Date end = started.addingTimeInterval(recording->duration() + kSettleSeconds);
        if (options.script && delegate.window) {
            ADNDeviceCommands::install();
            platform::TouchScript script(*delegate.window, std::cout);
            script.device().setTimeChangeMonitor(&timeChanges);
            // "-" reads the commands from standard input.
            auto ran = *options.script == "-" ? script.run(std::cin) : script.runFile(*options.script);
            if (!ran)
                scriptError = ran.error();
        }
        if (!exited && platform::now() < end)
            loop.runUntil(end);
        if (delegate.window)
            totals.screen = platform::Screen(*delegate.window).textDump();
        if (delegate.window && options.screenshot) {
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
    platform::setApplicationMainLoopDriver(nullptr);
    kinds.clear();
    if (scriptError)
        return *scriptError;

    // Heart-rate sensor: the process ends here, and with it the microphone; then the jack falls
    // silent.
    if (HeartSensor::sharedInstance().isListening())
        HeartSensor::sharedInstance().stopListening();
    jack.stop();
    // The application saved the day and the settings when it terminated; read them as stored.
    const Config settings(true);
    const auto day = Day::loadDay(started);
    totals.heartrate = averageHeartrate(*day);
    totals.steps = day->getSteps();
    totals.distanceMeters = day->getDistance();
    totals.activeSeconds = day->getTime();
    totals.calories = day->getCalories();
    totals.metric = settings.isMetric();
    totals.dayFile = dayFile;
    const auto after = std::filesystem::last_write_time(dayFile, error);
    totals.dayFileWritten = !error && (!existed || after != before);
    if (auto written = platform::Speaker::close(); !written)
        return written.error();
    return totals;
}

std::string RunCommand::report(const Totals& totals) {
    const bool metric = totals.metric;
    char buffer[512];
    const float km = totals.distanceMeters / 1000;
    const float distance = metric ? km : Converter::kmsToMiles(km);
    const uint32_t s = totals.activeSeconds;
    std::snprintf(buffer, sizeof buffer,
                  "Steps:       %u (walking %u, jogging %u, running %u)\n"
                  "Distance:    %.2f %s\n"
                  "Active time: %u:%02u:%02u\n"
                  "Calories:    %.1f Cal\n",
                  totals.steps, totals.walkSteps, totals.jogSteps, totals.runSteps,
                  static_cast<double>(distance), metric ? "km" : "mi", s / 3600, s / 60 % 60, s % 60,
                  static_cast<double>(totals.calories));
    std::string out = buffer;
    // Heart-rate sensor
    if (totals.heartrate.minutes != 0)
        out += "Heart rate:  " + std::to_string(totals.heartrate.beatsPerMinute) + " bpm (average of " +
               std::to_string(totals.heartrate.minutes) + " minutes)\n";
    out += totals.dayFileWritten ? "Day file:    " + totals.dayFile + "\n"
                                 : "Day file:    none written (a day without distance is not stored)\n";
    if (!totals.screenshot.empty())
        out += "Screenshot:  " + totals.screenshot + " (as text: " + totals.screenText + ")\n";
    if (!totals.screen.empty())
        out += "\nScreen:\n" + totals.screen;
    return out;
}
