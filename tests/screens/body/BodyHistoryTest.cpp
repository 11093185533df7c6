// The value a body series held some calendar days ago: the entry of the latest date on or before
// that day, whatever daylight saving does to the hours in between, or the oldest entry while the
// series is younger than that.

#include "screens/body/BodyHistory.h"

#include "platform/foundation/Clock.h"
#include "tests/screens/body/BodyTest.h"

#include <optional>

namespace {

// Checks the lookup behind the report's changes, first on its own and then through the tab. A
// table gives a zone, a current day and a series; the dates are turned into body entries and
// bodyValueDaysAgo is asked for the value some days back. Entries carry a plain year, month and
// day, while "now" is a moment that becomes a day in the case's zone, so the zone has to be in
// force before "now" is made. The last test fills Config instead and goes through the tab's four
// history methods, which read its series.
struct Stamp {
    int year, month, day;
    float value;
};

struct LookupCase {
    const char* name;
    const char* zone;
    int nowYear, nowMonth, nowDay;
    // In the order of entry, which need not be the order of the dates. That order decides between
    // two values of one date.
    std::vector<Stamp> entries;
    uint32_t days;
    // Empty for a series without entries; a series with at least one yields a value however far
    // back the question goes.
    std::optional<float> expected;
};

class BodyHistoryTest : public BodyTest {};

TEST_F(BodyHistoryTest, theValueInEffectOnTheCalendarDayAsked) {
    // Seven days before 5 March 2012 is 27 February, as that February had 29 days. With entries on
    // 24 and 27 February and 2 and 5 March the answer is the one of the 27th. After a clock set
    // back, the entry of 25 February comes last in the list but still loses to the 27th, because
    // the date decides and not the position.
    const LookupCase cases[] = {
        {"an empty series has no value", "UTC", 2012, 3, 5, {}, 7, std::nullopt},
        {"one entry today stands for a week ago", "UTC", 2012, 3, 5, {{2012, 3, 5, 80.0f}}, 7, 80.0f},
        {"one entry today, asked for today", "UTC", 2012, 3, 5, {{2012, 3, 5, 80.0f}}, 0, 80.0f},
        {"an entry a month old is what held a week ago",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 4, 1.00f}, {2012, 3, 5, 0.98f}},
         7,
         1.00f},
        {"the entry of the very day counts, a later one does not",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 24, 1.0f}, {2012, 2, 27, 2.0f}, {2012, 3, 2, 3.0f}, {2012, 3, 5, 4.0f}},
         7,
         2.0f},
        {"every entry inside the window: the oldest",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 29, 1.0f}, {2012, 3, 2, 2.0f}, {2012, 3, 5, 3.0f}},
         30,
         1.0f},
        {"every entry inside the window, entered out of order: the oldest date",
         "UTC",
         2012,
         3,
         5,
         {{2012, 3, 2, 2.0f}, {2012, 2, 29, 1.0f}, {2012, 3, 5, 3.0f}},
         30,
         1.0f},
        {"two values of the oldest date: the later entered",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 29, 1.0f}, {2012, 2, 29, 1.5f}, {2012, 3, 5, 3.0f}},
         30,
         1.5f},
        {"forty days back, a 30-day window",
         "UTC",
         2012,
         3,
         5,
         {{2012, 1, 25, 0.80f}, {2012, 3, 5, 0.83f}},
         30,
         0.80f},
        {"forty days back, a 90-day window",
         "UTC",
         2012,
         3,
         5,
         {{2012, 1, 25, 0.80f}, {2012, 3, 5, 0.83f}},
         90,
         0.80f},
        {"yesterday's entry, asked for today",
         "UTC",
         2012,
         3,
         5,
         {{2012, 3, 4, 1.0f}, {2012, 3, 5, 2.0f}},
         0,
         2.0f},
        {"a clock set back: the latest date on or before the day counts, not the last entered",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 20, 1.0f}, {2012, 2, 27, 2.0f}, {2012, 3, 5, 3.0f}, {2012, 2, 25, 4.0f}},
         7,
         2.0f},
        {"two values of one date from an earlier file: the later entered counts",
         "UTC",
         2012,
         3,
         5,
         {{2012, 2, 27, 1.0f}, {2012, 2, 27, 2.0f}, {2012, 3, 5, 3.0f}},
         7,
         2.0f},
        {"Berlin, autumn change inside the week",
         "Europe/Berlin",
         2012,
         11,
         1,
         {{2012, 10, 25, 70.0f}, {2012, 10, 29, 71.0f}, {2012, 11, 1, 72.0f}},
         7,
         70.0f},
        {"Berlin, spring change inside the week",
         "Europe/Berlin",
         2012,
         3,
         28,
         {{2012, 3, 20, 70.0f}, {2012, 3, 26, 71.0f}, {2012, 3, 28, 72.0f}},
         7,
         70.0f},
        {"Berlin, spring change, the entry of the day itself",
         "Europe/Berlin",
         2012,
         3,
         28,
         {{2012, 3, 21, 70.0f}, {2012, 3, 26, 71.0f}, {2012, 3, 28, 72.0f}},
         7,
         70.0f},
        {"Sao Paulo, a day that starts at 01:00",
         "America/Sao_Paulo",
         2018,
         11,
         8,
         {{2018, 11, 1, 60.0f}, {2018, 11, 4, 61.0f}, {2018, 11, 8, 62.0f}},
         4,
         61.0f},
        {"Sao Paulo, spring change inside the week",
         "America/Sao_Paulo",
         2018,
         11,
         8,
         {{2018, 11, 1, 60.0f}, {2018, 11, 4, 61.0f}, {2018, 11, 8, 62.0f}},
         7,
         60.0f},
        {"Sao Paulo, autumn change inside the week",
         "America/Sao_Paulo",
         2019,
         2,
         20,
         {{2019, 2, 13, 60.0f}, {2019, 2, 17, 61.0f}, {2019, 2, 20, 62.0f}},
         7,
         60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTimeZone zone(c.zone);
        // Ten in the morning local time. Counting hours would miss the day's start in Berlin's
        // spring: 168 hours before midnight of 28 March is 23:00 on the 20th, a day too early. The
        // lookup has to count calendar days, which gives the 21st.
        const platform::Date now = platform::Calendar::localDate(c.nowYear, c.nowMonth, c.nowDay, 10, 0);
        std::vector<BodyEntry> entries;
        for (const auto& e : c.entries)
            entries.push_back({e.value, {e.year, e.month, e.day}});
        // Both sides are optionals, so the empty case compares equal when the lookup also returns
        // no value.
        EXPECT_EQ(bodyValueDaysAgo(entries, c.days, now), c.expected);
    }
}

TEST_F(BodyHistoryTest, aHugeNumberOfDaysFallsToTheOldestAndDoesNotOverflow) {
    // 0xFFFFFFFF days are more than eleven million years, far beyond the year 1 of the second
    // entry. No entry is that old, so the oldest date answers. It stands last in the list, which
    // tells a choice by date from one that takes the first entry.
    const std::vector<BodyEntry> entries{{2.0f, {2012, 3, 5}}, {1.0f, {1, 1, 2}}};
    EXPECT_EQ(bodyValueDaysAgo(entries, 0xFFFFFFFFu, platform::now()), 1.0f);
}

TEST_F(BodyHistoryTest, theTabsLookupsReadTheirOwnSeries) {
    // The older values differ from series to series, so a method reading the wrong one would
    // return a wrong number. Ten days back is outside a window of 7 days and inside one of 30, yet
    // both give the older weight: the first as the value in effect, the second as the oldest there
    // is.
    fill(config->chests, config->chestsDates, {{-10, 1.00f}, {0, 0.98f}});
    fill(config->waists, config->waistsDates, {{-10, 0.80f}, {0, 0.79f}});
    fill(config->hips, config->hipsDates, {{-10, 0.95f}, {0, 0.94f}});
    fill(config->weights, config->weightsDates, {{-10, 80.0f}, {0, 78.0f}});
    DareRadovur tab(*config, twit.get());
    EXPECT_EQ(tab.getChestHistory(7), 1.00f);
    EXPECT_EQ(tab.getWaistHistory(7), 0.80f);
    EXPECT_EQ(tab.getHipsHistory(7), 0.95f);
    EXPECT_EQ(tab.getWeightHistory(7), 80.0f);
    EXPECT_EQ(tab.getWeightHistory(30), 80.0f);
    // The tab was built before the clearing and still has to return nothing, so it reads Config's
    // series at the time of the call and keeps no copy.
    clearSeries();
    EXPECT_EQ(tab.getWeightHistory(30), std::nullopt);
}

} // namespace
