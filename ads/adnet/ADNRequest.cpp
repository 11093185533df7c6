/*
 * Turns what the application set on a request into the dictionary of parameters for an ad.
 * parameters() starts from the device's own set and lays the request's fields, the personal fields
 * the user consented to, the keywords and the shared statistics over it, so a later step wins when
 * two use the same key. The string helpers return nothing for unset values, which leaves their
 * keys out. Test devices are matched by this device's identifier.
 */
#include "ads/adnet/ADNRequest.h"

#include "ads/adnet/ADNClickSignals.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNetworkChecker.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <algorithm>

std::string ADNRequest::sdkVersion() {
    static const std::string version = platform::format("afma-sdk-i-v%d.%d.%d", 5, 0, 5);
    return version;
}

int ADNRequest::requestTypeFromString(const std::string& type) {
    if (type == "adnet")
        return 4;
    if (type == "xfp")
        return 5;
    if (type == "adsense")
        return 1;
    return 0;
}

bool ADNRequest::deviceAtLeastMinimumOSMajorVersion(int major, int minor) {
    int a = 0, b = 0;
    ADNIdentifierUtilities::getOSMajor(&a, &b, nullptr);
    // The minor number counts only when the majors are equal: for a minimum of 3.2, version 4.0
    // passes and 3.1 does not.
    return a != major ? a > major : b >= minor;
}

// The arguments come as month, day, year, but localDate takes year, month, day. Three ints swap
// without a compiler warning, so keep the order in mind at each call.
void ADNRequest::setBirthdayWithMonth(int month, int day, int year) {
    birthday = platform::Calendar::localDate(year, month, day);
}

void ADNRequest::setLocationWithLatitude(float latitude, float longitude, float accuracy) {
    m_location = ADNLocation::withLatitude(latitude, longitude, accuracy);
}

void ADNRequest::setLocationWithDescription(std::optional<std::string> text) {
    m_location = ADNLocation::withDescription(std::move(text));
}

// Appends in place, so copies made once the list existed see the new word too. A copy made before
// the first keyword has no list to share and stays without. Empty words are dropped, duplicates
// kept.
void ADNRequest::addKeyword(const std::string& keyword) {
    if (keyword.empty())
        return;
    if (!m_keywords)
        m_keywords = std::make_shared<std::vector<std::string>>();
    m_keywords->push_back(keyword);
}

// Makes a new list instead of changing the old one, so copies made earlier keep their words.
// Unlike addKeyword(), it does not filter out empty words.
void ADNRequest::setKeywords(std::vector<std::string> keywords) {
    m_keywords = std::make_shared<std::vector<std::string>>(std::move(keywords));
}

ADNRequest ADNRequest::copyForLoad() const {
    ADNRequest copy = *this;
    // The counter belongs to one load, so the copy starts again from 0 and the original keeps its
    // own.
    copy.m_counter = 0;
    return copy;
}

std::optional<std::string> ADNRequest::genderString() const {
    if (gender == 1)
        return "1";
    if (gender == 2)
        return "2";
    return std::nullopt;
}

std::optional<std::string> ADNRequest::birthdayString() const {
    if (!birthday)
        return std::nullopt;
    auto parts = platform::Calendar::components(*birthday);
    // Year, month and day with leading zeros: 5 March 1990 gives "19900305".
    return platform::format("%04d%02d%02d", parts.year, parts.month, parts.day);
}

bool ADNRequest::isATestDevice() const {
    if (!testDevices)
        return false;
    std::string self = ADNIdentifierUtilities::deviceIdentifierOrSimulator();
    return std::find(testDevices->begin(), testDevices->end(), self) != testDevices->end();
}

platform::Dictionary ADNRequest::parameters() const {
    platform::Dictionary out = ADNIdentifierUtilities::sharedInstance().parameters();
    out["js"] = sdkVersion();
    if (auto net = ADNNetworkChecker::sharedChecker().networkTypeString())
        out["net"] = *net;
    if (testing) {
        platform::log("<AdNet> \"testing\" property has been deprecated.  Use \"testDevices\" instead.");
        out["testing"] = "1";
    }
    if (isATestDevice())
        out["adtest"] = "on";
    // Nested under one key, so the application's names cannot collide with the SDK's own at the
    // top level.
    if (additionalParameters)
        out["extras"] = *additionalParameters;
    // Who the user is and where go out only after the user allowed personalised ads.
    if (ADNSettings::personalisedAdsAllowed()) {
        if (auto text = genderString())
            out["cust_gender"] = *text;
        // Despite the key's name, the value is the whole birth date from birthdayString(), not a
        // number of years.
        if (auto text = birthdayString())
            out["cust_age"] = *text;
        if (m_location) {
            // The location goes out only in the form made with the settings' key; when none can be
            // made, "uule" is left out.
            if (auto uule = m_location->oolongRepresentation(ADNSettings::shared().locationKey))
                out["uule"] = *uule;
        }
    }
    // A list that was set empty still sends "kw", as an empty array. Only a request whose list was
    // never made leaves the key out.
    if (m_keywords) {
        platform::Array words(m_keywords->begin(), m_keywords->end());
        out["kw"] = words;
    }
    for (auto& [key, value] : ADNStatistics::sharedStatistics().parameters())
        out[key] = value;
    // Set after the statistics, so none of them can take the place of the request's own counter.
    out["preqs"] = int64_t(m_counter);
    return out;
}

// Splits the one "name=value" text of the click signals into a dictionary with a single entry. No
// signals, no equals sign or an empty value all give an empty dictionary.
platform::Dictionary ADNRequest::spamSignals() const {
    std::string text;
    if (!ADNClickSignals::requestSignals(text))
        return {};
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return {};
    std::string value = text.substr(eq + 1);
    // Cuts the value at its next equals sign, which drops trailing padding: "k=ab==" gives the
    // name "k" and the value "ab". Without a second sign, find() returns npos and the whole value
    // stays.
    value = value.substr(0, value.find('='));
    if (value.empty())
        return {};
    return platform::Dictionary{{text.substr(0, eq), value}};
}

// Each part brings its own leading newline and is empty when its field is unset, so the format
// below can always take the same five parts without leaving blank lines.
std::string ADNRequest::description() const {
    std::string genderLine = gender == 1 ? "\ngender:Male" : gender == 2 ? "\ngender:Female" : "";
    std::string birthdayLine = birthday ? platform::format("\nbirthday:%@", platform::Value(*birthday)) : "";
    std::string locationLine = m_location ? platform::format("\nlocation:%@", m_location->description()) : "";
    std::string keywordLine;
    if (m_keywords) {
        platform::Array words(m_keywords->begin(), m_keywords->end());
        keywordLine = platform::format("\nkeywords:%@", platform::Value(words));
    }
    std::string extrasLine = additionalParameters ? platform::format("\nadditionalParameters:%@",
                                                                     platform::Value(*additionalParameters))
                                                  : "";
    return platform::format("%@<0x%lx>: %@%@%@%@%@", "ADNRequest",
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), genderLine,
                            birthdayLine, locationLine, keywordLine, extrasLine);
}
