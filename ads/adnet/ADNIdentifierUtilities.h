#pragma once

// The device facts every ad request carries. The facts that cannot change while the process runs
// (identifier, submodel, locale) are gathered on first use and kept; screen, orientation (the
// status bar's) and audio route (the audio session's) are read at every request.
//
// The device identifier is not taken from the hardware: it is a random identifier made once per
// installation and kept in the user defaults, so that it cannot follow the user from one
// application to the next and is gone with the application. Requests send its MD5 digest ("isu"),
// and only when the user allowed personalised ads (ADNSettings).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The screen facts a request describes; tests set them, the device leaves the defaults.
struct ADNScreenFacts {
    float width = 320.0f;
    float height = 480.0f;
    float density = 2.0f;
    bool phoneIdiom = true;
};

class ADNIdentifierUtilities {
public:
    static ADNIdentifierUtilities& sharedInstance();
    // Forgets everything gathered (tests give each case a fresh home).
    static void reset();

    // The install's raw random identifier (32 upper-case hexadecimal digits), made on first use.
    static std::string deviceIdentifierOrSimulator();
    static void getOSMajor(int* major, int* minor, int* bugFix);
    static bool isOSAtLeastMajor(int major, int minor, int bug);
    static int audioRouteCode(const std::optional<std::string>& route);
    // The property list at path when it reads and is a dictionary, else an empty dictionary.
    static platform::Dictionary readITunesMetadataFileAt(const std::string& path);

    std::string osVersion() const;
    std::string deviceModel() const;
    std::string deviceSubmodel();
    // MD5 of the raw identifier, 32 upper-case hexadecimal digits.
    std::string deviceIdentifier();
    std::optional<std::string> locale();
    // The code of the audio session's current route; 1 when the session cannot tell.
    int audioRoute() const;
    // Each text of `urls` to a boolean: whether the application can open it. No request and no
    // page asks it: which applications a phone holds is none of an ad server's business.
    platform::Dictionary canOpenURLs(const std::vector<std::string>& urls) const;
    // The status bar turned either way sideways (orientations 3 and 4).
    bool isOrientationLandscape() const;
    float screenDensity() const { return screen.density; }
    std::pair<float, float> screenSize() const { return {screen.width, screen.height}; }
    // The store's file beside the sandbox folders ("iTunesMetadata.plist"), read once and kept.
    // Requests never carry it.
    const platform::Dictionary& iTunesMetadata();
    std::optional<std::string> baseSdkVersion();

    platform::Dictionary parameters();

    ADNScreenFacts screen;

private:
    std::optional<std::string> m_deviceIdentifier;
    std::optional<std::string> m_deviceSubmodel;
    std::optional<std::optional<std::string>> m_locale;
    std::optional<std::optional<std::string>> m_baseSdkVersion;
    std::optional<platform::Dictionary> m_iTunesMetadata;
};

class ADNNumberUtilities {
public:
    // "%f" without trailing zeros and without a trailing point: 2 -> "2", 1.5 -> "1.5".
    static std::string stringWithFloat(float value);
};
