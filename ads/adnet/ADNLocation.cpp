/*
 * Builds a location from either coordinates or a text, and turns it into the encoded string an ad
 * request can carry. Both factories stamp the current time and return nothing for unusable input.
 * Coordinates are stored as given and rounded to the grid only when they are read or written out.
 * A text is only Base64-encoded, while coordinates go through preciseText, padding and AES before
 * the same encoding.
 */
#include "ads/adnet/ADNLocation.h"

#include "ads/adnet/ADN_TKStringEncoding.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"

#include <cmath>
#include <limits>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// Casting a double outside the int32 range is undefined in C++, so such values are clamped first.
// NaN needs its own test because it would pass both range checks and reach the cast.
int32_t truncatedInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::string websafeUnpadded(const platform::Data& bytes) {
    auto encoding = ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding();
    encoding->setDoPad(false);
    return encoding->encode(bytes);
}

// This is a format string: its %.0f takes the timestamp in microseconds, so that must be the first
// argument wherever the prefix is used.
constexpr const char* kPrefix =
    "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: %.0f ";

} // namespace

std::optional<ADNLocation> ADNLocation::withLatitude(float latitude, float longitude, float accuracy) {
    ADNLocation location;
    location.m_latitude = latitude;
    location.m_longitude = longitude;
    location.m_accuracy = accuracy;
    location.m_timestamp = platform::now().timeIntervalSince1970();
    // The check reads the members, so it has to follow the assignments.
    if (!location.isPreciseLocation())
        return std::nullopt;
    return location;
}

std::optional<ADNLocation> ADNLocation::withDescription(std::optional<std::string> text) {
    if (!text || text->empty())
        return std::nullopt;
    ADNLocation location;
    location.m_description = std::move(text);
    location.m_timestamp = platform::now().timeIntervalSince1970();
    return location;
}

// Rounds to the nearest grid step: 48.87 gives 488.7 steps, then 489, then 48.9.
float ADNLocation::coarsened(float degrees) {
    return float(std::round(double(degrees) / kCoarseDegrees) * kCoarseDegrees);
}

bool ADNLocation::isPreciseLocation() const {
    if (m_description)
        return false;
    float lat = std::fabs(m_latitude);
    float lon = std::fabs(m_longitude);
    // Zero counts as unset, so a default-constructed object is not precise. NaN fails these
    // comparisons and is refused too.
    return lat <= 90.0f && lon <= 180.0f && lat > kEpsilon && lon > kEpsilon;
}

std::string ADNLocation::description() const {
    if (m_description)
        return *m_description;
    // The coarse values go out as stored, "%f" each: the float's own digits ("48.900002" for the
    // grid's 48.9). Reading the text back gives the same grid point, so nothing is lost or added.
    if (isPreciseLocation())
        return platform::format("%f,%f", double(latitude()), double(longitude()));
    return {};
}

// Compares the stored coordinates, not the coarsened ones, so two points in one grid cell can
// differ. The timestamp plays no part.
bool ADNLocation::operator==(const ADNLocation& other) const {
    if (isPreciseLocation() != other.isPreciseLocation())
        return false;
    if (isPreciseLocation())
        return std::fabs(m_latitude - other.m_latitude) < kEpsilon &&
               std::fabs(m_longitude - other.m_longitude) < kEpsilon &&
               std::fabs(m_accuracy - other.m_accuracy) < kEpsilon;
    return m_description == other.m_description;
}

std::string ADNLocation::preciseText() const {
    double micro = m_timestamp * 1000000.0;
    // Grid steps are whole in units of 1e-7 degrees, so the coarse values are exact here.
    auto e7 = [](float degrees) {
        // For 48.87 this is 489 steps times 1000000, or 489000000. Even 180 degrees gives
        // 1800000000, which fits in an int32.
        return long(
            truncatedInt32(std::round(double(degrees) / kCoarseDegrees) * std::round(kCoarseDegrees * 1e7)));
    };
    return platform::format(std::string(kPrefix) + "latlng <latitude_e7: %ld longitude_e7: %ld> radius: %ld",
                            micro, e7(m_latitude), e7(m_longitude),
                            long(truncatedInt32(double(accuracy()) * 1000.0)));
}

std::optional<std::string> ADNLocation::oolongRepresentation(const std::optional<platform::Data>& key) const {
    if (m_description) {
        std::string text = *m_description;
        // The text is placed between double quotes below, so a quote inside it would end the field
        // early.
        for (char& c : text)
            if (c == '"')
                c = '\'';
        std::string clear =
            platform::format(std::string(kPrefix) + "loc: \"%@\"", m_timestamp * 1000000.0, text);
        return "a+" + websafeUnpadded(platform::Data(clear.begin(), clear.end()));
    }
    if (!isPreciseLocation() || !key || key->size() != 16)
        return std::nullopt;
    std::string text = preciseText();
    // Each added byte holds the pad length, from 1 to 16: 130 characters get 14 bytes of value 14,
    // and a multiple of 16 gets a whole extra block.
    size_t pad = 16 - text.size() % 16;
    text.append(pad, char(pad));

    platform::Data iv(16);
    if (RAND_bytes(iv.data(), int(iv.size())) != 1)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key->data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return std::nullopt;
    // The initialisation vector leads the output in clear, since decryption needs it; the
    // ciphertext follows from byte 16.
    platform::Data out = iv;
    out.resize(16 + text.size() + 16);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), out.data() + 16, &written,
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + 16 + written, &finalWritten) != 1)
        return std::nullopt;
    out.resize(16 + size_t(written) + size_t(finalWritten));
    return "e1+" + websafeUnpadded(out);
}
