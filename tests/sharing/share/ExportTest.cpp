/*
 * Drives the export screen from a chosen row to the file that leaves the application, by mail or
 * by hand-over to another application. Tests store day files or fill the body data in the
 * configuration, set a range or select rows, then read the outcome from the composer, the alerts,
 * the table and the temporary folder. Day exports started through a destination finish on the main
 * run loop, so those tests run it briefly before looking; body exports are ready at once. Where
 * Python or unzip is installed, it reads the produced files independently of the application's own
 * code.
 */
#include "model/Day.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "sharing/RAZReportsAndExport.h"
#include "tests/model/ModelTest.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/sharing/share/ShareTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using sharetest::ShareTest;

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. Archive names need this because they hold
// blanks, as in "Mar 1, 2026-Mar 5, 2026.kztw".
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives each test a new screen under a fixed locale. The locale and the
// DocumentInteractionController settings are shared by the whole process, so they are put back
// afterwards; otherwise one test's receiving extensions would change the next test's hand-over.
class ExportTest : public ShareTest {
protected:
    // The locale is set before the screen is built, because the expected row texts and file names
    // are those of en_US. viewWillAppear is called by hand, since most tests show the screen in no
    // window and still read its table.
    void SetUp() override {
        ShareTest::SetUp();
        platform::Locale::setCurrent(platform::Locale("en_US"));
        DocumentInteractionController::reset();
        screen = std::make_unique<RAZReportsAndExport>(config);
        screen->viewWillAppear(false);
    }
    // Undoes SetUp in reverse: the screen goes first, while the configuration it was built on is
    // still there, and the base fixture is torn down last.
    void TearDown() override {
        screen.reset();
        DocumentInteractionController::reset();
        platform::Locale::resetCurrent();
        ShareTest::TearDown();
    }

    // A stored day file with recognisable bytes.
    std::string storeDay(int year, int month, int day) {
        // Noon keeps the moment well inside the wanted day, so turning it back into a calendar
        // date gives the same day.
        const platform::Date date = platform::Calendar::localDate(year, month, day, 12, 0);
        const std::string path = Day::getFilePath(CalendarDate::of(date));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The letter depends on the day number, so a file stored under the wrong name shows at
        // once: day 1 gives "day 1" and 200 times 'b', 205 bytes in all, and day 28 gives 'c',
        // since 28 % 26 is 2.
        const std::string bytes = "day " + std::to_string(day) + std::string(200, char('a' + day % 26));
        std::ofstream(path, std::ios::binary) << bytes;
        return bytes;
    }
    // Local midnight, the form in which the tests fill the body data's dates.
    static platform::Date day(int year, int month, int d) {
        return platform::Calendar::localDate(year, month, d, 0, 0);
    }
    // Lists the direct children only, so an export folder with its archive inside counts as one
    // entry.
    static std::vector<std::string> tmpEntries() {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(platform::Home::tmp()))
            out.push_back(entry.path().string());
        return out;
    }

    // Owned here until TearDown. Tests that give the raw pointer to a window or a navigation stack
    // must detach it before their body ends.
    std::unique_ptr<RAZReportsAndExport> screen;
};

// Mar 1 to Mar 5 (today): the archive is named by the two medium dates and holds exactly the
// stored days of the range, oldest first, byte for byte; unzip and Python's zipfile agree.
TEST_F(ExportTest, theDayArchiveHoldsTheRangeInDateOrder) {
    // The day just before the range: it must not turn up in the archive.
    storeDay(2026, 2, 28);
    const std::string first = storeDay(2026, 3, 1);
    const std::string third = storeDay(2026, 3, 3);
    const std::string today = storeDay(2026, 3, 5);
    screen->binaryExportStart = {2026, 3, 1};
    screen->binaryExportEnd = CalendarDate::of(platform::now()); // today: the day in progress is taken
    // Without a given folder the screen makes one of its own below the temporary folder, and the
    // check on its permissions expects access for the owner alone.
    auto path = screen->archiveBinaryToFileInPath(std::nullopt);
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(std::filesystem::path(*path).filename(), "Mar 1, 2026-Mar 5, 2026.kztw");
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(*path).parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The checks above need no outside tool and have run by now; a skip here gives up only the
    // reading of the archive.
    if (!testing_support::toolExists("unzip") || !testing_support::pythonPath())
        GTEST_SKIP() << "unzip or python3 missing";
    auto tested = testing_support::runCommand("unzip -t " + shellQuoted(*path));
    EXPECT_EQ(tested.status, 0) << tested.output;
    // Prints, per entry in archive order, its name, compression method, unpacked size and first
    // six bytes. testzip returns None when the checksums of the entries match.
    const char* script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for info in z.infolist():
    print(info.filename, info.compress_type, len(z.read(info)), z.read(info)[:6].decode())
)";
    auto listed = testing_support::runPython(script, {*path});
    ASSERT_EQ(listed.status, 0) << listed.output;
    // Method 8 is deflate in the zip format. The size is that of the stored file, 205 bytes for a
    // one-digit day, and "day 1b" is the start of what storeDay wrote for March 1.
    EXPECT_EQ(listed.output, "2026-03-01.day-archive 8 " + std::to_string(first.size()) + " day 1b\n" +
                                 "2026-03-03.day-archive 8 " + std::to_string(third.size()) + " day 3d\n" +
                                 "2026-03-05.day-archive 8 " + std::to_string(today.size()) + " day 5f\n");
}

TEST_F(ExportTest, rangeEndsAreInclusiveAndAnEarlierEndLeavesTodayOut) {
    storeDay(2026, 2, 28);
    storeDay(2026, 3, 1);
    storeDay(2026, 3, 2);
    storeDay(2026, 3, 3);
    storeDay(2026, 3, 5);
    // Both ends have a stored file and so do days on either side, so an end taken as exclusive or
    // a range one day too wide changes the list of names.
    screen->binaryExportStart = {2026, 3, 1};
    screen->binaryExportEnd = {2026, 3, 2};
    auto path = screen->archiveBinaryToFileInPath(std::nullopt);
    ASSERT_TRUE(path.ok());
    if (!testing_support::pythonPath())
        GTEST_SKIP();
    auto listed = testing_support::runPython(
        "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist())", {*path});
    EXPECT_EQ(listed.output, "['2026-03-01.day-archive', '2026-03-02.day-archive']\n");
    // The screen's own list of days must lack March 5 as well, although that day has a file: today
    // is taken when the range reaches it, not because it is in progress.
    EXPECT_EQ(std::find(screen->dayArchives.begin(), screen->dayArchives.end(), CalendarDate{2026, 3, 5}),
              screen->dayArchives.end());
}

// A locale whose medium style uses slashes must not turn the name into folders.
TEST_F(ExportTest, slashesOfTheLocaleNeverReachTheFileName) {
    // The medium dates of this locale are written like 2026/03/01, and the expected file name has
    // dashes where those slashes would be.
    platform::Locale::setCurrent(platform::Locale("ja_JP"));
    storeDay(2026, 3, 1);
    screen->binaryExportStart = {2026, 3, 1};
    screen->binaryExportEnd = {2026, 3, 2};
    auto path = screen->archiveBinaryToFileInPath(std::nullopt);
    ASSERT_TRUE(path.ok());
    const std::string name = std::filesystem::path(*path).filename().string();
    EXPECT_EQ(name, "2026-03-01-2026-03-02.kztw");
    // The archive must lie exactly two levels below the temporary folder. A slash left in the name
    // would add levels and fail here.
    EXPECT_EQ(std::filesystem::path(*path).parent_path().parent_path(),
              std::filesystem::path(platform::Home::tmp()));
}

TEST_F(ExportTest, anEmptyRangeOrAFailedWriteIsShownAndLeavesNoFile) {
    storeDay(2026, 3, 1);
    // The one stored day lies just before this range, so the export finds nothing. It must say so
    // in a single alert, open no composer and leave the temporary folder empty.
    screen->binaryExportStart = {2026, 3, 2};
    screen->binaryExportEnd = {2026, 3, 3};
    screen->exportBinary(RAZReportsAndExport::kEmail);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].second, localized("RAZReportsAndExport Nothing to export yet"));
    EXPECT_EQ(screen->mailComposer, nullptr);
    EXPECT_TRUE(tmpEntries().empty());

    // A folder that cannot exist: under a plain file.
    const std::string blocker = m_root + "/plain-file";
    std::ofstream(blocker) << "x";
    // Moves the start back to the stored day; the end stays at March 3 from above. The range now
    // holds a file, so the failure that follows comes from the folder and not from an empty range.
    screen->binaryExportStart = {2026, 3, 1};
    auto failed = screen->archiveBinaryToFileInPath(blocker + "/sub");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(std::filesystem::exists(blocker + "/sub"));
}

// By mail: the finished archive is attached under its own name and type; the private folder
// goes once the composer is done; Python's email module reads the outbox file and the zip in it.
TEST_F(ExportTest, theMailedArchiveIsReadableAndTheFolderGoes) {
    storeDay(2026, 3, 1);
    storeDay(2026, 3, 4);
    config.exportEmail = "coach@example.com";
    screen->binaryExportStart = {2026, 3, 1};
    screen->binaryExportEnd = {2026, 3, 4};
    // Counts the notifications around the export: busy is expected as soon as the export starts,
    // hide and stop once it has finished.
    int busy = 0, hidden = 0, stops = 0;
    auto t1 = center().addObserver(this, note::showBusyIndicator, [&](auto&) { ++busy; });
    auto t2 = center().addObserver(this, note::hideBusyIndicator, [&](auto&) { ++hidden; });
    auto t3 = center().addObserver(this, note::stop, [&](auto&) { ++stops; });
    // Returns before the archive is finished, so there is no composer yet. It appears while the
    // run loop below is running.
    screen->processBinaryExportWithDestination(RAZReportsAndExport::kEmail);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(screen->mailComposer, nullptr);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(stops, 1);
    ASSERT_NE(screen->mailComposer, nullptr);
    const auto& attachments = screen->mailComposer->message().attachments;
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].mimeType, "application/x-kzt-w");
    EXPECT_EQ(attachments[0].fileName, "Mar 1, 2026-Mar 4, 2026.kztw");
    EXPECT_EQ(screen->mailComposer->message().to, std::vector<std::string>{"coach@example.com"});
    // The export folder stays as long as the composer is open and goes when the composer finishes.
    EXPECT_EQ(tmpEntries().size(), 1u);
    EXPECT_EQ(screen->modalViewController(), screen->mailComposer.get()) << "the screen presents it";
    // A sent message yields the path of the file written for it. The result holds an optional,
    // which is why the path is read through two dereferences further down.
    auto written = screen->mailComposer->finish(platform::MailComposeResult::Sent);
    ASSERT_TRUE(written.ok() && written->has_value());
    EXPECT_TRUE(tmpEntries().empty());
    EXPECT_EQ(host.modalViewController(), nullptr);
    if (!testing_support::pythonPath())
        GTEST_SKIP();
    // Prints the subject, the plain text body, then per attachment its type, its name and the
    // names in the zip that it decodes to.
    const char* script = R"(
import sys, io, email, email.policy, zipfile
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(m['Subject'])
print(m.get_body(('plain',)).get_content().rstrip('\r\n'))
for part in m.iter_attachments():
    print(part.get_content_type(), part.get_filename())
    print(zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True))).namelist())
)";
    auto read = testing_support::runPython(script, {**written});
    ASSERT_EQ(read.status, 0) << read.output;
    // The same range appears in two styles: long dates in the message text, medium dates in the
    // file name.
    EXPECT_EQ(read.output,
              localized("history__ Exported binary workout file") +
                  "\nThe attached file contains exported workout data for dates: 'March 1, 2026' - "
                  "'March 4, 2026'\napplication/x-kzt-w Mar 1, 2026-Mar 4, 2026.kztw\n"
                  "['2026-03-01.day-archive', '2026-03-04.day-archive']\n");
}

// The body file by mail: the export address is its recipient from six characters on (characters,
// not bytes); a send that fails is said, one that is sent, saved or cancelled is not.
TEST_F(ExportTest, theExportAddressAndAFailedSend) {
    // One weight with its date gives the body export something to write.
    config.weights = {70.5f};
    config.weightsDates = {day(2026, 3, 1)};
    struct Case {
        std::optional<std::string> exportEmail;
        std::vector<std::string> recipients;
        platform::MailComposeResult result;
        bool alert;
    };
    const Case cases[] = {
        {std::nullopt, {}, platform::MailComposeResult::Sent, false},
        {"a@b.c", {}, platform::MailComposeResult::Cancelled, false},
        {"\u00e9@b.c", {}, platform::MailComposeResult::Saved, false},
        {"a@b.cd", {"a@b.cd"}, platform::MailComposeResult::Failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportEmail.value_or("<none>"));
        config.exportEmail = c.exportEmail;
        // Alerts pile up over the loop, so each case compares with the count from before its own
        // export.
        const size_t before = alerts().size();
        // The composer exists as soon as this returns, with no run loop in between, unlike in the
        // day export.
        screen->processBodyExportWithDestination(RAZReportsAndExport::kEmail);
        ASSERT_NE(screen->mailComposer, nullptr);
        EXPECT_EQ(screen->mailComposer->message().to, c.recipients);
        // A failed send answers with its error; the screen shows it.
        EXPECT_EQ(screen->mailComposer->finish(c.result).ok(), !c.alert);
        ASSERT_EQ(alerts().size(), before + (c.alert ? 1 : 0));
        if (c.alert) {
            EXPECT_EQ(alerts().back().first, localized("main__ Email send error"));
        }
        // The export folder goes whatever the result was: sent, cancelled, saved or failed.
        EXPECT_TRUE(tmpEntries().empty());
    }
}

// The file is a list that is read by position: weights at 0, their dates at 1. Kinds without data
// are still written as empty arrays, which keeps the positions of the others fixed.
TEST_F(ExportTest, theBodyFileIsEightArraysThatPlistlibReads) {
    config.weights = {70.5f, 71.0f};
    config.weightsDates = {day(2026, 3, 1), day(2026, 3, 2)};
    auto path = screen->archiveBodyToFileInPath(std::nullopt);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(std::filesystem::path(*path).filename(), "DareRadovurData.kztb");
    if (!testing_support::pythonPath())
        GTEST_SKIP();
    const char* script = R"(
import sys, plistlib
body = plistlib.load(open(sys.argv[1], 'rb'))
print(len(body), [len(a) for a in body], body[0], body[1][0].isoformat())
)";
    auto read = testing_support::runPython(script, {*path});
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "8 [2, 2, 0, 0, 0, 0, 0, 0] [70.5, 71.0] 2026-03-01T00:00:00\n");
}

TEST_F(ExportTest, theTableFollowsBodyDataAndTheHandOverAbility) {
    using Row = RAZReportsAndExport::Row;
    // A section that doesn't exist gives an empty list, so a wrong section count fails as a
    // mismatch instead of reading past the end.
    auto rowsOf = [&](size_t section) {
        std::vector<std::string> out;
        if (section < screen->tableData().size())
            for (auto& [row, text] : screen->tableData()[section].rows)
                out.push_back(text);
        return out;
    };
    ASSERT_EQ(screen->tableData().size(), 3u);
    EXPECT_EQ(rowsOf(1), (std::vector<std::string>{"1. Download Summit (FREE)", "2. Export history",
                                                   "3. Start using Summit"}));
    EXPECT_EQ(rowsOf(2).size(), 2u);
    // One chest measurement is enough to count as body data. It adds a row to both export lists
    // and moves "Start using Summit" from number 3 to 4.
    config.chests = {0.9f};
    screen->viewWillAppear(false);
    EXPECT_EQ(rowsOf(1), (std::vector<std::string>{"1. Download Summit (FREE)", "2. Export history",
                                                   "3. Export body tracker", "4. Start using Summit"}));
    ASSERT_FALSE(rowsOf(2).empty());
    EXPECT_EQ(rowsOf(2).back(), "Body tracker data");
    EXPECT_EQ(screen->table()->numberOfSections(), 3);
    // Without the ability to hand files over, the whole export section goes and its index becomes
    // -1. The two export rows go from the middle section too, although the body data is still
    // there, and the numbering closes up.
    DocumentInteractionController::setAvailable(false);
    screen->refreshView();
    ASSERT_EQ(screen->tableData().size(), 2u);
    EXPECT_EQ(rowsOf(1), (std::vector<std::string>{"1. Download Summit (FREE)", "2. Start using Summit"}));
    EXPECT_EQ(screen->binaryExportSection, -1);
    // Both rows lead to the same store page, so the list of opened addresses holds it twice.
    EXPECT_TRUE(screen->selectRow(Row::Download));
    EXPECT_TRUE(screen->selectRow(Row::Info));
    const std::vector<std::string> store(
        2, "itms-apps://store.invalid/WebObjects/MZStore.woa/wa/viewSoftware?id=1&mt=8");
    EXPECT_EQ(platform::Application::shared().openedURLs(), store);
}

// The migration export with no receiving application shows the Summit text once; the next
// failed hand-over shows the general text. A cancelled sheet starts nothing.
TEST_F(ExportTest, handOverFailuresAndCancelledSheets) {
    using Row = RAZReportsAndExport::Row;
    storeDay(2026, 3, 1);
    // The migration export asks for no destination: selecting the row starts it, and the run loop
    // then brings the failed hand-over.
    ASSERT_TRUE(screen->selectRow(Row::ExportHistory));
    platform::RunLoop::main().runFor(0.3);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].second, localized("RAZDocumentsController No Summit version installed in this "
                                            "device, please download Summit version first"));
    EXPECT_TRUE(tmpEntries().empty());
    // The same failure again, now by way of the destination sheet. The first alert has used up the
    // Summit text, so this one is general.
    ASSERT_TRUE(screen->selectRow(Row::AllStats));
    ASSERT_NE(screen->binaryExportDestination, nullptr);
    // Button 1 of the sheet chooses the hand-over to another application.
    EXPECT_TRUE(screen->binaryExportDestination->answer(1));
    platform::RunLoop::main().runFor(0.3);
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(
        alerts()[1].second,
        localized("RAZDocumentsController No applications to handle the file installed in this device"));

    // Button 2 cancels. The run loop still gets its time, so an export started by mistake would
    // show up as a third alert or a composer.
    ASSERT_TRUE(screen->selectRow(Row::AllStats));
    EXPECT_TRUE(screen->binaryExportDestination->answer(2));
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(alerts().size(), 2u);
    EXPECT_EQ(screen->mailComposer, nullptr);

    // With an application that takes day archives, the file is handed over and then removed.
    DocumentInteractionController::setReceivingExtensions({"kztw"});
    ASSERT_TRUE(screen->selectRow(Row::AllStats));
    EXPECT_TRUE(screen->binaryExportDestination->answer(1));
    platform::RunLoop::main().runFor(0.3);
    ASSERT_NE(screen->binaryInteractionController, nullptr);
    EXPECT_TRUE(screen->binaryInteractionController->isMenuVisible());
    // Choosing an application ends the hand-over: one file is recorded as passed on and its export
    // folder is removed.
    screen->binaryInteractionController->chooseApplication();
    ASSERT_EQ(DocumentInteractionController::handedOverFiles().size(), 1u);
    EXPECT_TRUE(tmpEntries().empty());
}

// A hand-over whose menu is still open takes its export folder with it when a new export
// replaces it or the screen lets its interface go. Folders an earlier run left behind go at
// launch; nothing else in the temporary folder does.
TEST_F(ExportTest, noExportFolderOutlivesItsHandOverOrTheRunThatMadeIt) {
    using Row = RAZReportsAndExport::Row;
    storeDay(2026, 3, 1);
    DocumentInteractionController::setReceivingExtensions({"kztw"});
    // The first round leaves its menu open. Finding one entry after the second round as well shows
    // that the new export removed the folder of the old one.
    for (int exportNumber = 1; exportNumber <= 2; ++exportNumber) {
        ASSERT_TRUE(screen->selectRow(Row::AllStats));
        EXPECT_TRUE(screen->binaryExportDestination->answer(1));
        platform::RunLoop::main().runFor(0.3);
        ASSERT_NE(screen->binaryInteractionController, nullptr);
        EXPECT_TRUE(screen->binaryInteractionController->isMenuVisible());
        EXPECT_EQ(tmpEntries().size(), 1u) << "export " << exportNumber;
    }
    // Unloading the interface must drop the second hand-over, whose menu is still open, along with
    // its folder.
    screen->unloadNib();
    EXPECT_TRUE(tmpEntries().empty());

    struct Entry {
        const char* name;
        bool folder;
        bool stays;
    };
    // Only a folder named in the form 8-4-4-4-12 with upper case hexadecimal digits is to go. The
    // other rows each break one condition: lower case, a digit too few, a plus for a dash, a plain
    // file instead of a folder, or an unrelated name.
    const Entry entries[] = {
        {"0C1F2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B", true, false},
        {"0c1f2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b", true, true},
        {"0C1F2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4", true, true},
        {"0C1F2A3B+4D5E-4F60-8A7B-9C0D1E2F3A4B", true, true},
        {"1D2E3F40-5A6B-4C7D-8E9F-A0B1C2D3E4F5", false, true},
        {"Crash Notices", true, true},
    };
    const std::filesystem::path tmp(platform::Home::tmp());
    for (const Entry& e : entries) {
        if (e.folder) {
            std::filesystem::create_directory(tmp / e.name);
            // A file inside makes the folder non-empty, so the removal has to take the contents
            // too.
            std::ofstream(tmp / e.name / "left.kztw") << "day";
        } else {
            std::ofstream(tmp / e.name) << "file";
        }
    }
    RAZReportsAndExport::removeLeftoverExportFolders();
    for (const Entry& e : entries)
        EXPECT_EQ(std::filesystem::exists(tmp / e.name), e.stays) << e.name;
}

// Stands in for the workout screens' range picker: keeps what the screen configured and
// answers with the range a user would have turned to.
class RecordedRangePicker final : public ExportRangePicker {
public:
    // Replaces the whole setup and counts the call. Dates chosen earlier are kept, so a picker
    // configured a second time still answers with them until a test changes them.
    void configure(ExportRangeSetup given) override {
        setup = std::move(given);
        ++configured;
    }
    // A bare page, there so that tests can recognise by its address which controller was
    // presented.
    platform::ViewController& screen() override { return page; }
    // Until a test chooses a date, the picker answers with the start it was configured with, like
    // a user who leaves the wheel alone. The end works the same way.
    CalendarDate startDate() const override { return chosenStart ? *chosenStart : setup.startDate; }
    CalendarDate endDate() const override { return chosenEnd ? *chosenEnd : setup.endDate; }

    ExportRangeSetup setup;
    int configured = 0;
    std::optional<CalendarDate> chosenStart;
    std::optional<CalendarDate> chosenEnd;
    platform::ViewController page;
};

// Opens "Stats for period" with a recorded picker; the picker, or null when none was shown.
RecordedRangePicker* openRangePicker(RAZReportsAndExport& screen) {
    // The factory stays in the screen after this function returns, so the slot it writes to is
    // shared with it; a captured reference to a local would dangle.
    auto made = std::make_shared<RecordedRangePicker*>(nullptr);
    screen.makeDateRangePicker = [made](Config&) {
        auto picker = std::make_unique<RecordedRangePicker>();
        *made = picker.get();
        return picker;
    };
    // Selecting the row runs the factory, which fills the slot and passes ownership to the screen.
    // The pointer returned only observes, so it may be used just as long as the screen keeps the
    // picker.
    return screen.selectRow(RAZReportsAndExport::Row::StatsForPeriod) ? *made : nullptr;
}

TEST_F(ExportTest, statsForPeriodConfiguresThePickerOnTheStoredRange) {
    using Row = RAZReportsAndExport::Row;
    // The first and last stored days become both the limits of the picker and its initial choice.
    storeDay(2026, 3, 2);
    storeDay(2026, 3, 5);
    RecordedRangePicker* made = openRangePicker(*screen);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(host.modalViewController(), &made->page);
    const ExportRangeSetup& setup = made->setup;
    EXPECT_EQ(setup.min, (CalendarDate{2026, 3, 2}));
    EXPECT_EQ(setup.max, (CalendarDate{2026, 3, 5}));
    EXPECT_EQ(setup.startDate, (CalendarDate{2026, 3, 2}));
    EXPECT_EQ(setup.endDate, (CalendarDate{2026, 3, 5}));
    EXPECT_EQ(setup.actionButtonTitle, "Generate");
    EXPECT_EQ(setup.dismissButtonTitle, "Cancel");
    EXPECT_EQ(setup.mainTitle, "Export dates");
    EXPECT_EQ(setup.startDateComment, "Choose begin date to export");

    // Only the start is moved. The end falls back to the configured March 5, so the range taken
    // over must be March 4 to March 5.
    made->chosenStart = CalendarDate{2026, 3, 4};
    // Stands for a tap on Generate: the picker leaves, the range reaches the screen and the
    // destination sheet opens.
    setup.action();
    EXPECT_EQ(host.modalViewController(), nullptr);
    ASSERT_NE(screen->binaryExportDestination, nullptr);
    EXPECT_EQ(screen->binaryExportStart, (CalendarDate{2026, 3, 4}));
    EXPECT_EQ(screen->binaryExportEnd, (CalendarDate{2026, 3, 5}));

    // The picker is kept and configured afresh; its Cancel only leaves.
    screen->binaryExportDestination.reset();
    ASSERT_TRUE(screen->selectRow(Row::StatsForPeriod));
    // A count of 2 on the same object shows that the screen reused its picker instead of asking
    // the factory for another.
    EXPECT_EQ(made->configured, 2);
    made->setup.dismiss();
    EXPECT_EQ(host.modalViewController(), nullptr);
    EXPECT_EQ(screen->binaryExportDestination, nullptr);
}

// A range picked in one zone and exported after a change of zone west: the export holds the dates
// the user saw in the picker, not the dates their midnights fall on in the new zone.
TEST_F(ExportTest, aPickedRangeKeepsItsDatesAcrossAZoneChange) {
    // In early March this zone is one hour ahead of London, so midnight of March 2 here is 23:00
    // on March 1 there. A range kept as moments would turn into March 1 to March 2 after the
    // change.
    ScopedTimeZone east("Europe/Ljubljana");
    // Puts today, March 5, after the days stored below, and does so in the eastern zone.
    m_clock.setNow(platform::Calendar::localDate(2026, 3, 5, 10, 0));
    // March 1 and March 4 have files too, so a range shifted by a day in either direction would
    // find something and show up in the names.
    for (int date = 1; date <= 4; ++date)
        storeDay(2026, 3, date);
    RecordedRangePicker* made = openRangePicker(*screen);
    ASSERT_NE(made, nullptr);
    made->chosenStart = CalendarDate{2026, 3, 2};
    made->chosenEnd = CalendarDate{2026, 3, 3};
    made->setup.action();
    // The zone changes between picking and exporting. Being declared later, this scope also ends
    // before the eastern one.
    ScopedTimeZone west("Europe/London");
    auto path = screen->archiveBinaryToFileInPath(std::nullopt);
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(std::filesystem::path(*path).filename(), "Mar 2, 2026-Mar 3, 2026.kztw");
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 missing";
    auto listed = testing_support::runPython(
        "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist())", {*path});
    EXPECT_EQ(listed.output, "['2026-03-02.day-archive', '2026-03-03.day-archive']\n");
}

} // namespace

namespace {

// On the device's screen: the three sections' rows as a person sees them, and the destination
// sheet over them.
TEST_F(ExportTest, theScreenOnTheDevice) {
    platform::Window window;
    window.setRootViewController(screen.get());
    window.makeKeyAndVisible();
    // Makes the screen itself the place where modal views appear, so the destination sheet lands
    // in the window that the device draws.
    config.modalHook = OpaqueHandle::of<platform::ViewController>(screen.get());
    storeDay(2026, 3, 1);
    platform::Screen device(window);
    const std::string dump = device.textDump();
    for (const char* row : {"1. Download Summit (FREE)", "2. Export history", "3. Start using Summit",
                            "All Stats", "Stats for period"})
        EXPECT_NE(dump.find(row), std::string::npos) << row << "\n" << dump;
    // The information row holds the icon and the whole description, in lines that fit beside it.
    EXPECT_NE(dump.find("Zirezudiz Summit keeps your"), std::string::npos) << dump;
    // The closing quote belongs to the dump, so this matches only if the description is there to
    // its very end.
    EXPECT_NE(dump.find("few steps.\""), std::string::npos) << dump;
    platform::TableViewCell* info = screen->table()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(info, nullptr);
    const platform::ImageView* icon = nullptr;
    const platform::Label* description = nullptr;
    // The parts are found by their identifiers; the casts then check that they are of the expected
    // kinds.
    for (platform::View* part : info->contentView().subviews()) {
        if (part->accessibilityIdentifier() == "iconImageView")
            icon = dynamic_cast<const platform::ImageView*>(part);
        if (part->accessibilityIdentifier() == "descLabel")
            description = dynamic_cast<const platform::Label*>(part);
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->frame(), platform::Rect(10, 10, 60, 60));
    ASSERT_NE(description, nullptr);
    const platform::Rect text = description->frame();
    // The description must fit its label in width and end above the lower edge of the row. The
    // check for a line break below makes sure it really is wrapped over several lines.
    EXPECT_LE(description->font().measure(description->text()).width, text.width());
    EXPECT_LE(text.maxY(), info->frame().height());
    EXPECT_GT(std::count(description->text().begin(), description->text().end(), '\n'), 0);
    ASSERT_TRUE(screen->selectRow(RAZReportsAndExport::Row::AllStats));
    ASSERT_NE(screen->binaryExportDestination, nullptr);
    EXPECT_EQ(screen->binaryExportDestination->actionSheetStyle(),
              platform::ActionSheet::Style::BlackTranslucent);
    const std::string withSheet = device.textDump();
    EXPECT_NE(withSheet.find("Choose exported file destination:"), std::string::npos) << withSheet;
    EXPECT_TRUE(device.writePng(ZZ_BINARY_DIR "/tests/sharing/share/export-screen.png").ok());
    // The window ends with this body, but the screen lives on until TearDown, so the two are
    // separated here and the configuration gives up its handle to the screen.
    window.setRootViewController(nullptr);
    config.modalHook = OpaqueHandle();
}

// A memory warning while the screen is away lets its interface go; when it shows again it loads
// the file anew and the information row is the new file's own cell, whole, in its place. Away
// means popped, or on top of its stack in a tab that another tab hides.
TEST_F(ExportTest, anInterfaceLetGoComesBackWholeOnTheNextAppearance) {
    platform::ViewController menu;
    platform::ViewController otherTab;
    platform::NavigationController stack(menu);
    platform::TabBarController tabs;
    tabs.setViewControllers({&stack, &otherTab}, false);
    platform::Window window;
    window.setRootViewController(&tabs);
    window.makeKeyAndVisible();
    platform::Screen device(window);
    // Pushing the screen onto the visible stack loads its interface, which creates the information
    // cell that the table then shows in its first row.
    stack.pushViewController(*screen, false);
    ASSERT_NE(screen->infoCell, nullptr);
    EXPECT_EQ(screen->table()->cellForRowAtIndexPath({0, 0}), screen->infoCell);

    // Entries of this list and the next belong together by index: back[0] undoes away[0], and
    // back[1] undoes away[1].
    const std::function<void()> away[] = {
        [&] { stack.popViewControllerAnimated(false); },
        [&] { tabs.userSelectIndex(1); },
    };
    const std::function<void()> back[] = {
        [&] { stack.pushViewController(*screen, false); },
        [&] { tabs.userSelectIndex(0); },
    };
    for (size_t way = 0; way < std::size(away); ++way) {
        SCOPED_TRACE(way == 0 ? "popped" : "another tab");
        away[way]();
        // Sent while the screen is out of sight, which is when it may drop its interface. The
        // pointers into the old interface must be null afterwards, and selecting a row must be
        // refused instead of reaching a table that is gone.
        platform::Application::shared().memoryWarning();
        EXPECT_FALSE(screen->isNibLoaded);
        EXPECT_EQ(screen->table(), nullptr);
        EXPECT_EQ(screen->infoCell, nullptr);
        EXPECT_FALSE(screen->selectRow(RAZReportsAndExport::Row::AllStats));

        // Appearing again loads a new interface. Comparing the first row's cell with infoCell
        // makes sure the table shows the new cell and not one left from before.
        back[way]();
        ASSERT_TRUE(screen->isNibLoaded);
        ASSERT_NE(screen->table(), nullptr);
        EXPECT_EQ(screen->table()->frame(), screen->view().bounds());
        EXPECT_EQ(screen->table()->cellForRowAtIndexPath({0, 0}), screen->infoCell);
        ASSERT_NE(screen->descLabel, nullptr);
        EXPECT_LE(screen->descLabel->frame().maxY(), screen->infoCell->frame().height());
        const std::string dump = device.textDump();
        EXPECT_NE(dump.find("exportTable"), std::string::npos) << dump;
        EXPECT_NE(dump.find("few steps.\""), std::string::npos) << dump;
    }
    // Both ways back leave the screen on the stack. It is popped here and the window cleared,
    // because the stack, the tabs and the window end with this body while the screen lives on
    // until TearDown.
    stack.popViewControllerAnimated(false);
    window.setRootViewController(nullptr);
}

} // namespace
