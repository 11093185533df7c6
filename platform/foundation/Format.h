#pragma once

// The platform's string formatting ("%@" for objects, the C conversions for numbers and C
// strings, positional "%1$@"), checked at run time. Arguments are packed into FormatArguments
// that remember their type and width, so a format that does not fit its arguments (a localised
// text with one "%d" too many, "%s" given a number) prints a visible placeholder instead of
// reading memory that is not there:
//
//   format("%@ walked %d steps", name, steps)      -> "Ann walked 9000 steps"
//   format("%2$@ %1$@", "a", "b")                  -> "b a"
//   format("%d %d", 1)                             -> "1 (missing)"
//   format("%s", 42)                               -> "(wrong type)"
//
// Mismatches are logged with the format (never with the arguments). Extra arguments are ignored.
// localizedFormat writes real numbers with the current locale's decimal separator.
//
// What each conversion accepts:
//   %d %i %u %o %x %X %c   integers of any width (the argument's own width decides how a
//                          negative number reads under %u/%x, as it would with a matching
//                          length modifier; length modifiers are accepted and not needed)
//   %f %F %e %E %g %G %a %A  reals, and integers (converted to double)
//   %s                     C strings and std::string
//   %@                     anything: objects and Values by description(), strings as they
//                          are, numbers as the platform prints a number object
// Width and precision apply as in C; "%@" and "%s" pad by characters, not bytes.

#include "platform/foundation/Value.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

template <typename T>
concept Describable = requires(const T& object) {
    { object.description() } -> std::convertible_to<std::string>;
};

class FormatArgument {
public:
    enum class Kind { Signed, Unsigned, Real, Text, Object };

    template <typename T>
    requires std::is_integral_v<T> FormatArgument(T value) : m_bytes(sizeof(T)) {
        if constexpr (std::is_signed_v<T>) {
            m_kind = Kind::Signed;
            m_signed = value;
        } else {
            m_kind = Kind::Unsigned;
            m_unsigned = value;
        }
    }
    template <typename T>
    requires std::is_enum_v<T> FormatArgument(T value)
        : FormatArgument(static_cast<std::underlying_type_t<T>>(value)) {}
    template <typename T>
    requires std::is_floating_point_v<T> FormatArgument(T value)
        : m_kind(Kind::Real), m_real(static_cast<double>(value)) {}

    FormatArgument(const char* text) : m_kind(Kind::Text), m_text(text ? text : ""), m_null(!text) {}
    FormatArgument(const std::string& text) : m_kind(Kind::Text), m_text(text) {}
    FormatArgument(std::string_view text) : m_kind(Kind::Text), m_text(text) {}

    template <Describable T> FormatArgument(const T& object) : m_kind(Kind::Object), m_object(&object) {
        m_describe = [](const void* p) { return std::string(static_cast<const T*>(p)->description()); };
    }
    // A null object prints "(null)", as the platform prints nil.
    template <Describable T>
    FormatArgument(const T* object) : m_kind(Kind::Object), m_null(!object), m_object(object) {
        m_describe = [](const void* p) { return std::string(static_cast<const T*>(p)->description()); };
    }

    Kind kind() const { return m_kind; }
    int bytes() const { return m_bytes; }
    int64_t signedValue() const { return m_signed; }
    uint64_t unsignedValue() const { return m_unsigned; }
    double realValue() const { return m_real; }
    bool isNull() const { return m_null; }
    std::string_view text() const { return m_text; }
    std::string description() const { return m_null ? "(null)" : m_describe(m_object); }

private:
    Kind m_kind = Kind::Signed;
    int m_bytes = 0;
    int64_t m_signed = 0;
    uint64_t m_unsigned = 0;
    double m_real = 0.0;
    std::string_view m_text;
    bool m_null = false;
    const void* m_object = nullptr;
    std::string (*m_describe)(const void*) = nullptr;
};

// The checked core; decimalSeparator replaces "." in real conversions.
std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments,
                            std::string_view decimalSeparator = ".");
std::string localizedFormatArguments(std::string_view format, std::span<const FormatArgument> arguments);

namespace detail {
template <typename Core, typename... Args>
std::string packAndFormat(Core core, std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return core(fmt, std::span<const FormatArgument>());
    } else {
        const FormatArgument packed[] = {FormatArgument(args)...};
        return core(fmt, std::span<const FormatArgument>(packed));
    }
}
} // namespace detail

template <typename... Args> std::string format(std::string_view fmt, const Args&... args) {
    auto core = [](std::string_view f, std::span<const FormatArgument> a) { return formatArguments(f, a); };
    return detail::packAndFormat(core, fmt, args...);
}

template <typename... Args> std::string localizedFormat(std::string_view fmt, const Args&... args) {
    return detail::packAndFormat(localizedFormatArguments, fmt, args...);
}

} // namespace platform
