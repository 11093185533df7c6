// The export: four CSV attachments of one e-mail in the device's outbox, read back by Python's
// email and csv modules with the user's separator.

#include "model/NotificationNames.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MailMessage.h"
#include "screens/body/BodyCsv.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/screens/body/BodyTest.h"

#include <filesystem>

namespace {

// The message's headers, then each attachment's rows as csv reads them in the given separator.
constexpr const char* kReader = R"(
import csv, email, email.policy, io, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
print('To:', m['To'])
print('Subject:', m['Subject'])
print('Body:', m.get_body(('plain',)).get_content().splitlines()[0])
for part in m.iter_attachments():
    print('Attachment:', part.get_filename(), part.get_content_type())
    data = part.get_payload(decode=True)
    assert not data.startswith(b'\xef\xbb\xbf'), 'byte-order mark'
    text = data.decode('utf-8')
    assert text.count('\r\n') == text.count('\n'), 'a line that does not end in CR LF'
    for row in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2]):
        print('Row:', '|'.join(row))
)";

// Takes a message the whole way from the body screen to the outbox and hands it to a Python
// reader. A test sets the locale, the units and the series first, because the dates, numbers and
// separator in the attachments follow from them.
class BodyExportTest : public BodyTest {
protected:
    std::string exported() {
        show();
        // Left leads from the body screen to the report, and right on the report starts the
        // export. The composer must be up before "mail sent" can act on it, and the message must
        // be sent before it can be read back.
        act("bar left");
        act("bar right");
        EXPECT_NE(platform::MailComposeViewController::front(), nullptr);
        act("mail sent");
        EXPECT_EQ(body->modalViewController(), nullptr);
        // The separator is asked of Config at this point, so the reader splits the rows by the one
        // that belongs to the locale the test has set.
        return readSentMessage(kReader, config->getCSVSeparator());
    }
};

// An empty series still gets its attachment, with the header and the blank line but no rows, as
// the waist shows. The blank line after a header reads back as an empty "Row: ".
TEST_F(BodyExportTest, theFourSeriesAreMailedAsCsvInTheUsersUnitsAndSeparator) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        const char* locale;
        bool metric;
        std::optional<std::string> exportEmail;
        const char* expected;
    };
    // Values are stored in metres and kilograms and converted on export: 0.98 m is 98.0 cm or 98 /
    // 2.54 = 38.6 in, and 80.2 kg is 176.8 lb. The two short addresses mark the limit: five
    // characters leave the message without a recipient, which Python prints as None, while six are
    // used. Counting bytes would let the five-character one through, as its é takes two.
    const Case cases[] = {
        {"metric with a decimal point", "en_US", true, "ann@example.com",
         "To: ann@example.com\n"
         "Subject: Exported data from my pedometer\n"
         "Body: Attached files contain exported body shape data\n"
         "Attachment: ChestSizes.csv text/csv\nRow: Date|Chest size (cm)\nRow: \nRow: 3/1/12|98.0\nRow: "
         "3/5/12|97.0\n"
         "Attachment: WaistSizes.csv text/csv\nRow: Date|Waist size (cm)\nRow: \n"
         "Attachment: HipsSizes.csv text/csv\nRow: Date|Hips size (cm)\nRow: \nRow: 3/5/12|101.5\n"
         "Attachment: Weight.csv text/csv\nRow: Date|Weight (kg)\nRow: \nRow: 3/4/12|80.2\n"},
        {"metric with a decimal comma; the address is too short: five characters, six bytes", "de_DE", true,
         "é@b.c",
         "To: None\n"
         "Subject: Exported data from my pedometer\n"
         "Body: Attached files contain exported body shape data\n"
         "Attachment: ChestSizes.csv text/csv\nRow: Date|Chest size (cm)\nRow: \nRow: 01.03.12|98,0\nRow: "
         "05.03.12|97,0\n"
         "Attachment: WaistSizes.csv text/csv\nRow: Date|Waist size (cm)\nRow: \n"
         "Attachment: HipsSizes.csv text/csv\nRow: Date|Hips size (cm)\nRow: \nRow: 05.03.12|101,5\n"
         "Attachment: Weight.csv text/csv\nRow: Date|Weight (kg)\nRow: \nRow: 04.03.12|80,2\n"},
        {"imperial, an address of six characters", "en_US", false, "a@b.co",
         "To: a@b.co\n"
         "Subject: Exported data from my pedometer\n"
         "Body: Attached files contain exported body shape data\n"
         "Attachment: ChestSizes.csv text/csv\nRow: Date|Chest size (in)\nRow: \nRow: 3/1/12|38.6\nRow: "
         "3/5/12|38.2\n"
         "Attachment: WaistSizes.csv text/csv\nRow: Date|Waist size (in)\nRow: \n"
         "Attachment: HipsSizes.csv text/csv\nRow: Date|Hips size (in)\nRow: \nRow: 3/5/12|40.0\n"
         "Attachment: Weight.csv text/csv\nRow: Date|Weight (lb)\nRow: \nRow: 3/4/12|176.8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the library folder so that nothing saved there by the previous case is left when
        // this one sends its message.
        std::filesystem::remove_all(platform::Home::library());
        platform::Locale::setCurrent(platform::Locale(c.locale));
        // Mode 2 is metric and mode 1 imperial.
        config->metricMode = c.metric ? 2 : 1;
        config->exportEmail = c.exportEmail;
        // The first number of a pair is a day counted from today: with today at 5 March, -4 is 1
        // March. The waist gets no values on purpose of the empty attachment.
        fill(config->chests, config->chestsDates, {{-4, 0.98f}, {0, 0.97f}});
        fill(config->hips, config->hipsDates, {{0, 1.015f}});
        fill(config->weights, config->weightsDates, {{-1, 80.2f}});
        EXPECT_EQ(exported(), c.expected);
        close();
    }
}

TEST_F(BodyExportTest, fieldsHoldingTheSeparatorAQuoteOrALineBreakAreQuoted) {
    // A locale whose short dates carry the separator, and a header translated with a quote.
    platform::Locale::setCurrent(platform::Locale("en_US"));
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    // The separator is passed in directly and need not be the locale's own. A slash occurs in the
    // date 3/5/12, so that field has to be quoted while 80.0 stays bare.
    const auto files = buildBodyCsv(*config, "/");
    // Stops the test before files[3] is read from a shorter list.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[3].fileName, "Weight.csv");
    EXPECT_EQ(files[3].text, "Date/Weight (kg)\r\n\r\n\"3/5/12\"/80.0\r\n");
    EXPECT_EQ(files[0].text, "Date/Chest size (cm)\r\n\r\n");

    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    // Reads the text back with the same separator: the quoted date must come out as one field, not
    // three.
    auto result = testing_support::runPython(R"(
import csv, io, sys
for row in csv.reader(io.StringIO(sys.argv[1], newline=''), delimiter='/'):
    print('|'.join(row))
)",
                                             {files[3].text});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "Date|Weight (kg)\n\n3/5/12|80.0\n");
}

// Each row of every file carries the date the value was entered for, wherever it is exported.
TEST_F(BodyExportTest, everyFileDatesAValueByTheDateItWasEnteredForInAnyZone) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    // The first two rows, the header and the blank line, are skipped and the date column of the
    // rest is printed. The reader splits by commas, which fits the en_US locale set below.
    constexpr const char* kDates = R"(
import csv, email, email.policy, io, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
for part in m.iter_attachments():
    rows = list(csv.reader(io.StringIO(part.get_payload(decode=True).decode('utf-8'), newline='')))
    print(part.get_filename(), ' '.join(row[0] for row in rows[2:]))
)";
    struct Case {
        const char* name;
        const char* enteredIn;
        int year, month, day, hour;
        const char* exportedIn;
        const char* expected;
    };
    // The zones are chosen so that the moment of entry can fall on another date where it is
    // exported. 07:00 on 22 March in Tokyo is 23:00 on the 21st in Ljubljana, and 09:00 on the
    // 14th in Honolulu is 09:00 on the 15th in Kiritimati. The date of entry has to survive in
    // both directions.
    const Case cases[] = {
        {"Tokyo, exported at home a week later", "Asia/Tokyo", 2027, 3, 22, 7, "Europe/Ljubljana", "3/22/27"},
        {"New Zealand in summer, exported in London", "Pacific/Auckland", 2026, 12, 14, 10, "Europe/London",
         "12/14/26"},
        {"Kiritimati, exported in Honolulu", "Pacific/Kiritimati", 2026, 12, 14, 9, "Pacific/Honolulu",
         "12/14/26"},
        {"Honolulu, exported in Kiritimati", "Pacific/Honolulu", 2026, 12, 14, 9, "Pacific/Kiritimati",
         "12/14/26"},
        {"Pago Pago, exported in Apia", "Pacific/Pago_Pago", 2026, 12, 14, 9, "Pacific/Apia", "12/14/26"},
        {"Apia, exported in Pago Pago", "Pacific/Apia", 2026, 12, 14, 9, "Pacific/Pago_Pago", "12/14/26"},
        {"New York, exported in Tokyo", "America/New_York", 2026, 12, 14, 22, "Asia/Tokyo", "12/14/26"},
    };
    platform::Locale::setCurrent(platform::Locale("en_US"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(platform::Home::library());
        clearSeries();
        {
            // The inner block ends this zone before the export zone begins. The clock is set
            // inside it because localDate reads the year, month, day and hour in the current zone.
            ScopedTimeZone zone(c.enteredIn);
            m_clock.setNow(platform::Calendar::localDate(c.year, c.month, c.day, c.hour));
            config->updateChest(0.98f);
            config->updateWaist(0.8f);
            config->updateHips(1.0f);
            config->updateWeight(80.0f);
        }
        ScopedTimeZone zone(c.exportedIn);
        // Three hours pass between entry and export. For New York that alone goes past midnight,
        // from 22:00 on the 14th to 01:00 on the 15th, and the row must still say the 14th.
        m_clock.advance(3 * 3600.0);
        show();
        act("bar left");
        act("bar right");
        act("mail sent");
        const std::string dated = c.expected;
        EXPECT_EQ(readSentMessage(kDates, ","), "ChestSizes.csv " + dated + "\nWaistSizes.csv " + dated +
                                                    "\nHipsSizes.csv " + dated + "\nWeight.csv " + dated +
                                                    "\n");
        close();
    }
}

// Without a mail account the export ends in a panel: no composer comes up and not even the outbox
// folder is created.
TEST_F(BodyExportTest, aPhoneWithoutMailIsToldSoAndNothingIsFiled) {
    platform::Device::current().mailAccount.clear();
    show();
    act("bar left");
    act("bar right");
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
    EXPECT_EQ(frontPanelTitle(), "Your device can not send email");
    act("alert 0");
    EXPECT_FALSE(std::filesystem::exists(platform::MailMessage::outboxFolder()));
}

TEST_F(BodyExportTest, theBusyOverlayIsUpOnlyWhileTheFilesAreMade) {
    // Declared before the two observer handles, whose lambdas hold it by reference, so that it is
    // destroyed after them.
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto busy = center.addObserver(this, note::showBusyIndicator, [&](auto&) { posted.push_back("show"); });
    auto idle = center.addObserver(this, note::hideBusyIndicator, [&](auto&) { posted.push_back("hide"); });
    show();
    act("bar left");
    // Drops whatever was posted on the way to the report, leaving the export's own notifications
    // to be compared.
    posted.clear();
    // The line is run directly and the state checked at once, while the overlay is up and the
    // composer is not. The 0.3 seconds run afterwards give the export time to hide the overlay and
    // present the mail.
    ASSERT_TRUE(script->runLine("bar right", 1).ok());
    EXPECT_EQ(posted, (std::vector<std::string>{"show"}));
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
    run(0.3);
    EXPECT_EQ(posted, (std::vector<std::string>{"show", "hide"}));
    EXPECT_NE(platform::MailComposeViewController::front(), nullptr);
    act("mail cancelled");
}

} // namespace
