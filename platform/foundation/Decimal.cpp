#include "platform/foundation/Decimal.h"

#include <cstdlib>
#include <limits>

namespace platform {

namespace {

using u128 = unsigned __int128;

constexpr u128 powerOfTen(int n) {
    u128 value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

constexpr u128 kMaxMantissa = powerOfTen(Decimal::kMaxDigits) - 1;
constexpr uint64_t kTenToThe19 = 10000000000000000000ull;

// An exponent written with more digits than this is far out of range whatever the fraction adds;
// saturating keeps the arithmetic exact for every text that fits in memory.
constexpr int64_t kExponentSaturation = 100000000000000000; // 1e17

int digitCount(u128 value) {
    int count = 0;
    while (value != 0) {
        value /= 10;
        ++count;
    }
    return count;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Writes the decimal digits of value backwards ending at end; at least minDigits (zero-padded).
char* writeDigitsBackwards(char* end, uint64_t value, int minDigits) {
    int written = 0;
    while (value != 0 || written < minDigits) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++written;
    }
    return end;
}

} // namespace

std::optional<Decimal> Decimal::fromParts(bool negative, u128 mantissa, int exponent) {
    if (mantissa > kMaxMantissa)
        return std::nullopt;
    Decimal result;
    if (mantissa == 0)
        return result;
    // Normalise: no trailing zeros in the mantissa, so equal numbers have equal parts. Most
    // mantissas fit 64 bits, where division is much cheaper.
    if (mantissa <= std::numeric_limits<uint64_t>::max()) {
        auto small = static_cast<uint64_t>(mantissa);
        while (small % 10 == 0 && exponent < kMaxExponent) {
            small /= 10;
            ++exponent;
        }
        mantissa = small;
    } else {
        while (mantissa % 10 == 0 && exponent < kMaxExponent) {
            mantissa /= 10;
            ++exponent;
        }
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
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    u128 mantissa = 0;
    int digits = 0;           // significant digits kept in the mantissa
    int64_t exponent = 0;     // adjustment from kept fraction digits and trailing zeros
    int64_t pendingZeros = 0; // zeros not yet folded into the mantissa (they may be trailing)
    bool sawDigit = false;

    auto take = [&](char c, bool fraction) -> bool {
        sawDigit = true;
        if (fraction)
            --exponent;
        if (c == '0') {
            if (digits != 0)
                ++pendingZeros;
            return true;
        }
        if (digits + pendingZeros + 1 > kMaxDigits)
            return false;
        for (; pendingZeros > 0; --pendingZeros) {
            mantissa *= 10;
            ++digits;
        }
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        ++digits;
        return true;
    };

    for (; p != end && isDigit(*p); ++p) {
        if (!take(*p, false))
            return std::nullopt;
    }
    if (p != end && *p == '.') {
        if (!sawDigit)
            return std::nullopt;
        ++p;
        const char* fractionStart = p;
        for (; p != end && isDigit(*p); ++p) {
            if (!take(*p, true))
                return std::nullopt;
        }
        if (p == fractionStart)
            return std::nullopt;
    }
    if (!sawDigit)
        return std::nullopt;
    // Zeros still pending are trailing: they scale instead of adding digits.
    exponent += pendingZeros;

    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p != end && (*p == '-' || *p == '+')) {
            expNegative = *p == '-';
            ++p;
        }
        const char* exponentStart = p;
        int64_t value = 0;
        for (; p != end && isDigit(*p); ++p) {
            if (value < kExponentSaturation)
                value = value * 10 + (*p - '0');
        }
        if (p == exponentStart)
            return std::nullopt;
        exponent += expNegative ? -value : value;
    }
    if (p != end)
        return std::nullopt;
    if (mantissa == 0)
        return Decimal();
    // The mantissa holds at most 38 digits, so anything further out cannot be brought into range.
    if (exponent > 1000 || exponent < -1000)
        return std::nullopt;
    return fromParts(negative, mantissa, static_cast<int>(exponent));
}

std::string Decimal::toString() const {
    std::string out;
    appendTo(out);
    return out;
}

void Decimal::appendTo(std::string& out) const {
    if (m_mantissa == 0) {
        out += '0';
        return;
    }
    char buffer[kMaxDigits + 2];
    char* const digitsEnd = buffer + sizeof buffer;
    char* digitsBegin;
    if (m_mantissa > std::numeric_limits<uint64_t>::max()) {
        // At most 38 digits: the high part is below 10^19 and fits 64 bits.
        digitsBegin = writeDigitsBackwards(digitsEnd, static_cast<uint64_t>(m_mantissa % kTenToThe19), 19);
        digitsBegin = writeDigitsBackwards(digitsBegin, static_cast<uint64_t>(m_mantissa / kTenToThe19), 0);
    } else {
        digitsBegin = writeDigitsBackwards(digitsEnd, static_cast<uint64_t>(m_mantissa), 0);
    }
    std::string_view digits(digitsBegin, static_cast<size_t>(digitsEnd - digitsBegin));

    if (m_negative)
        out += '-';
    if (m_exponent >= 0) {
        out += digits;
        out.append(static_cast<size_t>(m_exponent), '0');
        return;
    }
    size_t fraction = static_cast<size_t>(-m_exponent);
    if (digits.size() > fraction) {
        out += digits.substr(0, digits.size() - fraction);
        out += '.';
        out += digits.substr(digits.size() - fraction);
        return;
    }
    out += "0.";
    out.append(fraction - digits.size(), '0');
    out += digits;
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
