/*
 * Turns bytes into text and back by regrouping a bit stream: eight bits at a time on the byte
 * side, m_shift bits at a time on the character side. The factory that takes an alphabet builds
 * both tables, one from value to character and one from ASCII code to value or to a negative
 * marker. The named factories start from it and add padding or synonyms. Encoding and decoding
 * only read these tables, so an instance is configured first and used afterwards.
 */
#include "ads/adnet/ADN_TKStringEncoding.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unicode.h"

#include <cstdlib>
#include <numeric>

namespace {

// Expects an encoder, not null; the alphabets passed in below all meet the factory's conditions.
// Turning padding off later leaves '=' marked, so decoding still accepts it.
std::unique_ptr<ADN_TKStringEncoding> padded(std::unique_ptr<ADN_TKStringEncoding> encoding) {
    encoding->setPaddingChar('=');
    encoding->setDoPad(true);
    return encoding;
}

} // namespace

std::unique_ptr<ADN_TKStringEncoding>
ADN_TKStringEncoding::stringEncodingWithString(std::string_view alphabet) {
    size_t length = alphabet.size();
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 63 & 62 is 62.
    if (length < 2 || length > 128 || (length & (length - 1)) != 0)
        return nullptr;
    std::unique_ptr<ADN_TKStringEncoding> encoding(new ADN_TKStringEncoding);
    // The array starts as zeros, and zero is a valid value, so without this fill every unknown
    // character would decode as the first of the alphabet.
    encoding->m_reverseCharMap.fill(kNotInAlphabet);
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(alphabet[i]);
        if (c >= 128 || encoding->m_reverseCharMap[c] != kNotInAlphabet)
            return nullptr;
        encoding->m_reverseCharMap[c] = int(i);
    }
    encoding->m_charMap = std::string(alphabet);
    // Ends with the base-two logarithm of the length: 6 for 64 characters, 5 for 32, at most 7 for
    // 128.
    while ((size_t(1) << encoding->m_shift) < length)
        ++encoding->m_shift;
    encoding->m_mask = (1 << encoding->m_shift) - 1;
    // Characters in the smallest group that holds whole bytes: for Base64 lcm(8, 6) / 6 = 4, for
    // Base32 lcm(8, 5) / 5 = 8.
    encoding->m_padLen = std::lcm(8, encoding->m_shift) / encoding->m_shift;
    return encoding;
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::rfc4648Base64StringEncoding() {
    return padded(
        stringEncodingWithString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding() {
    return padded(
        stringEncodingWithString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::rfc4648Base32StringEncoding() {
    return padded(stringEncodingWithString("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"));
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::rfc4648Base32HexStringEncoding() {
    return padded(stringEncodingWithString("0123456789ABCDEFGHIJKLMNOPQRSTUV"));
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::crockfordBase32StringEncoding() {
    auto encoding = stringEncodingWithString("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    encoding->addDecodeSynonyms("0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz");
    return encoding;
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::hexStringEncoding() {
    auto encoding = stringEncodingWithString("0123456789ABCDEF");
    encoding->addDecodeSynonyms("AaBbCcDdEeFf");
    return encoding;
}

std::unique_ptr<ADN_TKStringEncoding> ADN_TKStringEncoding::binaryStringEncoding() {
    return stringEncodingWithString("01");
}

void ADN_TKStringEncoding::setPaddingChar(char c) {
    m_paddingChar = c;
    auto index = static_cast<unsigned char>(c);
    if (index < 128)
        m_reverseCharMap[index] = kPadding;
}

// A character that already has a value becomes the current one, and unmapped characters after it
// take that value: in "1iIlL" the last four decode as 1. Padding and ignored characters keep their
// markers.
void ADN_TKStringEncoding::addDecodeSynonyms(std::string_view synonyms) {
    int current = kNotInAlphabet;
    for (char c : synonyms) {
        auto index = static_cast<unsigned char>(c);
        if (index >= 128)
            continue;
        if (m_reverseCharMap[index] >= 0)
            current = m_reverseCharMap[index];
        else if (m_reverseCharMap[index] == kNotInAlphabet)
            m_reverseCharMap[index] = current;
    }
}

void ADN_TKStringEncoding::ignoreCharacters(std::string_view characters) {
    for (char c : characters) {
        auto index = static_cast<unsigned char>(c);
        if (index >= 128)
            continue;
        // A character listed twice also ends here, because its first occurrence has already been
        // marked as ignored.
        if (m_reverseCharMap[index] != kNotInAlphabet) {
            platform::log("Character already mapped");
            std::abort();
        }
        m_reverseCharMap[index] = kIgnored;
    }
}

std::string ADN_TKStringEncoding::encode(const uint8_t* bytes, size_t length) const {
    if (length == 0)
        return {};
    // Rounds up to whole characters, then to whole groups: one byte in Base64 gives (8 + 5) / 6 =
    // 2, padded to 4.
    size_t outLength = (length * 8 + size_t(m_shift) - 1) / size_t(m_shift);
    if (m_doPad)
        outLength = (outLength + size_t(m_padLen) - 1) / size_t(m_padLen) * size_t(m_padLen);
    std::string out;
    out.reserve(outLength);
    unsigned buffer = bytes[0];
    int bitsLeft = 8;
    size_t next = 1;
    while (bitsLeft > 0 || next < length) {
        // One more byte is always enough, as m_shift is at most 7. At the end of the input the
        // last bits are filled with zeros on the right: 0xFF in Base64 gives 63, then 11 becomes
        // 110000, or 48, hence "/w==".
        if (bitsLeft < m_shift) {
            if (next < length) {
                buffer = (buffer << 8) | bytes[next++];
                bitsLeft += 8;
            } else {
                buffer <<= (m_shift - bitsLeft);
                bitsLeft = m_shift;
            }
        }
        int index = int(buffer >> (bitsLeft - m_shift)) & m_mask;
        bitsLeft -= m_shift;
        buffer &= (1u << bitsLeft) - 1;
        out.push_back(m_charMap[size_t(index)]);
    }
    while (m_doPad && out.size() < outLength)
        out.push_back(m_paddingChar);
    return out;
}

std::string ADN_TKStringEncoding::encodeString(std::string_view text) const {
    return encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::optional<platform::Data> ADN_TKStringEncoding::decode(std::string_view text) const {
    platform::Data out;
    out.reserve(text.size() * size_t(m_shift) / 8);
    unsigned buffer = 0;
    int bitsLeft = 0;
    bool paddingSeen = false;
    for (char c : text) {
        auto index = static_cast<unsigned char>(c);
        if (index >= 128)
            return std::nullopt;
        int value = m_reverseCharMap[index];
        if (value == kIgnored)
            continue;
        if (value == kNotInAlphabet)
            return std::nullopt;
        if (value == kPadding) {
            paddingSeen = true;
            continue;
        }
        if (paddingSeen)
            return std::nullopt;
        buffer = (buffer << m_shift) | unsigned(value);
        bitsLeft += m_shift;
        // At most 7 bits wait here before a character adds at most 7 more, so one byte per
        // character is the most that can come out.
        if (bitsLeft >= 8) {
            out.push_back(uint8_t(buffer >> (bitsLeft - 8)));
            bitsLeft -= 8;
            buffer &= (1u << bitsLeft) - 1;
        }
    }
    // The bits left over are the encoder's zero fill: "/w" leaves 0000 and passes, "/x" leaves
    // 0001 and is refused.
    if (buffer != 0)
        return std::nullopt; // a non-canonical ending
    return out;
}

std::optional<std::string> ADN_TKStringEncoding::stringByDecoding(std::string_view text) const {
    auto bytes = decode(text);
    if (!bytes)
        return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    if (!platform::isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::string ADN_TKStringEncoding::description() const {
    return platform::format("<Base%d StringEncoder: %@>", int(m_charMap.size()), m_charMap);
}
