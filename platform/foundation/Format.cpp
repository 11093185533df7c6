#include "platform/foundation/Format.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

constexpr std::string_view kMissing = "(missing)";
constexpr std::string_view kWrongType = "(wrong type)";

// A localised text must not be able to ask for a gigabyte of padding.
constexpr int kLargestWidth = 4096;

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
    size_t position = 0; // 1-based; 0 takes the next argument in turn
};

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
    void convert(const Spec& spec);
    void integer(const Spec& spec, const FormatArgument& argument);
    void real(const Spec& spec, double value);
    void padded(const Spec& spec, std::string_view text);
    void problem(std::string_view placeholder);

    std::string_view m_format;
    std::span<const FormatArgument> m_arguments;
    std::string_view m_separator;
    size_t m_next = 0;
    bool m_logged = false;
    std::string m_out;
};

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

size_t countCharacters(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `limit` characters of UTF-8 text, never cutting a character in two.
std::string_view firstBytes(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text;
    while (limit > 0 && (text[limit] & 0xC0) == 0x80)
        --limit;
    return text.substr(0, limit);
}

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
    return a.bytes() >= 8 ? bits : bits & ((uint64_t(1) << (8 * a.bytes())) - 1);
}

bool isInteger(const FormatArgument& a) {
    return a.kind() == FormatArgument::Kind::Signed || a.kind() == FormatArgument::Kind::Unsigned;
}

// The C spec for one conversion, without the flags that C leaves undefined for it.
std::string cSpec(const Spec& spec, std::string_view length) {
    std::string_view unwanted = "'";
    if (spec.conversion == 'c')
        unwanted = "#0+ '";
    else if (spec.conversion == 'd' || spec.conversion == 'i' || spec.conversion == 'u')
        unwanted = "#";
    else if (std::string_view("fFgG").find(spec.conversion) != std::string_view::npos)
        unwanted = "";
    std::string out = "%";
    for (char flag : spec.flags) {
        if (unwanted.find(flag) == std::string_view::npos)
            out += flag;
    }
    if (spec.width >= 0)
        out += std::to_string(spec.width);
    if (spec.precision >= 0)
        out += "." + std::to_string(spec.precision);
    out += length;
    out += spec.conversion;
    return out;
}

template <typename T> std::string printed(const std::string& spec, T value) {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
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
        Spec spec;
        if (auto position = parsePosition(j))
            spec.position = *position;
        while (j < m_format.size() && isFlag(m_format[j]))
            spec.flags += m_format[j++];
        if (j < m_format.size() && m_format[j] == '*') {
            ++j;
            // A negative width from an argument means left-justified, as in C.
            int width = starValue(parsePosition(j).value_or(0)).value_or(-1);
            if (width < -1)
                spec.flags += '-';
            spec.width = width < -1 ? -width : width;
        } else {
            parseNumber(j, spec.width);
        }
        if (j < m_format.size() && m_format[j] == '.') {
            ++j;
            spec.precision = 0;
            if (j < m_format.size() && m_format[j] == '*') {
                ++j;
                spec.precision = std::max(starValue(parsePosition(j).value_or(0)).value_or(-1), -1);
            } else {
                parseNumber(j, spec.precision);
            }
        }
        while (j < m_format.size() && std::string_view("hlqjztL").find(m_format[j]) != std::string_view::npos)
            ++j;
        if (j >= m_format.size() ||
            std::string_view("diuoxXcsfFeEgGaA@").find(m_format[j]) == std::string_view::npos) {
            // Not a conversion we know: keep the text as written rather than guess.
            size_t end = std::min(j + 1, m_format.size());
            m_out += m_format.substr(percent, end - percent);
            i = end;
            continue;
        }
        spec.conversion = m_format[j];
        spec.width = std::min(spec.width, kLargestWidth);
        spec.precision = std::min(spec.precision, kLargestWidth);
        convert(spec);
        i = j + 1;
    }
    return std::move(m_out);
}

bool Formatter::parseNumber(size_t& i, int& out) const {
    if (i >= m_format.size() || m_format[i] < '0' || m_format[i] > '9')
        return false;
    long value = 0;
    while (i < m_format.size() && m_format[i] >= '0' && m_format[i] <= '9') {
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

void Formatter::padded(const Spec& spec, std::string_view text) {
    size_t length = countCharacters(text);
    size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    std::string padding(width > length ? width - length : 0, ' ');
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        m_out += padding;
    m_out += text;
    if (left)
        m_out += padding;
}

void Formatter::integer(const Spec& spec, const FormatArgument& argument) {
    switch (spec.conversion) {
    case 'd':
    case 'i':
        m_out += printed(cSpec(spec, "ll"), static_cast<long long>(asSigned(argument)));
        return;
    case 'c': {
        Spec plain = spec;
        plain.precision = -1;
        m_out +=
            printed(cSpec(plain, ""), static_cast<int>(static_cast<unsigned char>(asUnsigned(argument))));
        return;
    }
    default:
        m_out += printed(cSpec(spec, "ll"), static_cast<unsigned long long>(asUnsigned(argument)));
        return;
    }
}

void Formatter::real(const Spec& spec, double value) {
    std::string text = printed(cSpec(spec, ""), value);
    if (m_separator != ".") {
        if (size_t dot = text.find('.'); dot != std::string::npos)
            text.replace(dot, 1, m_separator);
    }
    m_out += text;
}

void Formatter::convert(const Spec& spec) {
    const FormatArgument* argument = take(spec.position);
    if (!argument)
        return problem(kMissing);
    using Kind = FormatArgument::Kind;
    switch (spec.conversion) {
    case '@':
        switch (argument->kind()) {
        case Kind::Text:
            return padded(spec, argument->isNull() ? "(null)" : argument->text());
        case Kind::Object:
            return padded(spec, argument->description());
        case Kind::Real:
            return padded(spec, Value(argument->realValue()).description());
        case Kind::Signed:
            return padded(spec, std::to_string(argument->signedValue()));
        case Kind::Unsigned:
            return padded(spec, std::to_string(argument->unsignedValue()));
        }
        return;
    case 's':
        if (argument->kind() != Kind::Text)
            return problem(kWrongType);
        if (argument->isNull())
            return padded(spec, "(null)");
        return padded(spec, spec.precision >= 0
                                ? firstBytes(argument->text(), static_cast<size_t>(spec.precision))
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
        return integer(spec, *argument);
    default: // the real conversions
        if (argument->kind() == Kind::Real)
            return real(spec, argument->realValue());
        if (argument->kind() == Kind::Signed)
            return real(spec, static_cast<double>(argument->signedValue()));
        if (argument->kind() == Kind::Unsigned)
            return real(spec, static_cast<double>(argument->unsignedValue()));
        return problem(kWrongType);
    }
}

} // namespace

std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments,
                            std::string_view decimalSeparator) {
    return Formatter(format, arguments, decimalSeparator).run();
}

std::string localizedFormatArguments(std::string_view format, std::span<const FormatArgument> arguments) {
    return formatArguments(format, arguments, Locale::current().decimalSeparator);
}

} // namespace platform
