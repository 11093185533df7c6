#pragma once

// The platform's digests and random bytes over OpenSSL's libcrypto: SHA-1 and MD5 (FIPS 180,
// RFC 1321), HMAC-SHA1 (RFC 2104) and random bytes from the system's generator.
//
//   platform::Sha1Digest d = platform::sha1("abc");
//   platform::Sha1Digest mac = platform::hmacSha1(key, message);
//   auto nonce = platform::randomBytes(16); // Expected<Data>
//
// The digests cannot fail for any input; random bytes can (no entropy source), so they come back
// as an Expected.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Sha1Digest = std::array<uint8_t, 20>;
using Md5Digest = std::array<uint8_t, 16>;

Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);
Sha1Digest hmacSha1(std::string_view key, std::string_view message);

Expected<Data> randomBytes(size_t count);

// Lower-case hexadecimal of any digest or buffer.
std::string hexString(const uint8_t* bytes, size_t length);
template <size_t N> std::string hexString(const std::array<uint8_t, N>& digest) {
    return hexString(digest.data(), N);
}

} // namespace platform
