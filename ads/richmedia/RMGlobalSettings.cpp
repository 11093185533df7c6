#include "ads/richmedia/RMGlobalSettings.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/richmedia/RMEnums.h"

#include <cstdio>

RMGlobalSettings& RMGlobalSettings::globalSettings() {
    static RMGlobalSettings settings;
    return settings;
}

std::string RMUserSettings::requestString() const {
    std::string s;
    if (std::string gender = RMGenderEnumConverter::stringForValue(userGender); !gender.empty())
        s += "&gender=" + gender;
    if (age >= 1)
        s += "&age=" + std::to_string(age);
    const std::pair<const char*, const std::string*> texts[] = {{"kws", &keywordList}, {"qs", &searchQuery},
                                                                {"region", &region},   {"country", &country},
                                                                {"city", &city},       {"zip", &zip}};
    // Each value is escaped on its own, so whatever it holds cannot add a key to the query.
    for (const auto& [key, value] : texts)
        if (!value->empty())
            s += std::string("&") + key + "=" + percentEscape(*value);
    if (latitude != 0.0 && longitude != 0.0) {
        // Two fixed-point numbers need no escaping; the comma between them goes as it is.
        char gps[64];
        std::snprintf(gps, sizeof gps, "%.6f,%.6f", latitude, longitude);
        s += std::string("&gps=") + gps;
    }
    return s;
}
