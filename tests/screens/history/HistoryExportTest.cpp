// The CSV export as a real e-mail in the device's outbox, read back by Python's email and csv
// modules, and share texts that reach the mail composer as the sheet showed them.

#include "platform/foundation/Device.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "screens/workout/DateRangePicker.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/screens/history/HistoryTest.h"

#include <algorithm>
#include <filesystem>

namespace {

// The message's headers, then the attachment's rows as csv reads them in the given separator.
constexpr const char* kReader = R"(
import csv, email, email.policy, io, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
print('To:', m['To'])
print('Subject:', m['Subject'])
print('Body:', m.get_body(('plain',)).get_content().splitlines()[0])
for part in m.iter_attachments():
    print('Attachment:', part.get_filename(), part.get_content_type())
    text = part.get_payload(decode=True).decode('utf-8')
    for row in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2]):
        print('Row:', '|'.join(row))
)";

// Every test starts from a day dated 5 March 2012 held in config; tests that need older days store
// them themselves.
class HistoryExportTest : public HistoryTest {
protected:
    // The base SetUp has to run first, because the next line already writes through config.
    void SetUp() override {
        HistoryTest::SetUp();
        // One lap from 8:00 lasting 60 minutes gives the figures expected for today: 60 x 110 =
        // 6600 steps, 60 x 90 m = 5.4 km, 60 x 4.5 = 270 Cal. From these follow 5.4 km/h and 60 /
        // 5.4 = 11.1 minutes per km.
        config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 60, 110, 90.0f, 4.5f, false, 0, 0.0f, 0}});
    }
    // The separator reaches the script as its second argument, the csv delimiter, so a wrong one
    // leaves fields joined or split and the expected rows don't match.
    std::string sentMessage(const std::string& separator) { return readSentMessage(kReader, separator); }
};

TEST_F(HistoryExportTest, theChosenRangeIsMailedAsACsvAttachment) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    // Both to and firstRow are whole lines of the reader's output without the newline, which the
    // checks add so that a longer line can't match.
    struct Case {
        const char* name;
        const char* locale;
        std::optional<std::string> exportEmail;
        const char* to;
        const char* firstRow;
    };
    // The cases also differ in date form and decimal mark. In the second, é takes two bytes in
    // UTF-8, so a length check that counts bytes would see six where there are five characters;
    // Python prints None for a header that is absent.
    const Case cases[] = {
        {"to the export address", "en_GB", "ann@example.com", "To: ann@example.com",
         "Row: 05/03/2012|6600|5.4|60|270|5.4|11.1|4.5|110"},
        {"an address too short to use: five characters, six bytes", "de_DE", "é@b.c", "To: None",
         "Row: 05.03.12|6600|5,4|60|270|5,4|11,1|4,5|110"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run under a single SetUp, so the folders are emptied here to keep the first
        // case's files out of the second.
        std::filesystem::remove_all(platform::Home::library());
        std::filesystem::remove_all(documents());
        platform::Locale::setCurrent(platform::Locale(c.locale));
        config->exportEmail = c.exportEmail;
        config->metricMode = 2;
        store(date(2012, 3, 1), {{9.0, 30, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
        store(date(2012, 3, 3), {{9.0, 45, 120, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        act("bar left");
        act("bar right");
        auto* picker = dynamic_cast<DateRangePicker*>(history->modalViewController());
        ASSERT_NE(picker, nullptr);
        // The picker opens on the whole span, from the oldest stored day to today.
        EXPECT_EQ(picker->startDate, (CalendarDate{2012, 3, 1}));
        EXPECT_EQ(picker->endDate, (CalendarDate{2012, 3, 5}));
        // The user moves the start past the first stored day.
        act("tap setStartButton");
        // No day is stored for 2 March, so the chosen start lies between records and the first
        // exported stored day is the 3rd.
        act("pick picker 2012-03-02");
        act("back");
        act("bar right");
        ASSERT_NE(platform::MailComposeViewController::front(), nullptr);
        act("mail sent");
        EXPECT_EQ(history->modalViewController(), nullptr);

        // The separator is asked for while the case's locale is still current.
        const std::string out = sentMessage(config->getCSVSeparator());
        EXPECT_NE(out.find(std::string(c.to) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Subject: Exported data from my pedometer\n"), std::string::npos) << out;
        // Only the start of the body line is matched, so there is no newline here and the dates
        // after the quote are not checked.
        EXPECT_NE(out.find("Body: Attached file contain exported pedometer data for dates: '"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Attachment: ExportedDays.csv text/csv\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.firstRow) + "\n"), std::string::npos) << out;
        // Today and the one stored day left in the range, newest first; 1 March is outside.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 + 1 + 1 + 2) << out;
    }
}

// Generate tapped in one zone, the export built after a change of zone west: the attachment holds
// the dates the picker showed, not the dates their midnights fall on in the new zone.
TEST_F(HistoryExportTest, thePickedDatesAreExportedAfterAZoneChange) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    platform::Locale::setCurrent(platform::Locale("en_GB"));
    // In early March this zone is an hour ahead of London, so midnight on 2 March here is 23:00 on
    // 1 March there. Dates worked out again from those instants would export the 1st and 2nd
    // instead of the 2nd and 3rd.
    ScopedTimeZone east("Europe/Ljubljana");
    for (int d = 1; d <= 3; ++d)
        store(date(2012, 3, d), {{9.0, 30, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
    show();
    act("bar left");
    act("bar right");
    act("tap setStartButton");
    act("pick picker 2012-03-02");
    act("back");
    act("tap setEndButton");
    act("pick picker 2012-03-03");
    act("back");
    // The tap is sent through the script directly and run() follows only after the zone has
    // changed; letting the export finish before that would leave nothing to test.
    ASSERT_TRUE(script->runLine("bar right", 1).ok());
    ScopedTimeZone west("Europe/London");
    run(0.3);
    act("mail sent");
    const std::string out = sentMessage(config->getCSVSeparator());
    // The trailing bar ties the match to the date column, whatever the other columns hold.
    EXPECT_NE(out.find("Row: 03/03/2012|"), std::string::npos) << out;
    EXPECT_NE(out.find("Row: 02/03/2012|"), std::string::npos) << out;
    // 1 March is stored, so it would appear here if the range had slipped back a day.
    EXPECT_EQ(out.find("Row: 01/03/2012|"), std::string::npos) << out;
}

// With only today on record there is no range to choose: the same two taps that open the picker
// elsewhere lead straight to the composer.
TEST_F(HistoryExportTest, withoutStoredDaysTodayIsExportedAtOnce) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    show();
    act("bar left");
    act("bar right");
    ASSERT_NE(platform::MailComposeViewController::front(), nullptr);
    act("mail sent");
    const std::string out = sentMessage(",");
    EXPECT_NE(out.find("Row: 05/03/2012|6600|5.4|60|270|5.4|11.1|4.5|110\n"), std::string::npos) << out;
}

TEST_F(HistoryExportTest, aPhoneWithoutMailIsToldSoAndNothingIsFiled) {
    // An empty account stands for a phone that can't send mail.
    platform::Device::current().mailAccount.clear();
    show();
    act("bar left");
    act("bar right");
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
    ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().back()->title(), "Your device can not send email");
    act("alert 0");
    // The outbox folder must not even have been created, which is stricter than finding it empty.
    EXPECT_FALSE(std::filesystem::exists(platform::MailMessage::outboxFolder()));
}

TEST_F(HistoryExportTest, aShareSheetMailsTheTextItShowed) {
    show();
    act("bar right");
    ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
    const std::string shown = "My pedometer: Today covered 5.4 km in 60 min and burned 270 Cals";
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().back()->title(),
              "Share your today's achievement\nMessage: '" + shown + "'");
    // Another screen stores its own text while the sheet is up.
    twit->setMessage("something else");
    // The mail has to carry the text fixed when the sheet opened; reading twit again at this point
    // would send "something else".
    act("sheet 3");
    auto* composer = platform::MailComposeViewController::front();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().body, shown);
    act("mail cancelled");
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
}

// The day, lap and report share texts: the record's distance (km, or miles from the kilometres),
// whole minutes and calories in the user's units, under the dates each names; the sheet quotes
// the text as stored.
TEST_F(HistoryExportTest, theDayLapAndReportShareTextsNameTheirRecordInTheUsersUnits) {
    // 2345.6 m in 1834 s burning 123.4 Cal, from 09:00 to 09:30 on the 3rd.
    auto stored = makeSampleDay(date(2012, 3, 3), {{9.0, 30, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    Lap& storedLap = *stored->laps[0];
    // Lap time is in seconds and distance in metres. 1834 s is 30.57 minutes, shown as 31, which
    // also differs from the 30 minutes between start and stop.
    storedLap.timeWalk = 1834.0;
    // 2.3456 km is 1.46 miles, shown as 1.5. Converting the already rounded 2.3 km would give 1.4,
    // so the imperial case catches rounding too early.
    storedLap.distanceWalk = 2345.6f;
    storedLap.caloriesWalk = 123.4f;
    ASSERT_TRUE(history::writeEditedDay(*stored));
    struct Case {
        const char* name;
        uint32_t metricMode;
        std::vector<std::string> actions;
        const char* sheet;
        std::string text;
    };
    const std::vector<std::string> storedDay{"bar left", "cell moreTable 1 0"};
    const std::vector<std::string> storedLapOpen{"bar left", "cell moreTable 1 0", "cell dayTable 5 0"};
    // Mode 2 gives kilometres and mode 1 miles. Today's lap is the one from SetUp: 8:00 plus 60
    // minutes stops at 09:00, and 5.4 km is 3.36 miles, shown as 3.4.
    const Case cases[] = {
        {"a stored day, metric", 2, storedDay, "Share this day achievement",
         "My pedometer: On 03/03/2012 covered 2.3 km in 31 min and burned 123 Cals"},
        {"a stored day, imperial", 1, storedDay, "Share this day achievement",
         "My pedometer: On 03/03/2012 covered 1.5 ml in 31 min and burned 123 Cals"},
        {"a lap of an earlier day: its date and stop time", 2, storedLapOpen, "Share this lap stats",
         "My pedometer: In lap on 03/03/2012 09:30 covered 2.3 km in 31 min and burned 123 Cals"},
        {"a lap of today: its stop time only",
         1,
         {"cell todayTable 5 0"},
         "Share this lap stats",
         "My pedometer: In lap on 09:00 covered 3.4 ml in 60 min and burned 270 Cals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The units are set before the screen is shown and the text is built.
        config->metricMode = c.metricMode;
        show();
        for (const std::string& action : c.actions)
            act(action);
        act("bar right");
        EXPECT_EQ(twit->getMessage(), c.text);
        ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
        EXPECT_EQ(platform::ChoicePanel::visiblePanels().back()->title(),
                  std::string(c.sheet) + "\nMessage: '" + c.text + "'");
        // Closing the sheet keeps it from being taken for the next case's panel, since the checks
        // look at the last visible one.
        act("sheet Cancel");
    }

    // A report of 12.34 km, 95.4 min and 800.2 Cal: its totals are taken as they are.
    for (const auto& [metricMode, text] :
         {std::pair<uint32_t, std::string>{
              2, "My pedometer: From 02/03/2012 to 04/03/2012 covered 12.3 km in 95 min and burned 800 Cals"},
          {1, "My pedometer: From 02/03/2012 to 04/03/2012 covered 7.7 ml in 95 min and burned 800 Cals"}}) {
        SCOPED_TRACE(text);
        config->metricMode = metricMode;
        show();
        history->reportStartDate = {2012, 3, 2};
        history->reportEndDate = {2012, 3, 4};
        // Unlike a lap, the report holds kilometres and minutes, so 95.4 is shown as 95 without
        // division. 12.34 km is 7.67 miles, shown as 7.7, where the rounded 12.3 would give 7.6.
        history->report.distance = 12.34f;
        history->report.time = 95.4f;
        history->report.cals = 800.2f;
        // The button handler is called directly on the values just filled in, with no taps through
        // the report screen.
        history->buttonPressed(history->reportShareButton);
        EXPECT_EQ(twit->getMessage(), text);
        ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
        EXPECT_EQ(platform::ChoicePanel::visiblePanels().back()->title(),
                  "Share this report stats\nMessage: '" + text + "'");
        act("sheet Cancel");
    }
}

} // namespace
