/*
 * Checks the archives that ZPFileArchive writes, byte by byte where the layout is fixed and
 * otherwise by reading them back with Python, unzip or a second archive object. Most tests put
 * source files in a temporary folder, add them with deflateFile using that folder as the base
 * path, and then look at the file on disk or at the object's centralDirectory. Results follow one
 * convention: 1 for added, 0 for cancelled, -1 for failed. Delegates and invokers are attached as
 * plain pointers to locals, so they have to outlive the calls that use them.
 */
#include "sharing/zip/ZPFileArchive.h"

#include "ZipTestSupport.h"
#include "platform/foundation/Log.h"
#include "sharing/zip/ZPAdditions.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::Data;
using ziptest::le16;
using ziptest::le32;

namespace {

// 2012-03-04 05:06:08 UTC: MS-DOS time 0x28C4, date 0x4064.
constexpr time_t kStamp = 1330837568;

// Reads two digits at every third character, so exactly one separator must follow each byte. The
// string pieces in the tests end in a space for this reason: joined without it, every later pair
// would be read one character off.
Data hexBytes(const std::string& hex) {
    Data out;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Pins the mode and modification time that end up in the headers, so the expected bytes depend on
// neither the umask nor the clock. For kStamp the time is 5<<11 | 6<<5 | 8/2 = 0x28C4 and the date
// is (2012-1980)<<9 | 3<<5 | 4 = 0x4064.
void stamp(const std::string& path, mode_t mode) {
    ::chmod(path.c_str(), mode);
    struct timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// Gives each test its own empty folder and a fixed time zone; zip() is the short way to an archive
// when only its bytes matter.
class ZPFileArchiveWriting : public ::testing::Test {
protected:
    // Writes the files, zips them one by one relative to the folder, and returns the archive bytes.
    Data zip(const std::vector<std::pair<std::string, std::string>>& files) {
        // An archive already at this path would be opened and extended, so a second call in the
        // same test has to start by removing it.
        fs::remove(folder / "out.zip");
        auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
        for (const auto& [name, content] : files) {
            ziptest::writeText(folder / name, content);
            stamp(folder / name, 0644);
            // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
            // that returns void.
            EXPECT_EQ(archive->deflateFile(folder / name, folder.path().string(), false), 1);
        }
        // The archive object is still alive here, so the bytes are complete only because
        // deflateFile finishes the file before it returns.
        return ziptest::readBytes(folder / "out.zip");
    }

    // MS-DOS timestamps hold local time without a zone; under any other zone the same kStamp would
    // give different header bytes.
    ziptest::ZoneScope zone{"UTC"};
    ziptest::TempFolder folder;
};

TEST_F(ZPFileArchiveWriting, oneTenByteFileGivesTheExactArchive) {
    Data bytes = zip({{"a.txt", "0123456789"}});
    // The offsets follow from the parts: 30 header bytes + 5 name bytes + 18 data bytes put the
    // directory at 53 (0x35), and its single entry takes 46 + 5 = 51 bytes (0x33).
    Data expected = hexBytes(
        // local header: version 20, flag 0, method 8, time, date, CRC, sizes 18 and 10, name length 5
        "50 4b 03 04 14 00 00 00 08 00 c4 28 64 40 c6 c7 84 a6 12 00 00 00 0a 00 00 00 05 00 00 00 "
        "61 2e 74 78 74 "
        // the deflate stream: data, sync-flush marker, final empty block
        "32 30 34 32 36 31 35 33 b7 b0 04 00 00 00 ff ff 03 00 "
        // central directory header: made by 0x0315, external attributes 0x81A44000, offset 0
        "50 4b 01 02 15 03 14 00 00 00 08 00 c4 28 64 40 c6 c7 84 a6 12 00 00 00 0a 00 00 00 05 00 "
        "00 00 00 00 00 00 00 00 00 40 a4 81 00 00 00 00 61 2e 74 78 74 "
        // end record: 1 entry, directory of 51 bytes at 53, the 27-byte comment
        "50 4b 05 06 00 00 00 00 01 00 01 00 33 00 00 00 35 00 00 00 1b 00 ");
    // The comment's 27 characters match the length 0x1b that closes the end record, and no
    // terminating zero is written after them.
    std::string comment = "Archive created with ZipBox";
    expected.insert(expected.end(), comment.begin(), comment.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(ZPFileArchiveWriting, shortFilesEndWithSyncMarkerAndFinalBlock) {
    struct Case {
        const char* name;
        std::string content;
        std::string stream;
        uint32_t crc;
    };
    // An empty file still goes through deflate: method 8, two bytes of stream and CRC 0, not a
    // stored entry of size 0.
    const Case cases[] = {
        {"empty file: the final empty block only", "", "03 00 ", 0},
        {"ten digits", "0123456789", "32 30 34 32 36 31 35 33 b7 b0 04 00 00 00 ff ff 03 00 ", 0xA684C7C6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data bytes = zip({{"f", c.content}});
        Data stream = hexBytes(c.stream);
        // Fixed offsets in the local header: method at 8, CRC at 14, compressed size at 18,
        // uncompressed size at 22. The name "f" is one byte, so the data starts at 30 + 1 = 31.
        EXPECT_EQ(le16(bytes, 8), 8u);
        EXPECT_EQ(le32(bytes, 14), c.crc);
        EXPECT_EQ(le32(bytes, 18), stream.size());
        EXPECT_EQ(le32(bytes, 22), c.content.size());
        EXPECT_EQ(Data(bytes.begin() + 31, bytes.begin() + 31 + static_cast<ptrdiff_t>(stream.size())),
                  stream);
    }
}

TEST_F(ZPFileArchiveWriting, largeFileIsCompressedInBlocksWithSyncFlushes) {
    // 600,000 bytes go in as 262,144 + 262,144 + 75,712 bytes, each closed by a sync flush, then an
    // empty finishing step; Python's zlib fed the same way is the reference stream.
    std::string content(600000, '\0');
    // A fixed seed makes the content the same on every run. The unsigned product wraps modulo
    // 2^32, and the shift takes the upper bits because the low bits of such a generator repeat
    // quickly. The modulus 19 is the length of the character string and must change with it.
    uint32_t seed = 12345;
    for (size_t i = 0; i < content.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        content[i] = "0123456789.,;:steps"[(seed >> 16) % 19];
    }
    Data bytes = zip({{"big.bin", content}});
    uint32_t compressed = le32(bytes, 18);
    // The data starts after the 30 header bytes and the 7 bytes of "big.bin".
    Data stream(bytes.begin() + 30 + 7, bytes.begin() + 30 + 7 + compressed);
    EXPECT_EQ(le32(bytes, 22), 600000u);
    EXPECT_EQ(le32(bytes, 14), zp_crc32(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    // The last sync flush ends in 00 00 ff ff, and finishing with no input left adds only the
    // empty final block 03 00.
    EXPECT_EQ(Data(stream.end() - 6, stream.end()), hexBytes("00 00 ff ff 03 00 "));

    ziptest::writeBytes(folder / "stream.bin", stream);
    // Window bits of -15 ask for a raw deflate stream without the zlib header and checksum, as zip
    // entries need. Level, block size and flush mode all shape the output, so a change to one of
    // them in the archive code has to be repeated here.
    std::string script =
        "import zlib,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "c=zlib.compressobj(9,zlib.DEFLATED,-15,8)\n"
        "o=b''.join(c.compress(d[i:i+262144])+c.flush(zlib.Z_SYNC_FLUSH) for i in range(0,len(d),262144))\n"
        "o+=c.flush(zlib.Z_FINISH)\n"
        "print('same' if o==open(sys.argv[2],'rb').read() else 'differs')\n";
    auto result = testing_support::runPython(script, {folder / "big.bin", folder / "stream.bin"});
    EXPECT_EQ(result.output, "same\n");
}

TEST_F(ZPFileArchiveWriting, directoriesAndLinksAreStoredEntries) {
    fs::create_directory(folder / "d");
    stamp(folder / "d", 0755);
    // The target is the relative name "d", which makes the link's data exactly one byte, whatever
    // the temporary folder is called.
    fs::create_directory_symlink("d", folder / "link");
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    EXPECT_EQ(archive->deflateFile(folder / "d", folder.path().string(), false), 1);
    EXPECT_EQ(archive->deflateFile(folder / "link", folder.path().string(), false), 1);
    ASSERT_EQ(archive->centralDirectory.size(), 2u);

    // Both references are taken after the last entry has been added, so the list does not grow
    // while they are in use.
    const ZPCDHeader& directory = archive->centralDirectory[0];
    EXPECT_EQ(directory.filename(), "d/");
    EXPECT_EQ(directory.compressionMethod, 0u);
    EXPECT_EQ(directory.versionNeededToExtract, 10u);
    EXPECT_EQ(directory.compressedSize(), 0u);
    EXPECT_EQ(directory.crc, 0u);
    // The upper half is the Unix mode: directory type 0x4000 plus 0755 (0x1ED) gives 0x41ED.
    EXPECT_EQ(directory.externalFileAttributes, 0x41ED4000u);

    const ZPCDHeader& link = archive->centralDirectory[1];
    EXPECT_EQ(link.filename(), "link");
    EXPECT_EQ(link.compressionMethod, 0u);
    EXPECT_EQ(link.versionNeededToExtract, 10u);
    EXPECT_EQ(link.uncompressedSize(), 1u);
    EXPECT_EQ(link.crc, zp_crc32(reinterpret_cast<const uint8_t*>("d"), 1));
    // The top four bits are the file type, 0xA for a symbolic link. The permission bits below them
    // are left unchecked.
    EXPECT_EQ(link.externalFileAttributes >> 28, 0xAu);
    Data bytes = ziptest::readBytes(folder / "out.zip");
    EXPECT_EQ(bytes[link.localHeaderOffset() + 30 + 4], 'd') << "the link's target is its data";
}

// The base is removed only when it matches whole leading path components; otherwise the full path
// is kept without its first slash. So "/tmp/xy/f.txt" under "/tmp/x" becomes "tmp/xy/f.txt" and
// not "y/f.txt".
TEST(ZPArchiveNaming, entryNamesAreRelativeToTheBasePath) {
    struct Case {
        const char* name;
        const char* path;
        const char* base;
        const char* entry;
    };
    static constexpr Case cases[] = {
        {"base without slash", "/tmp/x/2026-03-01.day-archive", "/tmp/x", "2026-03-01.day-archive"},
        {"base with slash", "/tmp/x/2026-03-01.day-archive", "/tmp/x/", "2026-03-01.day-archive"},
        {"directory keeps its slash", "/tmp/x/d/", "/tmp/x", "d/"},
        {"nested", "/tmp/x/d/e/f.txt", "/tmp/x", "d/e/f.txt"},
        {"outside the base keeps its path", "/var/y/f.txt", "/tmp/x", "var/y/f.txt"},
        {"base found further in is not a prefix", "/a/tmp/x/f.txt", "/tmp/x", "a/tmp/x/f.txt"},
        {"empty base", "rel/f.txt", "", "rel/f.txt"},
        {"prefix of a longer folder name", "/tmp/xy/f.txt", "/tmp/x", "tmp/xy/f.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZPArchive::entryName(c.path, c.base), c.entry);
    }
}

TEST_F(ZPFileArchiveWriting, appendingKeepsEarlierEntriesAcrossObjectsAndReopening) {
    Data two = zip({{"a.txt", "first file"}, {"b.txt", "second file"}});
    // 30 header bytes, 5 for "a.txt" and the compressed size read at offset 18. With one entry the
    // directory began here, so adding the second has to overwrite the old directory and write a
    // new one behind the new data.
    uint32_t firstEntryEnd = 30 + 5 + le32(two, 18);
    EXPECT_EQ(le32(two, firstEntryEnd), 0x04034B50u)
        << "the second local header starts where the directory was";

    // The same two entries, added through two archive objects, give the same file.
    fs::remove(folder / "out.zip");
    {
        // The source files are still those that zip() wrote and stamped, so modes and times match
        // and the archives can be compared byte for byte.
        auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
        ASSERT_EQ(archive->deflateFile(folder / "a.txt", folder.path().string(), false), 1);
    }
    auto reopened = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    ASSERT_TRUE(reopened);
    // Checked before anything is added: the existing entry must come from the directory read at
    // opening, or the next write would drop it.
    ASSERT_EQ(reopened->centralDirectory.size(), 1u);
    ASSERT_EQ(reopened->deflateFile(folder / "b.txt", folder.path().string(), false), 1);
    EXPECT_EQ(ziptest::readBytes(folder / "out.zip"), two);
}

TEST_F(ZPFileArchiveWriting, thousandsOfEntriesAreAllListed) {
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "many.zip");
    ziptest::writeText(folder / "day", "one day of steps");
    for (int i = 0; i < 3000; ++i) {
        // Each pass copies the same small file under a new name, e0 to e2999, and removes it once
        // added, so the folder never fills up with sources.
        std::string name = folder / std::string(1, 'e').append(std::to_string(i));
        fs::copy_file(folder / "day", name);
        ASSERT_EQ(archive->deflateFile(name, folder.path().string(), false), 1);
        fs::remove(name);
    }
    auto back = ZPFileArchive::archiveWithArchivePath(folder / "many.zip");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->centralDirectory.size(), 3000u);
    // Entries keep the order in which they were added, so the last index holds the last name.
    EXPECT_EQ(back->centralDirectory[2999].filename(), "e2999");
    EXPECT_EQ(back->cdTrailer.totalNumberOfCentralDirectoryEntries, 3000u);
}

TEST_F(ZPFileArchiveWriting, sizesComeFromTheBytesRead) {
    // The kernel reports size 0 for this file, whatever it holds.
    struct stat info {};
    ASSERT_EQ(::stat("/proc/self/status", &info), 0);
    // Guards the premise: if the kernel reported a real size, the test would pass without proving
    // anything.
    ASSERT_EQ(info.st_size, 0);
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    ASSERT_EQ(archive->deflateFile("/proc/self/status", "/proc/self", false), 1);
    EXPECT_GT(archive->centralDirectory[0].uncompressedSize(), 0u);
    // The -t option makes unzip extract every entry in memory and compare CRCs, which fails if a
    // header's sizes disagree with the data.
    auto result = testing_support::runCommand("unzip -tq " + ziptest::shellQuoted(folder / "out.zip"));
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(ZPFileArchiveWriting, writeFailuresReportFailure) {
    ziptest::writeText(folder / "a.txt", "some bytes");
    platform::LogCapture capture;
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    // The path is switched after the object has been made, so opening succeeds and it is the
    // writing of the entry that fails.
    archive->archivePath = "/dev/full"; // every write fails with "no space left"
    EXPECT_EQ(archive->deflateFile(folder / "a.txt", folder.path().string(), false), -1);
    EXPECT_TRUE(capture.contains("Could not write /dev/full"));
}

// The archive asks this object whether to go on; a test sets the flag before a call and clears it
// afterwards, since a flag left set would cancel the following entries as well.
class CancelAfter : public ZPInvoker {
public:
    bool isCancelled() const override { return cancelled; }
    bool cancelled = false;
};

// Turns the callbacks into one list of strings, so a single comparison checks which came, in what
// order and with what values. With wantsSizes false the tests expect no byte counts.
class Recorder : public ZPArchiveDelegate {
public:
    bool zpDelegateWantsSizes() override { return wantsSizes; }
    void onZPArchiveDidCancel(ZPArchive&) override { events.push_back("cancel"); }
    void didUpdateBytesWritten(ZPArchive&, uint64_t bytes) override {
        events.push_back("bytes " + std::to_string(bytes));
    }
    void willZipPath(ZPArchive&, const std::string& path) override {
        events.push_back("will " + fs::path(path).filename().string());
    }
    bool wantsSizes = false;
    std::vector<std::string> events;
};

TEST_F(ZPFileArchiveWriting, failedAndCancelledEntriesLeaveNoTrace) {
    // The reference holds only the two entries that should survive. Below, the same two are added
    // with a missing file, a pipe and a cancelled file between them, and the result must be
    // identical.
    Data reference = zip({{"a.txt", "kept entry"}, {"c.txt", "kept too"}});
    fs::remove(folder / "out.zip");
    ::mkfifo((folder / "pipe").c_str(), 0644);
    CancelAfter invoker;
    Recorder recorder;
    {
        platform::LogCapture capture;
        auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
        archive->delegate = &recorder;
        archive->invoker = &invoker;
        ASSERT_EQ(archive->deflateFile(folder / "a.txt", folder.path().string(), false), 1);
        EXPECT_EQ(archive->deflateFile(folder / "missing", folder.path().string(), false), -1);
        // Neither the missing file nor the pipe shows up in the events: both are turned down
        // before willZipPath is called. The cancelled b.txt has been announced by then.
        EXPECT_EQ(archive->deflateFile(folder / "pipe", folder.path().string(), false), -1);
        ziptest::writeText(folder / "b.txt", std::string(100000, 'b'));
        invoker.cancelled = true;
        EXPECT_EQ(archive->deflateFile(folder / "b.txt", folder.path().string(), false), 0);
        invoker.cancelled = false;
        ASSERT_EQ(archive->deflateFile(folder / "c.txt", folder.path().string(), false), 1);
        EXPECT_TRUE(capture.contains("Not a file, directory or link"));
        // Because the report waits in the queue until this call, "cancel" comes after "will c.txt"
        // in the events. It runs inside the block, while the archive it concerns still exists.
        ziptest::runQueuedReports(); // the cancellation is always queued
    }
    EXPECT_EQ(ziptest::readBytes(folder / "out.zip"), reference);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"will a.txt", "will b.txt", "will c.txt", "cancel"}));
}

TEST_F(ZPFileArchiveWriting, progressReportsCountTheBytesRead) {
    Recorder recorder;
    recorder.wantsSizes = true;
    ziptest::writeText(folder / "big", std::string(600000, 'x'));
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    archive->delegate = &recorder;
    ASSERT_EQ(archive->deflateFile(folder / "big", folder.path().string(), false), 1);
    // The count is of source bytes, not compressed ones, and one report carries the total although
    // the file is read in several blocks.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"will big", "bytes 600000"}));
}

TEST_F(ZPFileArchiveWriting, forcedZip64WritesTheZip64EndRecords) {
    ziptest::writeText(folder / "a.txt", "small");
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "z64.zip");
    archive->setUseZip64Extensions(true);
    ASSERT_EQ(archive->deflateFile(folder / "a.txt", folder.path().string(), false), 1);
    Data bytes = ziptest::readBytes(folder / "z64.zip");
    // Positions are worked out from the end of the file: the end record takes 22 bytes plus the
    // 27-byte comment, the locator 20 and the Zip64 record 56. The directory entry is 46 + 5
    // bytes, so the test also requires that it has no extra field.
    size_t end = bytes.size() - 49;
    size_t locator = end - 20;
    size_t record = locator - 56;
    size_t directory = record - (46 + 5);
    EXPECT_EQ(le32(bytes, record), 0x06064B50u);
    // This offset and the one in the locator are 64-bit fields; the low 32 bits are enough for an
    // archive this small.
    EXPECT_EQ(le32(bytes, record + 48), directory) << "offset of the central directory";
    EXPECT_EQ(le32(bytes, locator), 0x07064B50u);
    EXPECT_EQ(le32(bytes, locator + 8), record);
    EXPECT_EQ(le32(bytes, end), 0x06054B50u);
    // Opened again, the records alone do not switch it on: nothing in the archive needs them.
    auto back = ZPFileArchive::archiveWithArchivePath(folder / "z64.zip");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->useZip64Extensions());
    EXPECT_EQ(back->centralDirectory.size(), 1u);
}

namespace {

// Records the pauses instead of sleeping, which lets the test use a throttle time of a whole day.
// It sets archivePath itself and does not go through the factory, so it does not load an archive
// already at that path.
class PauseRecorder : public ZPFileArchive {
public:
    explicit PauseRecorder(const std::string& path) { archivePath = path; }
    std::vector<double> pauses;

protected:
    void sleepBetweenBlocks(double seconds) override { pauses.push_back(seconds); }
};

} // namespace

TEST_F(ZPFileArchiveWriting, everyBlockPausesForTheWholeThrottleTime) {
    ziptest::writeText(folder / "big", std::string(300000, 'x'));
    for (double seconds : {0.25, 3600.0, 86400.0}) {
        SCOPED_TRACE(seconds);
        // Every throttle time gets its own file, such as out0.250000.zip, so each pass starts a
        // new archive.
        PauseRecorder archive(folder / ("out" + std::to_string(seconds) + ".zip"));
        archive.throttleThreadSleepTime = seconds;
        ASSERT_EQ(archive.deflateFile(folder / "big", folder.path().string(), false), 1);
        // Two blocks of data and the end-of-file step.
        EXPECT_EQ(archive.pauses, std::vector<double>(3, seconds));
    }
}

namespace {

// What Python's zipfile makes of an archive: "ok" and the entry names when every entry's data
// checks out, else why not.
std::string standardReading(const std::string& archive) {
    // Exceptions are printed as a reading and not left to end the script, so a broken archive
    // shows up as a readable difference in the comparison. Names are joined by spaces, so entry
    // names used with this must not contain any.
    static const char* const kReader =
        "import sys, zipfile\n"
        "try:\n"
        "    with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "        bad = z.testzip()\n"
        "        print('bad ' + bad if bad else ' '.join(['ok'] + z.namelist()))\n"
        "except Exception as e:\n"
        "    print('unreadable: ' + type(e).__name__)\n";
    auto result = testing_support::runPython(kReader, {archive});
    EXPECT_EQ(result.status, 0) << result.output;
    std::string reading = result.output;
    while (!reading.empty() && reading.back() == '\n')
        reading.pop_back();
    return reading;
}

// Reads the archive on disk as each entry of a call begins, before anything of it is written.
class DiskReader : public ZPArchiveDelegate {
public:
    explicit DiskReader(std::string archive) : archive(std::move(archive)) {}
    void willZipPath(ZPArchive&, const std::string&) override {
        // Python runs to its end inside the callback, so the reading shows the file exactly as it
        // stood before the announced entry.
        readings.push_back(standardReading(archive));
    }
    std::string archive;
    std::vector<std::string> readings;
};

} // namespace

// Between any two entries, those of one call included, another program reads every entry added so
// far; a failed or cancelled entry leaves the archive as it was.
TEST_F(ZPFileArchiveWriting, theFileIsACompleteArchiveAfterEveryEntry) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d/e.txt", "d/f/g.txt"})
        ziptest::writeText(folder / name, std::string("steps of ") + name);
    ziptest::writeText(folder / "big", std::string(600000, 'x'));
    fs::create_symlink("a.txt", folder / "link");
    const std::string base = folder.path().string();
    const std::string path = folder / "out.zip";
    CancelAfter invoker;
    DiskReader reader(path);
    std::unique_ptr<ZPFileArchive> archive = ZPFileArchive::archiveWithArchivePath(path);

    // Each expected reading extends the one before, because all steps work on the same archive.
    const std::string one = "ok a.txt";
    const std::string tree = one + " d/ d/e.txt d/f/ d/f/g.txt";
    const std::string listed = tree + " b.txt link";
    // One step of the sequence. The during list has one reading for each entry announced by the
    // call, and after is the reading once it has returned.
    struct Step {
        const char* what;
        // Takes the pointer by reference, since the last step replaces the archive object itself.
        std::function<int(std::unique_ptr<ZPFileArchive>&)> call;
        int result;
        std::vector<std::string> during;
        std::string after;
    };
    const Step steps[] = {
        {"one file",
         [&](auto& a) {
             // Read from the second entry on: before it, the file is only being made.
             a->delegate = nullptr;
             const int result = a->deflateFile(folder / "a.txt", base, false);
             a->delegate = &reader;
             return result;
         },
         1,
         {},
         one},
        {"a directory",
         [&](auto& a) { return a->deflateDirectory(folder / "d", base, false); },
         1,
         {one, one + " d/", one + " d/ d/e.txt", one + " d/ d/e.txt d/f/"},
         tree},
        {"a list",
         [&](auto& a) {
             return a->deflateFiles({folder / "b.txt", folder / "link"}, base, false);
         },
         1,
         {tree, tree + " b.txt"},
         listed},
        {"an empty list", [&](auto& a) { return a->deflateFiles({}, base, false); }, 1, {}, listed},
        {"a missing file",
         [&](auto& a) { return a->deflateFile(folder / "gone", base, false); },
         -1,
         {},
         listed},
        {"a list stopped by a missing file",
         [&](auto& a) {
             // The list stops at the missing file, but c.txt was complete before that and stays.
             return a->deflateFiles({folder / "c.txt", folder / "gone"}, base, false);
         },
         -1,
         {listed},
         listed + " c.txt"},
        {"a cancelled file",
         [&](auto& a) {
             // Cancelled after its announcement, hence one reading in during although nothing is
             // added.
             invoker.cancelled = true;
             const int result = a->deflateFile(folder / "big", base, false);
             invoker.cancelled = false;
             return result;
         },
         0,
         {listed + " c.txt"},
         listed + " c.txt"},
        {"opened again",
         [&](auto& a) {
             // The new object starts without delegate and invoker, so both are attached again. The
             // value -2 lies outside deflateFile's results and marks a failed opening.
             a = ZPFileArchive::archiveWithArchivePath(path);
             if (!a)
                 return -2;
             a->delegate = &reader;
             a->invoker = &invoker;
             // With "d" as the base, the file already stored as "d/e.txt" gets a second entry
             // named "e.txt".
             return a->deflateFile(folder / "d/e.txt", folder / "d", false);
         },
         1,
         {listed + " c.txt"},
         listed + " c.txt e.txt"},
    };
    archive->invoker = &invoker;
    uint64_t size = 0;
    std::string before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        reader.readings.clear();
        EXPECT_EQ(step.call(archive), step.result);
        EXPECT_EQ(reader.readings, step.during);
        EXPECT_EQ(standardReading(path), step.after);
        // Longer with every entry added; a failed or cancelled entry leaves no byte of itself behind.
        const uint64_t now = fs::file_size(path);
        // An unchanged reading must come with an unchanged size, which catches leftover bytes that
        // a zip reader would skip over.
        if (step.after == before)
            EXPECT_EQ(now, size);
        else
            EXPECT_GT(now, size);
        size = now;
        before = step.after;
    }
    // Runs the report queued by the cancelled step before this test's locals go away.
    ziptest::runQueuedReports();
}
