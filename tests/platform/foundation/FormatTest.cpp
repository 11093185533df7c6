/*
 * Compares the text that format() and localizedFormat() return with what is expected of it. For
 * the plain numeric conversions the expectation comes from std::snprintf through a small helper;
 * elsewhere it is written out, because there the behaviour goes beyond C: widths taken from the
 * argument's type, %@ for objects, and placeholders for a format that does not fit. Mismatches are
 * also looked for in the captured log. The current locale is shared state, so the test that sets
 * it resets it before its last check.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Expected text straight from the C library. The values go through varargs unchecked, so their
// types must match the pattern exactly, and a result of 512 characters or more would be cut to
// 511.
template <typename... T> std::string c(const char* pattern, T... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

struct Named {
    std::string description() const { return "<Named>"; }
};

} // namespace

// The numeric conversions print what C prints for a correctly typed argument.
TEST(FormatTest, NumbersMatchTheCLibrary) {
    struct Case {
        const char* pattern;
        std::string expected;
        std::string actual;
    };
    // Both texts of a row are computed while the array is built; the first member is just the
    // trace label. So the label %-*d may stand for a call with %*d and width -6, which C reads as
    // left-aligned in 6 columns: 42, four spaces, then the bar.
    const Case cases[] = {
        {"%d", c("%d", -42), format("%d", -42)},
        {"%i", c("%i", INT_MIN), format("%i", INT_MIN)},
        {"%5d|%-5d|%05d", c("%5d|%-5d|%05d", 42, 42, 42), format("%5d|%-5d|%05d", 42, 42, 42)},
        {"%+d % d", c("%+d % d", 7, 7), format("%+d % d", 7, 7)},
        {"%.3d", c("%.3d", 7), format("%.3d", 7)},
        {"%u", c("%u", 4000000000u), format("%u", 4000000000u)},
        {"%ld", c("%ld", LONG_MIN), format("%ld", LONG_MIN)},
        {"%lu", c("%lu", ULONG_MAX), format("%lu", ULONG_MAX)},
        {"%lld", c("%lld", LLONG_MIN), format("%lld", LLONG_MIN)},
        {"%llu", c("%llu", ULLONG_MAX), format("%llu", ULLONG_MAX)},
        {"%qu", c("%llu", 18446744073709551615ull), format("%qu", 18446744073709551615ull)},
        {"%x %X %#x", c("%x %X %#x", 48879u, 48879u, 48879u), format("%x %X %#x", 48879u, 48879u, 48879u)},
        {"%08X", c("%08X", 0xBEEFu), format("%08X", 0xBEEFu)},
        {"%o", c("%o", 8u), format("%o", 8u)},
        {"%c", c("%c", 'Z'), format("%c", 'Z')},
        {"%3c", c("%3c", 'Z'), format("%3c", 'Z')},
        {"%f", c("%f", 3.14159), format("%f", 3.14159)},
        {"%.2f", c("%.2f", 2.675), format("%.2f", 2.675)},
        {"%.0f", c("%.0f", 0.5), format("%.0f", 0.5)},
        {"%8.3f", c("%8.3f", -1.5), format("%8.3f", -1.5)},
        {"%-8.1f|", c("%-8.1f|", 1.25), format("%-8.1f|", 1.25)},
        {"%e", c("%e", 123456.789), format("%e", 123456.789)},
        {"%.2E", c("%.2E", 0.000123), format("%.2E", 0.000123)},
        {"%g", c("%g", 1e-5), format("%g", 1e-5)},
        {"%G", c("%G", 1e20), format("%G", 1e20)},
        {"%f of a float", c("%f", double(70.3f)), format("%f", 70.3f)},
        {"%f of infinity", c("%f", HUGE_VAL), format("%f", HUGE_VAL)},
        {"%*d", c("%*d", 6, 42), format("%*d", 6, 42)},
        {"%-*d", c("%*d|", -6, 42), format("%*d|", -6, 42)},
        {"%.*f", c("%.*f", 1, 2.25), format("%.*f", 1, 2.25)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pattern);
        EXPECT_EQ(k.actual, k.expected);
    }
}

// The argument's own width decides how a negative number reads under an unsigned conversion,
// and the full value is printed whatever length modifier the format carries.
TEST(FormatTest, IntegerWidthComesFromTheArgument) {
    EXPECT_EQ(format("%u", -1), "4294967295");
    // C would promote the int16_t to int and print ffffffff; here the two bytes of the argument
    // give four hex digits.
    EXPECT_EQ(format("%x", int16_t(-1)), "ffff");
    EXPECT_EQ(format("%lu", int64_t(-1)), "18446744073709551615");
    EXPECT_EQ(format("%d", 4294967295u), "-1");
    EXPECT_EQ(format("%d", int64_t(5000000000)), "5000000000");
    EXPECT_EQ(format("%d %d", true, false), "1 0");
    enum class Mode : uint8_t { Metric = 2 };
    EXPECT_EQ(format("%d", Mode::Metric), "2");
}

TEST(FormatTest, ObjectsAndStrings) {
    Named named;
    const Named* none = nullptr;
    std::string text = "Ann";
    EXPECT_EQ(format("%@ and %@", named, &named), "<Named> and <Named>");
    EXPECT_EQ(format("%@", none), "(null)");
    EXPECT_EQ(format("%@|%s|%@", text, "lit", std::string_view("view")), "Ann|lit|view");
    EXPECT_EQ(format("%s %@", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)),
              "(null) (null)");
    EXPECT_EQ(format("%@", Value(Array{1, "two words"})), "(\n    1,\n    \"two words\"\n)");
    EXPECT_EQ(format("%@ %@ %@", 42, 70.5, uint64_t(18446744073709551615ull)),
              "42 70.5 18446744073709551615");
    // Width pads by characters, so accented texts line up like plain ones.
    EXPECT_EQ(format("[%6@]", std::string("Zürich")), "[Zürich]");
    // The name has six characters but seven bytes in UTF-8. Counting bytes would leave no room for
    // the padding space.
    EXPECT_EQ(format("[%-7@]", std::string("Zürich")), "[Zürich ]");
    EXPECT_EQ(format("[%8s]", "Zürich"), "[  Zürich]");
    // Precision cuts %s without splitting a character.
    EXPECT_EQ(format("%.2s", "Zürich"), "Z");
    // The ü takes the second and third byte, so a precision of 2 has to stop after Z, while 3
    // takes it whole.
    EXPECT_EQ(format("%.3s", "Zürich"), "Zü");
}

TEST(FormatTest, PositionalArgumentsMayBeReordered) {
    EXPECT_EQ(format("%2$@ %1$@", "a", "b"), "b a");
    EXPECT_EQ(format("%1$@-%1$@", "x"), "x-x");
    // 5.25 is exact in binary and halfway between two results, and the tie goes to the even digit,
    // 5.2.
    EXPECT_EQ(format("%2$.1f km in %1$d min", 30, 5.25), "5.2 km in 30 min");
    // The value comes from argument 1 and the width from argument 2: 7 in four columns.
    EXPECT_EQ(format("%1$*2$d|", 7, 4), "   7|");
}

TEST(FormatTest, PercentAndUnknownConversionsStayReadable) {
    EXPECT_EQ(format("100%% done"), "100% done");
    EXPECT_EQ(format("50%"), "50%");
    // The unknown %y uses up no argument, so 3 is still there for %d.
    EXPECT_EQ(format("%y and %d", 3), "%y and 3");
    // Nothing writes through an argument or prints an address.
    EXPECT_EQ(format("%n|%p", 1, 2), "%n|%p");
    EXPECT_EQ(format("no conversions", 1, 2), "no conversions");
}

// A format that does not fit its arguments (typically a translated text) must print something
// visible and keep going, never read an argument that is not there.
TEST(FormatTest, MismatchesPrintPlaceholdersAndAreLogged) {
    struct Case {
        const char* name;
        std::string actual;
        const char* expected;
    };
    // Has to exist before the table, because the format calls that log run while the table is
    // built.
    LogCapture capture;
    const Case cases[] = {
        {"missing", format("%d steps, %d m", 12), "12 steps, (missing) m"},
        {"missing position", format("%3$@", "a", "b"), "(missing)"},
        {"string for %d", format("%d", "12"), "(wrong type)"},
        {"real for %d", format("%d", 1.5), "(wrong type)"},
        {"number for %s", format("%s", 42), "(wrong type)"},
        {"object for %s", format("%s", Named{}), "(wrong type)"},
        {"string for %f", format("%f", std::string("1.5")), "(wrong type)"},
        {"integer for %f", format("%.1f", 3), "3.0"},
        {"extra arguments", format("%d", 1, 2, "three"), "1"},
        {"star not an integer", format("%*d|", "x", 5), "(wrong type)5|"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.actual, k.expected);
    }
    EXPECT_TRUE(capture.contains("Format \"%d steps, %d m\" does not fit its arguments: (missing)"));
    EXPECT_TRUE(capture.contains("Format \"%s\" does not fit its arguments: (wrong type)"));
}

TEST(FormatTest, HugeWidthsAreCapped) {
    EXPECT_EQ(format("%999999999d", 1).size(), 4096u);
    // The cap applies to the precision too: 4096 decimals plus the leading 1 and the point make
    // 4098.
    EXPECT_EQ(format("%.999999999f", 1.0).size(), 4098u);
    EXPECT_EQ(format("%*@", 1 << 30, "x").size(), 4096u);
}

TEST(FormatTest, LocalizedFormatUsesTheDecimalSeparator) {
    Locale::setCurrent(Locale("de_DE"));
    // The comma replaces the point in the converted number; 1200 gets no grouping, and the point
    // inside the %@ text stays.
    EXPECT_EQ(localizedFormat("%.2f km, %d Schritte, %@", 3.5, 1200, "v1.2"), "3,50 km, 1200 Schritte, v1.2");
    EXPECT_EQ(localizedFormat("%e", 1.5), "1,500000e+00");
    Locale::setCurrent(Locale("en_US"));
    EXPECT_EQ(localizedFormat("%.2f", 3.5), "3.50");
    Locale::resetCurrent();
    EXPECT_EQ(format("%.1f", 3.5), "3.5");
}
