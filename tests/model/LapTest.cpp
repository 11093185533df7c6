/*
 * Exercises a lap from creation to archive: its totals, the way its start and stop follow the
 * clock, its per-minute series and what survives encoding. Most tests change a Lap directly and
 * compare it with m_clock, which they advance by hand. The archive tests send a copy through
 * roundTrip, which wraps it in a Day, encodes it, registers the classes and decodes it again. The
 * last tests also capture the log, since a damaged series shows up there as a message while the
 * decode itself still succeeds.
 */
#include "model/Lap.h"

#include "ModelTest.h"
#include "model/Day.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <limits>

using platform::Date;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class LapTest : public ModelTest {};

TEST_F(LapTest, aNewLapIsEmptyAndStartsNow) {
    Lap lap;
    // The exact comparison relies on the test clock standing still between the construction and
    // this line.
    EXPECT_EQ(lap.start, m_clock.now());
    EXPECT_EQ(lap.stop, m_clock.now());
    EXPECT_EQ(lap.getTime(), 0u);
    EXPECT_EQ(lap.getSteps(), 0u);
    EXPECT_EQ(lap.getDistance(), 0.0f);
    EXPECT_EQ(lap.getCalories(), 0.0f);
    EXPECT_FALSE(lap.notes);
    EXPECT_TRUE(lap.calories.empty() && lap.speeds.empty() && lap.locations.empty() &&
                lap.heartrates.empty());
}

// Each part is cut to whole seconds before adding: 10.6, 0.6 and 0.6 give 10 + 0 + 0 = 10, where
// cutting the sum of 11.8 would give 11. In the NaN row, 0 + 3 + 4 makes 7.
TEST_F(LapTest, sumsLeaveStandingOutAndDropEachFraction) {
    struct Case {
        const char* name;
        double walk, jog, run;
        uint32_t time;
    };
    const Case cases[] = {
        {"three fractions dropped separately", 10.6, 0.6, 0.6, 10},
        {"just under a minute", 59.9, 0.0, 0.0, 59},
        {"negative part counts as 0", -5.0, 10.0, 0.0, 10},
        {"NaN part counts as 0", kNaN, 3.0, 4.5, 7},
        {"huge part saturates", 1e12, 0.0, 0.0, 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lap lap;
        // Set in every row so that a total which wrongly counted standing would be 100 too high.
        lap.timeStand = 100.0;
        lap.timeWalk = c.walk;
        lap.timeJog = c.jog;
        lap.timeRun = c.run;
        EXPECT_EQ(lap.getTime(), c.time);
    }
    Lap lap;
    // These distances and their sum are exact in binary, so comparing floats for equality is sound
    // here. Counting the standing calories would give 53 instead of 3.
    lap.distanceWalk = 1.5f;
    lap.distanceJog = 2.0f;
    lap.distanceRun = 0.25f;
    lap.caloriesStand = 50.0f;
    lap.caloriesWalk = 1.0f;
    lap.caloriesRun = 2.0f;
    lap.stepsWalk = 3;
    lap.stepsJog = 4;
    lap.stepsRun = 5;
    EXPECT_EQ(lap.getDistance(), 3.75f);
    EXPECT_EQ(lap.getCalories(), 3.0f);
    EXPECT_EQ(lap.getSteps(), 12u);
}

TEST_F(LapTest, startStopsFollowingAtTwoTenThousandthsOfAMetre) {
    const struct {
        float distance;
        bool follows;
    } cases[] = {
        {0.0001f, true},
        // The distance is widened before the comparison: 0.0002f lies just below 0.0002.
        {0.0002f, true},
        {std::nextafter(0.0002f, 1.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        Lap lap;
        lap.addDistance(c.distance);
        // Taken before the clock moves, so the two checks below show that start either jumped to
        // the new time or kept its old value, and did not land on some third time.
        const auto before = lap.start;
        m_clock.advance(10.0);
        lap.addSteps(1);
        EXPECT_EQ(lap.start == m_clock.now(), c.follows);
        EXPECT_EQ(lap.start == before, !c.follows);
    }
}

TEST_F(LapTest, startFollowsUntilTheLapHasCoveredDistance) {
    Lap lap;
    for (int i = 1; i <= 3; ++i) {
        m_clock.advance(10.0);
        lap.addSteps(2);
        EXPECT_EQ(lap.start, m_clock.now());
        EXPECT_EQ(lap.stop, m_clock.now());
    }
    // 0.7 is past the limit, so start stays at the time of the last steps, 30 seconds in, while
    // stop goes on moving with later additions.
    lap.addDistance(0.7f);
    const Date started = m_clock.now();
    m_clock.advance(10.0);
    lap.addTime(10.0);
    lap.addCalories(0.5f);
    EXPECT_EQ(lap.start, started);
    EXPECT_EQ(lap.stop, m_clock.now());
    // No activity was chosen on this lap, so what was added is credited to walking. Three rounds
    // of two steps make 6.
    EXPECT_EQ(lap.stepsWalk, 6u);
    EXPECT_EQ(lap.distanceWalk, 0.7f);
    EXPECT_EQ(lap.timeWalk, 10.0);
    EXPECT_EQ(lap.caloriesWalk, 0.5f);
    // Series appends leave the times alone.
    m_clock.advance(10.0);
    // The clock has just advanced by 10 seconds, otherwise an untouched stop would still equal now
    // and the check below could not tell the difference.
    lap.addSpeedAvg(4.0f);
    EXPECT_NE(lap.stop, m_clock.now());
}

TEST_F(LapTest, heartRatesInTheFirstMinuteKeepOnlyTheFirstReading) {
    struct Case {
        const char* name;
        size_t calorieSamples;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {"no minute yet", 0, {70}, {70, 80}},
        {"first minute, first reading", 1, {}, {80}},
        {"first minute, already one", 1, {70}, {70}},
        {"later minutes always append", 2, {70}, {70, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lap lap;
        // The number of calorie samples decides which minute the lap is in, so only the length of
        // this series varies between rows. With exactly one sample, a second heart rate is
        // dropped.
        lap.calories.assign(c.calorieSamples, 1.0f);
        lap.heartrates = c.before;
        lap.addHeartrate(80);
        EXPECT_EQ(lap.heartrates, c.after);
    }
}

TEST_F(LapTest, seriesQueries) {
    struct Case {
        std::vector<uint32_t> rates;
        uint32_t recent;
        bool any;
    };
    const Case cases[] = {
        {{70, 0, 0}, 70, true}, {{}, 0, false}, {{0, 0}, 0, false}, {{60, 65, 0, 72}, 72, true}};
    for (const auto& c : cases) {
        Lap lap;
        lap.heartrates = c.rates;
        // Zero readings are skipped from the end backwards: {70, 0, 0} gives 70. A series of
        // nothing but zeros counts as having no heartbeat at all.
        EXPECT_EQ(lap.getRecentPulse(), c.recent);
        EXPECT_EQ(lap.hasHeartbeatRecords(), c.any);
    }
    Lap lap;
    lap.addAltitudeAvg(0.0f);
    // Altitudes are stored as whole numbers, so 0.9 becomes 0 and the lap still counts as having
    // none. The 1.0 added below is the first entry that is not zero.
    lap.addAltitudeAvg(0.9f);
    EXPECT_FALSE(lap.hasAltitudes());
    lap.addAltitudeAvg(1.0f);
    EXPECT_TRUE(lap.hasAltitudes());
}

// Converting a negative, NaN or too large float straight to uint32_t is undefined in C++, so these
// values must be clamped first: -12.5 and NaN give 0, 1e20 gives the largest uint32_t.
TEST_F(LapTest, measurementsAreTruncatedSafely) {
    struct Case {
        float value;
        uint32_t stored;
    };
    const Case cases[] = {
        {-12.5f, 0}, {16.9f, 16}, {0.0f, 0}, {float(kNaN), 0}, {1e20f, 4294967295u}, {-1e20f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Lap lap;
        lap.addAltitudeAvg(c.value);
        lap.addHAccuracy(c.value);
        lap.addVAccuracy(c.value);
        EXPECT_EQ(lap.altitudes, std::vector<uint32_t>{c.stored});
        EXPECT_EQ(lap.hAccuracies, std::vector<uint32_t>{c.stored});
        EXPECT_EQ(lap.vAccuracies, std::vector<uint32_t>{c.stored});
    }
}

// Archives a copy of the lap inside a Day and returns the decoded lap. Because it is a copy,
// anything encoding fills in does not reach the caller's lap. A failure is recorded with
// ADD_FAILURE and returns null, as the ASSERT macros cannot be used in a function that returns a
// value, so callers must check the result before using it.
std::shared_ptr<Lap> roundTrip(const Lap& lap) {
    Day day;
    // Leaves the copied lap as the only one, which the size check after decoding depends on.
    day.laps.clear();
    day.laps.push_back(std::make_unique<Lap>(lap));
    auto bytes = platform::archiveRootObject(day);
    if (!bytes) {
        ADD_FAILURE() << bytes.error().message;
        return nullptr;
    }
    // The decoder finds types by the class names in the archive, so registration has to come
    // before unarchiveObject.
    platform::KeyedUnarchiver::registerClass<Day>("Day");
    platform::KeyedUnarchiver::registerClass<Lap>("Lap");
    platform::Location::registerClass();
    auto decoded = platform::unarchiveObject<Day>(*bytes);
    if (!decoded || (*decoded)->laps.size() != 1) {
        ADD_FAILURE() << "the day did not decode with its one lap";
        return nullptr;
    }
    // Moved out of the day so that the lap outlives it when this function returns.
    return std::move((*decoded)->laps.front());
}

TEST_F(LapTest, anArchivedLapComesBackWithWholeSeconds) {
    Lap lap;
    // Durations lose their fraction on the way, a negative one becomes 0, and 1e12 is capped at
    // 366 days of 86,400 seconds, which is 31,622,400.
    lap.timeStand = 3.2;
    lap.timeWalk = 59.9;
    lap.timeJog = -4.0;
    lap.timeRun = 1e12;
    lap.distanceWalk = 1234.5f;
    lap.distanceJog = 0.1f;
    lap.caloriesStand = 1.25f;
    lap.caloriesWalk = 98.7f;
    // Fits in a uint32_t but exceeds the archive's cap of 316,224,000, ten steps for each second
    // of the longest lap.
    lap.stepsWalk = 4000000000u;
    lap.stepsRun = 17;
    lap.calories = {1.5f, 2.25f};
    lap.speeds = {4.02f, 9.66f};
    lap.steps = {100, 120};
    lap.locations = {platform::Location({48.1372, 11.5756}, 519.5, 5.0, 8.0, Date(1000.5)),
                     platform::Location({-33.9, 151.2}, -3.0, 65.0, -1.0, Date(1001.0))};
    lap.altitudes = {519, 520};
    lap.hAccuracies = {5, 6};
    lap.vAccuracies = {8, 9};
    lap.heartrates = {0, 72};
    lap.start = Date(900.0);
    // Unlike the durations, dates keep their fraction: the quarter second must come back.
    lap.stop = Date(1100.25);
    // Quotes, a semicolon and a non-ASCII letter check that the text is neither escaped wrongly
    // nor cut.
    lap.notes = "Windy; \"hill\" repeats ü";
    lap.feelingType = 2;
    lap.weatherType = -1;
    lap.terrainType = 3;

    auto back = roundTrip(lap);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeStand, 3.0);
    EXPECT_EQ(back->timeWalk, 59.0);
    EXPECT_EQ(back->timeJog, 0.0);
    EXPECT_EQ(back->timeRun, 31622400.0); // saturates at what a lap can hold, never turns negative
    EXPECT_EQ(back->distanceWalk, 1234.5f);
    EXPECT_EQ(back->distanceJog, 0.1f);
    EXPECT_EQ(back->caloriesStand, 1.25f);
    EXPECT_EQ(back->caloriesWalk, 98.7f);
    EXPECT_EQ(back->stepsWalk, 316224000u); // likewise
    EXPECT_EQ(back->stepsRun, 17u);
    EXPECT_EQ(back->calories, lap.calories);
    EXPECT_EQ(back->speeds, lap.speeds);
    EXPECT_EQ(back->steps, lap.steps);
    EXPECT_EQ(back->locations, lap.locations);
    EXPECT_EQ(back->altitudes, lap.altitudes);
    EXPECT_EQ(back->hAccuracies, lap.hAccuracies);
    EXPECT_EQ(back->vAccuracies, lap.vAccuracies);
    EXPECT_EQ(back->heartrates, lap.heartrates);
    EXPECT_EQ(back->start, lap.start);
    EXPECT_EQ(back->stop, lap.stop);
    EXPECT_EQ(back->notes, lap.notes);
    EXPECT_EQ(back->feelingType, 2);
    EXPECT_EQ(back->weatherType, -1);
    EXPECT_EQ(back->terrainType, 3);
}

TEST_F(LapTest, encodingFillsInAMissingStartOnTheLap) {
    Day day;
    // A reference to the lap the day owns, so the checks after archiving see what encoding wrote
    // into that same object.
    Lap& lap = day.getCurrentLap();
    lap.start.reset();
    lap.stop.reset();
    m_clock.advance(42.0);
    ASSERT_TRUE(platform::archiveRootObject(day));
    EXPECT_EQ(lap.start, m_clock.now());
    EXPECT_EQ(lap.stop, m_clock.now());
    // The times are already filled in by now, and the clock has not moved since, so the decoded
    // start must match it too.
    auto back = roundTrip(lap);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, m_clock.now());
    // Notes that were never set come back as absent, not as an empty string.
    EXPECT_FALSE(back->notes);
}

// What the program writes it reads back without a damage message: each minute of a series is
// kept within what a minute holds (a GPX elevation of 2,000 km once was stored as it was), and no
// series is written longer than a lap spans.
TEST_F(LapTest, everySeriesIsWrittenWithinWhatTheReaderTakes) {
    Lap lap;
    lap.altitudes = {2000000, 519, 4000000000u};
    lap.steps = {100, 1000001};
    lap.heartrates = {72, 1000000};
    // Infinity and 1e7 are both capped at 1e6, NaN becomes 0, and 6.5 passes unchanged.
    lap.speeds = {std::numeric_limits<float>::infinity(), static_cast<float>(kNaN), 1e7f, 6.5f};
    lap.calories = {-3.0f, 2.5f};
    lap.hAccuracies = {4000000000u};
    // Starts before the first round trip and lives to the end of the test, so the final check
    // covers the messages of both trips.
    platform::LogCapture capture;
    auto back = roundTrip(lap);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->altitudes, (std::vector<uint32_t>{1000000, 519, 1000000}));
    EXPECT_EQ(back->steps, (std::vector<uint32_t>{100, 1000000}));
    EXPECT_EQ(back->heartrates, (std::vector<uint32_t>{72, 1000000}));
    EXPECT_EQ(back->speeds, (std::vector<float>{1e6f, 0.0f, 1e6f, 6.5f}));
    EXPECT_EQ(back->calories, (std::vector<float>{0.0f, 2.5f}));
    // Horizontal accuracies are not held to the million that caps altitudes, steps and heart
    // rates, so four billion comes back as it was.
    EXPECT_EQ(back->hAccuracies, lap.hAccuracies);
    // A series longer than a lap can span goes in cut to the minutes a lap spans, which the
    // reader takes, rather than whole, which it would call damage.
    Lap longer;
    // 366 * 24 * 60 is 527,040 minutes. Five more are added, and exactly those five must be
    // missing after the trip.
    longer.steps.assign(366 * 24 * 60 + 5, 7);
    auto cut = roundTrip(longer);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->steps.size(), size_t(366 * 24 * 60));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
}

// A lap as another program may write it: a per-minute series of any length.
struct ForeignLap : platform::Coding {
    size_t minutes = 0;
    // Gives the archive the name under which Lap is registered, so the decoder builds a real Lap
    // from it. Writing through this type avoids the cut that Lap makes when it encodes itself.
    std::string className() const override { return "Lap"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeValue("steps", platform::Value(platform::Array(minutes, platform::Value(7))));
        // A short, valid series beside the long one, to show that damage in one leaves the other
        // readable.
        coder.encodeValue("heartrates", platform::Value(platform::Array{platform::Value(72)}));
    }
};

// A lap spans less than a year of minutes: a longer series is damage, read as none, so a file
// with millions of entries is not kept and rewritten at every save. A year's worth is kept.
TEST_F(LapTest, aSeriesLongerThanALapSpansIsDamage) {
    constexpr size_t kYearOfMinutes = 366 * 24 * 60;
    platform::KeyedUnarchiver::registerClass<Lap>("Lap");
    // Tries the longest series that is accepted and the first that is not, 527,040 and 527,041
    // entries.
    for (const size_t minutes : {kYearOfMinutes, kYearOfMinutes + 1}) {
        SCOPED_TRACE(minutes);
        ForeignLap foreign;
        foreign.minutes = minutes;
        auto bytes = platform::archiveRootObject(foreign);
        ASSERT_TRUE(bytes);
        // Created anew for each length, so a message from one pass cannot count for the other.
        platform::LogCapture capture;
        auto lap = platform::unarchiveObject<Lap>(*bytes);
        ASSERT_TRUE(lap);
        const bool damaged = minutes > kYearOfMinutes;
        // On reading, a series that is too long is dropped whole, not cut to the limit as it is on
        // writing. The lap itself still decodes.
        EXPECT_EQ((*lap)->steps.size(), damaged ? 0 : minutes);
        EXPECT_EQ((*lap)->heartrates, std::vector<uint32_t>{72});
        EXPECT_EQ(capture.contains("more than a lap spans; the file is damaged there"), damaged);
    }
}

} // namespace
