#include "platform/crypto/Crypto.h"
#include "sharing/oauth/OABase64.h"
#include "sharing/oauth/OASignatureProviding.h"

std::string OAHMAC_SHA1SignatureProvider::signClearText(const std::string& text,
                                                        const std::string& secret) const {
    const platform::Sha1Digest digest = platform::hmacSha1(secret, text);
    char encoded[32];
    size_t length = sizeof(encoded);
    if (!OABase64Encode(digest.data(), digest.size(), encoded, &length))
        return {};
    return std::string(encoded, length);
}
