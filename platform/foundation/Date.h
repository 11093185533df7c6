#pragma once

// A point in time: seconds since 2001-01-01 00:00:00 UTC, the reference date that the platform's
// dates and keyed archives store. What time it is now comes from the platform clock (Clock.h);
// local calendar work (midnight, "yyyy-MM-dd") lives in Calendar.h.

#include <compare>

namespace platform {

class Date {
public:
    // Seconds between 1970-01-01 (the Unix epoch) and 2001-01-01.
    static constexpr double kUnixToReference = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : m_seconds(secondsSinceReferenceDate) {}

    static constexpr Date fromUnixTime(double unixSeconds) { return Date(unixSeconds - kUnixToReference); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kUnixToReference; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds = 0.0;
};

} // namespace platform
