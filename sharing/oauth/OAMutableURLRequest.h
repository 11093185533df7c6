#pragma once

// An HTTP request that signs itself for OAuth 1.0 (RFC 5849): build it, set the method and the
// parameters or body, then prepare() just before it is sent. prepare() computes the signature
// over the current method, URL and form parameters with the nonce and timestamp fixed at
// construction, and sets the "Authorization" header. It can be called again.
//
// The consumer (a small key and secret pair, copied), token, realm and provider are the
// request's own. "oauth_callback" and "oauth_verifier" are ordinary request parameters set by the
// caller, so they enter the body and the signature like any other.

#include "sharing/net/URLRequest.h"
#include "sharing/oauth/OAConsumer.h"
#include "sharing/oauth/OASignatureProviding.h"
#include "sharing/oauth/OAToken.h"

#include <memory>
#include <optional>
#include <string>

class OAMutableURLRequest : public sharenet::URLRequest {
public:
    OAMutableURLRequest(std::string url, const OAConsumer& consumer, std::optional<OAToken> token,
                        std::optional<std::string> realm,
                        std::unique_ptr<OASignatureProviding> signatureProvider);
    OAMutableURLRequest(std::string url, const OAConsumer& consumer, std::optional<OAToken> token,
                        std::optional<std::string> realm,
                        std::unique_ptr<OASignatureProviding> signatureProvider, std::string nonce,
                        std::string timestamp);

    void prepare() override;

    const std::string& nonce() const { return m_nonce; }
    const std::string& timestamp() const { return m_timestamp; }
    const std::string& signature() const { return m_signature; }
    const OAToken& token() const { return m_token; }
    std::string _signatureBaseString() const;

private:
    void _generateTimestamp();
    void _generateNonce();

    const OAConsumer m_consumer;
    OAToken m_token;
    std::string m_realm;
    std::string m_signature;
    std::unique_ptr<OASignatureProviding> m_signatureProvider;
    std::string m_nonce;
    std::string m_timestamp;
};
