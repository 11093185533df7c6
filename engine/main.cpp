// The simulated device running the application on a recorded accelerometer feed, in virtual time.

#include "engine/RunCommand.h"
#include "platform/foundation/Clock.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = RunCommand::parseArguments(arguments);
    if (!options) {
        std::fprintf(stderr,
                     "zirezudiz: %s\nusage: zirezudiz [--home DIR] --accel FILE [--speaker FILE.wav]\n",
                     options.error().message.c_str());
        return 2;
    }
    // Virtual time from the wall clock's now, so the recording lands on today.
    platform::VirtualClock clock(platform::RealClock().now());
    platform::ScopedClock useClock(clock);
    auto totals = RunCommand::run(*options);
    if (!totals) {
        std::fprintf(stderr, "zirezudiz: %s\n", totals.error().message.c_str());
        return 1;
    }
    std::fputs(RunCommand::report(*totals).c_str(), stdout);
    return 0;
}
