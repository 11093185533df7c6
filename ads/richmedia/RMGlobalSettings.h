#pragma once

// The rich-media ad client's process-wide settings and the user's targeting profile. Used on the
// main thread only.

#include <cstdint>
#include <memory>
#include <string>

class RMUserSettings {
public:
    int32_t userGender = 0; // 0 unknown, 1 male, 2 female
    int32_t age = 0;
    std::string keywordList;
    std::string searchQuery;
    std::string region;
    std::string country;
    std::string city;
    std::string zip;
    double latitude = 0.0;
    double longitude = 0.0;
    bool userProfileEnabled = true;

    // The profile's part of an ad request, every value escaped.
    std::string requestString() const;
};

class RMGlobalSettings {
public:
    static RMGlobalSettings& globalSettings();

    RMUserSettings& userSettings() { return *m_userSettings; }
    void setUserSettings(std::unique_ptr<RMUserSettings> settings) { m_userSettings = std::move(settings); }
    int32_t logLevel = 0;
    bool showAlertPopup = false;

private:
    std::unique_ptr<RMUserSettings> m_userSettings = std::make_unique<RMUserSettings>();
};
