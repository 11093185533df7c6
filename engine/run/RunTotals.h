#pragma once

// What a run reports (RunCommand::Totals): each day it touched as its saved file holds it, what
// the detector heard, and how the run ended.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunTotals {
    // Heart-rate sensor: the day's mean of its per-minute rates.
    struct Heartrate {
        uint32_t beatsPerMinute = 0;
        uint32_t minutes = 0;
    };
    // What one day's saved file holds.
    struct DayTotals {
        std::string date; // yyyy-MM-dd, local
        uint32_t steps = 0;
        float distanceMeters = 0.0f;
        uint32_t activeSeconds = 0;
        float calories = 0.0f;
        // Heart-rate sensor
        Heartrate heartrate = {};
        std::string dayFile;
        // The run changed what the file holds (made it, or wrote something other than it held).
        bool dayFileWritten = false;
        // The file was there before the run: it may hold earlier runs' steps.
        bool dayFileBefore = false;
        // The steps that file held before the run (earlier runs'), those the user cleared during
        // the run included.
        uint64_t earlierSteps = 0;
        // The user removed the day's file during the run (a clear, a removal of days): whatever
        // earlier runs had stored in it went with it.
        bool removedByUser = false;
        // Among the steps the user cleared or removed during the run were earlier runs': the day
        // was one the run never reached, or its file from before the run went whole.
        bool clearedEarlierSteps = false;
    };
    // A moment of the run, as the phone's clock showed it.
    struct Moment {
        std::string day;  // yyyy-MM-dd
        std::string time; // HH:mm
    };
    // The idle detector paused the meter after `hours` without movement.
    struct IdleStop {
        Moment at;
        double hours = 0.0;
        // The seconds of the recording still to play then.
        double unplayed = 0.0;
        // Nothing started the meter again afterwards.
        bool lasting = true;
    };

    // Every day the replay touched, in the order it reached them.
    std::vector<DayTotals> days;
    // What this run's step detector heard, by kind (the day files keep no such split).
    uint32_t walkSteps = 0;
    uint32_t jogSteps = 0;
    uint32_t runSteps = 0;
    bool metric = true;
    // A location track was replayed.
    bool track = false;
    // The meter ended paused: the pause is kept in the home, so later runs count nothing either.
    bool paused = false;
    // Steps the user took away from the days the run stored (a lap or a day cleared, days
    // removed), and when.
    uint64_t clearedSteps = 0;
    std::vector<Moment> clearedAt;
    // Steps heard while the meter did not count (in the countdown after Start, mostly: a paused
    // meter hears nothing).
    uint32_t heardPaused = 0;
    // The idle detector's last pause of the run.
    std::optional<IdleStop> idleStop;
    bool interrupted = false;
    // The application ended itself then (saveConfigAndExit): the run stopped there.
    std::optional<Moment> quitAt;
    // The screen as text, taken just before the application terminates.
    std::string screen;
    // Where the last screen's picture and text went, when asked for.
    std::string screenshot;
    std::string screenText;
    int exitStatus = 0;
};
