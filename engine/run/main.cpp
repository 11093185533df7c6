// The application's entry. The simulated device takes its options first (home folder,
// recordings, script, real or virtual time); then the platform's application main loop starts the
// application through the delegate that the main interface file names.
//
// Exit status: 0 the run went through (also when Ctrl-C ended it early: the day is saved and
// reported), 1 bad input or a failure while running, 2 a usage error. The error is the last line
// of standard error, marked "zirezudiz: error: ", after any warnings ("warning: ") and, with
// --verbose, the diagnostic lines.

#include "engine/run/Interruption.h"
#include "engine/run/RunCommand.h"
#include "engine/shell/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Printable.h"
#include "platform/net/Reachability.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef ZZ_VERSION
#define ZZ_VERSION "0"
#endif

namespace {

// The run from its options to its report; the signals are taken over while it goes on.
int runProgram(int argc, char** argv) {
    Interruption interruption([] { RunCommand::requestStop(); });
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = RunCommand::parseArguments(arguments);
    if (!options) {
        // The usage first: the error is the last line, where a reader looks.
        std::fprintf(stderr, "%szirezudiz: error: %s\n", RunCommand::usage().c_str(),
                     platform::printable(options.error().message).c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(RunCommand::help().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::puts("zirezudiz " ZZ_VERSION);
        return 0;
    }
    // Standard error holds the warnings and the run's own error; the rest goes to --log's file.
    platform::showDiagnostics(options->verbose);
    std::error_code error;
    const auto resources =
        RunCommand::chooseResources(*options, std::filesystem::read_symlink("/proc/self/exe", error));
    if (!resources) {
        std::fprintf(stderr, "zirezudiz: error: %s\n",
                     platform::printable(resources.error().message).c_str());
        return 1;
    }
    platform::Bundle::setMainPath(*resources);
    AppDelegate::registerClass();
    // Without --network the phone launches offline: a run contacts none of the services it ships
    // with until its script switches the network on.
    platform::Reachability::setDeviceFlags(options->network ? platform::Reachability::kReachable : 0);
    // Virtual time from the wall clock's now, so the recording lands on today.
    platform::VirtualClock clock(platform::RealClock().now());
    std::unique_ptr<platform::ScopedClock> useClock;
    if (!options->realTime)
        useClock = std::make_unique<platform::ScopedClock>(clock);
    auto totals = RunCommand::run(*options);
    if (!totals) {
        std::fprintf(stderr, "zirezudiz: error: %s\n", platform::printable(totals.error().message).c_str());
        return 1;
    }
    std::fputs(RunCommand::report(*totals).c_str(), stdout);
    return totals->exitStatus;
}

// For the tests of a signal in the process's last moments: ZIREZUDIZ_TEST_SIGNAL_AT_EXIT=<n> raises
// signal n once the run is reported and its Interruption has gone, where a user's late Ctrl-C lands.
void signalWhenAsked() {
    const char* asked = std::getenv("ZIREZUDIZ_TEST_SIGNAL_AT_EXIT");
    if (asked && std::atoi(asked) > 0)
        std::raise(std::atoi(asked));
}

} // namespace

int main(int argc, char** argv) {
    const int status = runProgram(argc, argv);
    signalWhenAsked();
    return status;
}
