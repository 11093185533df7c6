#include "platform/device/sensors/DecimalScan.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {

namespace {

const char* slowScan(const char* first, const char* last, double& value) {
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() ? ptr : nullptr;
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__FAST_MATH__)
// The x87 extended format: a 64-bit significand with its leading bit written out, so every
// integer below 2^64 and every power of ten up to 10^27 (5^27 < 2^64) is exact in it.
constexpr bool kExtended = std::numeric_limits<long double>::digits == 64;

constexpr int kLargestPower = 27;

constexpr std::array<long double, kLargestPower + 1> powersOfTen() {
    std::array<long double, kLargestPower + 1> powers{};
    long double power = 1.0L;
    for (auto& p : powers) {
        p = power;
        power *= 10.0L;
    }
    return powers;
}
constexpr auto kPowersOfTen = powersOfTen();

// The low 11 bits of the extended significand are what rounding to a double drops.
std::uint64_t significand(long double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
#else
constexpr bool kExtended = false;
#endif

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

std::uint64_t load8(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether eight bytes (in memory order, little-endian) are all decimal digits.
bool eightDigits(std::uint64_t word) {
    return ((word & 0xF0F0F0F0F0F0F0F0) | (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
           0x3333333333333333;
}

// The value of eight digits, combined in pairs, fours and eights at once.
std::uint64_t eightDigitValue(std::uint64_t word) {
    word = ((word & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// Appends the digits at `p` to `mantissa`; false when it would no longer fit 64 bits. `count`
// grows by the number of digits read.
bool readDigits(const char*& p, const char* last, std::uint64_t& mantissa, int& count) {
    constexpr std::uint64_t kRoomForEight =
        (std::numeric_limits<std::uint64_t>::max() - 99999999) / 100000000;
    constexpr std::uint64_t kRoomForOne = (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            const std::uint64_t word = load8(p);
            if (!eightDigits(word))
                break;
            if (mantissa > kRoomForEight)
                return false;
            mantissa = mantissa * 100000000 + eightDigitValue(word);
            p += 8;
            count += 8;
        }
    }
    for (; p != last && isDigit(*p); ++p, ++count) {
        if (mantissa > kRoomForOne)
            return false;
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    return true;
}

} // namespace

const char* scanDouble(const char* first, const char* last, double& value) {
    if constexpr (kExtended) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__FAST_MATH__)
        const char* p = first;
        const bool negative = p != last && *p == '-';
        if (negative)
            ++p;
        if (p == last || !isDigit(*p))
            return slowScan(first, last, value);
        // Leading zeros add nothing to the mantissa, so only digits that matter can overflow it.
        std::uint64_t mantissa = 0;
        int integerDigits = 0;
        if (!readDigits(p, last, mantissa, integerDigits))
            return slowScan(first, last, value);
        int exponent = 0;
        if (p != last && *p == '.') {
            ++p;
            if (p == last || !isDigit(*p))
                return slowScan(first, last, value);
            int fractionDigits = 0;
            if (!readDigits(p, last, mantissa, fractionDigits))
                return slowScan(first, last, value);
            exponent = -fractionDigits;
        }
        if (p != last && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            const bool negativeExponent = q != last && *q == '-';
            if (q != last && (*q == '-' || *q == '+'))
                ++q;
            int written = 0;
            int exponentDigits = 0;
            for (; q != last && isDigit(*q); ++q, ++exponentDigits) {
                if (exponentDigits < 4)
                    written = written * 10 + (*q - '0');
            }
            if (exponentDigits == 0 || exponentDigits > 4)
                return slowScan(first, last, value);
            exponent += negativeExponent ? -written : written;
            p = q;
        }
        if (mantissa == 0) {
            value = negative ? -0.0 : 0.0;
            return p;
        }
        if (exponent < -kLargestPower || exponent > kLargestPower)
            return slowScan(first, last, value);
        // One rounding to the extended format, then one to a double: the two agree with a single
        // rounding of the exact value unless the first lands exactly on a double's halfway point.
        const long double exact = static_cast<long double>(mantissa);
        const long double rounded = exponent < 0 ? exact / kPowersOfTen[static_cast<size_t>(-exponent)]
                                                 : exact * kPowersOfTen[static_cast<size_t>(exponent)];
        if ((significand(rounded) & 0x7ff) == 0x400)
            return slowScan(first, last, value);
        const double result = static_cast<double>(rounded);
        value = negative ? -result : result;
        return p;
#endif
    }
    return slowScan(first, last, value);
}

} // namespace platform
