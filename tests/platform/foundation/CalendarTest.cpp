/*
 * Checks day arithmetic on local calendar days in named time zones, above all where a clock change
 * removes or repeats an hour. Expected instants are built with utc(), which does not depend on the
 * zone, while the calendar calls read the process-wide TZ setting. So a case table can be filled
 * first, and each row's zone is set with useZone() just before the calls it governs. The fixture
 * saves TZ when it is constructed and sets it again after the test.
 */
#include "platform/foundation/Calendar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

// timegm reads the fields as UTC whatever TZ holds, so an expected value stays the same instant
// when useZone() is called later. The fields need offsets: tm_year counts from 1900 and tm_mon
// from 0.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // tm_sec holds whole seconds only, so the fraction is split off and added back: 59.999 becomes
    // 59 in the fields plus 0.999.
    double whole = std::floor(second);
    fields.tm_sec = int(whole);
    return Date::fromUnixTime(double(timegm(&fields)) + (second - whole));
}

// Pins the process zone for one test and puts the previous one back.
class CalendarTest : public ::testing::Test {
protected:
    void TearDown() override { useZone(m_saved); }
    void useZone(const std::string& zone) {
        setenv("TZ", zone.c_str(), 1);
        // Makes the C library read the new TZ value now; not all of its local time functions are
        // required to look at it again by themselves.
        tzset();
    }
    // Read during construction, before a test body can call useZone(). The string keeps its own
    // copy, since a later setenv may invalidate what getenv returned.
    std::string m_saved = std::getenv("TZ") ? std::getenv("TZ") : "UTC";
};

} // namespace

TEST_F(CalendarTest, StartOfDayIsTheFirstInstantOfTheLocalDay) {
    struct Case {
        const char* name;
        const char* zone;
        Date date;
        Date start;
        const char* day;
    };
    // The instants are UTC and the day names local. In the 1970 row, 04:00 UTC is 23:00 on 31
    // December in New York (UTC-5), whose day began at 05:00 UTC, 19 hours before the Unix epoch,
    // so the start is a negative Unix time.
    const Case cases[] = {
        {"UTC just before midnight", "UTC", utc(2012, 3, 5, 23, 59, 59.999), utc(2012, 3, 5), "2012-03-05"},
        {"UTC midnight is its own start", "UTC", utc(2012, 3, 5), utc(2012, 3, 5), "2012-03-05"},
        {"before 1970", "America/New_York", utc(1970, 1, 1, 4), utc(1969, 12, 31, 5), "1969-12-31"},
        // Sao Paulo skipped 00:00-01:00 on 2018-11-04: the day began at 01:00 -02.
        {"Sao Paulo, day without midnight", "America/Sao_Paulo", utc(2018, 11, 4, 15), utc(2018, 11, 4, 3),
         "2018-11-04"},
        {"Sao Paulo, its 01:00 start", "America/Sao_Paulo", utc(2018, 11, 4, 3), utc(2018, 11, 4, 3),
         "2018-11-04"},
        {"Sao Paulo, last second of the day before", "America/Sao_Paulo", utc(2018, 11, 4, 2, 59, 59),
         utc(2018, 11, 3, 3), "2018-11-03"},
        // On 2019-02-17 00:00 -02 clocks went back to 23:00 -03 of the 16th.
        {"Sao Paulo, repeated hour belongs to the day before", "America/Sao_Paulo", utc(2019, 2, 17, 2, 30),
         utc(2019, 2, 16, 2), "2019-02-16"},
        {"Sao Paulo, day after the repeat", "America/Sao_Paulo", utc(2019, 2, 17, 12), utc(2019, 2, 17, 3),
         "2019-02-17"},
        {"Berlin, spring forward", "Europe/Berlin", utc(2021, 3, 28, 10), utc(2021, 3, 27, 23), "2021-03-28"},
        {"Berlin, fall back, first 02:30", "Europe/Berlin", utc(2021, 10, 31, 0, 30), utc(2021, 10, 30, 22),
         "2021-10-31"},
        {"Berlin, fall back, second 02:30", "Europe/Berlin", utc(2021, 10, 31, 1, 30), utc(2021, 10, 30, 22),
         "2021-10-31"},
        {"New York, spring forward", "America/New_York", utc(2021, 3, 15, 3, 30), utc(2021, 3, 14, 5),
         "2021-03-14"},
        {"New York, fall back, last second", "America/New_York", utc(2021, 11, 8, 4, 59, 59),
         utc(2021, 11, 7, 4), "2021-11-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useZone(c.zone);
        EXPECT_EQ(Calendar::startOfDay(c.date), c.start);
        EXPECT_EQ(Calendar::formatDay(c.date), c.day);
        auto parsed = Calendar::parseDay(c.day);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.start);
    }
}

TEST_F(CalendarTest, DayNamesRoundTripEveryDayOfDaylightSavingYears) {
    for (const char* zone :
         {"America/Sao_Paulo", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        useZone(zone);
        // Noon UTC falls on 1 January in all four zones, even Lord Howe at UTC+11. The 732 steps
        // then cover 2018 and 2019 and run two days into 2020.
        Date day = Calendar::startOfDay(utc(2018, 1, 1, 12));
        for (int i = 0; i < 2 * 366; ++i) {
            std::string name = Calendar::formatDay(day);
            auto parsed = Calendar::parseDay(name);
            ASSERT_TRUE(parsed) << name;
            ASSERT_EQ(*parsed, day) << name;
            // Every instant of the day, its last second included, maps back to the start.
            Date next = Calendar::addingDays(day, 1);
            ASSERT_EQ(Calendar::startOfDay(next.addingTimeInterval(-0.5)), day) << name;
            // A step that stopped short, say at 23:00 of the same day, would pass the check above;
            // the unchanged name gives it away.
            ASSERT_NE(Calendar::formatDay(next), name);
            day = next;
        }
    }
}

TEST_F(CalendarTest, ParsingRejectsMalformedTextAndImpossibleDays) {
    // Wrong shapes come first, then well-formed text naming no real day. 1900 had no 29 February
    // because a century year is a leap year only when 400 divides it, which is why 2000 is
    // accepted below.
    const char* bad[] = {
        "",
        "2012-3-05",
        "12-03-05",
        "2012-03-05 ",
        " 2012-03-05",
        "2012/03/05",
        "2012-03-05x",
        "+012-03-05",
        "20120305",
        "2012-02-30",
        "2011-02-29",
        "1900-02-29",
        "2012-13-01",
        "2012-00-10",
        "2012-01-00",
        "2012-04-31",
        "0000-01-01",
        "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x91\xef\xbc\x92-03-05", // full-width digits
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        auto parsed = Calendar::parseDay(text);
        ASSERT_FALSE(parsed);
        EXPECT_FALSE(parsed.error().message.empty());
    }
    // The explicit length keeps the NUL as the tenth character, so the text has the right length
    // but ends in something that is no digit. Built from a plain C string, the view would stop at
    // nine.
    EXPECT_FALSE(Calendar::parseDay(std::string_view("2012-03-0\0", 10)));
    // Leap days that do exist.
    EXPECT_EQ(Calendar::parseDay("2000-02-29").value(), utc(2000, 2, 29));
    EXPECT_EQ(Calendar::parseDay("2012-02-29").value(), utc(2012, 2, 29));
}

TEST_F(CalendarTest, FormatsYearsOfEveryWidth) {
    EXPECT_EQ(Calendar::formatDay(utc(999, 1, 2)), "0999-01-02");
    EXPECT_EQ(Calendar::formatDay(utc(10000, 12, 31)), "10000-12-31");
    // A corrupt (NaN) date must still give a name, not undefined behaviour.
    EXPECT_EQ(Calendar::formatDay(Date(std::nan(""))), "2001-01-01");
    // An infinite date lies in no day; the start must still be finite, and its value is left open.
    EXPECT_TRUE(std::isfinite(Calendar::startOfDay(Date(INFINITY)).timeIntervalSinceReferenceDate()));
}

TEST_F(CalendarTest, AddingDaysKeepsTheLocalClockTime) {
    struct Case {
        const char* name;
        const char* zone;
        Date from;
        int days;
        Date expected;
    };
    // Berlin noon on 27 March is 11:00 UTC and on the 28th 10:00 UTC, hence 23 hours. A skipped
    // 02:30 lands on the first instant after the gap, 03:00, not on 03:30. Day starts are the
    // exception to keeping the clock time: 01:00 on 4 November in Sao Paulo goes to 00:00 on the
    // 5th.
    const Case cases[] = {
        {"across a month end", "UTC", utc(2012, 2, 28, 10), 2, utc(2012, 3, 1, 10)},
        {"backwards over a leap day", "UTC", utc(2012, 3, 1, 10), -1, utc(2012, 2, 29, 10)},
        {"fractions are kept", "UTC", utc(2012, 3, 1, 10, 0, 0.25), 1, utc(2012, 3, 2, 10, 0, 0.25)},
        {"Berlin noon over spring forward is 23 h", "Europe/Berlin", utc(2021, 3, 27, 11), 1,
         utc(2021, 3, 28, 10)},
        {"Berlin skipped 02:30 becomes 03:00", "Europe/Berlin", utc(2021, 3, 27, 1, 30), 1,
         utc(2021, 3, 28, 1)},
        {"Berlin repeated 02:30 is the first one", "Europe/Berlin", utc(2021, 10, 30, 0, 30), 1,
         utc(2021, 10, 31, 0, 30)},
        {"New York noon over fall back is 25 h", "America/New_York", utc(2021, 11, 6, 16), 1,
         utc(2021, 11, 7, 17)},
        // Day starts stay day starts, whether the day began at 00:00 or at 01:00.
        {"Sao Paulo, into the day without midnight", "America/Sao_Paulo", utc(2018, 11, 3, 3), 1,
         utc(2018, 11, 4, 3)},
        {"Sao Paulo, out of the day without midnight", "America/Sao_Paulo", utc(2018, 11, 4, 3), 1,
         utc(2018, 11, 5, 2)},
        {"Sao Paulo, back to the day before", "America/Sao_Paulo", utc(2018, 11, 4, 3), -1,
         utc(2018, 11, 3, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useZone(c.zone);
        EXPECT_EQ(Calendar::addingDays(c.from, c.days), c.expected);
    }
}

TEST_F(CalendarTest, ComponentsAreLocal) {
    struct Case {
        const char* name;
        const char* zone;
        Date date;
        // The last number is the weekday, counted from Sunday as 1. Seconds are cut, not rounded:
        // 59.9 gives 59.
        DateComponents expected;
    };
    const Case cases[] = {
        {"Sao Paulo day start (Sunday)", "America/Sao_Paulo", utc(2018, 11, 4, 3), {2018, 11, 4, 1, 0, 0, 1}},
        {"Berlin second 02:30 (Sunday)",
         "Europe/Berlin",
         utc(2021, 10, 31, 1, 30, 59.9),
         {2021, 10, 31, 2, 30, 59, 1}},
        {"leap day (Tuesday)", "UTC", utc(2000, 2, 29, 12, 34, 56), {2000, 2, 29, 12, 34, 56, 3}},
        {"before 1970 (Wednesday)",
         "America/New_York",
         utc(1970, 1, 1, 4, 59, 59),
         {1969, 12, 31, 23, 59, 59, 4}},
        {"reference date (Monday)", "UTC", Date(0.0), {2001, 1, 1, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useZone(c.zone);
        EXPECT_EQ(Calendar::components(c.date), c.expected);
    }
}

TEST_F(CalendarTest, LocalDatesCarryOverAndSkipGaps) {
    useZone("Europe/Berlin");
    EXPECT_EQ(Calendar::localDate(2021, 3, 28, 2, 30), utc(2021, 3, 28, 1));
    EXPECT_EQ(Calendar::localDate(2021, 10, 31, 2, 30), utc(2021, 10, 31, 0, 30));
    // Month 13 of 2012 is January 2013, whose Berlin midnight is 23:00 UTC on 31 December.
    // Likewise day 0 of March below is 29 February.
    EXPECT_EQ(Calendar::localDate(2012, 13, 1), utc(2012, 12, 31, 23));
    EXPECT_EQ(Calendar::localDate(2012, 3, 0, 12), utc(2012, 2, 29, 11));
    EXPECT_EQ(Calendar::localDate(2012, 1, 1, 0, 0, 1.5), utc(2011, 12, 31, 23, 0, 1.5));
}
