// What the rows of the History tables say for records of known figures.

#include "screens/history/HistoryFigures.h"

#include "model/Day.h"
#include "tests/screens/history/HistoryTest.h"

namespace {

// Checks the text formatters behind the history rows by calling them with literal figures and
// comparing whole strings, so a change of rounding, unit or wording shows up here. Record totals,
// period totals and laps each go through their own formatters, and these round differently: a
// record's time goes to the nearest minute while a period's is cut. The fixture adds nothing to
// its base, which supplies the sample day and the dates that the lap rows are made from.
class HistoryFiguresTest : public HistoryTest {};

TEST_F(HistoryFiguresTest, totalsAndAveragesFollowTheUnitsAndTheZeroRules) {
    struct Case {
        const char* name;
        // In order: steps, metres, seconds and calories. The period functions below take
        // kilometres and minutes instead.
        RecordTotals totals;
        bool metric;
        std::vector<std::string> totalsRows;
        std::vector<std::string> averagesRows;
    };
    // Averages come from the exact seconds, not the minutes shown. The walk's 1834 s read as 31
    // min, yet 3000 * 60 / 1834 gives 98 steps/min, where 31 minutes would give 97. A zero time or
    // distance makes the averages that would divide by it read 0.
    const Case cases[] = {
        {"a walk in kilometres",
         {3000, 2345.6f, 1834, 123.4f},
         true,
         {"Steps: 3000", "Distance: 2.3 km", "Time: 31 min", "Calories: 123"},
         {"Average speed: 4.6 km/h", "Average pace: 13.0 min/km", "Calories burn: 4.0 Cal/min",
          "Steps rate: 98 steps/min"}},
        {"the same walk in miles",
         {3000, 2345.6f, 1834, 123.4f},
         false,
         {"Steps: 3000", "Distance: 1.5 ml", "Time: 31 min", "Calories: 123"},
         {"Average speed: 2.9 ml/h", "Average pace: 21.0 min/ml", "Calories burn: 4.0 Cal/min",
          "Steps rate: 98 steps/min"}},
        {"one mile exactly",
         {0, 1609.344f, 600, 0.0f},
         false,
         {"Steps: 0", "Distance: 1.0 ml", "Time: 10 min", "Calories: 0"},
         {"Average speed: 6.0 ml/h", "Average pace: 10.0 min/ml", "Calories burn: 0.0 Cal/min",
          "Steps rate: 0 steps/min"}},
        {"no active time",
         {12, 500.0f, 0, 3.0f},
         true,
         {"Steps: 12", "Distance: 0.5 km", "Time: 0 min", "Calories: 3"},
         {"Average speed: 0.0 km/h", "Average pace: 0.0 min/km", "Calories burn: 0.0 Cal/min",
          "Steps rate: 0 steps/min"}},
        {"no distance",
         {60, 0.0f, 120, 2.0f},
         true,
         {"Steps: 60", "Distance: 0.0 km", "Time: 2 min", "Calories: 2"},
         {"Average speed: 0.0 km/h", "Average pace: 0.0 min/km", "Calories burn: 1.0 Cal/min",
          "Steps rate: 30 steps/min"}},
        {"89 seconds read as one minute",
         {0, 0.0f, 89, 0.0f},
         true,
         {"Steps: 0", "Distance: 0.0 km", "Time: 1 min", "Calories: 0"},
         {"Average speed: 0.0 km/h", "Average pace: 0.0 min/km", "Calories burn: 0.0 Cal/min",
          "Steps rate: 0 steps/min"}},
        {"90 seconds as two",
         {0, 0.0f, 90, 0.0f},
         true,
         {"Steps: 0", "Distance: 0.0 km", "Time: 2 min", "Calories: 0"},
         {"Average speed: 0.0 km/h", "Average pace: 0.0 min/km", "Calories burn: 0.0 Cal/min",
          "Steps rate: 0 steps/min"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(totalsRows(c.totals, c.metric), c.totalsRows);
        EXPECT_EQ(averagesRows(c.totals, c.metric), c.averagesRows);
    }
}

TEST_F(HistoryFiguresTest, decimalsTakeTheUsersSeparator) {
    // The locale has to be in place before the row is made, because the separator is chosen as the
    // text is formatted.
    platform::Locale::setCurrent(platform::Locale("de_DE"));
    EXPECT_EQ(totalsRows({3000, 2345.6f, 1834, 123.4f}, true)[1], "Distance: 2,3 km");
}

TEST_F(HistoryFiguresTest, periodRowsTruncateTimeAndDivideTotals) {
    // Cutting shows in 1234.9 steps and 59.9 minutes, which rounding would turn into 1235 and 60.
    // The distance still goes to one decimal, 12.34 to 12.3.
    EXPECT_EQ(
        periodTotalsRows(1234.9f, 12.34f, 59.9f, 800.2f, true),
        (std::vector<std::string>{"Steps: 1234", "Distance: 12.3 km", "Time: 59 min", "Calories: 800"}));
    // 10 km in 60 minutes and nothing in the next 60: the period's speed, not the mean of the days'.
    EXPECT_EQ(periodAveragesRows(0.0f, 10.0f, 120.0f, 0.0f, true)[0], "Average speed: 5.0 km/h");
    // An empty period divides by neither its time nor its distance: all four rows stay, each with
    // a zero.
    EXPECT_EQ(periodAveragesRows(0.0f, 0.0f, 0.0f, 0.0f, true),
              (std::vector<std::string>{"Average speed: 0.0 km/h", "Average pace: 0.0 min/km",
                                        "Calories burn: 0.0 Cal/min", "Steps rate: 0 steps/min"}));
}

TEST_F(HistoryFiguresTest, lapRowsNameTimeDistancePulseAndFeeling) {
    // Each sample lap gives its start hour, its minutes and then rates per minute, so 30 minutes
    // at 80 m make the 2.4 km expected below. The last number is the feeling: 2 is on the scale, 0
    // and 7 add no text.
    auto day = makeSampleDay(date(2012, 3, 5), {{8.0, 30, 110, 80.0f, 4.0f, false, 120, 0.0f, 2},
                                                {9.0, 10, 110, 80.0f, 4.0f, false, 0, 0.0f, 0},
                                                {10.0, 10, 110, 80.0f, 4.0f, false, 0, 0.0f, 7}});
    // The no-break space ties a figure to its unit, so a wrapped row can break only between parts.
    // A plain space here would fail the comparison.
    EXPECT_EQ(lapRowText(*day->laps[0], false, true), "08:00: 30\u00A0min, 2.4\u00A0km, 122\u00A0bpm, Fine");
    // Without a pulse or a feeling the row ends after the distance, with no empty part or trailing
    // comma. The 800 m are 0.497 miles, shown as 0.5.
    EXPECT_EQ(lapRowText(*day->laps[1], false, false), "09:00: 10\u00A0min, 0.5\u00A0ml");
    // A feeling outside the scale adds nothing.
    EXPECT_EQ(lapRowText(*day->laps[2], false, true), "10:00: 10\u00A0min, 0.8\u00A0km");
    // The flag for the current lap replaces the whole text, even for a lap that has figures.
    EXPECT_EQ(lapRowText(*day->laps[0], true, true), "Current");
    // Unlike the lap row, which leaves out what is missing, the detail rows keep a line for unset
    // weather and terrain and say so.
    EXPECT_EQ(lapDetailRows(*day->laps[0]),
              (std::vector<std::string>{"Heartrate: 122 per minute", "Feeling: Fine", "Weather not set",
                                        "Terrain not set"}));
}

} // namespace
