/*
 * Exercises the parts of Config that depend on its surroundings: locale, time zone, clock, device
 * model, application notifications and the temporary folder. Each test sets that outside state,
 * calls Config and checks both the answer and the stored fields. The largest group concerns the
 * body series, where values and dates sit in parallel vectors, a calendar date holds one value and
 * the latest entry is the current one. Those tests move a settable clock and switch zones between
 * entries, so the order of zone change, clock change and update matters.
 */
#include "ModelTest.h"
#include "ZoneTable.h"
#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <ctime>
#include <memory>

using platform::Date;

namespace {

class ConfigHelpersTest : public ModelTest {};

// Builds an absolute time from UTC parts. timegm ignores the process time zone, where mktime would
// apply it, so expected values stay the same while a test switches zones. Years count from 1900
// and months from 0: March 2012 becomes 112 and 2.
Date utc(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return Date::fromUnixTime(double(timegm(&parts)));
}

TEST_F(ConfigHelpersTest, unitsComeFromTheSettingOrTheLocale) {
    struct Case {
        uint32_t metricMode;
        const char* locale;
        bool metric;
    };
    // Modes 1 and 2 are paired with a locale that says the opposite, which shows that the setting
    // wins. Mode 0 leaves the choice to the locale, and so does 3, a value with no fixed unit of
    // its own.
    const Case cases[] = {
        {0, "en_GB", true}, {0, "en_US", false}, {1, "en_GB", false},
        {2, "en_US", true}, {3, "en_US", false}, {3, "de_DE", true},
    };
    Config config;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.metricMode) + " " + c.locale);
        platform::Locale::setCurrent(platform::Locale(c.locale));
        config.metricMode = c.metricMode;
        EXPECT_EQ(config.isMetric(), c.metric);
    }
}

TEST_F(ConfigHelpersTest, csvSeparatorAvoidsTheDecimalSeparator) {
    Config config;
    // With a decimal comma, a comma between fields would split 1,5 into two columns, so the
    // separator becomes a semicolon.
    platform::Locale::setCurrent(platform::Locale("de_DE"));
    EXPECT_EQ(config.getDecimalSeparator(), ",");
    EXPECT_EQ(config.getCSVSeparator(), ";");
    platform::Locale::setCurrent(platform::Locale("en_US"));
    EXPECT_EQ(config.getDecimalSeparator(), ".");
    EXPECT_EQ(config.getCSVSeparator(), ",");
}

TEST_F(ConfigHelpersTest, stripTimeFromDateGivesTheLocalStartOfTheDay) {
    struct Case {
        const char* name;
        const char* zone;
        Date date;
        Date midnight;
    };
    // Subtracting the local time of day is not enough when the offset changes. On the spring day
    // 21:59 UTC is 23:59 in Berlin, but only 22 h 59 min have passed since midnight, so
    // subtracting 23:59 would land an hour early, on the day before. On the autumn day the same
    // subtraction lands an hour late, at 01:00.
    const Case cases[] = {
        {"UTC late evening", "UTC", utc(2012, 3, 5, 23, 59), utc(2012, 3, 5)},
        {"UTC midnight itself", "UTC", utc(2012, 3, 5), utc(2012, 3, 5)},
        // 2012-03-25 in Berlin has 23 hours; its midnight is still at +01:00.
        {"Berlin, spring-forward day, 23:59", "Europe/Berlin", utc(2012, 3, 25, 21, 59),
         utc(2012, 3, 24, 23)},
        {"Berlin, spring-forward day, 00:00", "Europe/Berlin", utc(2012, 3, 24, 23), utc(2012, 3, 24, 23)},
        // 2012-10-28 has 25 hours; midnight is at +02:00.
        {"Berlin, fall-back day, evening", "Europe/Berlin", utc(2012, 10, 28, 22, 30), utc(2012, 10, 27, 22)},
        // Sao Paulo skipped midnight on 2018-11-04: the day began at 01:00 (-02:00).
        {"Sao Paulo, skipped midnight", "America/Sao_Paulo", utc(2018, 11, 4, 15), utc(2018, 11, 4, 3)},
        {"New York, evening is still the local day", "America/New_York", utc(2012, 3, 6, 3),
         utc(2012, 3, 5, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case is computed in its own zone. The dates in
        // the table are absolute and do not shift with it.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(Config::stripTimeFromDate(c.date), c.midnight);
    }
}

TEST_F(ConfigHelpersTest, bodySeriesHoldOneValuePerDay) {
    // Pointers to members let one scenario run over four measures that have separate fields and
    // functions. The last field is what the getter returns before anything is entered: 68 for
    // weight, 0 for the others.
    struct Series {
        const char* name;
        void (Config::*update)(float);
        float (Config::*get)() const;
        std::vector<float> Config::*values;
        std::vector<Date> Config::*dates;
        float empty;
    };
    const Series series[] = {
        {"weight", &Config::updateWeight, &Config::getWeight, &Config::weights, &Config::weightsDates, 68.0f},
        {"chest", &Config::updateChest, &Config::getChest, &Config::chests, &Config::chestsDates, 0.0f},
        {"waist", &Config::updateWaist, &Config::getWaist, &Config::waists, &Config::waistsDates, 0.0f},
        {"hips", &Config::updateHips, &Config::getHips, &Config::hips, &Config::hipsDates, 0.0f},
    };
    for (const auto& s : series) {
        SCOPED_TRACE(s.name);
        // Starts at 10:00, so the 13 hours added below reach 23:00 on the same date.
        m_clock.setNow(utc(2012, 3, 5, 10));
        Config config;
        EXPECT_EQ((config.*s.get)(), s.empty);
        (config.*s.update)(1.5f);
        m_clock.advance(13 * 3600.0); // 23:00 the same day
        (config.*s.update)(1.25f);
        // The later value overwrites the earlier one, and the stored date is the start of the day
        // and not the time of entry.
        EXPECT_EQ(config.*s.values, std::vector<float>{1.25f});
        EXPECT_EQ(config.*s.dates, std::vector<Date>{utc(2012, 3, 5)});
        // One hour after 23:00 is exactly midnight, which already belongs to 6 March, so a second
        // entry is added.
        m_clock.advance(3600.0); // the next day
        (config.*s.update)(1.0f);
        EXPECT_EQ(config.*s.values, (std::vector<float>{1.25f, 1.0f}));
        EXPECT_EQ(config.*s.dates, (std::vector<Date>{utc(2012, 3, 5), utc(2012, 3, 6)}));
        EXPECT_EQ((config.*s.get)(), 1.0f);
        // The clock set back a day: that date's value is replaced, and the new one, entered last,
        // is the current value.
        m_clock.setNow(utc(2012, 3, 5, 12));
        (config.*s.update)(0.75f);
        EXPECT_EQ(config.*s.values, (std::vector<float>{1.0f, 0.75f}));
        // The vectors follow the order of entry and not the calendar: 6 March now stands before 5
        // March. Code that reads a series cannot assume ascending dates, and sorting them would
        // change which value is current.
        EXPECT_EQ(config.*s.dates, (std::vector<Date>{utc(2012, 3, 6), utc(2012, 3, 5)}));
        EXPECT_EQ((config.*s.get)(), 0.75f);
        // Set back before every entry: a new date, entered last.
        m_clock.setNow(utc(2012, 3, 2, 12));
        (config.*s.update)(0.5f);
        EXPECT_EQ(config.*s.values, (std::vector<float>{1.0f, 0.75f, 0.5f}));
        EXPECT_EQ((config.*s.get)(), 0.5f);
        // Forward again to the first date: its value leaves its place for the new one at the end.
        m_clock.setNow(utc(2012, 3, 6, 8));
        (config.*s.update)(0.25f);
        // The entry of 6 March was at the front with 1.0. It is removed there and 0.25 goes to the
        // end, while 5 March and 2 March keep their relative order.
        EXPECT_EQ(config.*s.values, (std::vector<float>{0.75f, 0.5f, 0.25f}));
        EXPECT_EQ((config.*s.get)(), 0.25f);
    }
}

// The date of a value is the one it was entered for: read in any zone of the database it stays
// that date, and a value entered on that date in any other zone replaces it. Every zone goes
// once to and once from each far zone, in summer and in winter of either hemisphere.
TEST_F(ConfigHelpersTest, aValueKeepsItsDateAndIsReplacedOnItInEveryZone) {
    const std::vector<std::string> zones = everyZone();
    // Stops the test here, because with an empty or tiny zone list the loops below would pass
    // without having checked much.
    ASSERT_GT(zones.size(), 300u) << "the zone database's tables were not found";
    std::vector<std::string> wrong;
    size_t pairs = 0;
    Config config;
    ScopedTimeZone in("UTC");
    // One date in December and one in June, so a zone with daylight saving is tried at both of its
    // offsets.
    for (const CalendarDate date : {CalendarDate{2026, 12, 14}, CalendarDate{2026, 6, 14}}) {
        for (const std::string& zone : zones) {
            for (const std::string& far : farZones()) {
                for (const auto& [first, second] : {std::pair(zone, far), std::pair(far, zone)}) {
                    ++pairs;
                    // The Config is reused for all pairs, so the three vectors of the weight
                    // series are emptied together to keep them in step.
                    config.weights.clear();
                    config.weightsDates.clear();
                    config.weightsDays.clear();
                    in.change(first.c_str());
                    // Noon is worked out in the zone now in force, so the zone has to be changed
                    // before this call. The same holds for the second entry.
                    m_clock.setNow(platform::Calendar::localDate(date.year, date.month, date.day, 12));
                    config.updateWeight(70.0f);
                    in.change(second.c_str());
                    // Read before the second update, to show that the zone change alone does not
                    // move the first entry to a neighbouring date.
                    const auto read = config.bodyEntries(BodyMeasure::Weight);
                    m_clock.setNow(platform::Calendar::localDate(date.year, date.month, date.day, 12));
                    config.updateWeight(71.0f);
                    const auto entries = config.bodyEntries(BodyMeasure::Weight);
                    // Starting from noon, 24 hours reach the next calendar date even if the clocks
                    // change by an hour in between.
                    m_clock.advance(86400.0);
                    config.updateWeight(72.0f);
                    const auto next = config.bodyEntries(BodyMeasure::Weight);
                    // Each size is tested before its elements are used, so a missing entry makes
                    // the result false and is never indexed.
                    const bool right = read.size() == 1 && read[0].date == date && entries.size() == 1 &&
                                       entries[0].value == 71.0f && entries[0].date == date &&
                                       next.size() == 2 && next[1].date == date.addingDays(1);
                    // Failures are collected and not asserted one by one. A single fault could
                    // break thousands of pairs, so the final message gives the total and at most
                    // 20 examples.
                    if (!right)
                        wrong.push_back(first + " -> " + second + " on " + date.text() + ": read as " +
                                        (read.empty() ? "nothing" : read[0].date.text()) + ", then " +
                                        std::to_string(entries.size()) + " values");
                }
            }
        }
    }
    std::string shown;
    for (size_t i = 0; i < wrong.size() && i < 20; ++i)
        shown += wrong[i] + "\n";
    EXPECT_EQ(wrong.size(), 0u) << "of " << pairs << " pairs, for example:\n" << shown;
}

// A value entered after a change of time zone is of the calendar date the clock shows: a second
// value of that date replaces the first, whichever way the zone moved, and a later date follows.
TEST_F(ConfigHelpersTest, bodySeriesKeepOneValuePerCalendarDateAcrossZoneChanges) {
    struct Case {
        const char* to;
        int hour; // UTC, on 14 December: still the 14th in both zones
    };
    // Kiritimati is 14 hours ahead of UTC, so noon UTC would already be the 15th there, while
    // 05:00 UTC is 19:00 on the 14th. That is also six hours before the first entry in absolute
    // time, yet the second value must still replace it.
    const Case cases[] = {{"Europe/London", 12},
                          {"America/New_York", 12},
                          {"Asia/Tokyo", 12},
                          {"Pacific/Kiritimati", 5},
                          {"Pacific/Pago_Pago", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        auto zone = std::make_unique<ScopedTimeZone>("Europe/Ljubljana");
        m_clock.setNow(utc(2026, 12, 14, 11));
        Config config;
        config.updateWeight(89.0f);
        // The old object is destroyed before the new one is made. A plain assignment would
        // construct the new one first, and the old one's destructor would then run after the new
        // zone had been set.
        zone.reset();
        zone = std::make_unique<ScopedTimeZone>(c.to);
        m_clock.setNow(utc(2026, 12, 14, c.hour));
        // Checks the test's own premise: if the clock did not show the 14th in the new zone, the
        // replacement expected below would prove nothing.
        ASSERT_EQ(CalendarDate::of(platform::now()), (CalendarDate{2026, 12, 14}));
        config.updateWeight(90.0f);
        // Midnight of the 14th in Ljubljana is 23:00 UTC on the 13th, which in New York is still
        // the 13th. Comparing stored midnights by the current zone would therefore keep both
        // values.
        EXPECT_EQ(config.weights, std::vector<float>{90.0f});
        ASSERT_EQ(config.weightsDates.size(), 1u);
        m_clock.advance(86400.0);
        config.updateWeight(91.0f);
        EXPECT_EQ(config.weights, (std::vector<float>{90.0f, 91.0f}));
        ASSERT_EQ(config.weightsDates.size(), 2u);
        // Only the order is compared, since the absolute time of a midnight depends on the zone it
        // was entered in.
        EXPECT_LT(config.weightsDates[0], config.weightsDates[1]);
    }
}

TEST_F(ConfigHelpersTest, unsetHeightAndAgeHaveDefaults) {
    Config config;
    // These defaults come from the getters. An unset age reads as 30 here, while the BMI category
    // treats it as unknown and gives no text.
    EXPECT_EQ(config.getHeight(), 1.72f);
    EXPECT_EQ(config.getAge(), 30.0f);
    config.height = 1.8f;
    config.age = 41.0f;
    EXPECT_EQ(config.getHeight(), 1.8f);
    EXPECT_EQ(config.getAge(), 41.0f);
}

TEST_F(ConfigHelpersTest, automaticStridesFollowHeightAndSex) {
    struct Case {
        const char* name;
        bool isMen;
        float height;
        uint32_t mode;
        float walk;
    };
    // The walking stride is a share of the height: 0.415 for a man (1.72 * 0.415 = 0.7138) and
    // 0.413 for a woman (1.8 * 0.413 = 0.7434). An unset height uses the default of 1.72 m.
    const Case cases[] = {
        {"man, height unset", true, 0.0f, 0, 0.7138f},
        {"woman, 1.80 m", false, 1.8f, 0, 0.7434f},
        {"strides entered by hand stay", true, 1.9f, 1, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.isMen = c.isMen;
        config.height = c.height;
        config.strideCalcMode = c.mode;
        // The starting strides already have the ratios 1 : 1.5 : 2, so the checks on jogging and
        // running below also hold in the manual case, where nothing may change.
        config.walkStride = 0.5f;
        config.jogStride = 0.75f;
        config.runStride = 1.0f;
        config.recalculateAutoStride();
        EXPECT_NEAR(config.walkStride, c.walk, 1e-4);
        EXPECT_EQ(config.jogStride, float(double(config.walkStride) * 1.5));
        EXPECT_EQ(config.runStride, config.walkStride + config.walkStride);
    }
}

TEST_F(ConfigHelpersTest, capabilitiesFollowTheDeviceModel) {
    struct Case {
        const char* model;
        bool gps, lowPowerGPS, proximity;
    };
    const Case cases[] = {
        {"iPhone1,1", false, false, true}, {"iPhone1,2", true, false, true}, {"iPhone2,1", true, false, true},
        {"iPhone3,1", true, true, true},   {"iPod4,1", false, false, false}, {"i386", false, false, false},
        {"x86_64", false, false, false},
    };
    Config config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The model is set on the shared device object after config was built, so the capabilities
        // have to be looked up at each call and not remembered.
        platform::Device::current().model = c.model;
        // Permission is separate from hardware: it is expected even for models that have no GPS.
        EXPECT_TRUE(config.allowedToUseGPS());
        EXPECT_EQ(config.doesSupportGPS(), c.gps);
        EXPECT_EQ(config.doesSupportLowPowerGPS(), c.lowPowerGPS);
        EXPECT_EQ(config.doesSupportAccurateGPS(), c.lowPowerGPS);
        EXPECT_EQ(config.doesSupportProximitySensor(), c.proximity);
    }
}

TEST_F(ConfigHelpersTest, remoteMessageCategoryAndText) {
    struct Case {
        const char* text;
        std::optional<std::string> category;
        std::string shown;
    };
    // Category and text are judged separately. One letter after the blank is enough to yield a
    // category, but the message is then still shown whole; two letters are needed before the
    // prefix is cut off. The marker counts only at the very start, and a category needs both a
    // name and a blank after it.
    const Case cases[] = {
        {"{CATEGORY}:news Hello", "news", "Hello"},
        {"{CATEGORY}:news H", "news", "{CATEGORY}:news H"},           // too little after the blank
        {"{CATEGORY}:news \u00e9", "news", "{CATEGORY}:news \u00e9"}, // one letter, however many bytes
        {"{CATEGORY}:news \u00e9t\u00e9", "news", "\u00e9t\u00e9"},
        {"{CATEGORY}:news ", std::nullopt, "{CATEGORY}:news "}, // nothing after the blank
        {"Plain message", std::nullopt, "Plain message"},
        {"{CATEGORY}: x", std::nullopt, "{CATEGORY}: x"}, // empty category
        {"{CATEGORY}:news", std::nullopt, "{CATEGORY}:news"},
        {"Hi {CATEGORY}:news text", std::nullopt, "Hi {CATEGORY}:news text"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Config::getRemoteMessageCategory(c.text), c.category);
        EXPECT_EQ(Config::getRemoteMessageText(c.text), c.shown);
    }
}

TEST_F(ConfigHelpersTest, remoteMessagesAreStoredWithIdentifiersAndRemovedByThem) {
    Config config;
    config.storeRemoteMessage({"first", "Header", "http://example.com", "OK"});
    config.storeRemoteMessage({"second", "", "", ""});
    ASSERT_TRUE(config.remoteMessages);
    ASSERT_EQ(config.remoteMessages->size(), 2u);
    // A copy and not a reference, because removing the message destroys the row that holds the
    // identifier.
    const std::string first = config.remoteMessages->at(0).at(0);
    const std::string second = config.remoteMessages->at(1).at(0);
    EXPECT_NE(first, second);
    EXPECT_EQ(config.remoteMessages->at(0).at(1), "first");
    // The four strings passed in, with the identifier placed in front of them.
    EXPECT_EQ(config.remoteMessages->at(0).size(), 5u);

    // An unknown identifier must leave the list as it is.
    config.removeRemoteMessage("no such identifier");
    EXPECT_EQ(config.remoteMessages->size(), 2u);
    config.removeRemoteMessage(first);
    ASSERT_TRUE(config.remoteMessages);
    EXPECT_EQ(config.remoteMessages->at(0).at(1), "second");
    config.removeRemoteMessage(second);
    // Removing the last message clears the list itself and does not leave an empty one, so code
    // that asks whether the list exists learns whether there are messages.
    EXPECT_FALSE(config.remoteMessages);
}

TEST_F(ConfigHelpersTest, backgroundFlagFollowsTheApplicationUntilDeInit) {
    auto& center = platform::NotificationCenter::defaultCenter();
    Config config(true);
    center.post(platform::ApplicationNotifications::kDidEnterBackground);
    EXPECT_TRUE(config.isBackground);
    config.initWithFile(false); // registers again, still once per name
    center.post(platform::ApplicationNotifications::kWillEnterForeground);
    EXPECT_FALSE(config.isBackground);
    config.deInit();
    center.post(platform::ApplicationNotifications::kDidEnterBackground);
    // The flag was false before this last post, so an observer left behind by deInit would show up
    // by turning it true.
    EXPECT_FALSE(config.isBackground);
}

TEST_F(ConfigHelpersTest, temporaryDirectoriesAreFreshFolders) {
    Config config;
    auto first = config.createTemporaryDirectory();
    auto second = config.createTemporaryDirectory();
    // Both results are tested before they are dereferenced below, since creating a folder can
    // fail.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The folder has to exist already when the call returns, so callers can write into it at once.
    EXPECT_TRUE(platform::FileManager::isDirectory(*first));
    EXPECT_TRUE(first->starts_with(platform::Home::tmp()));
}

} // namespace
