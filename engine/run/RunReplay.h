#pragma once

// The replay stage of a run.
//
//   RunReplay replay;                 // the day files noted, the detector's notices observed
//   replay.play(outputs, inputs);     // boots the application and plays until it terminates
//   ... endRun(replay, home)
//   return replay.storedTotals(inputs);

#include "engine/run/DaysTouched.h"
#include "engine/run/RunInputs.h"
#include "engine/run/RunOutputs.h"
#include "engine/run/RunTotals.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"

#include <optional>
#include <vector>

// The application booted through its main loop, the recording and the script played. It lives
// where it is made: the observers it sets up hold on to it.
class RunReplay {
public:
    RunReplay();
    RunReplay(const RunReplay&) = delete;
    RunReplay& operator=(const RunReplay&) = delete;

    void play(const RunOutputs& outputs, RunInputs& inputs);
    // Once the application's workers have ended: nothing more is counted.
    void stopListening() { m_kinds.clear(); }
    // The application never started: no interface or delegate.
    bool started() const { return m_started; }
    // What stopped the replay (a script's error, a screenshot not written), if anything did.
    std::optional<platform::Error>& error() { return m_error; }
    // The totals with the days as their saved files hold them, the settings as stored.
    RunTotals storedTotals(const RunInputs& inputs);

private:
    RunTotals m_totals;
    DaysTouched m_days;
    std::vector<platform::ObserverToken> m_kinds;
    // When the recording runs out, on the monotonic clock.
    double m_recordingEnd = 0.0;
    std::optional<platform::Error> m_error;
    bool m_started = false;
};
