#include "diagnostics/analytics/UsageDeviceIdentifiers.h"

#include "platform/crypto/Crypto.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/Uuid.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

constexpr uint64_t kDivisor = 0xB2733599;
constexpr size_t kIdentifierLength = 38;
constexpr size_t kStoredLength = 46;

std::mutex g_storeMutex;

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Reads a hexadecimal number as the platform's scanner does: blanks and line breaks first are
// passed over, a "0x" or "0X" may come before the digits, and the digits end at the first
// character that is not one; what follows them is not looked at. None without a digit.
std::optional<uint32_t> scanHexInt(std::u16string_view text) {
    size_t at = 0;
    while (at < text.size() && platform::isWhitespaceOrNewline(text[at]))
        ++at;
    if (text.size() - at > 2 && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
        hexDigit(text[at + 2]) >= 0)
        at += 2;
    // Eight characters at most: the value fits.
    std::optional<uint32_t> value;
    for (; at < text.size() && hexDigit(text[at]) >= 0; ++at)
        value = value.value_or(0) << 4 | uint32_t(hexDigit(text[at]));
    return value;
}

// Status 2 (and the identifier), 3 or 4 for a stored text. Characters are counted as the
// platform's strings count them, in UTF-16 units; bytes that are not UTF-8 decode to no text at
// all.
int32_t readStoredIdentifier(std::string_view bytes, std::string& identifier) {
    if (!platform::isValidUtf8(bytes))
        return 4;
    const std::u16string text = platform::utf8ToUtf16(bytes);
    if (text.size() != kStoredLength)
        return 4;
    const std::optional<uint32_t> checksum = scanHexInt(std::u16string_view(text).substr(kIdentifierLength));
    if (!checksum)
        return 3;
    identifier = platform::utf16ToUtf8(std::u16string_view(text).substr(0, kIdentifierLength));
    return *checksum == UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(identifier) ? 2 : 3;
}

} // namespace

std::string UsageDeviceIdentifiers::storePath() {
    return platform::appendingPathComponent(platform::Home::library(), kStoreName);
}

std::string UsageDeviceIdentifiers::generateCFUUID() {
    return platform::Uuid::newUuidString();
}

std::string UsageDeviceIdentifiers::generateCFUUIDBasedUID() {
    return "ID" + generateCFUUID();
}

uint32_t UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(const std::string& identifier) {
    // Binary long division of the bytes, most significant bit first; the final step's partial
    // remainder w gives (w - D) mod 2^32: N mod D when w >= D, else N mod D + 2^32 - D.
    if (identifier.size() < 4)
        return 0;
    uint64_t remainder = 0;
    uint64_t window = 0;
    const size_t bits = identifier.size() * 8;
    for (size_t i = 0; i < bits; ++i) {
        const unsigned char byte = static_cast<unsigned char>(identifier[i / 8]);
        const uint64_t bit = (byte >> (7 - i % 8)) & 1;
        window = remainder * 2 + bit;
        remainder = window >= kDivisor ? window - kDivisor : window;
    }
    return uint32_t(window - kDivisor);
}

std::string UsageDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(const std::string& identifier) {
    // Always eight digits: with "%04X" a small checksum made the stored text too short to pass
    // its own length check, and the identifier changed on every report.
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08X", generateCFUUIDBasedUIDChecksum(identifier));
    return identifier + checksum;
}

std::string UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(int32_t& status) {
    std::lock_guard lock(g_storeMutex);
    const bool exists = platform::FileManager::fileExists(storePath());
    auto stored = exists ? platform::readFile(storePath())
                         : platform::Expected<platform::Data>(platform::Error{ENOENT, ""});
    if (!stored) {
        status = 1;
    } else {
        std::string kept;
        status = readStoredIdentifier(
            std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()), kept);
        if (status == 2)
            return kept;
    }
    const std::string identifier = generateCFUUIDBasedUID();
    // A failed write is logged whatever the debug switch: it is never silent.
    if (auto written = platform::writeFileAtomically(
            storePath(), std::string_view(getCFUUIDBasedUIDWithChecksum(identifier)));
        !written)
        platform::log("UsageAnalytics: could not keep the device identifier: " + written.error().message);
    return identifier;
}

double UsageDeviceIdentifiers::reduceLocationPrecision(double value) {
    const double scaled = std::trunc(value * 1000.0);
    if (!(std::fabs(scaled) < 2147483647.0))
        return value;
    return double(int32_t(scaled)) / 1000.0;
}

platform::Data UsageDeviceIdentifiers::hashData(const platform::Data& data) {
    const platform::Sha1Digest digest =
        platform::sha1(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return platform::Data(digest.begin(), digest.end());
}

std::string UsageDeviceIdentifiers::hashDataToHexString(const uint8_t* bytes, size_t length) {
    return platform::hexString(bytes, length);
}

std::string UsageDeviceIdentifiers::usageIDsList() {
    const platform::Data macBased = getMACBasedUID();
    const platform::Data mac = getMACUID();
    int32_t status = 0;
    return "2:" + hashDataToHexString(macBased.data(), macBased.size()) +
           ",4:" + hashDataToHexString(mac.data(), mac.size()) + ",3:" + getCFUUIDBasedUIDAndStatus(status);
}
