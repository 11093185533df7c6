// What we write is read by unzip and Python's zipfile; what zip writes is read by us.

#include "ZipTestSupport.h"
#include "sharing/zip/ZPDataArchive.h"
#include "sharing/zip/ZPFileArchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::Data;
using testing_support::runCommand;
using ziptest::shellQuoted;

namespace {

// 2026-03-01 10:20:30 in the zone the tests pin (Europe/Berlin: 09:20:30 UTC).
constexpr time_t kStamp = 1772356830;

// The name is relative to the test folder and must not be empty, since its last character is read:
// a trailing '/' makes the item a folder. The mode holds permission bits only; expectedListing()
// adds the file type.
struct Item {
    std::string name;
    std::string content;
    mode_t mode;
};

// Steps a 32-bit linear congruential generator once per byte and keeps the top eight bits of its
// state. Unsigned overflow wraps, so a seed gives the same bytes on every run: seed 1 steps to
// 1015568748, whose top byte is 0x3C.
std::string binaryContent(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (auto& c : out) {
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned, since a signed byte above 0x7F would give a negative index into the
    // digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Lists an archive as Python's zipfile sees it: name, mode, local date and time, content in hex.
const char* kPythonLister = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, oct(i.external_attr >> 16), '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, z.read(i).hex())
)";

} // namespace

class ZPOutsideCheck : public ::testing::Test {
protected:
    void makeItems() {
        for (const auto& item : items) {
            std::string path = folder / item.name;
            if (item.name.back() == '/')
                fs::create_directories(path);
            else
                ziptest::writeText(path, item.content);
        }
        // Stamped once everything exists: making a file changes its folder's date.
        for (const auto& item : items) {
            std::string path = folder / item.name;
            ::chmod(path.c_str(), item.mode);
            // Access time first, then modification time. The 30 seconds are even, so the
            // two-second steps of a ZIP date hold them exactly.
            struct timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }

    std::string expectedListing() const {
        std::string out;
        for (const auto& item : items) {
            char mode[16];
            // Same form as Python's oct(): a file with 0644 gives 0o100644, the folder with 0755
            // gives 0o40755.
            std::snprintf(mode, sizeof mode, "0o%o",
                          (item.name.back() == '/' ? S_IFDIR : S_IFREG) | item.mode);
            // For a folder or an empty file the line ends in a space, just as print() puts its
            // separator before an empty last argument.
            out += item.name + " " + mode + " 2026-03-01 10:20:30 " + hex(item.content) + "\n";
        }
        return out;
    }

    std::string pythonListing(const std::string& archive) {
        auto result = testing_support::runPython(kPythonLister, {archive});
        // Not ASSERT: a fatal gtest check cannot be used in a function that returns a value. A
        // member with a bad CRC trips the assert in the script, which ends Python with a non-zero
        // status.
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    // ZIP dates are local times without a zone, so the 10:20:30 in the expected listing depends on
    // this setting.
    ziptest::ZoneScope zone{"Europe/Berlin"};
    ziptest::TempFolder folder;
    // In the order the archive gets them, which is also the order Python lists them in. The large
    // file joins 300000 bytes that hardly compress to 300000 equal ones.
    std::vector<Item> items = {
        {"2026-03-01.day-archive", binaryContent(3000, 1), 0644},
        {"caf\xC3\xA9.txt", "accented name", 0600},
        {"d/", "", 0755},
        {"d/empty", "", 0644},
        {"d/run.sh", "#!/bin/sh\necho steps\n", 0755},
        {"d/big.bin", binaryContent(300000, 7) + std::string(300000, 's'), 0644},
    };
};

TEST_F(ZPOutsideCheck, unzipAndPythonReadWhatWeWrite) {
    makeItems();
    struct Case {
        const char* name;
        bool zip64;
        // Read while the writer still holds the archive object, or once it is gone.
        bool writerKept;
    };
    const Case cases[] = {
        {"plain", false, false},
        {"forced zip64", true, false},
        {"writer still there", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / (std::string(c.name) + ".zip");
        auto archive = ZPFileArchive::archiveWithArchivePath(path);
        archive->setUseZip64Extensions(c.zip64);
        for (const auto& item : items)
            ASSERT_EQ(archive->deflateFile(folder / item.name, folder.path().string(), false), 1)
                << item.name;
        // With the writer kept, the checks below pass only if the archive on disk is already
        // complete after the last deflateFile(), without help from the destructor.
        if (!c.writerKept)
            archive.reset();

        auto tested = runCommand("unzip -t " + shellQuoted(path));
        EXPECT_EQ(tested.status, 0) << tested.output;
        EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;
        // Covers order, modes, dates and bytes at once. The accented name matches only if the
        // entry marks it as UTF-8, as zipfile otherwise decodes names as cp437.
        EXPECT_EQ(pythonListing(path), expectedListing());
    }
}

TEST_F(ZPOutsideCheck, weExtractWhatZipWrites) {
    makeItems();
    // Not one of the items, so the loops over them skip it; its target is checked separately with
    // read_symlink().
    fs::create_directory_symlink("d", folder / "link");
    // Run from inside the folder so that the stored names are relative. -y stores the link itself
    // instead of what it points to.
    auto zipped =
        runCommand("cd " + shellQuoted(folder.path().string()) + " && zip -9 -r -y -q from-zip.zip " +
                   "2026-03-01.day-archive caf\xC3\xA9.txt d link");
    ASSERT_EQ(zipped.status, 0) << zipped.output;

    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "from-zip.zip");
    ASSERT_TRUE(archive);
    std::string out = folder / "out";
    ASSERT_EQ(archive->inflateToDirectory(out, false), 1);
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        std::string path = out + "/" + item.name;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, item.mode);
        // For "d/" this holds only if its date is set after the files in it are written, since
        // creating them changes the folder's date.
        EXPECT_EQ(info.st_mtime, kStamp);
        if (item.name.back() != '/') {
            EXPECT_EQ(ziptest::readBytes(path), Data(item.content.begin(), item.content.end()));
        }
    }
    EXPECT_EQ(fs::read_symlink(out + "/link"), "d");

    auto inMemory = ZPDataArchive::archiveWithArchivePath(folder / "from-zip.zip");
    ASSERT_TRUE(inMemory);
    ASSERT_EQ(inMemory->inflateAll(), 1);
    // Counts the comparisons made, because a wrong path would otherwise just skip them. Six items
    // less the folder leave five.
    size_t matched = 0;
    for (const auto& file : inMemory->inflatedFiles) {
        for (const auto& item : items) {
            if (item.name == file.path && item.name.back() != '/') {
                EXPECT_EQ(file.fileData, Data(item.content.begin(), item.content.end())) << item.name;
                EXPECT_EQ(file.fileAttributes.posixPermissions, item.mode) << item.name;
                ++matched;
            }
        }
    }
    EXPECT_EQ(matched, 5u);
}

TEST_F(ZPOutsideCheck, inMemoryArchivesAreReadByPython) {
    ZPDataArchive archive;
    ZPFileAttributes attributes;
    // Permission bits alone; the listing below expects the regular file type added to them,
    // 0o100640. Both entries share these attributes.
    attributes.posixPermissions = 0640;
    attributes.modificationDate = platform::Date::fromUnixTime(kStamp);
    std::string body = binaryContent(20000, 3);
    ASSERT_EQ(archive.deflateData(Data(body.begin(), body.end()), "body.kztb", &attributes), 1);
    ASSERT_EQ(archive.deflateData(Data{'h', 'i'}, "notes/hi.txt", &attributes), 1);
    ziptest::writeBytes(folder / "memory.zip", archive.data());
    EXPECT_EQ(pythonListing(folder / "memory.zip"), "body.kztb 0o100640 2026-03-01 10:20:30 " + hex(body) +
                                                        "\n" +
                                                        "notes/hi.txt 0o100640 2026-03-01 10:20:30 6869\n");
}
