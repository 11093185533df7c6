// The application's entry. The simulated device takes its options first (home folder,
// recordings, script, real or virtual time); then the platform's application main loop starts the
// application through the delegate that the main interface file names.

#include "engine/run/RunCommand.h"
#include "engine/shell/AppDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/net/Reachability.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = RunCommand::parseArguments(arguments);
    if (!options) {
        std::fprintf(stderr,
                     "zirezudiz: %s\nusage: zirezudiz [--home DIR] --accel FILE [--gpx FILE]\n"
                     "       [--speaker FILE.wav] [--audio-in FILE.wav] [--script FILE] [--real-time]\n"
                     "       [--screenshot FILE.png] [--music DIR]\n",
                     options.error().message.c_str());
        return 2;
    }
    AppDelegate::registerClass();
    // The simulated device has no network: a run contacts none of the services it ships with.
    platform::Reachability::setDeviceFlags(0);
    // Virtual time from the wall clock's now, so the recording lands on today.
    platform::VirtualClock clock(platform::RealClock().now());
    std::unique_ptr<platform::ScopedClock> useClock;
    if (!options->realTime)
        useClock = std::make_unique<platform::ScopedClock>(clock);
    auto totals = RunCommand::run(*options);
    if (!totals) {
        std::fprintf(stderr, "zirezudiz: %s\n", totals.error().message.c_str());
        return 1;
    }
    std::fputs(RunCommand::report(*totals).c_str(), stdout);
    return totals->exitStatus;
}
