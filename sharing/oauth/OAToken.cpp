/*
 * Models an OAuth token: parses it from a service's reply, supplies its request parameters, judges
 * its expiry, and stores it between runs. The secret goes to the keychain and the other fields to
 * the user defaults, a split made in loadSetting() and saveSetting() so that the store and load
 * methods can treat fields alike. Both stores derive their names from the provider and prefix, so
 * a token is found or removed only with the pair it was stored under.
 */
#include "sharing/oauth/OAToken.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

// Gives at least one piece, and keeps empty ones: "a&&b" yields "a", "" and "b", and an empty text
// yields one empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// Leading blanks, an optional sign, the leading digits; the rest is ignored; no digits read 0.
int64_t leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The limit leaves room for one more digit of up to 9. Past it, reading stops and the
        // digits taken so far are the result.
        if (value > (INT64_MAX - 9) / 10)
            break; // clamp rather than overflow
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

OAToken::OAToken(std::optional<std::string> key, std::optional<std::string> secret,
                 std::optional<std::string> session, std::optional<int64_t> duration,
                 std::optional<Attributes> attributes, std::optional<platform::Date> created, bool renewable)
    : key(std::move(key)), secret(std::move(secret)), session(std::move(session)), duration(duration),
      attributes(std::move(attributes)), created(created), renewable(renewable) {}

// Unknown names are ignored and a repeated name takes its last value. The result may lack a key or
// secret, so isValid() tells whether it can be used.
OAToken OAToken::initWithHTTPResponseBody(const std::string& body) {
    OAToken token;
    for (const std::string& piece : split(body, '&')) {
        const size_t equals = piece.find('=');
        // A piece without "=" carries no value; it is skipped rather than read past its end.
        if (equals == std::string::npos)
            continue;
        const std::string name = piece.substr(0, equals);
        const std::string value = piece.substr(equals + 1);
        if (name == "oauth_token") {
            token.key = value;
        } else if (name == "oauth_token_secret") {
            token.secret = value;
        } else if (name == "oauth_session_handle") {
            token.session = value;
        } else if (name == "oauth_token_duration") {
            token.duration = durationWithString(value);
            // The duration counts from the reply's arrival, so the time is noted with it;
            // hasExpired() needs both.
            token.created = platform::now();
        } else if (name == "oauth_token_attributes") {
            // Decoded before splitting, since the ":" and ";" separators may themselves arrive
            // encoded.
            token.attributes = attributesWithString(decodedURLString(value));
        } else if (name == "oauth_token_renewable") {
            std::string lower;
            for (char c : value)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // "true" and "t" count in either letter case; any other value means not renewable.
            token.renewable = lower == "true" || lower == "t";
        }
    }
    return token;
}

// Checks only that key and secret are present and not empty; an expired token still passes.
bool OAToken::isValid() const {
    return key && !key->empty() && secret && !secret->empty();
}

std::vector<std::pair<std::string, std::string>> OAToken::parameters() const {
    std::vector<std::pair<std::string, std::string>> out;
    // A token with a key identifies itself, adding the session handle only for a renewal. Without
    // a key, the duration and attributes are sent instead.
    if (key) {
        out.emplace_back("oauth_token", *key);
        if (forRenewal && session)
            out.emplace_back("oauth_session_handle", *session);
        return out;
    }
    if (duration)
        out.emplace_back("oauth_token_duration", std::to_string(*duration));
    if (hasAttributes())
        out.emplace_back("oauth_token_attributes", attributeString());
    return out;
}

// Writes "name:value" entries joined by ";". Nothing is escaped, so attributesWithString() can
// restore the map only if no name contains ":" and neither names nor values contain ";".
std::string OAToken::attributeString() const {
    if (!hasAttributes())
        return {};
    std::string out;
    for (const auto& [name, value] : *attributes) {
        if (!out.empty())
            out += ';';
        out += name + ":" + value;
    }
    return out;
}

// A token with no attributes at all and one lacking this name give the same empty answer.
std::optional<std::string> OAToken::attribute(const std::string& name) const {
    if (!attributes)
        return std::nullopt;
    auto found = attributes->find(name);
    if (found == attributes->end())
        return std::nullopt;
    return found->second;
}

void OAToken::setAttribute(const std::string& name, const std::string& value) {
    // The map is created on first use; an existing value under the name is replaced.
    if (!attributes)
        attributes.emplace();
    (*attributes)[name] = value;
}

// A token without a creation time or a duration does not expire. The limit itself counts as
// expired: with a duration of 3600, that is from second 3600 on.
bool OAToken::hasExpired() const {
    if (!created || !duration)
        return false;
    return platform::now().timeIntervalSince(*created) >= static_cast<double>(*duration);
}

int64_t OAToken::durationWithString(const std::string& text) {
    // An empty duration has no unit to look at; it reads as no time at all.
    if (text.empty())
        return 0;
    // Upper-cased so that "2h" and "2H" read alike.
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    // A final digit means there is no unit letter, and the number is in seconds: "90" is 90.
    if (std::isdigit(static_cast<unsigned char>(last)))
        return leadingInteger(text);
    int64_t unit = 1;
    switch (last) {
    case 'H':
        unit = 3600;
        break;
    case 'D':
        unit = 86400;
        break;
    case 'W':
        unit = 604800;
        break;
    case 'M':
        // A month is counted as 30 days and a year, below, as 365.
        unit = 2592000;
        break;
    case 'Y':
        unit = 31536000;
        break;
    default:
        unit = 1;
        break;
    }
    // The unit letter is cut off before the number is read: "2H" gives 2 * 3600 = 7200. An
    // unlisted letter counts as seconds, so "30S" gives 30, and a letter alone gives 0.
    return leadingInteger(text.substr(0, text.size() - 1)) * unit;
}

OAToken::Attributes OAToken::attributesWithString(const std::string& text) {
    Attributes out;
    for (const std::string& piece : split(text, ';')) {
        const size_t colon = piece.find(':');
        // A piece without ":" has no value to take; it is skipped rather than read past its end.
        if (colon == std::string::npos)
            continue;
        // Only the first ":" separates, so "a:b:c" gives the name "a" and the value "b:c". A
        // repeated name keeps its last value.
        out[piece.substr(0, colon)] = piece.substr(colon + 1);
    }
    return out;
}

// Session, duration, attributes and the renewable flag are left out, so tokens differing only in
// those compare equal.
bool OAToken::operator==(const OAToken& other) const {
    return key == other.key && secret == other.secret && created == other.created;
}

// Gives a reply body a form that can be shown: "oauth_token=a&oauth_token_secret=b" becomes
// "oauth_token=a&oauth_token_secret=<hidden>". Other pairs and their order stay as they are.
std::string OAToken::withoutSecret(const std::string& body) {
    std::string shown;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string pair = body.substr(start, end - start);
        if (pair.rfind("oauth_token_secret=", 0) == 0)
            pair = "oauth_token_secret=<hidden>";
        shown += (start == 0 ? "" : "&") + pair;
        start = end + 1;
    }
    return shown;
}

std::string OAToken::description() const {
    // The key is written out, but of the secret only whether one is set.
    return "Key \"" + key.value_or("") + "\" Secret:\"" + (secret ? "<hidden>" : "") + "\"";
}

// Only the field name is upper-cased; provider and prefix are used as given. Name "key", provider
// "P" and prefix "q" give "OAUTH_P_q_KEY". Changing this format would leave stored tokens
// unreachable.
std::string OAToken::settingsKey(const std::string& name, const std::string& provider,
                                 const std::string& prefix) {
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "OAUTH_" + provider + "_" + prefix + "_" + upper;
}

namespace {

// The keychain item of a stored token's secret: service and account from the settings key.
const char* const kSecretAccount = "SECRET";

std::string secretService(const std::string& provider, const std::string& prefix) {
    return "OAUTH_" + provider + "_" + prefix;
}

// Names are matched as the settings key spells them, in upper case.
bool isSecretField(const std::string& name) {
    // The size is checked first because std::equal reads as many characters from "SECRET" as the
    // name has.
    return name.size() == 6 && std::equal(name.begin(), name.end(), "SECRET", [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

std::optional<platform::Value> OAToken::loadSetting(const std::string& name, const std::string& provider,
                                                    const std::string& prefix) {
    if (isSecretField(name)) {
        const auto secret =
            platform::Keychain::standard().password(secretService(provider, prefix), kSecretAccount);
        // A lookup that yields no secret, for whatever reason, reads as a setting that is not
        // there.
        if (secret && *secret)
            return platform::Value(**secret);
        return std::nullopt;
    }
    return platform::UserDefaults::standard().objectForKey(settingsKey(name, provider, prefix));
}

// An empty object means removal, in the keychain as in the defaults. Errors come only from the
// secret's branch; the defaults' branch reports success, and writing to disk is left to the
// caller's synchronize().
platform::Expected<void> OAToken::saveSetting(const std::string& name, std::optional<platform::Value> object,
                                              const std::string& provider, const std::string& prefix) {
    if (isSecretField(name)) {
        // The secret never enters the defaults file, which is kept in the clear.
        platform::Keychain keychain = platform::Keychain::standard();
        if (!object)
            return keychain.removePassword(secretService(provider, prefix), kSecretAccount);
        // Refused before the keychain is touched, so a secret already stored stays as it was.
        if (!object->isString())
            return platform::Error{EINVAL, "a token secret is a string"};
        return keychain.setPassword(secretService(provider, prefix), kSecretAccount, object->asString());
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (object)
        defaults.setObject(settingsKey(name, provider, prefix), std::move(*object));
    else
        defaults.removeObjectForKey(settingsKey(name, provider, prefix));
    return {};
}

// Fields the token lacks are passed as empty and so removed, which keeps values of an earlier
// token under the same names from mixing with this one. The results dropped with (void) belong to
// defaults entries, for which saveSetting() has no failure to report.
platform::Expected<void>
OAToken::storeInUserDefaultsWithServiceProviderName(const std::string& provider,
                                                    const std::string& prefix) const {
    auto put = [&](const char* name, std::optional<platform::Value> value) {
        return saveSetting(name, std::move(value), provider, prefix);
    };
    // The secret first: when the keychain refuses it, nothing of the token has changed.
    if (auto kept = put("secret", secret ? std::optional<platform::Value>(*secret) : std::nullopt); !kept)
        return kept;
    (void)put("key", key ? std::optional<platform::Value>(*key) : std::nullopt);
    (void)put("created", created ? std::optional<platform::Value>(*created) : std::nullopt);
    (void)put("duration", duration ? std::optional<platform::Value>(*duration) : std::nullopt);
    (void)put("session", session ? std::optional<platform::Value>(*session) : std::nullopt);
    // Stays empty when there are no attributes, so the entry is removed; an attribute map that
    // exists but is empty is stored as an empty dictionary.
    std::optional<platform::Value> attributeValue;
    if (attributes) {
        platform::Dictionary dictionary;
        for (const auto& [name, value] : *attributes)
            dictionary[name] = value;
        attributeValue = platform::Value(std::move(dictionary));
    }
    (void)put("attributes", std::move(attributeValue));
    (void)put("renewable", platform::Value(renewable ? "t" : "f"));
    // The secret is already in the keychain by now, so an error here concerns only the defaults.
    return platform::UserDefaults::standard().synchronize();
}

// Each entry is taken only if it has the expected type; one of another type is treated as missing,
// which leaves the field at its default.
std::optional<OAToken> OAToken::initWithUserDefaultsUsingServiceProviderName(const std::string& provider,
                                                                             const std::string& prefix) {
    auto get = [&](const char* name) { return loadSetting(name, provider, prefix); };
    OAToken token;
    if (auto value = get("key"); value && value->isString())
        token.key = value->asString();
    if (auto value = get("secret"); value && value->isString())
        token.secret = value->asString();
    if (auto value = get("created"); value && value->isDate())
        token.created = value->asDate();
    if (auto value = get("duration"); value && value->type() == platform::Value::Type::Integer)
        token.duration = value->asInteger();
    if (auto value = get("session"); value && value->isString())
        token.session = value->asString();
    if (auto value = get("attributes"); value && value->type() == platform::Value::Type::Dictionary) {
        Attributes read;
        // Entries that are not strings are dropped one by one, without losing the rest.
        for (const auto& [name, entry] : value->asDictionary())
            if (entry.isString())
                read[name] = entry.asString();
        token.attributes = std::move(read);
    }
    if (auto value = get("renewable"); value && value->isString())
        token.renewable = value->asString() == "t";
    // Key and secret come from different stores and either may be missing; a token lacking one is
    // reported as none at all.
    if (!token.isValid())
        return std::nullopt;
    return token;
}

platform::Expected<void> OAToken::removeFromUserDefaultsWithServiceProviderName(const std::string& provider,
                                                                                const std::string& prefix) {
    // The defaults' own entry under the secret's name too, which the keychain removal does not reach.
    platform::UserDefaults::standard().removeObjectForKey(settingsKey("secret", provider, prefix));
    // The loop ends at the first error, which only the secret's keychain removal can give;
    // synchronize() is then not reached.
    for (const char* name : {"key", "secret", "created", "duration", "session", "attributes", "renewable"})
        if (auto removed = saveSetting(name, std::nullopt, provider, prefix); !removed)
            return removed;
    return platform::UserDefaults::standard().synchronize();
}
