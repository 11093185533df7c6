#pragma once

// An exact decimal number, as the platform's decimal numbers hold them: a mantissa of up to 38
// decimal digits, a sign and a power-of-ten exponent from -128 to 127. value = (-1)^negative *
// mantissa * 10^exponent. Numbers parsed from text keep their digits exactly; a text round trip
// gives back the same number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    constexpr Decimal() = default;

    // Parses a decimal number text ("-12.5e3", "0.001"); nothing when it is malformed or does not
    // fit (more significant digits than 38, or an exponent out of range after normalising).
    static std::optional<Decimal> fromString(std::string_view text);
    static Decimal fromInteger(int64_t value);

    // Builds a decimal from its parts; nothing when it does not fit.
    static std::optional<Decimal> fromParts(bool negative, unsigned __int128 mantissa, int exponent);

    bool isNegative() const { return m_negative; }
    unsigned __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }
    bool isZero() const { return m_mantissa == 0; }

    // Plain text without an exponent ("12500", "-0.001"), so that every reader takes it exactly;
    // at most about 170 characters at the edges of the exponent range.
    std::string toString() const;
    // The same text appended to out, for writers that build a long text.
    void appendTo(std::string& out) const;
    double toDouble() const;
    // The integral value when the number is an integer that fits in 64 bits.
    std::optional<int64_t> toInt64() const;

    // Numeric equality: 1.50 equals 1.5.
    bool operator==(const Decimal& other) const;

private:
    unsigned __int128 m_mantissa = 0;
    int m_exponent = 0;
    bool m_negative = false;
};

} // namespace platform
