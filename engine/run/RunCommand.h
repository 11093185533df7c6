#pragma once

// The simulated device running the application on a recording: it takes the device options,
// boots the application through its main loop (the application delegate that the main interface
// file names, in edition 4), plays the accelerometer recording and an optional script of touches
// and device commands in the clock's time, shows the screen, and terminates the application,
// which saves the day and the settings. Then today's totals are reported as a user reads them,
// with the screen's text dump.
//
//   zirezudiz [--home DIR] --accel FILE [--gpx FILE] [--speaker FILE.wav] [--audio-in FILE.wav]
//             [--script FILE] [--real-time] [--screenshot FILE.png]
//
// The script ("-": standard input) takes the touch commands and the device's own: background,
// foreground, lock, unlock, cover, uncover, clock, zone, url, wait, dump, screenshot.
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
        // A GPX track the location receiver replays beside the accelerometer.
        std::optional<std::string> gpx = std::nullopt;
        // Device options
        std::optional<std::string> speaker = {}; // every sound played, mixed into a WAV file
        std::optional<std::string> music = {};   // the folder of the phone's music library
        std::optional<std::string> script = {};
        bool realTime = false;
        // The last screen as a PNG, with its text dump beside it (FILE.txt).
        std::optional<std::string> screenshot = {};
        std::optional<std::string> audioIn = {}; // the heart-rate sensor's signal in the audio jack
    };
    // Heart-rate sensor: the day's mean of its per-minute rates.
    struct Heartrate {
        uint32_t beatsPerMinute = 0;
        uint32_t minutes = 0;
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
        // Heart-rate sensor
        Heartrate heartrate = {};
        // The screen as text, taken just before the application terminates.
        std::string screen;
        // Where the last screen's picture and text went, when asked for.
        std::string screenshot;
        std::string screenText;
        int exitStatus = 0;
    };

    static platform::Expected<Options> parseArguments(const std::vector<std::string>& arguments);
    // Boots the application whose delegate class is registered under the main interface's name,
    // in the time of the calling thread's clock (a VirtualClock the caller has installed, unless
    // real time is asked for).
    static platform::Expected<Totals> run(const Options& options);
    static std::string report(const Totals& totals);
};
