// The replay stage: the application boots through its main loop and the recording, the track and
// the script play in the clock's time, while the run notes what the day files will not tell (the
// detector's steps by kind, the steps not counted, the idle stop, the user's clears).

#include "engine/run/RunReplay.h"

#include "engine/run/RunStages.h"
#include "model/Config.h"
#include "model/CountingEvents.h"
#include "model/DamagedFile.h"
#include "model/NotificationNames.h"
#include "platform/device/DeviceCommands.h"
#include "platform/device/Screen.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/TouchScript.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

// Now, as the phone's clock shows it.
RunTotals::Moment momentNow() {
    const platform::Date now = platform::now();
    const platform::DateComponents parts = platform::Calendar::components(now);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", parts.hour, parts.minute);
    return {platform::Calendar::formatDay(now), time};
}

} // namespace

RunReplay::RunReplay() {
    auto& center = platform::NotificationCenter::defaultCenter();
    RunTotals& totals = m_totals;
    m_kinds.push_back(center.addObserver(&totals, note::playWalk, [&totals](auto&) { ++totals.walkSteps; }));
    m_kinds.push_back(center.addObserver(&totals, note::playJog, [&totals](auto&) { ++totals.jogSteps; }));
    m_kinds.push_back(center.addObserver(&totals, note::playRun, [&totals](auto&) { ++totals.runSteps; }));
    // Why the days may end with fewer steps than were heard, as it happens.
    m_kinds.push_back(
        center.addObserver(&totals, note::stepNotCounted, [&totals](auto&) { ++totals.heardPaused; }));
    m_kinds.push_back(center.addObserver(&totals, note::idleStopped, [this](const platform::Notification& n) {
        const double unplayed = m_recordingEnd - platform::monotonicNow();
        m_totals.idleStop = RunTotals::IdleStop{momentNow(), counting::idleStopHoursIn(n).value_or(0.0),
                                                std::max(0.0, unplayed), true};
    }));
    m_kinds.push_back(center.addObserver(&totals, note::startCounting, [&totals](auto&) {
        if (totals.idleStop)
            totals.idleStop->lasting = false;
    }));
    m_kinds.push_back(
        center.addObserver(&totals, note::stepsCleared, [this](const platform::Notification& n) {
            const auto cleared = counting::stepsClearedIn(n);
            if (!cleared)
                return;
            m_days.clearedByUser(cleared->day, cleared->steps);
            if (cleared->steps == 0)
                return;
            m_totals.clearedSteps += cleared->steps;
            // One removal of several days is one moment.
            if (const RunTotals::Moment at = momentNow(); m_totals.clearedAt.empty() ||
                                                          m_totals.clearedAt.back().day != at.day ||
                                                          m_totals.clearedAt.back().time != at.time)
                m_totals.clearedAt.push_back(at);
        }));
}

void RunReplay::play(const RunOutputs& outputs, RunInputs& inputs) {
    platform::setApplicationMainLoopDriver([&](platform::ApplicationDelegate& delegate) {
        m_started = true;
        // Nothing is played over a file the launch could not read.
        m_error = DamagedFile::firstUnreadable();
        auto& application = platform::Application::shared();
        auto& loop = platform::RunLoop::main();
        // The application ends itself (saveConfigAndExit: "Reset all settings" and the sheets that
        // quit it) as a process ends: nothing after it is played, counted or stored.
        std::atomic<bool> exited{false};
        application.setExitHandler([&](int status) {
            if (exited.exchange(true))
                return;
            m_totals.exitStatus = status;
            m_totals.quitAt = momentNow();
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
        accelerometer.play(inputs.recording, platform::now());
        if (inputs.track && !accelerometer.hasRunOut())
            receiver.play(*inputs.track, platform::now());
        // ---- end of location receiver ----
        // On the monotonic clock: a script that sets the wall clock does not cut the replay short.
        // The run ends with the recording, so that no time past it counts as active: the steps
        // and the part-window since the engine's last 5-s store are saved as the phone saves them
        // on quitting.
        const double end = platform::monotonicNow() + inputs.recording.duration();
        m_recordingEnd = end;
        if (inputs.script && delegate.window && !m_error) {
            platform::TouchScript script{*delegate.window, std::cout};
            script.device().setTimeChangeMonitor(&timeChanges);
            script.setStopFlag(&runStopRequested());
            script.setEndedFlag(&exited);
            script.setCheckLayout(outputs.checkLayout);
            std::istringstream lines(*inputs.script);
            auto ran = script.run(lines, inputs.scriptName);
            if (!ran)
                m_error = ran.error();
        }
        const double remaining = end - platform::monotonicNow();
        if (!exited && !m_error && !runStopRequested().load() && remaining > 0.0) {
            if (auto reach = platform::DeviceCommands::allowsTimeToPass(remaining); !reach)
                m_error = platform::Error{reach.error().code,
                                          "the rest of the recording: " + reach.error().message};
            else
                loop.runFor(remaining);
        }
        m_totals.interrupted = runStopRequested().load();
        m_days.note();
        if (delegate.window)
            m_totals.screen = platform::Screen(*delegate.window).textDump();
        if (delegate.window && outputs.screenshot && !m_error) {
            auto written = platform::Screen(*delegate.window).writeScreenshot(*outputs.screenshot);
            if (!written) {
                m_error = written.error();
            } else {
                m_totals.screenshot = *outputs.screenshot;
                m_totals.screenText = *written;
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
        return m_totals.exitStatus;
    });
    platform::ApplicationMain(0, nullptr, nullptr, nullptr);
}

RunTotals RunReplay::storedTotals(const RunInputs& inputs) {
    // The application saved the day and the settings when it terminated; read them as stored.
    const Config stored(true);
    m_totals.metric = stored.isMetric();
    m_totals.paused = stored.isPaused;
    m_totals.days = m_days.totals();
    m_totals.track = inputs.track.has_value();
    return std::move(m_totals);
}
