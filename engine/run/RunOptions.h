#pragma once

// What a run is asked to do: the options of the command line, as RunCommand::parseArguments reads
// them (RunCommand::Options).

#include <optional>
#include <string>

struct RunOptions {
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
