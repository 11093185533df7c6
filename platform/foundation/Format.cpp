/*
 * Expands printf-style templates against a list of typed arguments, so a template that disagrees
 * with its arguments yields visible placeholder text instead of undefined behaviour. The public
 * functions build a one-use Formatter, whose run() copies plain text, parses one directive at a
 * time and passes it to convert(), which picks the output by both the conversion letter and the
 * argument's kind. Numbers are printed by snprintf from a rebuilt directive; text and objects are
 * padded here. Arguments taken in turn share one counter, so a starred width, a starred precision
 * and the value must be fetched in that order.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

// These stand in the output where the value would have been, and also serve as the reason in the
// log line.
constexpr std::string_view kMissing = "(missing)";
constexpr std::string_view kWrongType = "(wrong type)";

// A localised text must not be able to ask for a gigabyte of padding.
constexpr int kLargestWidth = 4096;

// One parsed placeholder. For width and precision, -1 means not given, which differs from a
// precision of 0: "%.0f" prints no decimals, while "%f" gets C's default of six.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
    size_t position = 0; // 1-based; 0 takes the next argument in turn
};

// Holds views of the format, the arguments and the separator, so all three must outlive it. It
// serves one run(): the argument counter is not reset and the output is moved out at the end.
class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArgument> arguments, std::string_view separator)
        : m_format(format), m_arguments(arguments), m_separator(separator) {}

    std::string run();

private:
    bool parseNumber(size_t& i, int& out) const;
    std::optional<size_t> parsePosition(size_t& i) const;
    const FormatArgument* take(size_t position);
    std::optional<int> starValue(size_t position);
    void convert(const Directive& directive);
    void integer(const Directive& directive, const FormatArgument& argument);
    void real(const Directive& directive, double value);
    void padded(const Directive& directive, std::string_view text);
    void problem(std::string_view placeholder);

    std::string_view m_format;
    std::span<const FormatArgument> m_arguments;
    std::string_view m_separator;
    // Index of the next argument taken in turn. Arguments fetched by explicit position do not
    // advance it.
    size_t m_next = 0;
    // Set by the first mismatch, so a format with several bad placeholders is logged once per run
    // while each still shows in the output.
    bool m_logged = false;
    std::string m_out;
};

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

// Counts code points in UTF-8 by skipping continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one.
size_t countCharacters(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `limit` characters of UTF-8 text, never cutting a character in two.
std::string_view firstBytes(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // The limit is in bytes. With "aé" (three bytes) and a limit of 2, text[2] is a continuation
    // byte, so the limit steps back to 1 and only "a" is kept.
    while (limit > 0 && (text[limit] & 0xC0) == 0x80)
        --limit;
    return text.substr(0, limit);
}

// Reads an integer argument as signed, reinterpreting unsigned values at their own size: a
// one-byte 255 becomes -1, a four-byte 255 stays 255. Callers check isInteger() first, since
// anything not Signed is read as unsigned.
int64_t asSigned(const FormatArgument& a) {
    if (a.kind() == FormatArgument::Kind::Signed)
        return a.signedValue();
    switch (a.bytes()) {
    case 1:
        return static_cast<int8_t>(a.unsignedValue());
    case 2:
        return static_cast<int16_t>(a.unsignedValue());
    case 4:
        return static_cast<int32_t>(a.unsignedValue());
    default:
        return static_cast<int64_t>(a.unsignedValue());
    }
}

uint64_t asUnsigned(const FormatArgument& a) {
    if (a.kind() == FormatArgument::Kind::Unsigned)
        return a.unsignedValue();
    uint64_t bits = static_cast<uint64_t>(a.signedValue());
    // Cuts the sign extension back to the argument's own size: a four-byte -1 gives 4294967295
    // (ffffffff in hex), not sixteen f's. Eight bytes are handled apart because shifting a 64-bit
    // value by 64 is undefined.
    return a.bytes() >= 8 ? bits : bits & ((uint64_t(1) << (8 * a.bytes())) - 1);
}

bool isInteger(const FormatArgument& a) {
    return a.kind() == FormatArgument::Kind::Signed || a.kind() == FormatArgument::Kind::Unsigned;
}

// The C directive for one conversion, without the flags that C leaves undefined for it.
std::string cDirective(const Directive& directive, std::string_view length) {
    std::string_view unwanted = "'";
    if (directive.conversion == 'c')
        unwanted = "#0+ '";
    else if (directive.conversion == 'd' || directive.conversion == 'i' || directive.conversion == 'u')
        unwanted = "#";
    else if (std::string_view("fFgG").find(directive.conversion) != std::string_view::npos)
        unwanted = "";
    std::string out = "%";
    for (char flag : directive.flags) {
        if (unwanted.find(flag) == std::string_view::npos)
            out += flag;
    }
    if (directive.width >= 0)
        out += std::to_string(directive.width);
    if (directive.precision >= 0) {
        out += '.';
        out += std::to_string(directive.precision);
    }
    // The length comes from the caller, not from the format, because it must match the type handed
    // to snprintf: "ll" for long long, nothing for int and double.
    out += length;
    out += directive.conversion;
    return out;
}

// T must be the type the directive names, as snprintf cannot check it.
template <typename T> std::string printed(const std::string& directive, T value) {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
    if (n < 0)
        return {};
    // snprintf returns the full length without the terminator, so a result of 128 or more was cut
    // short and is printed again into a string of the right size. "%f" of 1e308, for example,
    // needs 316 characters. Building from the count also keeps a zero byte printed by "%c".
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), directive.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Formatter::run() {
    size_t i = 0;
    while (i < m_format.size()) {
        size_t percent = m_format.find('%', i);
        if (percent == std::string_view::npos) {
            m_out += m_format.substr(i);
            break;
        }
        m_out += m_format.substr(i, percent - i);
        size_t j = percent + 1;
        if (j < m_format.size() && m_format[j] == '%') {
            m_out += '%';
            i = j + 1;
            continue;
        }
        Directive directive;
        // Tried before the flags and width, since "%2$d" and "%2d" both start with a digit.
        // Without a "$" nothing is consumed and the digits are read again below as flags or width.
        if (auto position = parsePosition(j))
            directive.position = *position;
        while (j < m_format.size() && isFlag(m_format[j]))
            directive.flags += m_format[j++];
        if (j < m_format.size() && m_format[j] == '*') {
            ++j;
            // A negative width from an argument means left-justified, as in C.
            int width = starValue(parsePosition(j).value_or(0)).value_or(-1);
            // An argument of -5 turns into the "-" flag and a width of 5; -1 is also the value for
            // no width.
            if (width < -1)
                directive.flags += '-';
            directive.width = width < -1 ? -width : width;
        } else {
            parseNumber(j, directive.width);
        }
        if (j < m_format.size() && m_format[j] == '.') {
            ++j;
            // A point with no digits means precision 0, as in C; parseNumber leaves this value
            // alone when it finds none.
            directive.precision = 0;
            if (j < m_format.size() && m_format[j] == '*') {
                ++j;
                // A negative, missing or non-integer argument ends as -1, which is no precision at
                // all.
                directive.precision = std::max(starValue(parsePosition(j).value_or(0)).value_or(-1), -1);
            } else {
                parseNumber(j, directive.precision);
            }
        }
        // Length modifiers are skipped without effect: each argument carries its own size, so "%d"
        // and "%lld" print a 64-bit value alike.
        while (j < m_format.size() && std::string_view("hlqjztL").find(m_format[j]) != std::string_view::npos)
            ++j;
        if (j >= m_format.size() ||
            std::string_view("diuoxXcsfFeEgGaA@").find(m_format[j]) == std::string_view::npos) {
            // Not a conversion we know: keep the text as written rather than guess.
            size_t end = std::min(j + 1, m_format.size());
            // Copies from the "%" through the character that did not fit, or to the end of the
            // format when it stops early: "%5" at the end comes out as "%5". No value is taken for
            // it.
            m_out += m_format.substr(percent, end - percent);
            i = end;
            continue;
        }
        directive.conversion = m_format[j];
        // Digits in the format can reach here as large as 1,000,000, while starred values are
        // already limited. The -1 for not given passes through unchanged.
        directive.width = std::min(directive.width, kLargestWidth);
        directive.precision = std::min(directive.precision, kLargestWidth);
        convert(directive);
        i = j + 1;
    }
    return std::move(m_out);
}

// Leaves both i and out untouched when there is no digit at i, which is what lets callers preset a
// default.
bool Formatter::parseNumber(size_t& i, int& out) const {
    if (i >= m_format.size() || m_format[i] < '0' || m_format[i] > '9')
        return false;
    long value = 0;
    while (i < m_format.size() && m_format[i] >= '0' && m_format[i] <= '9') {
        // Capping at each step keeps the product from overflowing however many digits follow; the
        // remaining digits are still consumed.
        value = std::min<long>(value * 10 + (m_format[i] - '0'), 1'000'000);
        ++i;
    }
    out = static_cast<int>(value);
    return true;
}

// "n$" after a "%" or "*": the argument's 1-based position. Leaves i alone when absent.
std::optional<size_t> Formatter::parsePosition(size_t& i) const {
    size_t j = i;
    int value = 0;
    if (!parseNumber(j, value) || j >= m_format.size() || m_format[j] != '$' || value == 0)
        return std::nullopt;
    i = j + 1;
    return static_cast<size_t>(value);
}

const FormatArgument* Formatter::take(size_t position) {
    // The counter moves on even when the arguments have run out, and the bounds check then gives
    // null. Position 2 reads index 1.
    size_t index = position > 0 ? position - 1 : m_next++;
    return index < m_arguments.size() ? &m_arguments[index] : nullptr;
}

// A width or precision given as an argument; none when it is missing or not an integer.
std::optional<int> Formatter::starValue(size_t position) {
    const FormatArgument* argument = take(position);
    if (!argument || !isInteger(*argument)) {
        problem(argument ? kWrongType : kMissing);
        return std::nullopt;
    }
    // Clamped as 64 bits before narrowing, so a huge value cannot wrap into a small or negative
    // int.
    return static_cast<int>(std::clamp<int64_t>(asSigned(*argument), -kLargestWidth, kLargestWidth));
}

void Formatter::problem(std::string_view placeholder) {
    m_out += placeholder;
    if (m_logged)
        return;
    m_logged = true;
    log(std::string("Format \"") + std::string(m_format) +
        "\" does not fit its arguments: " + std::string(placeholder));
}

// Width counts characters rather than bytes: "é" in a width of 3 gets two spaces. Only "-" matters
// among the flags, so "0" still pads with spaces. Text longer than the width is kept whole.
void Formatter::padded(const Directive& directive, std::string_view text) {
    size_t length = countCharacters(text);
    size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    std::string padding(width > length ? width - length : 0, ' ');
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left)
        m_out += padding;
    m_out += text;
    if (left)
        m_out += padding;
}

void Formatter::integer(const Directive& directive, const FormatArgument& argument) {
    switch (directive.conversion) {
    case 'd':
    case 'i':
        m_out += printed(cDirective(directive, "ll"), static_cast<long long>(asSigned(argument)));
        return;
    case 'c': {
        // C leaves a precision on "%c" undefined, so it is dropped. The value is then reduced to
        // its low byte: 321 prints as "A" (65).
        Directive withoutPrecision = directive;
        withoutPrecision.precision = -1;
        m_out += printed(cDirective(withoutPrecision, ""),
                         static_cast<int>(static_cast<unsigned char>(asUnsigned(argument))));
        return;
    }
    default:
        m_out += printed(cDirective(directive, "ll"), static_cast<unsigned long long>(asUnsigned(argument)));
        return;
    }
}

void Formatter::real(const Directive& directive, double value) {
    std::string text = printed(cDirective(directive, ""), value);
    // Only the first point is replaced, after printing: 3.5 with "%.1f" and a "," separator gives
    // "3,5". Text without a point, such as "inf", stays as it is.
    if (m_separator != ".") {
        if (size_t dot = text.find('.'); dot != std::string::npos)
            text.replace(dot, 1, m_separator);
    }
    m_out += text;
}

void Formatter::convert(const Directive& directive) {
    const FormatArgument* argument = take(directive.position);
    if (!argument)
        return problem(kMissing);
    using Kind = FormatArgument::Kind;
    switch (directive.conversion) {
    // "@" accepts every kind of argument and ignores precision; the other conversions check the
    // kind and write a placeholder when it does not fit.
    case '@':
        switch (argument->kind()) {
        case Kind::Text:
            return padded(directive, argument->isNull() ? "(null)" : argument->text());
        case Kind::Object:
            return padded(directive, argument->description());
        case Kind::Real:
            return padded(directive, Value(argument->realValue()).description());
        case Kind::Signed:
            return padded(directive, std::to_string(argument->signedValue()));
        case Kind::Unsigned:
            return padded(directive, std::to_string(argument->unsignedValue()));
        }
        return;
    case 's':
        if (argument->kind() != Kind::Text)
            return problem(kWrongType);
        if (argument->isNull())
            return padded(directive, "(null)");
        // The test for a given precision must come before the cast, as -1 would become a huge
        // size. A precision of 0 gives empty text, still padded to the width.
        return padded(directive, directive.precision >= 0
                                     ? firstBytes(argument->text(), static_cast<size_t>(directive.precision))
                                     : argument->text());
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'c':
        if (!isInteger(*argument))
            return problem(kWrongType);
        return integer(directive, *argument);
    default: // the real conversions
        if (argument->kind() == Kind::Real)
            return real(directive, argument->realValue());
        // Integers are accepted for real conversions, so "%.1f" with 3 prints "3.0"; the reverse,
        // a real given to "%d", is a wrong type.
        if (argument->kind() == Kind::Signed)
            return real(directive, static_cast<double>(argument->signedValue()));
        if (argument->kind() == Kind::Unsigned)
            return real(directive, static_cast<double>(argument->unsignedValue()));
        return problem(kWrongType);
    }
}

} // namespace

// The separator replaces the point only in the real conversions; passing "." leaves their text as
// printed.
std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments,
                            std::string_view decimalSeparator) {
    return Formatter(format, arguments, decimalSeparator).run();
}

std::string localizedFormatArguments(std::string_view format, std::span<const FormatArgument> arguments) {
    // A copy: an argument's description may format numbers of its own.
    const std::string separator(Locale::currentDecimalSeparator());
    return formatArguments(format, arguments, separator);
}

} // namespace platform
