#pragma once

// The simulated device running the application on a recording, until the application shell
// arrives: settings and today's day from the home folder, the engine counting in virtual time
// while the accelerometer recording plays, then the day and the settings saved and today's
// totals reported as a user reads them.
//
//   zirezudiz [--home DIR] --accel FILE [--speaker FILE.wav]
//
// A recording that cannot be read stops the run before anything is written.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RunCommand {
public:
    struct Options {
        std::optional<std::string> home;
        std::string accel;
        // Device options
        std::optional<std::string> speaker = {}; // every sound played, mixed into a WAV file
    };
    struct Totals {
        uint32_t steps = 0;
        uint32_t walkSteps = 0;
        uint32_t jogSteps = 0;
        uint32_t runSteps = 0;
        float distanceMeters = 0.0f;
        uint32_t activeSeconds = 0;
        float calories = 0.0f;
        std::string dayFile;
        bool dayFileWritten = false;
        bool metric = true;
    };

    static platform::Expected<Options> parseArguments(const std::vector<std::string>& arguments);
    // Runs in the virtual time of the calling thread's clock, which must be a VirtualClock the
    // caller has installed.
    static platform::Expected<Totals> run(const Options& options);
    static std::string report(const Totals& totals);
};
