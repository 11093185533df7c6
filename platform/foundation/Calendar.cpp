#include "platform/foundation/Calendar.h"

#include "platform/foundation/CivilDate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// About +-30,000 years around 1970: far beyond any date the system stores, well inside what
// time_t, the C library and a double (to the second) can hold.
constexpr int64_t kMaxUnixSeconds = 950'000'000'000;

struct UnixTime {
    int64_t seconds = 0;   // whole seconds since 1970, clamped
    double fraction = 0.0; // [0, 1)
};

UnixTime toUnix(Date date) {
    double unix = date.timeIntervalSince1970();
    if (std::isnan(unix))
        unix = Date::kUnixToReference;
    unix = std::clamp(unix, double(-kMaxUnixSeconds), double(kMaxUnixSeconds));
    double whole = std::floor(unix);
    return {int64_t(whole), unix - whole};
}

Date fromUnix(int64_t seconds, double fraction) {
    return Date::fromUnixTime(double(seconds) + fraction);
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The zone's offset from UTC at an instant, in seconds.
int64_t offsetAt(int64_t unixSeconds) {
    time_t t = time_t(unixSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

// Local wall-clock seconds (as if the zone were UTC) of an instant.
int64_t localSeconds(int64_t unixSeconds) {
    return unixSeconds + offsetAt(unixSeconds);
}

// The first instant whose local clock reads `wall` or later. Usually that is exactly `wall` under
// one of the offsets in force around it; when clocks went back it is the earlier of two; when the
// time was skipped it is the moment the clocks jumped.
int64_t resolveLocal(int64_t wall) {
    std::array<int64_t, 3> offsets{offsetAt(wall - kSecondsPerDay), offsetAt(wall),
                                   offsetAt(wall + kSecondsPerDay)};
    int64_t best = INT64_MAX;
    for (int64_t offset : offsets) {
        int64_t candidate = wall - offset;
        if (localSeconds(candidate) == wall)
            best = std::min(best, candidate);
    }
    if (best != INT64_MAX)
        return best;
    // Skipped: search between the instant just before the gap and the one just after it.
    int64_t low = wall - *std::max_element(offsets.begin(), offsets.end());
    int64_t high = wall - *std::min_element(offsets.begin(), offsets.end());
    if (localSeconds(high) < wall)
        return high; // the zone data is not monotonic here; take the nearest sane answer
    while (low + 1 < high) {
        int64_t mid = low + (high - low) / 2;
        if (localSeconds(mid) >= wall)
            high = mid;
        else
            low = mid;
    }
    return high;
}

bool isLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` ASCII digits.
bool readDigits(std::string_view text, size_t& at, size_t count, int& value) {
    if (text.size() - at < count)
        return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

} // namespace

DateComponents Calendar::components(Date date) {
    UnixTime unix = toUnix(date);
    int64_t wall = localSeconds(unix.seconds);
    int64_t days = floorDiv(wall, kSecondsPerDay);
    int64_t secondOfDay = wall - days * kSecondsPerDay;
    CivilDay civil = civilFromDays(days);
    DateComponents result;
    result.year = int(civil.year);
    result.month = civil.month;
    result.day = civil.day;
    result.hour = int(secondOfDay / 3600);
    result.minute = int(secondOfDay / 60 % 60);
    result.second = int(secondOfDay % 60);
    // 1970-01-01 was a Thursday (5 in the platform's numbering).
    result.weekday = int((days % 7 + 7 + 4) % 7) + 1;
    return result;
}

Date Calendar::localDate(int year, int month, int day, int hour, int minute, double second) {
    int64_t months = int64_t(year) * 12 + (int64_t(month) - 1);
    int64_t y = floorDiv(months, 12);
    int64_t m = months - y * 12 + 1;
    int64_t days = daysFromCivil(y, m, 1) + (int64_t(day) - 1);
    if (std::isnan(second))
        second = 0.0;
    second = std::clamp(second, -1e12, 1e12);
    double wholeSecond = std::floor(second);
    int64_t wall = days * kSecondsPerDay + int64_t(hour) * 3600 + int64_t(minute) * 60 + int64_t(wholeSecond);
    wall = std::clamp(wall, -kMaxUnixSeconds, kMaxUnixSeconds);
    return fromUnix(resolveLocal(wall), second - wholeSecond);
}

Date Calendar::startOfDay(Date date) {
    int64_t wall = localSeconds(toUnix(date).seconds);
    return fromUnix(resolveLocal(floorDiv(wall, kSecondsPerDay) * kSecondsPerDay), 0.0);
}

Date Calendar::addingDays(Date date, int days) {
    UnixTime unix = toUnix(date);
    int64_t wall = localSeconds(unix.seconds);
    int64_t day = floorDiv(wall, kSecondsPerDay);
    int64_t target = std::clamp((day + days) * kSecondsPerDay, -kMaxUnixSeconds, kMaxUnixSeconds);
    // A day start stays a day start, even when the source day began at 01:00 and the target at 00:00.
    if (startOfDay(date) == date)
        return fromUnix(resolveLocal(target), 0.0);
    return fromUnix(resolveLocal(target + (wall - day * kSecondsPerDay)), unix.fraction);
}

std::string Calendar::formatDay(Date date) {
    DateComponents c = components(date);
    // "yyyy" is the year of the era: 1 BC prints as 0001.
    int64_t year = c.year > 0 ? c.year : 1 - int64_t(c.year);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(year), c.month, c.day);
    return buffer;
}

Expected<Date> Calendar::parseDay(std::string_view text) {
    size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    bool shaped = readDigits(text, at, 4, year) && at < text.size() && text[at++] == '-' &&
                  readDigits(text, at, 2, month) && at < text.size() && text[at++] == '-' &&
                  readDigits(text, at, 2, day) && at == text.size();
    if (!shaped)
        return Error{EINVAL, "not a yyyy-MM-dd date: \"" + std::string(text) + "\""};
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return Error{EINVAL, "no such day: \"" + std::string(text) + "\""};
    return localDate(year, month, day);
}

} // namespace platform
