#include "ads/inhouse/AdvertDeviceCommands.h"

#include "ads/inhouse/GMPRTAdvertController.h"
#include "ads/inhouse/RTAdvertService.h"
#include "platform/device/DeviceCommands.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <ostream>

namespace {

platform::Expected<void> run(const std::vector<std::string>& w, std::ostream& out) {
    if (w.size() == 2 && w[1] == "show") {
        // The full-screen adverts, as the service would present them; nothing in the
        // application does.
        RTAdvertService::showAdverts();
        return {};
    }
    if (w.size() != 2 || w[1] != "wait")
        return platform::Error{EINVAL, "adverts needs wait or show"};
    // A pager just opened starts its check when its interface loads, a moment of the script's
    // time after the push: that moment passes here, so the wait covers that check too.
    if (auto start = GMPRTAdvertController::nextCheckAtInterfaceLoad()) {
        const double seconds = std::max(0.0, start->timeIntervalSince(platform::now()));
        if (auto reach = platform::DeviceCommands::allowsTimeToPass(seconds); !reach)
            return platform::Error{reach.error().code, "adverts wait: " + reach.error().message};
        platform::RunLoop::main().runUntil(*start);
    }
    // An outcome may start another request (a screen that checks again): a few rounds.
    for (int round = 0; round < 5; ++round) {
        bool ended = RTAdvertService::waitForWorkers(30.0);
        platform::RunLoop::main().runFor(0.0);
        if (!ended || RTAdvertService::workersRunning() == 0)
            break;
    }
    out << "adverts running " << RTAdvertService::workersRunning() << "\n";
    return {};
}

} // namespace

void AdvertDeviceCommands::install() {
    platform::DeviceCommands::addCommand("adverts", run);
}
