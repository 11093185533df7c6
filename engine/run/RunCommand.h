#pragma once

// The simulated device running the application on a recording: it takes the device options,
// boots the application through its main loop (the application delegate that the main interface
// file names, in edition 4), plays the accelerometer recording and an optional script of touches
// and device commands in the clock's time, shows the screen, and terminates the application,
// which saves the day and the settings. Then each day the run touched is reported as the saved
// day file holds it, with the detector's own count by kind on a line of its own, and the screen's
// text dump.
//
//   zirezudiz [--home DIR] --accel FILE [--gpx FILE] [--speaker FILE.wav] [--audio-in FILE.wav]
//             [--script FILE|-] [--real-time] [--screenshot FILE.png] [--check-layout]
//             [--network] [--resources DIR] [--log FILE]
//
// The script ("-": standard input) takes the touch commands and the device's own: background,
// foreground, lock, unlock, cover, uncover, clock, zone, url, wait, dump, screenshot.
// Everything that can be checked is checked before anything is written: the recordings and the
// script (regular files; a script of at most 1 MB), the whole script's lines, the output paths
// (regular files, none of them one of the run's inputs, the program or its resources, inside the
// home or music folder, one of their files under another name, or another output), the resources
// and the home folder, which the run then holds locked and keeps a snapshot of. A run that fails
// after that undoes what it wrote in the home, a day that could not be stored included.
// requestStop() (Ctrl-C) ends a run early as the phone's termination does: the day is saved and
// reported.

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
        // Every dump and screenshot of the script fails the run on a text cut off or a control
        // out of reach, as the script's `layout` does.
        bool checkLayout = false;
        // The phone launches with its network on, as a phone usually does; else offline, and the
        // launch's one-off reports are not sent at all.
        bool network = false;
        // Diagnostics shown on standard error, not only in the log file.
        bool verbose = false;
        // A resource folder in place of the one beside the program: a copy whose Info.plist
        // points the outside services at other addresses (tests start their peers on free ports).
        std::optional<std::string> resources = {};
        // Every log line of the application goes to this file too; standard error holds only the
        // warnings and the run's own messages (and the diagnostics when verbose).
        std::optional<std::string> log = {};
        bool help = false;
        bool version = false;
    };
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
        bool dayFileWritten = false;
        // The file was there before the run: it may hold earlier runs' steps.
        bool dayFileBefore = false;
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
    struct Totals {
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

    static platform::Expected<Options> parseArguments(const std::vector<std::string>& arguments);
    static std::string usage();
    // The usage, then a line for each option, the default home and the exit statuses.
    static std::string help();
    // The resource bundle for the executable at `executable`: beside it (the build tree), else
    // the install prefix's share/zirezudiz; empty when neither holds one.
    static std::string findResources(const std::string& executable);
    // The folder the run takes its resources from: --resources when given (it must hold an
    // Info.plist), else findResources(executable).
    static platform::Expected<std::string> chooseResources(const Options& options,
                                                           const std::string& executable);
    // Boots the application whose delegate class is registered under the main interface's name,
    // in the time of the calling thread's clock (a VirtualClock the caller has installed, unless
    // real time is asked for).
    static platform::Expected<Totals> run(const Options& options);
    static std::string report(const Totals& totals);

    // Any thread: the run ends as soon as the main loop notices, saving and reporting as usual.
    static void requestStop();
    static void clearStop();
};
