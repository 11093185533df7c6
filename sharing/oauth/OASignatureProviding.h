#pragma once

// A way of signing the OAuth signature base string: its method name and the signature itself.

#include <string>

class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    virtual std::string signClearText(const std::string& text, const std::string& secret) const = 0;
    virtual std::string name() const = 0;
};

// HMAC-SHA1 of the text under the secret, in Base64 (always 28 characters ending in "=").
class OAHMAC_SHA1SignatureProvider : public OASignatureProviding {
public:
    std::string signClearText(const std::string& text, const std::string& secret) const override;
    std::string name() const override { return "HMAC-SHA1"; }
};

// The secret itself; only for services reached over TLS that ask for it.
class OAPlaintextSignatureProvider : public OASignatureProviding {
public:
    std::string signClearText(const std::string&, const std::string& secret) const override { return secret; }
    std::string name() const override { return "PLAINTEXT"; }
};
