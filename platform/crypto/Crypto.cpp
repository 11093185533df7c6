/*
 * Wraps OpenSSL's one-shot digest and HMAC calls and its random generator in fixed-size arrays and
 * byte buffers. A digest or HMAC that fails is logged and the array is returned all the same.
 * Missing random bytes come back as an Error instead, which the caller has to handle.
 */
#include "platform/crypto/Crypto.h"

#include "platform/foundation/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace platform {
namespace {

// N has to be the size `type` produces, 20 for SHA-1 and 16 for MD5: OpenSSL writes that many
// bytes into `out`, and the length is compared only afterwards.
template <size_t N> std::array<uint8_t, N> digest(const EVP_MD* type, std::string_view bytes) {
    std::array<uint8_t, N> out{};
    unsigned int length = 0;
    // One-shot digests of SHA-1 and MD5 only fail on allocation failure inside OpenSSL.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, type, nullptr) != 1 || length != N)
        platform::warn("Crypto: digest failed");
    return out;
}

} // namespace

Sha1Digest sha1(std::string_view bytes) {
    return digest<20>(EVP_sha1(), bytes);
}

Md5Digest md5(std::string_view bytes) {
    return digest<16>(EVP_md5(), bytes);
}

Sha1Digest hmacSha1(std::string_view key, std::string_view message) {
    Sha1Digest out{};
    unsigned int length = 0;
    // OpenSSL rejects a null key pointer even for length 0.
    static const char kEmpty = 0;
    const void* keyBytes = key.empty() ? &kEmpty : key.data();
    if (!HMAC(EVP_sha1(), keyBytes, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length) ||
        length != out.size())
        platform::warn("Crypto: HMAC-SHA1 failed");
    return out;
}

Expected<Data> randomBytes(size_t count) {
    Data out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        return Error{1, "the system's random generator gave no bytes"};
    return out;
}

std::string hexString(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high half comes first, so 0x3A becomes "3a".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

} // namespace platform
