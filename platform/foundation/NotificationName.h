#pragma once

// The name of a notification, as a type of its own, so that a name is declared once as a constant
// and a misspelt name is a compile error rather than a message nobody hears:
//
//   inline constexpr platform::NotificationName startNewDay{"startNewDay"};
//   platform::post(note::startNewDay);
//
// It only wraps the text; the text must outlive every use (string literals do).

#include <iosfwd>
#include <string_view>

namespace platform {

class NotificationName {
public:
    explicit constexpr NotificationName(std::string_view text) : m_text(text) {}
    constexpr std::string_view text() const { return m_text; }
    friend constexpr bool operator==(NotificationName, NotificationName) = default;
    // A delivered notification carries its name as text.
    friend constexpr bool operator==(NotificationName name, std::string_view text) {
        return name.m_text == text;
    }
    friend std::ostream& operator<<(std::ostream& out, NotificationName name);

private:
    std::string_view m_text;
};

} // namespace platform
