/*
 * Fills the one shared settings object from the application's Info.plist, on first use and again
 * on reload().
 */
#include "ads/inhouse/AdvertSettings.h"

#include "platform/foundation/Bundle.h"

namespace {

std::string infoString(const char* key) {
    const platform::Value* value = platform::Bundle::main().objectForInfoDictionaryKey(key);
    return value && value->isString() ? value->asString() : std::string();
}

AdvertSettings fromInfo() {
    AdvertSettings s;
    s.serviceAddress = infoString("ZZAdvertServiceAddress");
    while (!s.serviceAddress.empty() && s.serviceAddress.back() == '/')
        s.serviceAddress.pop_back();
    s.trackStateAddress = infoString("ZZAdTrackStateAddress");
    s.trackAddress = infoString("ZZAdTrackAddress");
    s.richMediaAddress = infoString("ZZRichMediaServerAddress");
    s.adNetUnitId = infoString("ZZAdNetUnitId");
    const platform::Value* location =
        platform::Bundle::main().objectForInfoDictionaryKey("ZZAdsMayUseLocation");
    // A missing entry, or one that is not a boolean, counts as no.
    s.adsMayUseLocation = location && location->isBoolean() && location->asBoolean();
    return s;
}

} // namespace

AdvertSettings& AdvertSettings::shared() {
    static AdvertSettings settings = fromInfo();
    return settings;
}

void AdvertSettings::reload() {
    // Assigns into the same object, so references from shared() stay valid, but the time-out and
    // size caps return to their defaults too.
    shared() = fromInfo();
}
