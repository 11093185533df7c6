/*
 * Turns recorded days into CSV text, one line per day under a translated header. buildDaysCsv
 * writes the header, then the day in progress if the range ends on it, then the stored days in the
 * order given. Header and rows both go through joinFields and csvField, so separators and quoting
 * are handled in one place. Both must keep the same nine columns in the same order, and both take
 * their units from the same options.
 */
#include "screens/history/DaysCsv.h"

#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "screens/history/HistoryFigures.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/HistoryText.h"
#include "screens/history/PeriodReport.h"
#include "screens/workout/LocalDates.h"

#include <cstdio>

namespace {

constexpr const char* kHeaderKey =
    "history__ Date%@Steps%@Distance (%@)%@Time (min)%@Calories%@Average speed "
    "(%@)%@Average pace (%@)%@Average Calories burning rate (Cal/min)%@Average "
    "steps rate (steps/min)\r\n\r\n";

// Stands for the separator while the header's translated text is cut into fields.
constexpr const char* kMark = "\x1F";

// Separators go between fields only: "a" and "b" with ";" give a;b and a line end.
std::string joinFields(const std::vector<std::string>& fields, const std::string& separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += separator;
        line += csvField(fields[i], separator);
    }
    return line + "\r\n";
}

// The text is formatted with kMark between columns, cut there, and joined again with the real
// separator. A translated title that contains the separator can thus still be quoted as one field.
std::string header(const DaysCsvOptions& options) {
    const bool metric = options.metric;
    std::string text = platform::format(
        historyText(kHeaderKey), kMark, kMark, historyText(metric ? "history__ km" : "history__ ml"), kMark,
        kMark, kMark, historyText(metric ? "history__ km/h" : "history__ ml/h"), kMark,
        historyText(metric ? "history__ min/km" : "history__ min/ml"), kMark, kMark);
    // The key ends in line breaks. Left in place, they would become part of the last title and
    // force quotes around it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t at = text.find(kMark, from);
        fields.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        // One step is enough because kMark is a single character. Eight marks give nine fields,
        // the last one added before the break.
        from = at + 1;
    }
    std::string line = joinFields(fields, options.separator);
    // joinFields has already ended the line, so this second line end leaves an empty line between
    // header and rows.
    return line + "\r\n";
}

// A spreadsheet reads a two-digit year as one of 1970 to 2029 at best: outside them the short style's
// year is written whole, or year 1 would come back as 2001.
std::string csvDate(platform::Date date) {
    std::string text = formatLocalDate(date, DateStyle::Short);
    const int year = platform::Calendar::components(date).year;
    if (year >= 1970 && year <= 2029)
        return text;
    char whole[16];
    char twoDigits[4];
    std::snprintf(whole, sizeof whole, "%04d", year);
    std::snprintf(twoDigits, sizeof twoDigits, "%02d", year % 100);
    // A year already written whole is left alone. For year 1 an ending of 01 becomes 0001, and for
    // 1969 an ending of 69 becomes 1969.
    if (!text.ends_with(whole) && text.ends_with(twoDigits))
        text.replace(text.size() - 2, 2, whole);
    return text;
}

std::string row(const Day& day, platform::Date date, const DaysCsvOptions& options) {
    const RecordTotals totals = RecordTotals::of(day);
    const RecordFigures f = deriveFigures(totals, options.metric);
    // The rates of the export are taken from the figures in the user's unit.
    const float speed = f.minutes == 0.0f ? 0.0f : f.distance / (f.minutes / 60.0f);
    const float pace = f.distance == 0.0f ? 0.0f : f.minutes / f.distance;
    return joinFields(
        {
            csvDate(date),
            platform::localizedFormat("%u", totals.steps),
            platform::localizedFormat("%.1f", double(f.distance)),
            platform::localizedFormat("%.0f", double(f.minutes)),
            platform::localizedFormat("%.0f", double(totals.calories)),
            platform::localizedFormat("%.1f", double(speed)),
            platform::localizedFormat("%.1f", double(pace)),
            platform::localizedFormat("%.1f", double(f.calorieRate)),
            platform::localizedFormat("%.0f", double(f.stepRate)),
        },
        options.separator);
}

} // namespace

std::string csvField(const std::string& text, const std::string& separator) {
    // A figure with a decimal comma is quoted when the separator is a comma too. The check for an
    // empty separator matters because an empty string is found in any text, which would quote
    // every field.
    const bool mustQuote = text.find_first_of("\"\r\n") != std::string::npos ||
                           (!separator.empty() && text.find(separator) != std::string::npos);
    if (!mustQuote)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so that it is not read as the closing one.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string buildDaysCsv(platform::Date start, platform::Date end,
                         const std::vector<CalendarDate>& archivesNewestFirst, const Day* today,
                         const DaysCsvOptions& options) {
    std::string text = header(options);
    if (today && CalendarDate::of(end) == Day::inProgress())
        text += row(*today, end, options);
    for (CalendarDate date : archivesNewestFirst) {
        if (!dayInRange(date, start, end))
            continue;
        // Days are loaded only once they are known to be in range, and a day that gives no result
        // is left out without an error.
        if (auto day = history::loadStoredDay(date))
            text += row(*day, date.midnight(), options);
    }
    return text;
}
