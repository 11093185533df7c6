/*
 * Fills lastPing from the main bundle, the device hardware and a flag in the standard user
 * defaults.
 */
#include "ads/RMDownloadTrack.h"

#include "model/DeviceHardware.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

void RMDownloadTrack::sendPingToRMServer() {
    auto& defaults = platform::UserDefaults::standard();
    const bool firstStart = !defaults.boolForKey("RMStartResult");
    // Once set, the flag makes later pings carry false.
    if (firstStart) {
        defaults.setBool("RMStartResult", true);
        (void)defaults.synchronize(); // logs its own failure
    }
    lastPing = Ping{platform::Bundle::main().bundleIdentifier(), DeviceHardware().platform(), firstStart};
}
