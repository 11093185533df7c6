#include "ads/richmedia/RMDownloadTrack.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

void RMDownloadTrack::sendPingToRMServer() {
    const bool firstStart = !platform::UserDefaults::standard().boolForKey("RMStartResult");
    Ping ping{
        platform::Bundle::main().bundleIdentifier(), RTAdvertService::getInstallationId(), firstStart, {}};
    // Each value is escaped on its own, so whatever it holds cannot add a key to the query.
    ping.url = AdvertSettings::shared().richMediaAddress + "/oapi/dl.jsp?" +
               formEncode({{"app", ping.bundleIdentifier},
                           {"ownid", ping.deviceIdentifier},
                           {"firststart", firstStart ? "true" : "false"}});
    lastPing = ping;
    auto request = advertrequest::make(ping.url, AdvertSettings::shared().requestTimeout);
    // Only the status counts; the answer reaches the user defaults on the main thread. Without a
    // network at launch the exchange fails at once and is not tried again.
    advertservice::startLaunchReport([request] {
        auto status = advertrequest::fetchStatus(request);
        if (!status || status.value() != 200)
            return;
        platform::RunLoop::performOnMain([] {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setBool("RMStartResult", true);
            (void)defaults.synchronize(); // logs its own failure
        });
    });
}
