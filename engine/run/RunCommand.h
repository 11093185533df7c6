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

#include "engine/run/RunOptions.h"
#include "engine/run/RunTotals.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RunCommand {
public:
    using Options = RunOptions;
    using Totals = RunTotals;
    using Heartrate = RunTotals::Heartrate;
    using DayTotals = RunTotals::DayTotals;
    using Moment = RunTotals::Moment;
    using IdleStop = RunTotals::IdleStop;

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
