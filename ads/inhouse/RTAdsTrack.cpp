#include "ads/inhouse/RTAdsTrack.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/inhouse/RTAdvertServiceUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "sharing/json/JXJSONCategories.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> g_queries{0};

// The status's integer value, read as the service's other integers are: a number's whole part, or
// the integer a text begins with (" 200" and "200.0" are 200).
bool isStatus200(const platform::Value* status) {
    return status && advertservice::leadingInteger(advertservice::textForm(status)) == 200;
}

bool isTrue(const platform::Value* value) {
    if (!value)
        return false;
    if (value->isBoolean())
        return value->asBoolean();
    if (value->isInteger())
        return value->asInteger() != 0;
    if (value->isReal())
        return value->asReal() != 0.0;
    if (value->isDecimal())
        return value->asDecimal().toDouble() != 0.0;
    return false;
}

void trackApp() {
    const AdvertSettings& settings = AdvertSettings::shared();
    auto request = advertrequest::make(settings.trackAddress, std::min(settings.requestTimeout, 60.0));
    request.method = "POST";
    // Every key and value is fully escaped and the body's type is named: with "&", "=" or "+" left
    // as they are inside a value, and no Content-Type, the service would read a broken form (split
    // or corrupted fields).
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setBody(RTAdsTrack::createQueryStringFromDict(RTAdsTrack::genericParameters()));
    // At most 1 MiB is read (unsafe input: a server could otherwise fill the memory).
    auto reply = advertrequest::fetch(request, settings.maxReplyBytes);
    if (!reply)
        return;
    platform::Value parsed = JSONValue(reply->body);
    if (parsed.isDictionary()) {
        const platform::Value* status = parsed.find("status");
        if (status && !isStatus200(status))
            platform::log("track error");
    }
}

} // namespace

void RTAdsTrack::track() {
    ++g_queries;
    // At launch or not at all: without a network at launch the state query fails at once and
    // nothing is posted, then or later.
    advertservice::startLaunchReport([] { checkState(); });
}

void RTAdsTrack::checkState() {
    const AdvertSettings& settings = AdvertSettings::shared();
    auto request = advertrequest::make(
        settings.trackStateAddress + "?" +
            createQueryStringFromDict({{"app_id", platform::Bundle::main().bundleIdentifier()}}),
        std::min(settings.requestTimeout, 60.0));
    // At most 1 MiB is read (unsafe input: a server could otherwise fill the memory); a longer
    // reply is a failed query, and nothing is posted.
    auto reply = advertrequest::fetch(request, settings.maxReplyBytes);
    // The body's "status" and "enabled" decide, whatever the HTTP status of the reply.
    if (!reply)
        return;
    platform::Value state = JSONValue(reply->body);
    if (state.isDictionary() && isStatus200(state.find("status")) && isTrue(state.find("enabled")))
        trackApp();
}

std::vector<std::pair<std::string, std::string>> RTAdsTrack::genericParameters() {
    const platform::Value* version = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    std::string model = RTAdvertServiceUtils::platform();
    std::string deviceType = model.rfind("iPad", 0) == 0   ? "iPad"
                             : model.rfind("iPod", 0) == 0 ? "iPod touch"
                                                           : "iPhone";
    double seconds = std::floor(platform::now().timeIntervalSince1970());
    return {
        {"app_id", platform::Bundle::main().bundleIdentifier()},
        {"app_version", version && version->isString() ? version->asString() : ""},
        // Not the MAC address: the device has none to give, and a hardware address would identify
        // the user for good (mends device identifiers sent in the clear). The field carries the
        // random id kept for this installation instead.
        {"mac_id", RTAdvertService::getInstallationId()},
        {"device_type", deviceType},
        {"os_name", "iPhone OS"},
        {"os_version", platform::Device::current().systemVersion},
        {"country_code", RTAdvertService::getCountry()},
        {"device_language", RTAdvertService::getLanguage()},
        // 64 bits: a 32-bit count of seconds overflows on 2038-01-19.
        {"timestamp", std::to_string(static_cast<long long>(seconds))},
    };
}

std::string
RTAdsTrack::createQueryStringFromDict(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Keys and values escaped in full (& = + % and space too), so no value can split the form.
    return formEncode(fields);
}

int RTAdsTrack::queriesStarted() {
    return g_queries.load();
}

void RTAdsTrack::reset() {
    RTAdvertService::waitForWorkers();
    g_queries = 0;
}
