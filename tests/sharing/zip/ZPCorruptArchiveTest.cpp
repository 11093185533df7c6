// Damaged and hostile archives: every one gives a logged error, never a read out of range, and
// nothing is written outside the target folder.

#include "ZipTestSupport.h"
#include "platform/foundation/Log.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPDataArchive.h"
#include "sharing/zip/ZPFileArchive.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::Data;

namespace {

// Stores the value lowest byte first, as ZIP fields are laid out: 0xFFFFFFF0 becomes F0 FF FF FF.
// The four bytes must already exist, since nothing here checks the range or grows the data.
void put32(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Data& d, size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A fixed seed gives the same bytes on each run, so offsets and CRCs stay the same. The generator
// wraps at 32 bits, and the top byte is taken because the low bits of such a sequence repeat after
// short periods.
std::string randomBytes(size_t size) {
    std::string out(size, '\0');
    uint32_t seed = 99;
    for (auto& c : out) {
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// Two entries: a short text, then random bytes that deflate keeps in a stored block, so a flipped
// byte there leaves a valid stream with the wrong CRC.
Data goodArchive() {
    // The order and the five-letter names are fixed points for layoutOf and the damage table,
    // which find r.bin by counting from them.
    ZPDataArchive archive;
    std::string text = "steps 1234 distance 0.98";
    std::string noise = randomBytes(2000);
    EXPECT_EQ(archive.deflateData(Data(text.begin(), text.end()), "a.txt", nullptr), 1);
    EXPECT_EQ(archive.deflateData(Data(noise.begin(), noise.end()), "r.bin", nullptr), 1);
    return archive.data();
}

struct Layout {
    size_t secondLocal;   // offset of r.bin's local header
    size_t directory;     // offset of the central directory
    size_t secondCentral; // offset of r.bin's central header
    size_t end;           // offset of the end record
};

Layout layoutOf(const Data& bytes) {
    Layout layout{};
    // The end record has 22 fixed bytes, and the archives written here carry 27 more behind them.
    // If the writer changes that tail, this number and the 49 in the damage table must change
    // together.
    layout.end = bytes.size() - 49;
    layout.directory = ziptest::le32(bytes, layout.end + 16);
    // Skips the first central header: 46 fixed bytes plus the 5 of "a.txt". This holds only while
    // that entry has no extra field and no comment.
    layout.secondCentral = layout.directory + 46 + 5;
    layout.secondLocal = ziptest::le32(bytes, layout.secondCentral + 42);
    return layout;
}

// One way to break the archive: damage changes a fresh copy at the given offsets, and logged is a
// piece of text that the log must then contain.
struct Case {
    const char* name;
    std::function<void(Data&, const Layout&)> damage;
    const char* logged;
};

const std::vector<Case>& cases() {
    // Offsets follow the ZIP records. In the end record 10 is the entry count, 12 the directory
    // size and 16 its offset; in a central header 10 is the method, 20 and 24 the sizes, 28 and 30
    // the name and extra lengths, 42 the local header offset. Replacement names are five bytes
    // like "r.bin", so no length changes. The flipped byte lies 1000 into the stored data, behind
    // a 30-byte header and the name.
    static const std::vector<Case> all = {
        {"empty file", [](Data& d, const Layout&) { d.clear(); }, "too short"},
        {"cut inside the end record", [](Data& d, const Layout& l) { d.resize(l.end + 10); },
         "no end of central"},
        {"cut inside the central directory",
         [](Data& d, const Layout& l) { d.erase(d.begin() + l.directory + 30, d.end() - 49); }, ""},
        {"wrong end record signature", [](Data& d, const Layout& l) { d[l.end + 3] = 0x07; },
         "no end of central"},
        {"wrong central header signature", [](Data& d, const Layout& l) { d[l.secondCentral] = 'Q'; },
         "no central directory header"},
        {"wrong local header signature", [](Data& d, const Layout& l) { d[l.secondLocal + 2] = 9; },
         "outside the archive"},
        {"directory offset past the end", [](Data& d, const Layout& l) { put32(d, l.end + 16, 0xFFFFFFF0); },
         "past the end"},
        {"directory size past the end", [](Data& d, const Layout& l) { put32(d, l.end + 12, 0x7FFFFFFF); },
         "past the end"},
        {"more entries than the directory holds",
         [](Data& d, const Layout& l) { put16(d, l.end + 10, 60000); }, "more entries"},
        {"name length past the directory",
         [](Data& d, const Layout& l) { put16(d, l.secondCentral + 28, 0xFFFF); }, "runs past"},
        {"extra length past the directory",
         [](Data& d, const Layout& l) { put16(d, l.secondCentral + 30, 0x7000); }, "runs past"},
        {"local header offset past the end",
         [](Data& d, const Layout& l) { put32(d, l.secondCentral + 42, 0x7FFFFFF0); }, "outside the archive"},
        {"compressed size past the end",
         [](Data& d, const Layout& l) { put32(d, l.secondCentral + 20, 0x7FFFFFF0); }, "outside the archive"},
        {"local name length past the end",
         [](Data& d, const Layout& l) { put16(d, l.secondLocal + 26, 0xFFFF); }, "outside the archive"},
        {"flipped byte in the data",
         [](Data& d, const Layout& l) { d[l.secondLocal + 30 + 5 + 1000] ^= 0x20; }, "CRC mismatch"},
        {"declared size smaller than the data",
         [](Data& d, const Layout& l) { put32(d, l.secondCentral + 24, 100); }, ""},
        {"unknown compression method", [](Data& d, const Layout& l) { put16(d, l.secondCentral + 10, 99); },
         "Unsupported compression method 99"},
        {"parent folder name",
         [](Data& d, const Layout& l) { std::memcpy(&d[l.secondCentral + 46], "../rb", 5); },
         "outside the target folder"},
        {"absolute name", [](Data& d, const Layout& l) { std::memcpy(&d[l.secondCentral + 46], "/r.bi", 5); },
         "outside the target folder"},
        {"parent folder further in",
         [](Data& d, const Layout& l) { std::memcpy(&d[l.secondCentral + 46], "a/../", 5); },
         "outside the target folder"},
    };
    return all;
}

} // namespace

TEST(ZPCorruptArchive, everyDamageIsALoggedErrorOnBothReadingSides) {
    ziptest::TempFolder folder;
    Data good = goodArchive();
    // Measured on the intact archive, because the damaged copies may no longer hold offsets that
    // can be followed.
    Layout layout = layoutOf(good);
    ASSERT_EQ(ziptest::le32(good, layout.secondLocal), 0x04034B50u);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Data bad = good;
        c.damage(bad, layout);
        // The capture has to start before the archive is opened, since some damage is found on
        // opening and the rest only while extracting.
        platform::LogCapture capture;

        auto inMemory = ZPDataArchive::archiveWithArchiveData(bad);
        // inflateInFolder needs an existing folder, whereas inflateToDirectory below makes its
        // own.
        fs::create_directories(folder / "nested/mem");
        // Either outcome counts as a refusal: no archive object at all, or one whose extraction
        // returns -1.
        EXPECT_TRUE(!inMemory || inMemory->inflateInFolder(folder / "nested/mem", "", false) == -1);

        std::string path = folder / "bad.zip";
        ziptest::writeBytes(path, bad);
        std::string out = folder / "nested/out";
        auto onDisk = ZPFileArchive::archiveWithArchivePath(path);
        EXPECT_TRUE(!onDisk || onDisk->inflateToDirectory(out, false) == -1);
        EXPECT_TRUE(capture.contains(c.logged))
            << "logged: " << (capture.lines().empty() ? "" : capture.lines()[0]);
        // Seen from nested/out, the entry name "../rb" leads to nested/rb, one level above the
        // target but still inside the temporary folder.
        EXPECT_FALSE(fs::exists(folder / "nested/rb")) << "written outside the target folder";
        // The damaged entry's file is begun before its data fails; none may stay to pass for it.
        EXPECT_FALSE(fs::exists(out + "/r.bin"));
        // Clears the output, so that a file left by one case cannot make the next one pass or
        // fail.
        fs::remove_all(folder / "nested");
    }
}

TEST(ZPCorruptArchive, linksThatLeadOutAreRefused) {
    struct LinkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // entry name, target
        const char* file;                                       // a file entry written after them, or ""
        bool extracts;
    };
    // The last row needs both links. Read as text, "d/up/esc" pointing to "../outside" means
    // d/outside, which is inside. But d/up is really the root, so esc would be placed there and
    // lead above it. Checking targets as text is therefore not enough: entries that pass through a
    // link must be refused too.
    const LinkCase linkCases[] = {
        {"link inside", {{"d/l", "../x"}}, "", true},
        {"absolute target", {{"l", "/etc"}}, "", false},
        {"target climbing out", {{"d/l", "../../outside"}}, "", false},
        {"file through a link", {{"l", "d"}}, "l/file", false},
        {"link placed through a link", {{"d/up", ".."}, {"d/up/esc", "../outside"}}, "", false},
    };
    for (const auto& c : linkCases) {
        SCOPED_TRACE(c.name);
        ziptest::TempFolder folder;
        ZPDataArchive archive;
        ZPFileAttributes link;
        link.type = ZPFileAttributes::Type::SymbolicLink;
        link.posixPermissions = 0777;
        // A link entry keeps its target as its data. The links are written in the order listed,
        // because a later one may pass through an earlier one.
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(archive.deflateData(Data(target.begin(), target.end()), name, &link), 1);
        if (*c.file) {
            ASSERT_EQ(archive.deflateData(Data{'x'}, c.file, nullptr), 1);
        }
        ziptest::writeBytes(folder / "links.zip", archive.data());

        platform::LogCapture capture;
        auto onDisk = ZPFileArchive::archiveWithArchivePath(folder / "links.zip");
        ASSERT_TRUE(onDisk);
        // The target sits two levels down, so anything that escapes would land in root, where the
        // checks below look for it and where it goes away with the temporary folder.
        EXPECT_EQ(onDisk->inflateToDirectory(folder / "root/out", false), c.extracts ? 1 : -1);
        auto inMemory = ZPDataArchive::archiveWithArchiveData(archive.data());
        fs::create_directories(folder / "mem");
        EXPECT_EQ(inMemory->inflateInFolder(folder / "mem", "", false), c.extracts ? 1 : -1);
        // Works in both directions: the harmless link must not log a refusal, and the other rows
        // must. One capture covers the extraction from disk and the one from memory.
        EXPECT_EQ(capture.contains("Refusing"), !c.extracts);
        EXPECT_FALSE(fs::exists(folder / "root/file"));
        EXPECT_FALSE(fs::exists(folder / "root/outside"));
    }
}
