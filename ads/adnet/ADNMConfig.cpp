/*
 * Parses the mediation reply into a configuration: the usable ad networks in reply order, the ad
 * type, the refresh interval, the banner transition and the qdata text. The constructor runs
 * parseConfig, which builds one network entry per dictionary in "ad_networks" and drops those that
 * name no registered adapter. The adapter registry therefore has to hold an adapter before a reply
 * naming it is parsed. The registry and the sequence counter are process-wide; the counter has a
 * mutex, the registry has none.
 */
#include "ads/adnet/ADNMConfig.h"

#include "ads/adnet/ADNMAdapterAdNetAds.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LeadingInteger.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

struct TypeName {
    int type;
    const char* name;
};

// "invalid" also reads back as 0, like every name not in the table.
constexpr TypeName kTypes[] = {{0, "invalid"},     {1, "banner"},     {2, "mrec"},          {3, "fullbanner"},
                               {4, "leaderboard"}, {5, "skyscraper"}, {100, "interstitial"}};

std::mutex seqMutex;
uint32_t seqNum = 1;

// Built on first use and never freed, so the map stays usable even while other static objects are
// being destroyed at exit.
std::map<std::string, ADNMAdapterRegistry::Factory>& registry() {
    static auto* adapters = new std::map<std::string, ADNMAdapterRegistry::Factory>{
        {"ADNMAdapterAdNetAds",
         [](ADNMAdNetworkConnectorImpl& connector) -> std::unique_ptr<ADNMAdNetworkAdapter> {
             return std::make_unique<ADNMAdapterAdNetAds>(connector);
         }}};
    return *adapters;
}

} // namespace

// An empty description adds no user-info entry. The underlying error is copied, so the result does
// not depend on this object's lifetime.
platform::Error ADNMError::toError() const {
    platform::Error error{code, description, kDomain};
    if (!description.empty())
        error.userInfo[kLocalizedDescriptionKey] = description;
    // The platform's user info holds texts only; the error behind this one is kept whole in the
    // platform error's own underlying-error field.
    if (underlyingError)
        error.underlyingError = std::make_shared<const platform::Error>(*underlyingError);
    return error;
}

// An entry needs an id that is text or a number, and at least one adapter name found in the
// registry; otherwise the result is empty and, if the caller passed an error, it is filled with
// code 30.
std::optional<ADNMAdNetworkConfig> ADNMAdNetworkConfig::withDictionary(const platform::Value& dictionary,
                                                                       ADNMError* error) {
    auto failWith = [&](std::string text) -> std::optional<ADNMAdNetworkConfig> {
        if (error)
            *error = ADNMError::errorWithCode(30, std::move(text));
        return std::nullopt;
    };
    const platform::Value* id = dictionary.find("id");
    if (!id)
        return failWith("Ad network config has no network id");
    ADNMAdNetworkConfig config;
    if (id->isString())
        config.nid = id->asString();
    else if (id->isNumber())
        config.nid = id->isDecimal() ? id->asDecimal().toString() : platform::Value(*id).description();
    else
        return failWith("Ad network config has invalid network id");
    // Text is stored under the key that pubId() reads: "data": "abc" gives {"pubid": "abc"}. Data
    // of another kind leaves the credentials empty without rejecting the network.
    if (const platform::Value* data = dictionary.find("data")) {
        if (data->isDictionary())
            config.credentials = data->asDictionary();
        else if (data->isString())
            config.credentials = platform::Dictionary{{"pubid", data->asString()}};
    }
    if (const platform::Value* adapters = dictionary.find("adapters"); adapters && adapters->isArray())
        for (const auto& name : adapters->asArray())
            if (name.isString())
                config.adapterList.push_back(name.asString());
    // The list is an order of preference: the first registered name wins. With {"Other",
    // "ADNMAdapterAdNetAds"} and no "Other" registered, the second is taken.
    for (const auto& name : config.adapterList) {
        if (ADNMAdapterRegistry::find(name)) {
            config.adapterClass = name;
            break;
        }
    }
    // Also reached when "adapters" is missing, is not an array or holds no text.
    if (config.adapterClass.empty()) {
        platform::Array names(config.adapterList.begin(), config.adapterList.end());
        return failWith(platform::format("Ad network not supported, no adapter with names %@ found",
                                         platform::Value(names)));
    }
    return config;
}

// An id that is not text is given as its description, so a numeric "pubid" still yields a usable
// string.
std::optional<std::string> ADNMAdNetworkConfig::pubId() const {
    auto found = credentials.find("pubid");
    if (found == credentials.end())
        return std::nullopt;
    return found->second.isString() ? found->second.asString() : found->second.description();
}

std::string ADNMAdNetworkConfig::description() const {
    if (auto pub = pubId())
        return platform::format("nid:%@ adapter:%@ data:%@", nid, adapterClass, *pub);
    std::string pairs;
    for (const auto& [key, value] : credentials)
        pairs.append(platform::format("%@:%@ ", key, value));
    return platform::format("nid:%@ adapter:%@ data:{%@}", nid, adapterClass, pairs);
}

// The object exists whatever the reply holds; what could not be read keeps its default.
ADNMConfig::ADNMConfig(std::string key, const platform::Value& config) : appKey(std::move(key)) {
    ADNMError error;
    if (!parseConfig(config, &error))
        platform::log(platform::format("<AdNet> Could not parse this config, %@", error.description));
}

bool ADNMConfig::parseConfig(const platform::Value& config, ADNMError* error) {
    if (const platform::Value* networks = config.find("ad_networks"); networks && networks->isArray()) {
        // A reply without networks has nothing to mediate: the rest of it is not read.
        if (networks->asArray().empty())
            return true;
        // Unusable entries are skipped one by one, so a single bad network does not cost the
        // others. If none is usable the list stays empty, yet the ad type, settings and qdata are
        // still read, unlike for an empty array.
        for (const auto& entry : networks->asArray()) {
            if (!entry.isDictionary())
                continue;
            if (auto network = ADNMAdNetworkConfig::withDictionary(entry, nullptr))
                adNetworkConfigs.push_back(std::move(*network));
        }
    }
    adType = peekAdTypeFromConfig(config);
    if (const platform::Value* settings = config.find("settings"); settings && settings->isDictionary())
        if (!parseSettingsConfig(settings->asDictionary(), error))
            return false;
    if (const platform::Value* q = config.find("qdata"); q && q->isString())
        qdata = q->asString();
    return true;
}

// A setting of the wrong kind or out of range is ignored, never a failure: the defaults stay.
bool ADNMConfig::parseSettingsConfig(const platform::Dictionary& settings, ADNMError*) {
    // A refresh of 30000 or more turns into 0, while 29999 is kept as it is. An animation outside
    // 0 to 8 leaves the earlier value in place.
    int value = 0;
    if (auto refresh = settings.find("refresh"); refresh != settings.end() && intVal(&value, refresh->second))
        refreshInterval = value >= 30000 ? 0.0 : double(value);
    if (auto anim = settings.find("ad_transition_anim");
        anim != settings.end() && intVal(&value, anim->second))
        if (value >= 0 && value <= 8)
            bannerAnimationType = value;
    return true;
}

// Returns false, with the output untouched, for a value that is neither text nor a number. Numbers
// lose their fraction towards zero: 60.9 gives 60 and -1.5 gives -1.
bool ADNMConfig::intVal(int* out, const platform::Value& value) {
    double number = 0;
    if (value.isString()) {
        *out = platform::leadingInteger(value.asString());
        return true;
    }
    if (value.isNumber()) {
        number = value.numberValue();
    } else {
        return false;
    }
    // A number beyond the 32-bit range is held at its nearer end (NaN as 0): converting it as it
    // stands would be undefined.
    if (std::isnan(number))
        number = 0;
    *out = number >= 2147483647.0 ? 2147483647 : number <= -2147483648.0 ? -2147483647 - 1 : int(number);
    return true;
}

// A number outside the table gives empty text, whereas 0 gives "invalid".
std::string ADNMConfig::stringFromAdType(int type) {
    for (const auto& entry : kTypes)
        if (entry.type == type)
            return entry.name;
    return {};
}

// An "ad_type" that is not text names no type: it reads as 0 (invalid), as an unknown name does.
int ADNMConfig::adTypeFromString(const platform::Value& name) {
    if (!name.isString())
        return 0;
    for (const auto& entry : kTypes)
        if (name.asString() == entry.name)
            return entry.type;
    return 0;
}

// A missing "ad_type" reads as 0, the same as an unknown name, so callers cannot tell the two
// apart.
int ADNMConfig::peekAdTypeFromConfig(const platform::Value& config) {
    const platform::Value* type = config.find("ad_type");
    return type ? adTypeFromString(*type) : 0;
}

std::string ADNMConfig::description() const {
    platform::Array networks;
    for (const auto& network : adNetworkConfigs)
        networks.push_back(network.description());
    std::string settings =
        platform::format("qdata:%@ adTypeString:%@refresh:%lf transition:%d", qdata.value_or("(null)"),
                         stringFromAdType(adType), refreshInterval, bannerAnimationType);
    return platform::format("<%@: 0x%lx>:\n%@ ad_networks:%@", "ADNMConfig",
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), settings,
                            platform::Value(networks));
}

// Returns the number before the increment, so the first caller gets "1" and the next "2". The lock
// keeps two threads from getting the same number; past 4294967295 the unsigned counter wraps to 0.
std::string ADNMSharedContext::getSeqNumAndIncrement() {
    std::lock_guard lock(seqMutex);
    return std::to_string(seqNum++);
}

uint64_t ADNMSharedContext::sessionId() {
    return ADNStatistics::sharedStatistics().sessionId();
}

void ADNMSharedContext::resetForTesting() {
    std::lock_guard lock(seqMutex);
    seqNum = 1;
}

// A name already registered gets the new factory in place of the old. Configurations parsed
// earlier keep the adapter name they chose, since the choice is made during parsing.
void ADNMAdapterRegistry::registerAdapter(const std::string& name, Factory factory) {
    registry()[name] = std::move(factory);
}

void ADNMAdapterRegistry::unregisterAdapter(const std::string& name) {
    registry().erase(name);
}

// The pointer refers into the map: adding or removing other adapters leaves it valid, but
// unregistering this name makes it dangle. Null means no such adapter, which is how withDictionary
// tests for support.
const ADNMAdapterRegistry::Factory* ADNMAdapterRegistry::find(const std::string& name) {
    auto found = registry().find(name);
    return found == registry().end() ? nullptr : &found->second;
}
