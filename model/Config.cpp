// Reading and writing the settings file.

#include "model/Config.h"

#include "model/DamagedFile.h"
#include "model/SettingsFile.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Unicode.h"
#include "platform/graphics/TextLines.h"

namespace {
constexpr const char* kSettingsFileName = "Zirezudiz-Settings.plist";
} // namespace

Config::Config() = default;

Config::Config(bool load) {
    initWithFile(load);
}

Config::~Config() {
    deInit();
}

std::string settingsFilePath() {
    return platform::appendingPathComponent(platform::Home::documents(), kSettingsFileName);
}

void Config::initFilePath() {
    filePath = settingsFilePath();
}

void Config::initWithFile(bool load) {
    recentGPSAccuracy = -1.0;
    recentGPSLatitude = 0.0;
    recentGPSLongitude = 0.0;

    std::optional<platform::Dictionary> settings;
    if (load)
        settings = readSettingsFile();
    const platform::Dictionary* stored = settings ? &*settings : nullptr;
    readSettings(stored, load);
    if (load)
        loadSecrets(stored);

    const platform::Value* bundleVersion =
        platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    version = bundleVersion && bundleVersion->isString() ? bundleVersion->asString() : std::string();
    mode = 0;
    playerPlaybackState = 0;
    backgroundSupported = platform::Device::current().multitaskingSupported;
    gpsHAccuracy = -1.0f;
    gpsVAccuracy = -1.0f;

    // A reset registers again; replacing the tokens keeps it to one registration per name.
    m_observers.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kDidEnterBackground,
                                             [this](const auto&) { applicationDidEnterBackground(); }));
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kWillEnterForeground,
                                             [this](const auto&) { applicationWillEnterForeground(); }));

    // Secrets found in an old settings file leave it at once, not at the next autosave, and only
    // once the keychain has them.
    if (m_secretsMigrated && saveSecrets())
        writeSettingsFile();
}

std::optional<platform::Dictionary> Config::readSettingsFile() {
    if (filePath.empty())
        initFilePath();
    if (!platform::FileManager::fileExists(filePath))
        return std::nullopt;
    auto parsed = platform::readPropertyListFile(filePath);
    if (parsed && parsed->isDictionary())
        return std::move(parsed->asDictionary());

    if (!parsed && DamagedFile::unreadable(parsed.error())) {
        platform::warn("Settings: could not read " + filePath + " (" + parsed.error().message +
                       "); left it as it is and started from the defaults");
        DamagedFile::noteUnreadable(parsed.error());
        return std::nullopt;
    }
    // The file holds the body-measurement history, so a copy that cannot be read is kept for
    // recovery instead of being replaced by the defaults at the next save.
    const std::string reason = parsed ? "its root is not a dictionary" : parsed.error().message;
    auto moved = DamagedFile::keep(filePath);
    if (moved)
        platform::warn("Settings: could not read " + filePath + " (" + reason + "); kept it as " + *moved +
                       " and started from the defaults");
    else
        platform::warn("Settings: could not read " + filePath + " (" + reason +
                       ") and could not move it aside; started from the defaults");
    return std::nullopt;
}

std::optional<std::string> Config::exportRecipient() const {
    if (exportEmail && platform::utf8ToUtf16(*exportEmail).size() >= 6)
        return exportEmail;
    return std::nullopt;
}

void Config::saveState() {
    (void)saveSecrets();
    writeSettingsFile();
}

namespace {

// Text from outside (a service's message, a name from an account) is written as U+FFFD where XML
// cannot carry it, as typed text is, so no string stops the settings from being stored.
void keepStorable(platform::Value& value) {
    if (value.isString()) {
        if (std::string text = platform::storableText(value.asString()); text != value.asString())
            value = platform::Value(std::move(text));
    } else if (value.isArray()) {
        for (platform::Value& entry : value.asArray())
            keepStorable(entry);
    } else if (value.isDictionary()) {
        for (auto& [key, entry] : value.asDictionary())
            keepStorable(entry);
    }
}

} // namespace

void Config::writeSettingsFile() {
    if (filePath.empty())
        initFilePath();
    platform::Dictionary settings;
    writeSettings(settings);
    for (auto& [key, value] : settings)
        keepStorable(value);
    // The next save writes the whole file again; until one goes through, the run counts the
    // settings as unsaved, a file whose bytes could not be made included.
    auto bytes = platform::serializePropertyList(platform::Value(std::move(settings)),
                                                 platform::PropertyListFormat::Xml);
    auto written = bytes ? platform::writeFileAtomically(filePath, std::move(*bytes))
                         : platform::Expected<void>(
                               platform::Error{bytes.error().code, filePath + ": " + bytes.error().message});
    if (!bytes)
        platform::noteFailedWrite(filePath, written.error());
    if (!written)
        platform::warn("Settings: could not save " + filePath + " (" + written.error().message +
                       "); the next save tries again");
}
