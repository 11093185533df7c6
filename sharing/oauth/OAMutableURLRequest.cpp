/*
 * Signs an HTTP request for OAuth 1.0 and puts the result in its Authorization header.
 * Construction fixes the timestamp and nonce. prepare() then has _signatureBaseString() collect,
 * encode, sort and join the protocol fields with the token's and the request's parameters, passes
 * that text to the signature provider, and writes the header from the same stored values. A change
 * to any signed part after prepare() leaves a signature that no longer matches, until prepare()
 * runs again.
 */
#include "sharing/oauth/OAMutableURLRequest.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Uuid.h"
#include "sharing/oauth/OAParameterAdditions.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pairs are "name=value" in encoded form; compared by name, then by value, byte by byte.
bool pairLess(const std::string& a, const std::string& b) {
    const size_t ea = a.find('=');
    const size_t eb = b.find('=');
    // Names are cut out before comparing because "=" sorts after the digits: as whole strings
    // "a1=x" would come before "a=y", while by name "a" comes first. Both arguments must contain
    // "=", which URLEncodedNameValuePair() guarantees.
    const std::string_view nameA(a.data(), ea);
    const std::string_view nameB(b.data(), eb);
    if (nameA != nameB)
        return nameA < nameB;
    return std::string_view(a).substr(ea + 1) < std::string_view(b).substr(eb + 1);
}

// Adds the quotes but escapes nothing, so the value must already be fit for a header.
std::string quoted(const std::string& name, const std::string& value) {
    return name + "=\"" + value + "\"";
}

} // namespace

// Without a token an empty one is used, without a realm an empty string, and a null provider means
// HMAC-SHA1.
OAMutableURLRequest::OAMutableURLRequest(std::string url, const OAConsumer& consumer,
                                         std::optional<OAToken> token, std::optional<std::string> realm,
                                         std::unique_ptr<OASignatureProviding> signatureProvider)
    : sharenet::URLRequest(std::move(url), kReloadIgnoringLocalCacheData, 10.0), m_consumer(consumer),
      m_token(token ? std::move(*token) : OAToken()), m_realm(realm.value_or("")),
      m_signatureProvider(signatureProvider ? std::move(signatureProvider)
                                            : std::make_unique<OAHMAC_SHA1SignatureProvider>()) {
    _generateTimestamp();
    _generateNonce();
}

OAMutableURLRequest::OAMutableURLRequest(std::string url, const OAConsumer& consumer,
                                         std::optional<OAToken> token, std::optional<std::string> realm,
                                         std::unique_ptr<OASignatureProviding> signatureProvider,
                                         std::string nonce, std::string timestamp)
    : OAMutableURLRequest(std::move(url), consumer, std::move(token), std::move(realm),
                          std::move(signatureProvider)) {
    // The delegated constructor has already generated both values; replacing them makes the
    // signature repeatable for a given input.
    m_nonce = std::move(nonce);
    m_timestamp = std::move(timestamp);
}

void OAMutableURLRequest::_generateTimestamp() {
    // 64-bit: the seconds since 1970 pass 2^31 in 2038.
    m_timestamp = std::to_string(static_cast<int64_t>(std::floor(platform::now().timeIntervalSince1970())));
}

void OAMutableURLRequest::_generateNonce() {
    m_nonce = platform::Uuid::newUuidString();
}

std::string OAMutableURLRequest::_signatureBaseString() const {
    std::vector<std::string> pairs;
    pairs.push_back(OARequestParameter("oauth_consumer_key", m_consumer.key).URLEncodedNameValuePair());
    pairs.push_back(
        OARequestParameter("oauth_signature_method", m_signatureProvider->name()).URLEncodedNameValuePair());
    pairs.push_back(OARequestParameter("oauth_timestamp", m_timestamp).URLEncodedNameValuePair());
    pairs.push_back(OARequestParameter("oauth_nonce", m_nonce).URLEncodedNameValuePair());
    pairs.push_back(OARequestParameter("oauth_version", "1.0").URLEncodedNameValuePair());
    // prepare() lists these same token parameters in the header, so both places must keep using
    // m_token.parameters().
    for (const auto& [name, value] : m_token.parameters())
        pairs.push_back(OARequestParameter(name, value).URLEncodedNameValuePair());
    if (!isMultipart(*this))
        if (auto own = parameters(*this))
            for (const OARequestParameter& parameter : *own)
                pairs.push_back(parameter.URLEncodedNameValuePair());
    // The service rebuilds this text to check the signature, so protocol and request parameters
    // are sorted together, in encoded form.
    std::stable_sort(pairs.begin(), pairs.end(), pairLess);
    std::string joined;
    for (const std::string& pair : pairs) {
        if (!joined.empty())
            joined += '&';
        joined += pair;
    }
    // The query is cut from the URL; for GET and DELETE its parameters are already among the
    // sorted pairs. The joined list is encoded again as a whole, on top of each pair's own
    // encoding.
    return HTTPMethod + "&" + encodedURLParameterString(URLStringWithoutQuery(URL)) + "&" +
           encodedURLString(joined);
}

void OAMutableURLRequest::prepare() {
    // The "&" stays even when the token has no secret: a consumer secret "abc" alone gives the key
    // "abc&".
    const std::string key = encodedURLParameterString(m_consumer.secret) + "&" +
                            encodedURLParameterString(m_token.secret.value_or(""));
    m_signature = m_signatureProvider->signClearText(_signatureBaseString(), key);
    std::vector<std::string> items;
    // The realm appears in the header only; it is not part of the signed text.
    items.push_back(quoted("realm", encodedURLParameterString(m_realm)));
    items.push_back(quoted("oauth_consumer_key", encodedURLParameterString(m_consumer.key)));
    for (const auto& [name, value] : m_token.parameters())
        items.push_back(quoted(name, encodedURLParameterString(value)));
    items.push_back(quoted("oauth_signature_method", encodedURLParameterString(m_signatureProvider->name())));
    items.push_back(quoted("oauth_signature", encodedURLParameterString(m_signature)));
    items.push_back(quoted("oauth_timestamp", m_timestamp));
    items.push_back(quoted("oauth_nonce", m_nonce));
    items.push_back(quoted("oauth_version", "1.0"));
    std::string header = "OAuth ";
    for (size_t i = 0; i < items.size(); ++i)
        header += (i ? ", " : "") + items[i];
    setValueForHTTPHeaderField(header, "Authorization");
}
