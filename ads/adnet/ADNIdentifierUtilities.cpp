/*
 * Collects facts about the device, the installation and the application bundle and turns them into
 * the parameters of an ad request. One lazily made shared object keeps the facts that are costly
 * or fixed: a cached getter fills its optional member on the first call and returns the kept value
 * afterwards, while audio route, orientation and screen fields are read afresh. The path ends in
 * parameters(), which calls the getters, leaves out keys that have no value and asks for the
 * identifier digest only under consent. The raw install identifier lives in the user defaults, so
 * it outlasts both the shared object and the process.
 */
#include "ads/adnet/ADNIdentifierUtilities.h"

#include "ads/adnet/ADNSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr const char* kInstallIdentifierKey = "adnet_install_id";

std::unique_ptr<ADNIdentifierUtilities> sharedUtilities;

// Writes two digits per byte, high half first, so the result is twice as long as the input: the
// byte 0x3F becomes "3F" and 16 bytes become 32 digits.
std::string upperHex(const unsigned char* bytes, size_t length) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 15]);
    }
    return out;
}

// Steps past `index` dots and reads the digits that follow; a component that is not there counts
// as 0. For "4.3.1" and index 1 the search ends just after the first dot and gives 3; for "5" and
// index 1 no dot is found and the answer is 0.
int componentAt(const std::string& version, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = version.find('.', start);
        if (start == std::string::npos)
            return 0;
        ++start;
    }
    int value = 0;
    // The bound on value keeps the multiplication from overflowing: the last step starts from at
    // most 99999, so the result never exceeds 999999. The first character that is no digit ends
    // the number, so "0b2" reads as 0.
    for (size_t i = start; i < version.size() && version[i] >= '0' && version[i] <= '9' && value < 100000;
         ++i)
        value = value * 10 + (version[i] - '0');
    return value;
}

} // namespace

ADNIdentifierUtilities& ADNIdentifierUtilities::sharedInstance() {
    if (!sharedUtilities)
        sharedUtilities = std::make_unique<ADNIdentifierUtilities>();
    return *sharedUtilities;
}

// A reference obtained from sharedInstance() earlier is dangling after this. The identifier in the
// user defaults stays, so the next object derives the same digest from it.
void ADNIdentifierUtilities::reset() {
    sharedUtilities.reset();
}

std::string ADNIdentifierUtilities::deviceIdentifierOrSimulator() {
    auto& defaults = platform::UserDefaults::standard();
    // A stored text of another length is treated as absent and overwritten below; only the length
    // is checked, not the digits.
    if (auto stored = defaults.stringForKey(kInstallIdentifierKey); stored && stored->size() == 32)
        return *stored;
    unsigned char bytes[16];
    // The generator reports success with 1 only. The substitute returned on failure is not stored,
    // so a later call tries to make a real identifier again.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string(32, '0');
    std::string identifier = upperHex(bytes, sizeof bytes);
    defaults.setString(kInstallIdentifierKey, identifier);
    (void)defaults.synchronize(); // a failure is logged; the identifier then lasts for this run
    return identifier;
}

// A null pointer means the caller does not want that component, so each one is tested separately.
void ADNIdentifierUtilities::getOSMajor(int* major, int* minor, int* bugFix) {
    const std::string& version = platform::Device::current().systemVersion;
    if (major)
        *major = componentAt(version, 0);
    if (minor)
        *minor = componentAt(version, 1);
    if (bugFix)
        *bugFix = componentAt(version, 2);
}

bool ADNIdentifierUtilities::isOSAtLeastMajor(int major, int minor, int bug) {
    int a = 0, b = 0, c = 0;
    getOSMajor(&a, &b, &c);
    if (a != major)
        return a > major;
    if (b != minor)
        return b > minor;
    return c >= bug;
}

// The names are matched exactly, including case, and any other name gives 5. An absent route and
// an empty one are different answers, 1 and 3, and absence must be ruled out before the route is
// dereferenced.
int ADNIdentifierUtilities::audioRouteCode(const std::optional<std::string>& route) {
    if (!route)
        return 1;
    if (route->empty())
        return 3;
    if (*route == "Headphone" || *route == "Headset")
        return 2;
    if (*route == "Speaker")
        return 1;
    return 5;
}

int ADNIdentifierUtilities::audioRoute() const {
    auto& session = platform::AudioSession::shared();
    // A repeated initialisation answers 0 here: the session is one for the whole process.
    if (session.initialize() != 0)
        return 1;
    std::string route;
    platform::OSStatus status = session.getProperty(platform::AudioSession::PropertyAudioRoute, route);
    if (status > 0)
        return 1;
    // A failure the session still named a route for counts; one without a route does not.
    if (status < 0 && route.empty())
        return 1;
    // Reached with an empty route only when the status was 0, which then gives 3; an empty route
    // with a negative status has already been answered with 1.
    return audioRouteCode(route);
}

bool ADNIdentifierUtilities::isOrientationLandscape() const {
    const int orientation = platform::Application::shared().statusBarOrientation();
    return orientation == 3 || orientation == 4;
}

platform::Dictionary ADNIdentifierUtilities::readITunesMetadataFileAt(const std::string& path) {
    auto read = platform::readPropertyListFile(path);
    if (!read || !read->isDictionary())
        return {};
    return read->asDictionary();
}

const platform::Dictionary& ADNIdentifierUtilities::iTunesMetadata() {
    if (!m_iTunesMetadata) {
        std::string documents = platform::Home::documents();
        // Marks the lookup as done before it is tried, so that a missing or unreadable file is
        // remembered as an empty dictionary and not read again.
        m_iTunesMetadata = platform::Dictionary();
        if (!documents.empty()) {
            // Cuts off the last path component to reach the folder above: "/box/Documents" becomes
            // "/box", and the file looked for is "/box/iTunesMetadata.plist".
            std::string folder = documents.substr(0, documents.find_last_of('/'));
            m_iTunesMetadata = readITunesMetadataFileAt(folder + "/iTunesMetadata.plist");
        }
    }
    return *m_iTunesMetadata;
}

std::string ADNIdentifierUtilities::osVersion() const {
    return platform::Device::current().systemVersion;
}

std::string ADNIdentifierUtilities::deviceModel() const {
    // The model's name, not the idiom: a phone application on a tablet still runs on an "iPad".
    const std::string& machine = platform::Device::current().model;
    // A search from the end limited to position 0 is a prefix test, so "iPad2,1" matches but a
    // name with "iPad" further in does not. Whatever matches neither prefix is reported as
    // "iPhone".
    if (machine.rfind("iPad", 0) == 0)
        return "iPad";
    if (machine.rfind("iPod", 0) == 0)
        return "iPod touch";
    return "iPhone";
}

// Gives the whole model text, such as "iPad2,1", where deviceModel() reduces it to the family
// name.
std::string ADNIdentifierUtilities::deviceSubmodel() {
    if (!m_deviceSubmodel)
        m_deviceSubmodel = platform::Device::current().model;
    return *m_deviceSubmodel;
}

std::string ADNIdentifierUtilities::deviceIdentifier() {
    if (!m_deviceIdentifier) {
        std::string raw = deviceIdentifierOrSimulator();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The digest is taken over the 32 characters of text, not over the 16 bytes they stand
        // for. A failure returns an empty string without caching it, so the next call tries again
        // and parameters() leaves the key out.
        if (EVP_Digest(raw.data(), raw.size(), digest, &length, EVP_md5(), nullptr) != 1)
            return {};
        m_deviceIdentifier = upperHex(digest, length);
    }
    return *m_deviceIdentifier;
}

std::optional<std::string> ADNIdentifierUtilities::locale() {
    if (!m_locale) {
        // The outer optional says that the lookup was made, the inner one whether it found
        // anything. Setting an empty inner value first lets a missing language list be remembered
        // too.
        m_locale = std::optional<std::string>();
        auto languages = platform::UserDefaults::standard().objectForKey("AppleLanguages");
        if (languages && languages->isArray() && !languages->asArray().empty() &&
            languages->asArray().front().isString()) {
            std::string first = languages->asArray().front().asString();
            // Only the first listed language is used, so a list starting with "en-GB" gives
            // "en-gb". The unsigned parameter matters, because std::tolower is undefined for
            // negative character values.
            std::transform(first.begin(), first.end(), first.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            m_locale = first;
        }
    }
    return *m_locale;
}

// Leaves the version by removing the platform's name from the SDK's name: "iphoneos5.0" with
// platform "iphoneos" gives "5.0". Without a usable platform name the SDK name is returned whole;
// without an SDK name the result is empty, and that is cached as well.
std::optional<std::string> ADNIdentifierUtilities::baseSdkVersion() {
    if (!m_baseSdkVersion) {
        m_baseSdkVersion = std::optional<std::string>();
        const auto& bundle = platform::Bundle::main();
        const platform::Value* sdk = bundle.objectForInfoDictionaryKey("DTSDKName");
        if (sdk && sdk->isString()) {
            std::string name = sdk->asString();
            const platform::Value* platformName = bundle.objectForInfoDictionaryKey("DTPlatformName");
            // The test for an empty name is needed by the loop below: an empty text is found at
            // every position and erasing it changes nothing, so the loop would never end.
            if (platformName && platformName->isString() && !platformName->asString().empty()) {
                const std::string& remove = platformName->asString();
                for (size_t at = name.find(remove); at != std::string::npos; at = name.find(remove, at))
                    name.erase(at, remove.size());
            }
            m_baseSdkVersion = name;
        }
    }
    return *m_baseSdkVersion;
}

platform::Dictionary ADNIdentifierUtilities::parameters() {
    platform::Dictionary out;
    bool personalised = ADNSettings::personalisedAdsAllowed();
    if (deviceModel() == "iPad" && screen.phoneIdiom)
        out["ios_ipadc"] = "1";
    // The store's metadata file describes the user's purchase; it is never sent.
    if (auto sdk = baseSdkVersion())
        out["ios_base_sdk"] = *sdk;
    const auto& bundle = platform::Bundle::main();
    std::string appName;
    // The version is an optional prefix: version "1.2" and identifier "demo" give
    // "1.2.iphone.demo", and without a version the name starts at "iphone.".
    if (const platform::Value* version = bundle.objectForInfoDictionaryKey("CFBundleVersion");
        version && version->isString())
        appName = platform::format("%@.", version->asString());
    const platform::Value* identifier = bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
    appName +=
        platform::format("iphone.%@", identifier && identifier->isString() ? identifier->asString() : "");
    out["app_name"] = appName;
    if (personalised) { // a lasting identifier only with the user's consent
        // Asking inside the consent test also means that this method does not create or store an
        // install identifier for a user who has not agreed.
        if (std::string isu = deviceIdentifier(); !isu.empty())
            out["isu"] = isu;
    }
    out["platform"] = deviceModel();
    out["submodel"] = deviceSubmodel();
    if (auto hl = locale())
        out["hl"] = *hl;
    out["u_audio"] = platform::format("%i", audioRoute());
    out["u_so"] = isOrientationLandscape() ? "l" : "p";
    out["u_sd"] = ADNNumberUtilities::stringWithFloat(screenDensity());
    out["u_w"] = ADNNumberUtilities::stringWithFloat(screen.width);
    out["u_h"] = ADNNumberUtilities::stringWithFloat(screen.height);
    // No probe of installed applications ("cap_bs") goes out: which applications a phone holds is
    // none of an ad server's business.
    return out;
}

// The texts become keys, so a repeated one appears once in the result, and an empty list gives an
// empty dictionary.
platform::Dictionary ADNIdentifierUtilities::canOpenURLs(const std::vector<std::string>& urls) const {
    platform::Dictionary out;
    const auto& application = platform::Application::shared();
    for (const std::string& url : urls)
        out[url] = application.canOpenURL(url);
    return out;
}

std::string ADNNumberUtilities::stringWithFloat(float value) {
    std::string text = platform::format("%f", double(value));
    if (text.find('.') == std::string::npos)
        return text;
    // Stops at the point, so zeros of the whole part survive: "100.000000" shrinks to "100." and
    // then to "100". Text without a point, such as that of an infinity, has already been returned
    // untouched.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}
