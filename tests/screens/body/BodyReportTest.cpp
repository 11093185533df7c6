// The report: the latest value of each series and its change over 7, 30 and 90 calendar days,
// in the user's units, "-" where there is no value. A change is measured from the value in effect
// that day, or from the series' first value while the series is younger than the window.

#include "tests/screens/body/BodyTest.h"

#include <array>

namespace {

// Fills Config's series, opens the report from the body screen and reads a row back as four texts:
// the current value and the changes over the three windows. Units, decimal sign, zone and clock
// are set before the report opens, because its texts are made from them at that point. One test
// starts from empty series, one goes through a table of crafted ones, and the last opens the
// report twice on the same screen with changed data.
class BodyReportTest : public BodyTest {
protected:
    void openReport() {
        show();
        act("bar left");
        // A failed ASSERT leaves this helper but not the calling test, which then goes on to its
        // own checks.
        ASSERT_EQ(body->topViewController(), body->reportController);
    }
};

TEST_F(BodyReportTest, anEmptyReportShowsDashesAndTheUnitsOfTheUser) {
    // Mode 2 is metric and mode 1 imperial. The dashes are the same in both, but the unit labels
    // have to follow the mode.
    for (uint32_t mode : {2u, 1u}) {
        config->metricMode = mode;
        openReport();
        for (int s = 0; s < DareRadovur::SeriesCount; ++s)
            EXPECT_EQ(reportRow(DareRadovur::Series(s)), (std::vector<std::string>{"-", "-", "-", "-"}));
        EXPECT_EQ(body->reportSizeUnitsLabel->text(), mode == 2 ? "(cm)" : "(in)");
        EXPECT_EQ(body->reportWeightUnitsLabel->text(), mode == 2 ? "(kg)" : "(lb)");
    }
}

struct ReportCase {
    const char* name;
    const char* zone;
    const char* locale;
    bool metric;
    int year, month, day;
    DareRadovur::Series series;
    std::vector<std::pair<int, float>> entries; // days from today, stored value
    // The current value, then the change over 7, 30 and 90 days, as displayed: a gain has a plus
    // sign, a loss a minus sign and no change neither.
    std::array<const char*, 4> expected;
};

TEST_F(BodyReportTest, latestValuesAndChangesForCraftedSeries) {
    using S = DareRadovur::Series;
    // In the case with five weights the windows start from different entries: 7 days back the 82
    // of day -20 holds, 30 days back the 85 of day -60, 90 days back the 90 of day -95. Against
    // today's 80 that gives -2.0, -5.0 and -10.0. In pounds, 80 kg to 78 kg is 176.4 to 172.0, a
    // change of -4.4. In inches, 0.80 m to 0.8254 m is 31.5 to 32.5, a change of +1.0.
    const ReportCase cases[] = {
        {"one weight today: a change of 0.0, without a sign",
         "UTC",
         "en_GB",
         true,
         2012,
         3,
         5,
         S::Weight,
         {{0, 80.0f}},
         {"80.0", "0.0", "0.0", "0.0"}},
        // The value in effect a week ago, not today's, which read 0.0 for a chest grown smaller.
        {"chest ten days ago and today",
         "UTC",
         "en_GB",
         true,
         2012,
         3,
         5,
         S::Chest,
         {{-10, 1.00f}, {0, 0.98f}},
         {"98.0", "-2.0", "-2.0", "-2.0"}},
        {"waist forty days ago and today",
         "UTC",
         "en_GB",
         true,
         2012,
         3,
         5,
         S::Waist,
         {{-40, 0.80f}, {0, 0.83f}},
         {"83.0", "+3.0", "+3.0", "+3.0"}},
        {"hips a hundred days ago, unchanged",
         "UTC",
         "en_GB",
         true,
         2012,
         3,
         5,
         S::Hips,
         {{-100, 0.95f}, {0, 0.95f}},
         {"95.0", "0.0", "0.0", "0.0"}},
        {"weight in pounds",
         "UTC",
         "en_GB",
         false,
         2012,
         3,
         5,
         S::Weight,
         {{-40, 80.0f}, {0, 78.0f}},
         {"172.0", "-4.4", "-4.4", "-4.4"}},
        {"chest in inches, today only",
         "UTC",
         "en_GB",
         false,
         2012,
         3,
         5,
         S::Chest,
         {{0, 0.95f}},
         {"37.4", "0.0", "0.0", "0.0"}},
        {"a decimal comma",
         "UTC",
         "de_DE",
         true,
         2012,
         3,
         5,
         S::Chest,
         {{-10, 1.00f}, {0, 0.985f}},
         {"98,5", "-1,5", "-1,5", "-1,5"}},
        {"the last of several entries before the window counts",
         "UTC",
         "en_GB",
         true,
         2012,
         3,
         5,
         S::Weight,
         {{-95, 90.0f}, {-60, 85.0f}, {-20, 82.0f}, {-3, 81.0f}, {0, 80.0f}},
         {"80.0", "-2.0", "-5.0", "-10.0"}},
        {"Berlin, the autumn change inside the week",
         "Europe/Berlin",
         "de_DE",
         true,
         2012,
         11,
         1,
         S::Weight,
         {{-7, 70.0f}, {-3, 71.0f}, {0, 72.0f}},
         {"72,0", "+2,0", "+2,0", "+2,0"}},
        {"Berlin, the spring change inside the week, imperial",
         "Europe/Berlin",
         "en_GB",
         false,
         2012,
         3,
         28,
         S::Waist,
         {{-7, 0.80f}, {-1, 0.82f}, {0, 0.8254f}},
         {"32.5", "+1.0", "+1.0", "+1.0"}},
        {"Sao Paulo, the day without a midnight inside the week",
         "America/Sao_Paulo",
         "en_GB",
         true,
         2018,
         11,
         8,
         S::Hips,
         {{-7, 1.00f}, {-4, 1.01f}, {0, 1.02f}},
         {"102.0", "+2.0", "+2.0", "+2.0"}},
        {"Sao Paulo, the autumn change inside the month",
         "America/Sao_Paulo",
         "en_GB",
         true,
         2019,
         3,
         1,
         S::Weight,
         {{-30, 60.0f}, {-12, 61.0f}, {0, 62.5f}},
         {"62.5", "+1.5", "+2.5", "+2.5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In force until the end of the case, and set before the clock because localDate below
        // works in the current zone.
        ScopedTimeZone zone(c.zone);
        platform::Locale::setCurrent(platform::Locale(c.locale));
        m_clock.setNow(platform::Calendar::localDate(c.year, c.month, c.day, 10, 0));
        // A new Config drops the series of the previous case. The TwitMessage was built on the old
        // one, so it has to be made anew before the screen is shown.
        config = std::make_unique<Config>(false);
        config->metricMode = c.metric ? 2 : 1;
        twit = std::make_unique<TwitMessage>(*config);
        // References into the new Config, so they are taken after it is made. Values and dates are
        // picked by the same series and must stay a pair, as fill writes to both.
        auto& values = c.series == S::Chest   ? config->chests
                       : c.series == S::Waist ? config->waists
                       : c.series == S::Hips  ? config->hips
                                              : config->weights;
        auto& dates = c.series == S::Chest   ? config->chestsDates
                      : c.series == S::Waist ? config->waistsDates
                      : c.series == S::Hips  ? config->hipsDates
                                             : config->weightsDates;
        fill(values, dates, c.entries);
        openReport();
        EXPECT_EQ(reportRow(c.series), std::vector<std::string>(c.expected.begin(), c.expected.end()));
        close();
    }
}

TEST_F(BodyReportTest, theReportIsWorkedOutAnewAtEveryShowing) {
    fill(config->weights, config->weightsDates, {{-10, 80.0f}, {0, 79.0f}});
    openReport();
    EXPECT_EQ(reportRow(DareRadovur::Weight), (std::vector<std::string>{"79.0", "-1.0", "-1.0", "-1.0"}));
    // Goes back to the body screen without a new show(), so the second report comes from the same
    // screen and would still hold the old texts if it were not refreshed on opening.
    act("back");
    // Replaces today's 79 with 78. Together with the change to imperial units both the numbers and
    // their scale differ: 78 kg is 172.0 lb, and the loss of 2 kg since day -10 is 4.4 lb.
    config->updateWeight(78.0f);
    config->metricMode = 1;
    act("bar left");
    EXPECT_EQ(reportRow(DareRadovur::Weight), (std::vector<std::string>{"172.0", "-4.4", "-4.4", "-4.4"}));
}

} // namespace
