/*
 * Signs text by taking its HMAC-SHA1 under the secret and returning the 20-byte digest as Base64,
 * or an empty string when the encoding fails.
 */
#include "sharing/oauth/OABase64.h"
#include "sharing/oauth/OASHA1.h"
#include "sharing/oauth/OASignatureProviding.h"

std::string OAHMAC_SHA1SignatureProvider::signClearText(const std::string& text,
                                                        const std::string& secret) const {
    uint8_t digest[20];
    hmac_sha1(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
              reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), digest);
    char encoded[32];
    // Goes in as the buffer's size, comes back as the encoded length.
    size_t length = sizeof(encoded);
    if (!OABase64Encode(digest, sizeof(digest), encoded, &length))
        return {};
    return std::string(encoded, length);
}
