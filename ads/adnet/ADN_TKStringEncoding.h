#pragma once

// Table-driven encoders for the power-of-two alphabets: Base64 and its web-safe form, Base32 and
// its extended-hex form (RFC 4648), Crockford's Base32, hexadecimal and binary digits.
//
//   auto websafe = ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding();
//   websafe->setDoPad(false);
//   std::string text = websafe->encode(bytes);
//   std::optional<platform::Data> back = websafe->decode(text);   // nothing when malformed
//
// Decoding accepts padded and unpadded input alike, refuses characters outside the alphabet, an
// alphabet character after padding, and an ending whose left-over bits are not zero.

#include "platform/foundation/Value.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ADN_TKStringEncoding {
public:
    // Nothing when the alphabet is not ASCII, its length is not a power of two from 2 to 128, or
    // a character repeats.
    static std::unique_ptr<ADN_TKStringEncoding> stringEncodingWithString(std::string_view alphabet);

    static std::unique_ptr<ADN_TKStringEncoding> rfc4648Base64StringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> rfc4648Base64WebsafeStringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> rfc4648Base32StringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> rfc4648Base32HexStringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> crockfordBase32StringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> hexStringEncoding();
    static std::unique_ptr<ADN_TKStringEncoding> binaryStringEncoding();

    bool doPad() const { return m_doPad; }
    void setDoPad(bool doPad) { m_doPad = doPad; }
    void setPaddingChar(char c);
    // Each alphabet character followed by the characters that decode like it.
    void addDecodeSynonyms(std::string_view synonyms);
    // Characters that decoding skips; they must not be mapped already.
    void ignoreCharacters(std::string_view characters);

    std::string encode(const uint8_t* bytes, size_t length) const;
    std::string encode(const platform::Data& bytes) const { return encode(bytes.data(), bytes.size()); }
    std::string encodeString(std::string_view text) const;
    std::optional<platform::Data> decode(std::string_view text) const;
    std::optional<std::string> stringByDecoding(std::string_view text) const;

    std::string description() const;

private:
    static constexpr int kNotInAlphabet = -1;
    static constexpr int kPadding = -2;
    static constexpr int kIgnored = -3;

    ADN_TKStringEncoding() = default;

    std::string m_charMap;
    std::array<int, 128> m_reverseCharMap{};
    int m_shift = 0;
    int m_mask = 0;
    bool m_doPad = false;
    char m_paddingChar = 0;
    int m_padLen = 0;
};

// The click-signal module's copy of the encoder; it behaves exactly as the SDK's own.
using TKStringEncoding = ADN_TKStringEncoding;
