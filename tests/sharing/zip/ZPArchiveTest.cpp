/*
 * Tests the archive classes from the outside: path helpers, whole zip and unzip jobs run by
 * ZPFileArchive::process, round trips through memory, and the log filter. Jobs report through a
 * delegate, and the tests compare its recorded events in order as well as the files left on disk.
 * Each file test works in its own temporary folder. The main bundle path and the logger's minimum
 * level are shared by the whole process, so the tests that change them set them again at the end.
 */
#include "ZipTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "sharing/zip/ZPDataArchive.h"
#include "sharing/zip/ZPFileArchive.h"
#include "sharing/zip/ZPLog.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
using platform::Data;

// The two helpers count differently. Expansion folders go on with 1, so with ".ZipBox" and
// ".ZipBox 1" taken the next is ".ZipBox 2". uniquify starts at 2 and puts the number before the
// extension, or at the end of a name without one.
TEST(ZPArchiveHelpers, expansionDirectoriesAndUniqueNamesCountOn) {
    ziptest::TempFolder folder;
    ZPDataArchive archive;
    EXPECT_EQ(archive.uniqueExpansionDirectoryIn(folder.path().string()), folder / ".ZipBox");
    fs::create_directory(folder / ".ZipBox");
    fs::create_directory(folder / ".ZipBox 1");
    EXPECT_EQ(archive.uniqueExpansionDirectoryIn(folder.path().string()), folder / ".ZipBox 2");

    EXPECT_EQ(ZPArchive::uniquify(folder / "report.zip"), folder / "report.zip");
    ziptest::writeText(folder / "report.zip", "");
    ziptest::writeText(folder / "report 2.zip", "");
    EXPECT_EQ(ZPArchive::uniquify(folder / "report.zip"), folder / "report 3.zip");
    ziptest::writeText(folder / "README", "");
    EXPECT_EQ(ZPArchive::uniquify(folder / "README"), folder / "README 2");
}

// The existing notes.txt must keep its place, so the extracted one moves up as "notes 2.txt" while
// "other" keeps its name. The __MACOSX folder is dropped together with the emptied expansion
// folder.
TEST(ZPArchiveHelpers, cleanUpMovesItemsUpUnderFreeNames) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "notes.txt", "already here");
    ziptest::writeText(folder / ".ZipBox/notes.txt", "extracted");
    ziptest::writeText(folder / ".ZipBox/other", "x");
    ziptest::writeText(folder / ".ZipBox/__MACOSX/._notes.txt", "fork");
    ZPDataArchive archive;
    archive.cleanUpExpansionDirectory(folder / ".ZipBox");
    EXPECT_FALSE(fs::exists(folder / ".ZipBox"));
    EXPECT_EQ(ziptest::readBytes(folder / "notes 2.txt"),
              (Data{'e', 'x', 't', 'r', 'a', 'c', 't', 'e', 'd'}));
    EXPECT_TRUE(fs::exists(folder / "other"));
    EXPECT_FALSE(fs::exists(folder / "__MACOSX"));
}

TEST(ZPArchiveHelpers, validArchiveLooksAtTheFirstSignature) {
    ziptest::TempFolder folder;
    ziptest::writeBytes(folder / "a.zip", Data{0x50, 0x4B, 0x03, 0x04, 0});
    // This is the signature of an end record, with which a ZIP without entries begins. Such a file
    // does not count as valid here, because only a local file header is accepted at the start.
    ziptest::writeBytes(folder / "b.zip", Data{0x50, 0x4B, 0x05, 0x06});
    ziptest::writeBytes(folder / "c.zip", Data{0x50, 0x4B});
    EXPECT_TRUE(ZPArchive::validArchiveAtPath(folder / "a.zip"));
    EXPECT_FALSE(ZPArchive::validArchiveAtPath(folder / "b.zip"));
    EXPECT_FALSE(ZPArchive::validArchiveAtPath(folder / "c.zip"));
    EXPECT_FALSE(ZPArchive::validArchiveAtPath(folder / "missing.zip"));
}

namespace {

// Overrides a single callback, so it compiles only while the others have default bodies in
// ZPArchiveDelegate.
class EndOnly : public ZPArchiveDelegate {
public:
    void onZPArchiveDidEndZip(ZPArchive&) override { ++ends; }
    int ends = 0;
};

// Writes each callback as one line of text, so a test can check order, arguments and missing calls
// with a single comparison.
class Everything : public ZPArchiveDelegate {
public:
    bool zpDelegateWantsSizes() override { return true; }
    void onZPArchiveDidBeginZip(ZPArchive&) override { events.push_back("begin zip"); }
    void onZPArchiveDidBeginUnzip(ZPArchive&) override { events.push_back("begin unzip"); }
    void willZipPath(ZPArchive&, const std::string& p) override {
        // Zipping reports the path on disk, which holds the random temporary folder, so only the
        // file name is kept. Unzipping reports the entry name, which can be compared as it is.
        events.push_back("zip " + fs::path(p).filename().string());
    }
    void willUnzipPath(ZPArchive&, const std::string& p) override { events.push_back("unzip " + p); }
    void onZPArchiveDidEndZip(ZPArchive&) override { events.push_back("end zip"); }
    void onZPArchiveDidEndUnzip(ZPArchive&) override { events.push_back("end unzip"); }
    void onZPArchiveDidFail(ZPArchive&) override { events.push_back("fail"); }
    void didUpdateTotalSize(ZPArchive&, uint64_t n) override {
        events.push_back("size " + std::to_string(n));
    }
    void didUpdateTotalCount(ZPArchive&, uint64_t n) override {
        events.push_back("count " + std::to_string(n));
    }
    void didUpdateBytesWritten(ZPArchive&, uint64_t n) override {
        events.push_back("bytes " + std::to_string(n));
    }
    std::vector<std::string> events;
};

} // namespace

TEST(ZPFileArchiveProcess, zipsASelectionAndUnzipsItBack) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "a.day", "first day");
    ziptest::writeText(folder / "b.day", "second day");
    EndOnly endOnly;
    // Two paths have no name in common, so the archive takes the general name "Archive.zip" beside
    // them.
    auto zipped = ZPFileArchive::process({folder / "a.day", folder / "b.day"}, false, nullptr, &endOnly);
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->archivePath, folder / "Archive.zip");
    EXPECT_EQ(endOnly.ends, 1);

    Everything everything;
    // The same call unzips when its only path is an archive. The 19 is the uncompressed total, 9 +
    // 10 characters, so it is not on the same scale as the compressed counts of 17 and 18.
    auto unzipped = ZPFileArchive::process({folder / "Archive.zip"}, false, nullptr, &everything);
    ASSERT_TRUE(unzipped);
    // Unzipping counts the compressed bytes it reads.
    EXPECT_EQ(everything.events,
              (std::vector<std::string>{"size 19", "count 2", "begin unzip", "unzip a.day", "bytes 17",
                                        "unzip b.day", "bytes 18", "end unzip"}));
    // The job leaves its files in the expansion folder; moving them up is the separate step of
    // cleanUpExpansionDirectory. The originals are therefore still there to compare with.
    EXPECT_EQ(ziptest::readBytes(folder / ".ZipBox/b.day"), ziptest::readBytes(folder / "b.day"));

    Everything single;
    auto one = ZPFileArchive::process({folder / "a.day"}, false, nullptr, &single);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->archivePath, folder / "a.zip");
    // A single file gives its own name to the archive, with the extension replaced. Zipping counts
    // the bytes read, here the 9 characters of "first day", and this job reports no size or count.
    EXPECT_EQ(single.events, (std::vector<std::string>{"begin zip", "zip a.day", "bytes 9", "end zip"}));

    Everything failing;
    auto missing = ZPFileArchive::process({folder / "a.day", folder / "gone"}, false, nullptr, &failing);
    // A failed job still returns an archive object, so a non-null result does not mean success.
    // The outcome is known from the fail event, which has to come last.
    ASSERT_TRUE(missing);
    EXPECT_EQ(failing.events.back(), "fail");
    EXPECT_FALSE(fs::exists(missing->archivePath)) << "a failed job leaves no archive";
}

TEST(ZPFileArchiveProcess, severalPathsGoIntoTheLocalisedArchiveName) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "a.day", "first day");
    ziptest::writeText(folder / "b.day", "second day");
    ziptest::writeText(folder / "bundle/Localizable.strings", "\"Archive\" = \"Sammlung\";\n");
    struct Case {
        const char* name;
        std::string bundle;
        const char* archive;
    };
    // The order of the rows matters: the second creates Archive.zip, so the third, which falls
    // back to the same word, has to move on to "Archive 2.zip".
    const Case cases[] = {
        {"translated", folder / "bundle", "Sammlung.zip"},
        {"the application's table", ZZ_SOURCE_DIR "/resources", "Archive.zip"},
        {"no table: the key itself", folder / "nothing", "Archive 2.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Bundle::setMainPath(c.bundle);
        auto archive = ZPFileArchive::process({folder / "a.day", folder / "b.day"}, false, nullptr, nullptr);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->archivePath, folder / c.archive);
    }
    // The main path outlives this test, so it is set to the usual resources for the tests that run
    // after it.
    platform::Bundle::setMainPath("resources");
}

TEST(ZPResourceForks, theFlagChangesNothingWhereFilesHaveNoForks) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "a.day", "first day");
    ziptest::writeText(folder / "__MACOSX/._a.day", "fork of a Mac file");
    std::vector<std::string> paths{folder / "a.day", folder / "__MACOSX"};
    Data written[2];
    for (bool fork : {false, true}) {
        SCOPED_TRACE(fork ? "with forks" : "without forks");
        std::string path = folder / (fork ? "forks.zip" : "plain.zip");
        auto archive = ZPFileArchive::archiveWithArchivePath(path);
        // The folder is passed as the base, so entry names are relative to it. Three entries
        // result from two paths: a.day, the __MACOSX folder itself and the file inside it.
        ASSERT_EQ(archive->deflateFiles(paths, folder.path().string(), fork), 1);
        written[fork] = ziptest::readBytes(path);
        ASSERT_EQ(archive->centralDirectory.size(), 3u);
        EXPECT_FALSE(archive->centralDirectory[0].isResourceFork());
        EXPECT_TRUE(archive->centralDirectory[1].isResourceFork());
        EXPECT_TRUE(archive->centralDirectory[2].isResourceFork());

        // Fork entries come out as the plain files they are here.
        ASSERT_EQ(archive->inflateToDirectory(folder / (fork ? "out-forks" : "out-plain"), fork), 1);
        EXPECT_EQ(ziptest::readBytes(folder / (fork ? "out-forks" : "out-plain") + "/__MACOSX/._a.day"),
                  ziptest::readBytes(folder / "__MACOSX/._a.day"));
    }
    // Comparing whole archives covers names, order, times and attributes as well as the contents.
    EXPECT_EQ(written[0], written[1]);
}

TEST(ZPDataArchiveRoundTrip, entriesComeBackWithTheirAttributes) {
    ziptest::TempFolder folder;
    ziptest::ZoneScope zone("UTC");
    ZPDataArchive archive;
    ZPFileAttributes attributes;
    attributes.posixPermissions = 0600;
    // This is 2012-03-04 05:06:08 UTC. The second is even, so the two-second steps of the DOS time
    // field bring it back exactly; an odd one would return a second early.
    attributes.modificationDate = platform::Date::fromUnixTime(1330837568);
    EXPECT_EQ(archive.deflateData(Data{1, 2, 3}, "", nullptr), -1) << "a name is required";
    ASSERT_EQ(archive.deflateData(Data{}, "empty", &attributes), 1);
    // 70000 is more than 16 bits can hold, so the size must pass through the full 32-bit fields.
    // The slash in the name makes the later extraction create a subfolder.
    ASSERT_EQ(archive.deflateData(Data(70000, 7), "sub/sevens", &attributes), 1);

    auto back = ZPDataArchive::archiveWithArchiveData(archive.data());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->inflateAll(), 1);
    ASSERT_EQ(back->inflatedFiles.size(), 2u);
    EXPECT_EQ(back->inflatedFiles[0].path, "empty");
    EXPECT_TRUE(back->inflatedFiles[0].fileData.empty());
    EXPECT_EQ(back->inflatedFiles[1].fileData, Data(70000, 7));
    EXPECT_EQ(back->inflatedFiles[1].fileAttributes.posixPermissions, 0600u);
    EXPECT_EQ(back->inflatedFiles[1].fileAttributes.modificationDate, attributes.modificationDate);

    // Appending to an archive read from bytes keeps what was there.
    ASSERT_EQ(back->deflateData(Data{'z'}, "last", nullptr), 1);
    auto again = ZPDataArchive::archiveWithArchiveData(back->data());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->inflateAll(), 1);
    EXPECT_EQ(again->inflatedFiles.size(), 3u);

    // The second argument leaves no trace in the result, as the files land in .ZipBox whatever it
    // says. The target folder itself must exist already, otherwise the call returns -1.
    ASSERT_EQ(again->inflateInFolder(folder.path().string(), "ignored", false), 1);
    EXPECT_EQ(ziptest::readBytes(folder / ".ZipBox/sub/sevens"), Data(70000, 7));
    EXPECT_EQ(fs::status(folder / ".ZipBox/sub/sevens").permissions(), fs::perms(0600));
    EXPECT_EQ(again->inflateInFolder(folder / "missing", "", false), -1);
}

TEST(ZPLogLevels, linesBelowTheMinimumOrWithoutALabelAreDropped) {
    ZPLog& log = ZPLog::sharedInstance();
    EXPECT_EQ(&log, &ZPLog::sharedInstance());
    EXPECT_EQ(log.minimumLevel(), 2u);
    platform::LogCapture capture;
    // With a minimum of 2, levels 0 and 1 are too low and 4 has no label, so just 2 and 3 remain.
    // The line number is 40 plus the level, which ties each line of output to its call.
    for (uint32_t level : {0u, 1u, 2u, 3u, 4u})
        log.logFile("/src/ZipBox/ZPFileArchive.m", 40 + level, level, "level " + std::to_string(level));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    std::regex format(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] <ERROR-> level 2 \(ZPFileArchive\.m:42\))");
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    EXPECT_NE(lines[1].find("<Notice> level 3 (ZPFileArchive.m:43)"), std::string::npos);

    capture.clear();
    log.setMinimumLevel(7);
    // An invalid level is reported and leaves the old one in force.
    EXPECT_EQ(log.minimumLevel(), 2u);
    EXPECT_TRUE(capture.contains("Invalid logging level: 7. Old value <ERROR-> unchanged."));
    log.setMinimumLevel(1);
    log.logFile("x.m", 1, 1, "debug now shows");
    EXPECT_TRUE(capture.contains("<Debug-> debug now shows"));
    // The logger is a singleton, so the raised verbosity would otherwise carry over into later
    // tests, and the default checked above would no longer hold.
    log.setMinimumLevel(2);
}
