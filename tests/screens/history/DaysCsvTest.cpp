// The exported table as Python's csv module reads it, in the user's separator and units.

#include "screens/history/DaysCsv.h"

#include "platform/foundation/FileIO.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/screens/history/HistoryTest.h"

#include <algorithm>
#include <filesystem>

namespace {

// Prints each row's fields joined by " | ", one row a line.
constexpr const char* kReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=sys.argv[2]):
        print(' | '.join(row))
)";

// Lays out a short history: 1, 3 and 4 March 2012 on file, nothing on 2 March, and 5 March as the
// day in progress. In a lap's figures the second is minutes and the next three are steps, metres
// and calories per minute, so 1 March's 30, 100, 100 and 5 make 3000 steps, 3.0 km and 150
// calories.
class DaysCsvTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        store(date(2012, 3, 1), {{9.0, 30, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
        store(date(2012, 3, 3), {{9.0, 45, 120, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        // A day with no distance, whose first lap has no minutes either. Its speed and pace must
        // come out as 0.0 although the pace would divide by zero.
        store(date(2012, 3, 4),
              {{9.0, 0, 0, 0.0f, 0.0f, false, 0, 0.0f, 0}, {10.0, 20, 90, 0.0f, 1.0f, false, 0, 0.0f, 0}});
        // Today is held in config only and not stored, which is why buildDaysCsv takes it as an
        // argument apart from the archives.
        config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 60, 110, 90.0f, 4.5f, false, 0, 0.0f, 0}});
    }
    // Writes the table to a file and returns what Python prints for it, so quoting and separators
    // are judged by an independent reader. It needs Python, so a caller has to check pythonPath()
    // first.
    std::string readBack(const std::string& csv, const std::string& separator) {
        const std::string path = m_root + "/days.csv";
        EXPECT_TRUE(platform::writeFileAtomically(path, std::string_view(csv)).ok());
        auto result = testing_support::runPython(kReader, {path, separator});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
};

TEST_F(DaysCsvTest, rowsInTheUsersSeparatorAndUnitsNewestFirst) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        const char* locale;
        bool metric;
        std::string expected;
    };
    // The imperial rows are the metric ones converted at 1.609 km to the mile. For 5 March, 5.4 km
    // gives 3.36, shown as 3,4, and a pace of 11.11 minutes per km becomes 17.9 per mile. Decimal
    // commas are why the German table needs a semicolon between fields.
    const Case cases[] = {
        {"metric, comma", "en_GB", true,
         "Date | Steps | Distance (km) | Time (min) | Calories | Average speed (km/h) | Average pace "
         "(min/km) | "
         "Average Calories burning rate (Cal/min) | Average steps rate (steps/min)\n"
         "\n"
         "05/03/2012 | 6600 | 5.4 | 60 | 270 | 5.4 | 11.1 | 4.5 | 110\n"
         "04/03/2012 | 1800 | 0.0 | 20 | 20 | 0.0 | 0.0 | 1.0 | 90\n"
         "03/03/2012 | 5400 | 3.6 | 45 | 180 | 4.8 | 12.5 | 4.0 | 120\n"
         "01/03/2012 | 3000 | 3.0 | 30 | 150 | 6.0 | 10.0 | 5.0 | 100\n"},
        {"imperial, semicolon and decimal commas", "de_DE", false,
         "Date | Steps | Distance (ml) | Time (min) | Calories | Average speed (ml/h) | Average pace "
         "(min/ml) | "
         "Average Calories burning rate (Cal/min) | Average steps rate (steps/min)\n"
         "\n"
         "05.03.12 | 6600 | 3,4 | 60 | 270 | 3,4 | 17,9 | 4,5 | 110\n"
         "04.03.12 | 1800 | 0,0 | 20 | 20 | 0,0 | 0,0 | 1,0 | 90\n"
         "03.03.12 | 5400 | 2,2 | 45 | 180 | 3,0 | 20,1 | 4,0 | 120\n"
         "01.03.12 | 3000 | 1,9 | 30 | 150 | 3,7 | 16,1 | 5,0 | 100\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The locale has to be set before the separator is asked for and the table built, since
        // the expected dates, decimals and separator all follow it.
        platform::Locale::setCurrent(platform::Locale(c.locale));
        const std::string separator = config->getCSVSeparator();
        const std::string csv = buildDaysCsv(date(2012, 3, 1), date(2012, 3, 5), Day::readDaysArchives(),
                                             config->day.get(), {separator, c.metric});
        EXPECT_EQ(readBack(csv, separator), c.expected);
        // Checked on the raw text, because Python's reader accepts other line endings and would
        // not show that the header and the blank line end in "\r\n".
        EXPECT_NE(csv.find("\r\n\r\n"), std::string::npos);
    }
}

TEST_F(DaysCsvTest, aRangeBeforeTodayHoldsStoredDaysOnlyAndAnEmptyRangeTheHeaderOnly) {
    const auto archives = Day::readDaysArchives();
    const std::string before =
        buildDaysCsv(date(2012, 3, 2), date(2012, 3, 4), archives, config->day.get(), {});
    // Four line ends: the header, the blank line after it, and the rows for 3 and 4 March. 2 March
    // has no file and adds no row.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 4);
    EXPECT_EQ(before.find("05/03/2012"), std::string::npos);
    const std::string none =
        buildDaysCsv(date(2012, 2, 1), date(2012, 2, 5), archives, config->day.get(), {});
    // Only the header and its blank line remain.
    EXPECT_EQ(std::count(none.begin(), none.end(), '\n'), 2);
}

TEST_F(DaysCsvTest, fieldsHoldingTheSeparatorAQuoteOrALineBreakAreQuoted) {
    struct Case {
        const char* text;
        const char* separator;
        const char* field;
    };
    // Quoting depends on the separator in use: "5,4" needs quotes between commas but not between
    // semicolons. A quote inside a field is doubled, a lone "\r" counts as a line break, and an
    // empty field stays empty without quotes.
    const Case cases[] = {
        {"5.4", ",", "5.4"},
        {"5,4", ",", "\"5,4\""},
        {"5,4", ";", "5,4"},
        {"a;b", ";", "\"a;b\""},
        {"say \"hi\"", ",", "\"say \"\"hi\"\"\""},
        {"two\nlines", ",", "\"two\nlines\""},
        {"cr\r", ";", "\"cr\r\""},
        {"", ",", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvField(c.text, c.separator), c.field);
    }
}

// A file named twice with the extension is not the day's own file, and a year a spreadsheet would
// read in another century from two digits is written whole.
TEST_F(DaysCsvTest, oddFileNamesAndFarYearsExportAsTheirOwnDays) {
    // If this copy were taken for a day of its own, 3 March would show up twice in the dates
    // below.
    std::filesystem::copy_file(Day::getFilePath(CalendarDate::of(date(2012, 3, 3))),
                               Day::getFilePath(CalendarDate::of(date(2012, 3, 3))) + ".day-archive");
    store(date(1, 1, 1), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    store(date(9999, 12, 31), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    struct Case {
        const char* locale;
        std::vector<std::string> dates;
    };
    // The US and German short dates cut 2012 to 12 but must keep 9999 and 0001 whole. 5 March is
    // not expected here although it lies inside the range; the first test, whose range ends on
    // that day, does expect it.
    const Case cases[] = {
        {"en_US", {"12/31/9999", "3/4/12", "3/3/12", "3/1/12", "1/1/0001"}},
        {"de_DE", {"31.12.9999", "04.03.12", "03.03.12", "01.03.12", "01.01.0001"}},
        {"en_GB", {"31/12/9999", "04/03/2012", "03/03/2012", "01/03/2012", "01/01/0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::Locale::setCurrent(platform::Locale(c.locale));
        const std::string csv =
            buildDaysCsv(date(1, 1, 1), date(9999, 12, 31), Day::readDaysArchives(), config->day.get(), {});
        std::vector<std::string> dates;
        // Starts just past the blank line after the header and moves on by whole rows, relying on
        // each one, the last included, to end in "\r\n". The first field is cut at a comma or a
        // semicolon, as the separator varies with the locale and no date contains either.
        for (size_t at = csv.find("\r\n\r\n") + 4; at < csv.size();) {
            const size_t end = csv.find("\r\n", at);
            const std::string line = csv.substr(at, end - at);
            dates.push_back(line.substr(0, line.find_first_of(",;")));
            at = end + 2;
        }
        EXPECT_EQ(dates, c.dates);
    }
    // The locale is shared by the whole process, so it is put back for the tests that run later.
    platform::Locale::resetCurrent();
}

} // namespace
