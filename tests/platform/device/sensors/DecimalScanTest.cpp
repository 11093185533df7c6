#include "platform/device/sensors/DecimalScan.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::scanDouble;

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The scan must stop where std::from_chars stops, fail where it fails, and give the same bits.
// The text is named only when a check fails: a trace set up for each of a million texts costs
// more than the checks.
void expectSameAsFromChars(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    double want = -1.0;
    const auto [wantEnd, ec] = std::from_chars(first, last, want);
    double got = -1.0;
    const char* gotEnd = scanDouble(first, last, got);
    if (ec != std::errc()) {
        EXPECT_EQ(gotEnd, nullptr) << "reading \"" << text << "\"";
        return;
    }
    ASSERT_NE(gotEnd, nullptr) << "reading \"" << text << "\"";
    EXPECT_EQ(gotEnd - first, wantEnd - first) << "reading \"" << text << "\"";
    EXPECT_EQ(bitsOf(got), bitsOf(want)) << got << " != " << want << " reading \"" << text << "\"";
}

TEST(DecimalScanTest, readsTrickyTextAsFromCharsDoes) {
    const char* const cases[] = {
        // Plain values, signs and zeros
        "0",
        "-0",
        "0.0",
        "-0.000",
        "00012",
        "1",
        "-1",
        "16",
        "-16.01",
        "0.1",
        "0.30000000000000004",
        // Shortest forms of awkward doubles and the digits around them
        "0.22167647915425007",
        "-1.1688658018851803",
        "15.999999999999998",
        "0.03333333333333333",
        "9007199254740993", // 2^53 + 1: exactly halfway between two doubles
        "9007199254740992.5",
        "9007199254740994.9999",
        "1.0000000000000002",
        "1.00000000000000011102230246251565",
        "2.2250738585072014e-308",
        "2.2250738585072011e-308",
        "4.9e-324",
        "2.5e-300",
        "1.7976931348623157e308",
        "1e308",
        "-1e308",
        "1e309",
        "1e-400",
        "123456789012345678",
        "1234567890123456789",
        "12345678901234567890",
        "18446744073709551615",
        "18446744073709551616",
        "0.000000000000000000000000001",
        "1e27",
        "1e28",
        "1e-27",
        "1e-28",
        "123e-30",
        "5e-324",
        "0.1e1",
        "1E5",
        "1e+5",
        "1e-05",
        "7.450580596923828e-09",
        // Where the number ends, and text that is no number
        "1,2",
        "0.5x",
        "1e",
        "1e+",
        "1e-x",
        "1.",
        ".5",
        "-.5",
        "+1",
        "-",
        "",
        "x",
        "0x10",
        "1..2",
        "1e5e5",
        "inf",
        "-inf",
        "nan",
        "infinity",
        "1e99999",
        "1e-99999",
        "0e99999",
    };
    for (const char* text : cases)
        expectSameAsFromChars(text);
}

// Every value of the bundled recording and of a generated one, and many random doubles in their
// shortest form and with extra digits, read back bit for bit.
TEST(DecimalScanTest, readsRecordingsAndRandomValuesBitForBit) {
    std::vector<std::string> texts;
    std::ifstream sample(ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv");
    ASSERT_TRUE(sample.is_open());
    std::string line;
    std::getline(sample, line); // header
    while (std::getline(sample, line)) {
        for (size_t start = 0; start <= line.size();) {
            size_t comma = line.find(',', start);
            if (comma == std::string::npos)
                comma = line.size();
            texts.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
    }
    ASSERT_GT(texts.size(), 4000u);
    for (const std::string& text : texts)
        expectSameAsFromChars(text);

    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> accel(-16.0, 16.0);
    std::uniform_real_distribution<double> time(0.0, 86400.0);
    std::uniform_int_distribution<std::uint64_t> anyBits;
    std::uniform_int_distribution<int> digitCount(1, 25);
    std::uniform_int_distribution<int> point(0, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    char buffer[64];
    for (int i = 0; i < 200000; ++i) {
        for (double value : {accel(random), time(random)}) {
            // Each text is checked as it is made: a million kept strings cost more than the checks.
            expectSameAsFromChars(
                std::string_view(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr));
            expectSameAsFromChars(std::string_view(
                buffer,
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 19).ptr));
        }
        double any = 0.0;
        const std::uint64_t bits = anyBits(random);
        std::memcpy(&any, &bits, sizeof any);
        expectSameAsFromChars(
            std::string_view(buffer, std::to_chars(buffer, buffer + sizeof buffer, any).ptr));
        // Random digits with the point anywhere: many land near halfway between two doubles.
        std::string digits;
        const int count = digitCount(random);
        const int at = point(random);
        for (int d = 0; d < count; ++d) {
            if (d == at)
                digits += '.';
            digits += static_cast<char>('0' + digit(random));
        }
        expectSameAsFromChars(digits);
    }
}

} // namespace
