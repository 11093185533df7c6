// The social sign-in tokens. They are secrets, so they live in the keychain rather than in the
// settings file, and they are never logged. Settings files written before that still carry them;
// a load moves them over.

#include "model/Config.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

#include <array>
#include <charconv>

namespace {

constexpr std::string_view kService = "Zirezudiz";

struct Secret {
    std::string_view key;
    std::optional<std::string> Config::*text = nullptr;
    std::optional<platform::Date> Config::*date = nullptr;
};

constexpr std::array kSecrets{
    Secret{"twitterToken", &Config::twitterToken},
    Secret{"twitterSecret", &Config::twitterSecret},
    Secret{"facebookAccessToken", &Config::facebookAccessToken},
    Secret{"facebookAccessTokenExpiration", nullptr, &Config::facebookAccessTokenExpiration},
};

// Dates are kept as their seconds since the reference date, in the shortest text that reads back
// exactly.
std::string textOf(platform::Date date) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, date.timeIntervalSinceReferenceDate());
    return std::string(buffer, result.ptr);
}

std::optional<platform::Date> dateOf(const std::string& text) {
    double seconds = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return platform::Date(seconds);
}

// True when the settings held a value for the secret, which then moves into the field.
bool takeFromSettings(Config& config, const Secret& secret, const platform::Dictionary& settings) {
    auto it = settings.find(secret.key);
    if (it == settings.end())
        return false;
    const platform::Value& value = it->second;
    if (secret.text && value.isString())
        config.*secret.text = value.asString();
    else if (secret.date && value.isDate())
        config.*secret.date = value.asDate();
    return true;
}

std::optional<std::string> textOf(const Config& config, const Secret& secret) {
    if (secret.text)
        return config.*secret.text;
    if (config.*secret.date)
        return textOf(*(config.*secret.date));
    return std::nullopt;
}

void setFromText(Config& config, const Secret& secret, const std::string& text) {
    if (secret.text)
        config.*secret.text = text;
    else if (auto date = dateOf(text))
        config.*secret.date = *date;
}

} // namespace

void Config::loadSecrets(const platform::Dictionary* settings) {
    m_secretsMigrated = false;
    m_keychainSecrets.clear();
    const platform::Keychain keychain = platform::Keychain::standard();
    for (const Secret& secret : kSecrets) {
        auto stored = keychain.password(kService, secret.key);
        std::optional<std::string> inKeychain = stored ? *stored : std::nullopt;
        m_keychainSecrets.push_back(inKeychain);
        // A token still in the settings file was written after the keychain's, by an older version.
        if (settings && takeFromSettings(*this, secret, *settings))
            m_secretsMigrated = true;
        else if (inKeychain)
            setFromText(*this, secret, *inKeychain);
    }
    if (m_secretsMigrated)
        platform::log("Settings: moving the social sign-in tokens from the settings file into the keychain");
}

bool Config::saveSecrets() {
    std::vector<std::optional<std::string>> secrets;
    for (const Secret& secret : kSecrets)
        secrets.push_back(textOf(*this, secret));
    // Saves run every minute; the keychain file is only rewritten when a token changed.
    if (secrets == m_keychainSecrets)
        return true;
    platform::Keychain keychain = platform::Keychain::standard();
    bool stored = true;
    for (size_t i = 0; i < kSecrets.size(); ++i) {
        // The keychain logs its own failures, naming the service only.
        auto result = secrets[i] ? keychain.setPassword(kService, kSecrets[i].key, *secrets[i])
                                 : keychain.removePassword(kService, kSecrets[i].key);
        stored = stored && result.ok();
    }
    if (stored)
        m_keychainSecrets = std::move(secrets);
    return stored;
}
