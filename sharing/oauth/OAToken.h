#pragma once

// An OAuth token: a request or access token with its secret, and the optional session
// extension (handle, duration, attributes, renewable). Made from a service's form-encoded reply,
// or from a key and secret kept by the application. Its description never holds the secret:
// tokens are credentials and must not reach a log.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OAToken {
public:
    using Attributes = std::map<std::string, std::string>;

    OAToken() = default;
    OAToken(std::optional<std::string> key, std::optional<std::string> secret)
        : key(std::move(key)), secret(std::move(secret)) {}
    OAToken(std::optional<std::string> key, std::optional<std::string> secret,
            std::optional<std::string> session, std::optional<int64_t> duration,
            std::optional<Attributes> attributes, std::optional<platform::Date> created, bool renewable);
    static OAToken initWithHTTPResponseBody(const std::string& body);
    // A form-encoded reply as a log may show it: every pair as it came but the token's secret.
    static std::string withoutSecret(const std::string& body);

    // Key and secret both present and not empty.
    bool isValid() const;
    // Its age since `created` has reached its `duration` (in seconds). A token that lacks either
    // has no known end and never expires.
    bool hasExpired() const;
    // Marked renewable by the service and still inside its duration.
    bool isRenewable() const { return renewable && !hasExpired(); }
    // What a request signed with this token carries (oauth_token, or the session extension).
    std::vector<std::pair<std::string, std::string>> parameters() const;

    bool hasAttributes() const { return attributes && !attributes->empty(); }
    std::string attributeString() const;
    std::optional<std::string> attribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);
    void setAttributesWithString(const std::string& text) { attributes = attributesWithString(text); }
    void setDurationWithString(const std::string& text) { duration = durationWithString(text); }

    static int64_t durationWithString(const std::string& text);
    static Attributes attributesWithString(const std::string& text);

    // Kept between runs under "OAUTH_<provider>_<prefix>_<FIELD>" in the user defaults; the
    // secret alone goes to the keychain under the same name, never into the defaults file.
    static std::optional<OAToken> initWithUserDefaultsUsingServiceProviderName(const std::string& provider,
                                                                               const std::string& prefix);
    platform::Expected<void> storeInUserDefaultsWithServiceProviderName(const std::string& provider,
                                                                        const std::string& prefix) const;
    static platform::Expected<void> removeFromUserDefaultsWithServiceProviderName(const std::string& provider,
                                                                                  const std::string& prefix);
    // "OAUTH_P_x_KEY" for the field "key" of provider P with prefix x.
    static std::string settingsKey(const std::string& name, const std::string& provider,
                                   const std::string& prefix);
    // One stored field by its name ("key", "secret", ...); none when absent. The "secret" field is
    // read from and written to the keychain, every other field to the user defaults; saving none
    // removes the field. Saving does not flush the defaults.
    static std::optional<platform::Value> loadSetting(const std::string& name, const std::string& provider,
                                                      const std::string& prefix);
    static platform::Expected<void> saveSetting(const std::string& name,
                                                std::optional<platform::Value> object,
                                                const std::string& provider, const std::string& prefix);

    bool operator==(const OAToken& other) const;
    // "Key "..." Secret:"<hidden>""; the secret itself never appears.
    std::string description() const;

    std::optional<std::string> key;
    std::optional<std::string> secret;
    std::optional<std::string> session;
    std::optional<int64_t> duration;
    std::optional<Attributes> attributes;
    std::optional<platform::Date> created;
    bool renewable = false;
    bool forRenewal = false;
};
