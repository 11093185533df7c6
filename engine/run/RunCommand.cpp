/*
 * Turns the command line into a set of options, finds the resources the application starts from,
 * and drives one run through its stages. The parser only sorts words into options; whether a path
 * exists or a file can be read is left to the later steps. A run passes its inputs, outputs and
 * home from stage to stage as Expected values, and the first error ends it. A stop request may
 * come from another thread: it meets the run only through a shared flag and a task posted to the
 * main loop.
 */
#include "engine/run/RunCommand.h"

#include "engine/run/RunEnding.h"
#include "engine/run/RunInputs.h"
#include "engine/run/RunOutputs.h"
#include "engine/run/RunReplay.h"
#include "engine/run/RunSetUp.h"
#include "engine/run/RunStages.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

void RunCommand::requestStop() {
    // The flag goes up before the loop is told to stop, so code that runs once the loop has
    // stopped already finds it set. It stays up after this call; a caller that runs again in the
    // same process lowers it with clearStop().
    runStopRequested().store(true);
    // Posted rather than stopped directly: a loop that is not running yet stops when it starts.
    platform::RunLoop::performOnMain([] { platform::RunLoop::main().stop(); });
}

// Lowers the flag only: a stop already posted to the main loop is not withdrawn.
void RunCommand::clearStop() {
    runStopRequested().store(false);
}

// help() prints this text first and relies on its closing line break. The option names are written
// by hand here, in help() and in parseArguments(), so a new option has to be added in all three.
std::string RunCommand::usage() {
    return "usage: zirezudiz [--home DIR] --accel FILE [--gpx FILE] [--audio-in FILE.wav]\n"
           "           [--speaker FILE.wav] [--music DIR] [--script FILE|-] [--real-time] [--screenshot "
           "FILE.png]\n"
           "           [--check-layout] [--network] [--resources DIR] [--log FILE] [--verbose]\n"
           "       zirezudiz --help | --version\n";
}

std::string RunCommand::help() {
    return usage() +
           "\n"
           "Runs the pedometer on a recorded walk and reports each day it stored.\n"
           "\n"
           "  --home DIR          the phone's data folder (default: $XDG_DATA_HOME/zirezudiz, else\n"
           "                      $HOME/.local/share/zirezudiz)\n"
           "  --accel FILE        the accelerometer recording to replay (required): CSV with the\n"
           "                      header t,x,y,z, t in seconds, x y z in g, 1 to 1000 samples a second\n"
           "  --gpx FILE          a GPX 1.1 track (trk/trkseg/trkpt, each with a time) the location\n"
           "                      receiver replays beside it; a point's accuracy is zz:hacc, else\n"
           "                      hdop x 5 m, else 10 m\n"
           "  --audio-in FILE.wav the heart-rate sensor's signal in the audio jack, looped\n"
           "  --speaker FILE.wav  writes every sound the phone plays into this file\n"
           "  --music DIR         the folder of the phone's music library\n"
           "  --script FILE|-     touches and device commands to play (-: standard input)\n"
           "  --real-time         plays in the wall clock's time, not as fast as it can\n"
           "  --screenshot FILE.png  the last screen as a PNG, with its text in FILE.txt\n"
           "  --check-layout      fails the run on a text cut off or a control out of reach\n"
           "  --network           the phone launches with its network on, so the launch's install\n"
           "                      tracker and download ping go out; without it the phone launches\n"
           "                      offline and sends neither, not even after the script's network on\n"
           "  --resources DIR     the resources to use in place of those beside the program\n"
           "  --log FILE          writes every log line into FILE: the warnings, which standard\n"
           "                      error shows too, and the diagnostics, which it does not\n"
           "  --verbose           shows the diagnostics on standard error as well\n"
           "  --help, --version   prints this help or the version\n"
           "\n"
           "A script holds one command a line (# starts a comment); start it with a wait:\n"
           "  touches   tap TARGET | tap X Y, cell TABLE SECTION ROW, delete TABLE SECTION ROW,\n"
           "            move TABLE SECTION ROW TO-SECTION TO-ROW, tab TITLE|INDEX, alert TITLE|INDEX,\n"
           "            sheet TITLE|INDEX, back, bar left|right, slide TARGET DX... [decelerate],\n"
           "            scroll TARGET DY... [decelerate], type TARGET TEXT, switch TARGET,\n"
           "            slider TARGET VALUE, segment TARGET INDEX, pick TARGET COMPONENT ROW,\n"
           "            pick TARGET yyyy-MM-dd, link WEBVIEW ADDRESS, page WEBVIEW ADDRESS\n"
           "  time      wait SECONDS, clock yyyy-MM-dd HH:mm[:ss] (not with --real-time), zone TZ\n"
           "  screen    dump, screenshot FILE.png (with its text in FILE.txt), layout\n"
           "  device    background, foreground, lock, unlock, cover, uncover, url ADDRESS,\n"
           "            mail sent|saved|cancelled|failed, network on|off, browser on|off,\n"
           "            rotate portrait|upside-down|landscape-left|landscape-right|face-up|face-down\n"
           "            memory-warning\n"
           "  adverts   adverts wait|show, adnet banner|interstitial|show|close|state|answer PATH|page URL\n"
           "            richmedia toast|banner|fullscreen WORDS, richmedia profile\n"
           "A TARGET is a view's name, label, text or title, or a path of them (mainView/startButton).\n"
           "\n"
           "Exit status: 0 the run went through (also when Ctrl-C ended it early), 1 bad input or a\n"
           "failure while running (the home is left as it was), 2 a usage error. A run's error is the\n"
           "last line of standard error, after \"zirezudiz: error: \".\n";
}

std::string RunCommand::findResources(const std::string& executable) {
    return platform::Bundle::resourcesBeside(executable);
}

// A folder given with --resources is used or refused; there is no falling back to the one beside
// the program, so a mistyped path does not quietly run on other resources.
platform::Expected<std::string> RunCommand::chooseResources(const Options& options,
                                                            const std::string& executable) {
    if (!options.resources) {
        std::string beside = findResources(executable);
        if (beside.empty())
            return platform::Error{ENOENT, "cannot start the application: no resources beside the program "
                                           "or in <prefix>/share/zirezudiz"};
        return beside;
    }
    std::error_code error;
    // With the error code passed in, a missing or unreadable path does not throw: it counts as no
    // regular file and is refused like a folder without the plist.
    if (!fs::is_regular_file(fs::path(*options.resources) / "Info.plist", error))
        return refusedPath(ENOENT, "--resources", *options.resources, " holds no Info.plist");
    // Made absolute so that a later change of working directory does not matter. The tidying works
    // on the text alone: from /a/b, "../res/./x" becomes /a/res/x.
    return fs::absolute(*options.resources, error).lexically_normal().string();
}

// One pass from left to right, stopping at the first error. The program's own name must not be
// among the arguments, or it would be refused as an unexpected word.
platform::Expected<RunCommand::Options>
RunCommand::parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    // A value given twice is a slip (two recordings, two homes): which one the user meant is not ours to
    // guess.
    std::vector<std::string> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Parsing goes on after this, so an unknown option beside --help is still an error.
        // Options without a value may be repeated, as they only set a flag.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--real-time") {
            options.realTime = true;
            continue;
        }
        if (arg == "--check-layout") {
            options.checkLayout = true;
            continue;
        }
        if (arg == "--network") {
            options.network = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        // Points at the member to fill. It stays null for --accel, whose member is a plain string
        // and not an optional, and for words that are no option with a value.
        std::optional<std::string>* valued = arg == "--home"         ? &options.home
                                             : arg == "--gpx"        ? &options.gpx
                                             : arg == "--speaker"    ? &options.speaker
                                             : arg == "--music"      ? &options.music
                                             : arg == "--script"     ? &options.script
                                             : arg == "--screenshot" ? &options.screenshot
                                             : arg == "--audio-in"   ? &options.audioIn
                                             : arg == "--resources"  ? &options.resources
                                             : arg == "--log"        ? &options.log
                                                                     : nullptr;
        if (valued || arg == "--accel") {
            if (!hasValue)
                return platform::Error{EINVAL, arg + " needs a value after it"};
            // Looks for the name among those seen, not for a value already stored, so one test
            // serves --accel and the optional members alike.
            if (std::find(given.begin(), given.end(), arg) != given.end())
                return platform::Error{EINVAL, arg + " is given twice; a run takes one"};
            given.push_back(arg);
            // The increment consumes the value, so the loop never reads it as an option: with
            // "--gpx a.gpx --verbose", i goes from 0 to 1 here and the loop's own step takes it to
            // 2. That is also how "--script -" gets its dash.
            if (valued)
                *valued = arguments[++i];
            else
                options.accel = arguments[++i];
            continue;
        }
        // Has to come before the plain dash test, which would match too but without the hint. It
        // splits at the first equals sign, so "--log=a=b" suggests "--log a=b".
        if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos)
            return platform::Error{EINVAL, "unknown option \"" + arg + "\" (give the value after a space: " +
                                               arg.substr(0, equals) + " " + arg.substr(equals + 1) + ")"};
        if (arg.starts_with("-"))
            return platform::Error{EINVAL, "unknown option \"" + arg + "\""};
        return platform::Error{EINVAL, "unexpected word \"" + arg + "\"; every value follows its option"};
    }
    // Checked after the loop because options come in any order. An empty value counts as missing.
    if (options.accel.empty() && !options.help && !options.version)
        return platform::Error{EINVAL, "--accel FILE is required"};
    return options;
}

// The run in its stages, each handing the next what it made. Nothing is written before the
// outputs are checked (then the log is opened); from the home's snapshot on, a stage that fails has
// put the home back before it returns its error.
platform::Expected<RunCommand::Totals> RunCommand::run(const Options& options) {
    auto inputs = openInputs(options);
    if (!inputs)
        return inputs.error();
    auto outputs = checkOutputs(options, *inputs);
    if (!outputs)
        return outputs.error();
    auto taken = takeHome(*outputs);
    if (!taken)
        return taken.error();
    if (auto set = setUpDevices(*outputs, *inputs, taken->home); !set)
        return set.error();
    RunReplay replay;
    // Returns nothing: a replay that failed or never started keeps that in the object, and
    // endRun() asks for it. So endRun() must follow in either case, as it also ends the workers
    // and settles the home.
    replay.play(*outputs, *inputs);
    if (auto ended = endRun(replay, taken->home); !ended)
        return ended.error();
    // Read only after endRun() has finished the workers, settled the writes and dropped the
    // snapshot, so totals are returned only for a run that was kept.
    return replay.storedTotals(*inputs);
}
