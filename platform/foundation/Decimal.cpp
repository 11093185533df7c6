#include "platform/foundation/Decimal.h"

#include <cstdlib>
#include <limits>

namespace platform {

namespace {

using u128 = unsigned __int128;

int digitCount(u128 value) {
    int count = 0;
    while (value != 0) {
        value /= 10;
        ++count;
    }
    return count;
}

u128 maxMantissa() {
    // 10^38 - 1
    u128 value = 1;
    for (int i = 0; i < Decimal::kMaxDigits; ++i)
        value *= 10;
    return value - 1;
}

} // namespace

std::optional<Decimal> Decimal::fromParts(bool negative, u128 mantissa, int exponent) {
    if (mantissa > maxMantissa())
        return std::nullopt;
    Decimal result;
    if (mantissa == 0)
        return result;
    // Normalise: no trailing zeros in the mantissa, so equal numbers have equal parts.
    while (mantissa % 10 == 0 && exponent < kMaxExponent) {
        mantissa /= 10;
        ++exponent;
    }
    // A large exponent can still fit when the mantissa has room for the extra zeros.
    while (exponent > kMaxExponent && digitCount(mantissa) < kMaxDigits) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > kMaxExponent || exponent < kMinExponent)
        return std::nullopt;
    result.m_negative = negative;
    result.m_mantissa = mantissa;
    result.m_exponent = exponent;
    return result;
}

Decimal Decimal::fromInteger(int64_t value) {
    u128 magnitude = value < 0 ? u128(0) - u128(static_cast<__int128>(value)) : u128(value);
    return *fromParts(value < 0, magnitude, 0);
}

std::optional<Decimal> Decimal::fromString(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    u128 mantissa = 0;
    int digits = 0;    // significant digits kept in the mantissa
    long exponent = 0; // adjustment from dropped integer zeros and kept fraction digits
    bool sawDigit = false;
    int pendingZeros = 0; // zeros not yet folded into the mantissa (they may be trailing)

    auto take = [&](char c, bool fraction) -> bool {
        sawDigit = true;
        int d = c - '0';
        if (d == 0) {
            if (digits == 0) {
                if (fraction)
                    --exponent;
                return true;
            }
            ++pendingZeros;
            if (fraction)
                --exponent;
            return true;
        }
        if (digits + pendingZeros + 1 > kMaxDigits)
            return false;
        for (; pendingZeros > 0; --pendingZeros) {
            mantissa *= 10;
            ++digits;
        }
        mantissa = mantissa * 10 + static_cast<unsigned>(d);
        ++digits;
        if (fraction)
            --exponent;
        return true;
    };

    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (!take(text[i], false))
            return std::nullopt;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        if (!sawDigit)
            return std::nullopt;
        ++i;
        bool fractionDigit = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (!take(text[i], true))
                return std::nullopt;
            fractionDigit = true;
            ++i;
        }
        if (!fractionDigit)
            return std::nullopt;
    }
    if (!sawDigit)
        return std::nullopt;
    // Zeros still pending are trailing: they scale instead of adding digits.
    exponent += pendingZeros;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            expNegative = text[i] == '-';
            ++i;
        }
        if (i >= text.size())
            return std::nullopt;
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (value < 100000)
                value = value * 10 + (text[i] - '0');
            ++i;
        }
        exponent += expNegative ? -value : value;
    }
    if (i != text.size())
        return std::nullopt;
    if (mantissa == 0)
        return Decimal();
    if (exponent > 1000 || exponent < -1000)
        return std::nullopt;
    return fromParts(negative, mantissa, static_cast<int>(exponent));
}

std::string Decimal::toString() const {
    if (m_mantissa == 0)
        return "0";
    std::string digits;
    for (u128 m = m_mantissa; m != 0; m /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    std::string out = m_negative ? "-" : "";
    if (m_exponent >= 0) {
        out += digits;
        out.append(static_cast<size_t>(m_exponent), '0');
        return out;
    }
    size_t fraction = static_cast<size_t>(-m_exponent);
    if (digits.size() > fraction) {
        out += digits.substr(0, digits.size() - fraction);
        out += '.';
        out += digits.substr(digits.size() - fraction);
        return out;
    }
    out += "0.";
    out.append(fraction - digits.size(), '0');
    out += digits;
    return out;
}

double Decimal::toDouble() const {
    return std::strtod(toString().c_str(), nullptr);
}

std::optional<int64_t> Decimal::toInt64() const {
    if (m_exponent < 0)
        return std::nullopt;
    u128 value = m_mantissa;
    for (int i = 0; i < m_exponent; ++i) {
        value *= 10;
        if (value > u128(std::numeric_limits<int64_t>::max()) + 1)
            return std::nullopt;
    }
    if (!m_negative) {
        if (value > u128(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (value > u128(std::numeric_limits<int64_t>::max()) + 1)
        return std::nullopt;
    return static_cast<int64_t>(-static_cast<__int128>(value));
}

bool Decimal::operator==(const Decimal& other) const {
    // Parts are normalised, so equal numbers have equal parts.
    return m_mantissa == other.m_mantissa && m_exponent == other.m_exponent && m_negative == other.m_negative;
}

} // namespace platform
