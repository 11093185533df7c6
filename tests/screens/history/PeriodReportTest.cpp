// Period reports over crafted stored days: which days a range takes, the totals against sums
// made by hand, and the fixed "Last N days" ranges across clock changes.

#include "screens/history/PeriodReport.h"

#include "model/Lap.h"
#include "platform/foundation/FileIO.h"
#include "tests/screens/history/HistoryTest.h"

#include <filesystem>

namespace {

class PeriodReportTest : public HistoryTest {
protected:
    // Day i of a run gets 10 + i minutes at 100 m and 120 steps a minute, 5 Cal a minute.
    static SampleLap lapOf(int i) { return {9.0, 10 + i, 120, 100.0f, 5.0f, false, 0, 0.0f, 0}; }
};

TEST_F(PeriodReportTest, lastDaysAreCalendarDaysEndingTodayAcrossClockChanges) {
    struct Case {
        const char* zone;
        int nowYear, nowMonth, nowDay, nowHour, nowMinute;
        int days;
        int startYear, startMonth, startDay;
    };
    const Case cases[] = {
        {"UTC", 2012, 12, 5, 16, 49, 7, 2012, 11, 29},
        // Half an hour after midnight, three days after the spring change to summer time.
        {"Europe/Berlin", 2012, 3, 28, 0, 30, 7, 2012, 3, 22},
        // The week over the autumn change back.
        {"Europe/Berlin", 2012, 11, 1, 23, 30, 7, 2012, 10, 26},
        // São Paulo skipped its midnight on 21 October 2012: that day began at 01:00.
        {"America/Sao_Paulo", 2012, 10, 24, 0, 30, 7, 2012, 10, 18},
        {"America/Sao_Paulo", 2012, 10, 24, 0, 30, 30, 2012, 9, 25},
        {"UTC", 2012, 3, 5, 10, 0, 360, 2011, 3, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.days));
        ScopedTimeZone zone(c.zone);
        const platform::Date now =
            platform::Calendar::localDate(c.nowYear, c.nowMonth, c.nowDay, c.nowHour, c.nowMinute);
        const auto [start, end] = PeriodReport::lastDays(c.days, now);
        EXPECT_EQ(platform::Calendar::formatDay(start),
                  platform::Calendar::formatDay(date(c.startYear, c.startMonth, c.startDay)));
        EXPECT_EQ(end, Config::stripTimeFromDate(now));
        EXPECT_EQ(start, Config::stripTimeFromDate(start));
    }
}

TEST_F(PeriodReportTest, totalsAreTheSumsOfTheDaysInTheRangeAcrossADaylightSavingWeek) {
    for (const char* zoneName : {"Europe/Berlin", "America/Sao_Paulo"}) {
        SCOPED_TRACE(zoneName);
        ScopedTimeZone zone(zoneName);
        std::filesystem::remove_all(documents());
        // Berlin changed clocks on 25 March 2012, São Paulo on 21 October 2012.
        const bool berlin = std::string(zoneName) == "Europe/Berlin";
        const int month = berlin ? 3 : 10;
        const int first = berlin ? 21 : 17;
        m_clock.setNow(platform::Calendar::localDate(2012, month, first + 9, 12, 0));
        // Days first..first+8 stored; the range takes first+1 .. first+7.
        for (int i = 0; i <= 8; ++i)
            store(date(2012, month, first + i), {lapOf(i)});
        const auto archives = Day::readDaysArchives();
        ASSERT_EQ(archives.size(), 9u);

        PeriodReport report;
        report.build(Config::stripTimeFromDate(date(2012, month, first + 1)),
                     Config::stripTimeFromDate(date(2012, month, first + 7)), archives, config->day.get());
        float steps = 0, km = 0, minutes = 0, cals = 0;
        std::vector<float> perDayMinutes;
        for (int i = 1; i <= 7; ++i) {
            steps += float(120 * (10 + i));
            km += float(100 * (10 + i)) / 1000.0f;
            minutes += float(60 * (10 + i)) / 60.0f;
            cals += 5.0f * float(10 + i);
            perDayMinutes.push_back(float(10 + i));
        }
        EXPECT_FLOAT_EQ(report.steps, steps);
        EXPECT_FLOAT_EQ(report.distance, km);
        EXPECT_FLOAT_EQ(report.time, minutes);
        EXPECT_FLOAT_EQ(report.cals, cals);
        // Oldest day first, one point per day; every day walks 6 km/h, 10 min/km, 5 Cal and 120 steps a
        // minute.
        EXPECT_EQ(report.series[PeriodReport::Time], perDayMinutes);
        for (float speed : report.series[PeriodReport::AvgSpeed])
            EXPECT_FLOAT_EQ(speed, 6.0f);
        for (float pace : report.series[PeriodReport::AvgPace])
            EXPECT_FLOAT_EQ(pace, 10.0f);
        for (float rate : report.series[PeriodReport::AvgRate])
            EXPECT_FLOAT_EQ(rate, 120.0f);
    }
}

TEST_F(PeriodReportTest, todayCountsOnlyWhenTheRangeEndsTodayAndUnreadableDaysAreLeftOut) {
    store(date(2012, 3, 3), {lapOf(0)});
    store(date(2012, 3, 4), {lapOf(5)});
    // A day file that cannot be read inside the range.
    ASSERT_TRUE(platform::writeFileAtomically(Day::getFilePath(CalendarDate::of(date(2012, 3, 2))),
                                              std::string_view("not a day"))
                    .ok());
    auto today = makeSampleDay(date(2012, 3, 5), {{8.0, 30, 100, 50.0f, 2.0f, false, 0, 0.0f, 0}});
    config->day = std::move(today);
    const auto archives = Day::readDaysArchives();

    PeriodReport report;
    report.build(date(2012, 3, 1), date(2012, 3, 5), archives, config->day.get());
    EXPECT_EQ(report.series[PeriodReport::Steps], (std::vector<float>{1200.0f, 1800.0f, 3000.0f}));
    EXPECT_FLOAT_EQ(report.time, 10.0f + 15.0f + 30.0f);

    report.build(date(2012, 3, 1), date(2012, 3, 4), archives, config->day.get());
    EXPECT_EQ(report.series[PeriodReport::Steps], (std::vector<float>{1200.0f, 1800.0f}));

    // The same stored day as start and end: one point per series.
    report.build(date(2012, 3, 4), date(2012, 3, 4), archives, config->day.get());
    EXPECT_EQ(report.series[PeriodReport::Distance], (std::vector<float>{1.5f}));

    // Nothing in the range: zero totals and empty series.
    report.build(date(2012, 1, 1), date(2012, 1, 31), archives, config->day.get());
    EXPECT_EQ(report.steps, 0.0f);
    for (const auto& values : report.series)
        EXPECT_TRUE(values.empty());
}

TEST_F(PeriodReportTest, daysOfPartMinutesCountTheirSeconds) {
    // Each day walks 6 km/h, 10 min/km, 4 Cal and 120 steps a minute, for a time that is not
    // whole minutes; the last is active for less than one.
    struct Shape {
        uint32_t seconds;
        float meters;
        uint32_t steps;
        float calories;
    } shapes[] = {{90, 150.0f, 180, 6.0f}, {150, 250.0f, 300, 10.0f}, {30, 50.0f, 60, 2.0f}};
    PeriodReport report;
    for (const Shape& shape : shapes) {
        auto day = makeSampleDay(date(2012, 3, 5), {{8.0, 0, 0, 0.0f, 0.0f, false, 0, 0.0f, 0}});
        Lap& lap = *day->laps.front();
        lap.timeWalk = shape.seconds;
        lap.distanceWalk = shape.meters;
        lap.stepsWalk = shape.steps;
        lap.caloriesWalk = shape.calories;
        report.add(*day);
    }
    EXPECT_FLOAT_EQ(report.time, 4.5f);
    EXPECT_EQ(report.series[PeriodReport::Time], (std::vector<float>{1.5f, 2.5f, 0.5f}));
    const struct {
        PeriodReport::Measure measure;
        const char* name;
        float each;
    } rates[] = {{PeriodReport::AvgSpeed, "speed", 6.0f},
                 {PeriodReport::AvgPace, "pace", 10.0f},
                 {PeriodReport::AvgCals, "calories a minute", 4.0f},
                 {PeriodReport::AvgRate, "steps a minute", 120.0f}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.name);
        ASSERT_EQ(report.series[rate.measure].size(), 3u);
        for (float value : report.series[rate.measure])
            EXPECT_NEAR(value, rate.each, rate.each * 1e-5f);
    }
}

TEST_F(PeriodReportTest, aDayWithoutTimeOrDistanceStillAddsAPointOfZeros) {
    auto idle = makeSampleDay(date(2012, 3, 5), {{8.0, 0, 0, 0.0f, 0.0f, false, 0, 0.0f, 0}});
    PeriodReport report;
    report.add(*idle);
    for (const auto& values : report.series)
        EXPECT_EQ(values, (std::vector<float>{0.0f}));
}

} // namespace
