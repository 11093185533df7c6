// The social sign-in tokens. They are secrets, so they live in the keychain rather than in the
// settings file, and they are never logged. Settings files written before that still carry them;
// a load moves them over. The Facebook token's expiry is no secret: it stays in the settings file
// (earlier versions kept it in the keychain too; a load takes it back from there).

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
};

constexpr std::array kSecrets{
    Secret{"twitterToken", &Config::twitterToken},
    Secret{"twitterSecret", &Config::twitterSecret},
    Secret{"facebookAccessToken", &Config::facebookAccessToken},
};
constexpr std::string_view kExpiryKey = "facebookAccessTokenExpiration";

// Earlier versions kept the expiry in the keychain as its seconds since the reference date.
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
    if (it->second.isString())
        config.*secret.text = it->second.asString();
    return true;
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
            this->*secret.text = *inKeychain;
    }
    if (settings)
        if (auto it = settings->find(kExpiryKey); it != settings->end() && it->second.isDate())
            facebookAccessTokenExpiration = it->second.asDate();
    // Noted as held, so that the next save removes it from the keychain.
    auto formerExpiry = keychain.password(kService, kExpiryKey);
    m_keychainSecrets.push_back(formerExpiry ? *formerExpiry : std::nullopt);
    if (m_keychainSecrets.back()) {
        if (!facebookAccessTokenExpiration)
            if (auto date = dateOf(*m_keychainSecrets.back()))
                facebookAccessTokenExpiration = *date;
        m_secretsMigrated = true;
    }
    if (m_secretsMigrated)
        platform::log("Settings: moving the social sign-in tokens into the keychain and the Facebook "
                      "token's expiry into the settings file");
}

bool Config::saveSecrets() {
    std::vector<std::optional<std::string>> secrets;
    for (const Secret& secret : kSecrets)
        secrets.push_back(this->*secret.text);
    secrets.emplace_back(); // the expiry, never again in the keychain
    // Saves run every minute; the keychain file is only rewritten when a token changed.
    if (secrets == m_keychainSecrets)
        return true;
    platform::Keychain keychain = platform::Keychain::standard();
    bool stored = true;
    for (size_t i = 0; i < secrets.size(); ++i) {
        const std::string_view key = i < kSecrets.size() ? kSecrets[i].key : kExpiryKey;
        // The keychain logs its own failures, naming the service only.
        auto result = secrets[i] ? keychain.setPassword(kService, key, *secrets[i])
                                 : keychain.removePassword(kService, key);
        stored = stored && result.ok();
    }
    if (stored)
        m_keychainSecrets = std::move(secrets);
    return stored;
}
