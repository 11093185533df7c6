/*
 * Checks the ZIP records one by one: the bytes each type writes are compared with layouts spelled
 * out by hand, then parsed back from memory or from an archive on disk. Much of it concerns the
 * limits where 16-bit and 32-bit fields run out and values move to zip64 records or extra fields.
 * The file-based tests follow the path a reader takes, from the end record through the zip64
 * locator and zip64 end record to a central header, and use a central header's offset to reach its
 * local header. All tests run with the zone pinned to UTC, because the headers store dates as
 * local time and the expected bytes contain one.
 */
#include "ZipTestSupport.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPCDHeader.h"
#include "sharing/zip/ZPCDTrailer.h"
#include "sharing/zip/ZPCDTrailer64.h"
#include "sharing/zip/ZPCDTrailer64Locator.h"
#include "sharing/zip/ZPDataArchive.h"
#include "sharing/zip/ZPFileArchive.h"
#include "sharing/zip/ZPLFHeader.h"

#include <gtest/gtest.h>

using platform::Data;
using platform::Date;
using ziptest::le16;
using ziptest::le32;
using ziptest::le64;

namespace {

// Takes ints so that character literals and values above 127 can stand in one list; each is cut to
// its low byte.
Data bytesOf(std::initializer_list<int> values) {
    Data out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The range must lie within the data, as nothing here checks it. Tests that read at fixed offsets
// assert the record's size first.
Data slice(const Data& data, size_t from, size_t length) {
    return Data(data.begin() + static_cast<ptrdiff_t>(from),
                data.begin() + static_cast<ptrdiff_t>(from + length));
}

// 2012-03-04 05:06:08 UTC, whose MS-DOS form is time 0x28C4, date 0x4064.
const Date kDate = Date::fromUnixTime(1330837568);

} // namespace

class ZPRecords : public ::testing::Test {
    // Gives kDate its expected form: 5 << 11 | 6 << 5 | 8 / 2 is 0x28C4, and (2012 - 1980) << 9 |
    // 3 << 5 | 4 is 0x4064.
    ziptest::ZoneScope m_zone{"UTC"};
};

TEST_F(ZPRecords, emptyArchiveEndRecordIsTheFixedPartAndTheDefaultComment) {
    ZPCDTrailer trailer;
    // The last two bytes are the comment's length, 27, so the whole record takes 22 + 27 = 49
    // bytes.
    Data expected = bytesOf({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 27, 0});
    std::string comment = "Archive created with ZipBox";
    expected.insert(expected.end(), comment.begin(), comment.end());
    EXPECT_EQ(trailer.data(), expected);
    EXPECT_EQ(trailer.length(), 49u);
    EXPECT_FALSE(trailer.useZip64Extensions());
}

// The two limits differ. A count of 65535 is still written as it is, while an offset of 0xFFFFFFFF
// already needs zip64, because that value is the marker for "look in the zip64 record".
TEST_F(ZPRecords, endRecordTurnsToZip64ExactlyWhenAFieldNoLongerFits) {
    const struct {
        const char* name;
        uint32_t entries;
        uint64_t offset;
        bool zip64;
    } cases[] = {
        {"most entries a 16-bit count holds", 65535, 100, false},
        {"one entry more", 65536, 100, true},
        {"offset just below the marker", 10, 0xFFFFFFFEu, false},
        {"offset equal to the marker", 10, 0xFFFFFFFFu, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZPCDTrailer trailer;
        trailer.numberOfCentralDirectoryEntriesOnThisDisk = c.entries;
        trailer.totalNumberOfCentralDirectoryEntries = c.entries;
        trailer.offsetOfStartOfCentralDirectory = c.offset;
        EXPECT_EQ(trailer.useZip64Extensions(), c.zip64);
        const Data bytes = trailer.data();
        ASSERT_GE(bytes.size(), 22u);
        // The counts never exceed the 16-bit field; the offset says 0xFFFFFFFF under zip64.
        EXPECT_EQ(bytes[10] | bytes[11] << 8, c.entries > 0xFFFF ? 0xFFFF : static_cast<int>(c.entries));
        // The top byte is widened to uint32_t first, since 0xFF << 24 does not fit a signed int.
        const uint32_t offset = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | uint32_t{bytes[19]} << 24;
        // With 65536 entries the offset of 100 would fit, yet it too is replaced by the marker.
        EXPECT_EQ(offset, c.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(c.offset));
    }
}

TEST_F(ZPRecords, localHeaderOfTenByteFileBeforeCompression) {
    ZPLFHeader header;
    header.lastModDate = kDate;
    header.setUncompressedSize(10);
    header.setFilename("a");
    // The CRC and compressed size are still zero here, and only the uncompressed size of 10 is
    // filled in. 30 fixed bytes and a one-letter name make 31.
    Data expected = bytesOf({0x50, 0x4B, 0x03, 0x04, 20, 0, 0,  0, 8, 0, 0xC4, 0x28, 0x64, 0x40, 0,  0,
                             0,    0,    0,    0,    0,  0, 10, 0, 0, 0, 1,    0,    0,    0,    'a'});
    EXPECT_EQ(header.data(), expected);
    EXPECT_EQ(header.length(), 31u);
}

TEST_F(ZPRecords, centralHeaderLayoutAndCachedBytes) {
    ZPCDHeader header;
    header.lastModDate = kDate;
    header.crc = 0x11223344;
    header.setCompressedSize(18);
    header.setUncompressedSize(10);
    header.setFilename("a.txt");
    header.setLocalHeaderOffset(0x0102);
    // The upper half is the Unix mode: 0x81A4 is octal 100644, a regular file with 0644. Written
    // low byte first, it appears below as 0x00, 0x40, 0xA4, 0x81.
    header.externalFileAttributes = 0x81A44000;
    Data expected = bytesOf({0x50, 0x4B, 0x01, 0x02, 0x15, 0x03, 20,   0,   0,   0,   8,   0,  0xC4,
                             0x28, 0x64, 0x40, 0x44, 0x33, 0x22, 0x11, 18,  0,   0,   0,   10, 0,
                             0,    0,    5,    0,    0,    0,    0,    0,   0,   0,   0,   0,  0x00,
                             0x40, 0xA4, 0x81, 0x02, 0x01, 0,    0,    'a', '.', 't', 'x', 't'});
    EXPECT_EQ(header.data(), expected);
    EXPECT_EQ(header.length(), 51u);

    // The field is assigned directly, after data() has built the record, so the change does not
    // reach the bytes. Set such fields before the first call to data().
    header.crc = 0; // once built, the bytes are kept
    EXPECT_EQ(header.data(), expected);
}

// 0xFFFFFFFF in a 32-bit size field means that the value is in the zip64 extra field, so a file of
// exactly that size cannot use the plain form.
TEST_F(ZPRecords, entryOfExactly4GiBMinusOneAlreadyUsesZip64) {
    constexpr uint64_t kSize = 0xFFFFFFFFu;
    ZPLFHeader local;
    local.lastModDate = kDate;
    local.setFilename("big");
    local.setUncompressedSize(kSize);
    local.setCompressedSize(1000);
    EXPECT_TRUE(local.useZip64Extensions());
    EXPECT_EQ(local.versionNeededToExtract, 45u);
    Data bytes = local.data();
    // 30 fixed bytes, the three-letter name, then 20 bytes of extra field: a four-byte block
    // header and two 64-bit sizes.
    ASSERT_EQ(bytes.size(), 30u + 3 + 20);
    // The compressed size of 1000 would fit, but the local header marks both sizes and moves both
    // to the extra field.
    EXPECT_EQ(le32(bytes, 18), 0xFFFFFFFFu);
    EXPECT_EQ(le32(bytes, 22), 0xFFFFFFFFu);
    EXPECT_EQ(le16(bytes, 28), 20u);
    // The extra field starts at 30 + 3 = 33 with block id 1 and length 16. The uncompressed size
    // follows at 37 and the compressed size at 45.
    EXPECT_EQ(slice(bytes, 33, 4), bytesOf({1, 0, 16, 0}));
    EXPECT_EQ(le64(bytes, 37), kSize);
    EXPECT_EQ(le64(bytes, 45), 1000u);

    ZPCDHeader central;
    central.lastModDate = kDate;
    central.setFilename("big");
    central.setUncompressedSize(kSize);
    central.setCompressedSize(1000);
    central.setLocalHeaderOffset(77);
    EXPECT_EQ(central.versionNeededToExtract, 45u);
    Data record = central.data();
    // The central header adds the local header offset to its block, so the extra field is 4 + 3 *
    // 8 = 28 bytes and starts at 46 + 3 = 49.
    ASSERT_EQ(record.size(), 46u + 3 + 28);
    EXPECT_EQ(le32(record, 20), 0xFFFFFFFFu);
    EXPECT_EQ(le32(record, 24), 0xFFFFFFFFu);
    // The offset of 77 is marked as well, though only the uncompressed size is too large.
    EXPECT_EQ(le32(record, 42), 0xFFFFFFFFu);
    EXPECT_EQ(slice(record, 49, 4), bytesOf({1, 0, 24, 0}));
    EXPECT_EQ(le64(record, 53), kSize);
    EXPECT_EQ(le64(record, 61), 1000u);
    EXPECT_EQ(le64(record, 69), 77u);

    auto parsed = ZPCDHeader::recordWithData(record, 0);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->uncompressedSize(), kSize);
    EXPECT_EQ(parsed->compressedSize(), 1000u);
    EXPECT_EQ(parsed->localHeaderOffset(), 77u);

    // One byte less fits the 32-bit field, so the version falls from 45 back to 20: it follows the
    // current sizes and does not stay at the highest value once reached.
    central.setUncompressedSize(kSize - 1);
    central.setLocalHeaderOffset(0);
    EXPECT_EQ(central.versionNeededToExtract, 20u) << "back under the limit";
}

TEST_F(ZPRecords, zip64ExtraFieldHoldsOnlyTheFieldsMarkedInTheHeader) {
    // An archive that needs only a 64-bit offset carries just that in its zip64 block (APPNOTE 4.5.3).
    ZPCDHeader header;
    header.setFilename("x");
    header.setCompressedSize(5);
    header.setUncompressedSize(5);
    // A copy, edited by hand below into a form that carries a single zip64 value.
    Data record = header.data();
    record[30] = 4 + 8 + 4; // extra field length: a foreign block, then the zip64 block
    // Marks the offset alone. The parser has to give the one 64-bit value to it, not to the
    // uncompressed size that comes first in a full block.
    record[42] = record[43] = record[44] = record[45] = 0xFF;
    // An empty foreign block of four bytes, then the zip64 block with id 1, length 8 and the value
    // 0x100000000. The record has no comment, so the extra field can simply be appended after the
    // name.
    Data extra = bytesOf({0x55, 0x54, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    record.insert(record.end(), extra.begin(), extra.end());
    auto parsed = ZPCDHeader::recordWithData(record, 0);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->compressedSize(), 5u);
    EXPECT_EQ(parsed->uncompressedSize(), 5u);
    EXPECT_EQ(parsed->localHeaderOffset(), 0x100000000u);
}

TEST_F(ZPRecords, decomposedNamesAreStoredPrecomposed) {
    ZPLFHeader header;
    // Each accented letter is an "e" followed by the combining accent CC 81, three bytes that
    // become the two bytes C3 A9. The name shrinks from 14 bytes to 12, and the length field must
    // count the stored form.
    std::string decomposed = "re\xCC\x81sume\xCC\x81.txt";
    header.setFilename(decomposed);
    EXPECT_EQ(header.filenameLength, 12u);
    Data bytes = header.data();
    EXPECT_EQ(std::string(bytes.begin() + 30, bytes.end()), "r\xC3\xA9sum\xC3\xA9.txt");
}

TEST_F(ZPRecords, headersReadBackWhatTheyWrote) {
    ZPLFHeader local;
    local.lastModDate = kDate;
    local.crc = 0xCAFEBABE;
    local.setFilename("2026-03-01.day-archive");
    local.setUncompressedSize(51234);
    local.setCompressedSize(8765);
    auto parsed = ZPLFHeader::recordWithData(local.data(), 0);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->filename(), local.filename());
    EXPECT_EQ(parsed->crc, local.crc);
    EXPECT_EQ(parsed->uncompressedSize(), 51234u);
    EXPECT_EQ(parsed->compressedSize(), 8765u);
    // Exact only because kDate falls on an even second; the header keeps time in steps of two.
    EXPECT_EQ(parsed->lastModDate, kDate);
    EXPECT_EQ(parsed->length(), local.length());

    ZPCDHeader central;
    central.setFilename("d/");
    // The upper half, 0x41ED, is octal 40755: a directory with permissions 0755.
    central.externalFileAttributes = 0x41ED4000;
    auto back = ZPCDHeader::recordWithData(central.data(), 0);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->isDirectory());
    EXPECT_FALSE(back->isSymLink());
    EXPECT_EQ(back->posixPermissions(), 0755u);
}

TEST_F(ZPRecords, attributesReadBack) {
    struct Case {
        const char* name;
        const char* filename;
        uint32_t attributes;
        bool link, directory;
        uint32_t permissions;
    };
    // The upper 16 bits hold the Unix type and permissions, such as 0xA1FF for octal 120777, a
    // link. Where they are zero the permissions fall back to 0755, for a plain file as well as for
    // a directory.
    static constexpr Case cases[] = {
        {"file", "a", 0x81A44000, false, false, 0644},
        {"directory", "d/", 0x41ED4000, false, true, 0755},
        {"link", "l", 0xA1FF4000, true, false, 0777},
        {"no unix bits", "b", 0x00000020, false, false, 0755},
        {"directory by its slash alone", "e/", 0x00000010, false, true, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZPCDHeader header;
        header.setFilename(c.filename);
        header.externalFileAttributes = c.attributes;
        EXPECT_EQ(header.isSymLink(), c.link);
        EXPECT_EQ(header.isDirectory(), c.directory);
        EXPECT_EQ(header.posixPermissions(), c.permissions);
    }
}

TEST_F(ZPRecords, zip64EndRecordAndLocatorBytes) {
    ZPCDTrailer64 trailer;
    trailer.numberOfCentralDirectoryEntriesOnThisDisk = 2;
    trailer.totalNumberOfCentralDirectoryEntries = 2;
    trailer.sizeOfCentralDirectory = 0x60;
    trailer.offsetOfStartOfCentralDirectory = 0x1234;
    Data bytes = trailer.data();
    ASSERT_EQ(bytes.size(), 56u);
    // The size field says 44 because it leaves out the signature and itself: 56 - 4 - 8. The
    // version needed is 45, as for headers with zip64 sizes.
    EXPECT_EQ(slice(bytes, 0, 16),
              bytesOf({0x50, 0x4B, 0x06, 0x06, 44, 0, 0, 0, 0, 0, 0, 0, 0x15, 0x03, 45, 0}));
    EXPECT_EQ(le64(bytes, 24), 2u);
    EXPECT_EQ(le64(bytes, 32), 2u);
    EXPECT_EQ(le64(bytes, 40), 0x60u);
    EXPECT_EQ(le64(bytes, 48), 0x1234u);

    ZPCDTrailer64Locator locator;
    // Where the zip64 end record would start if it directly followed the directory above: 0x1234 +
    // 0x60.
    locator.offsetOfStartOfCentralDirectoryTrailer64 = 0x1294;
    EXPECT_EQ(locator.data(),
              bytesOf({0x50, 0x4B, 0x06, 0x07, 0, 0, 0, 0, 0x94, 0x12, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    auto back = ZPCDTrailer64::recordWithData(bytes.data(), bytes.size(), 0);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->offsetOfStartOfCentralDirectory, 0x1234u);
}

TEST_F(ZPRecords, parsingRefusesWrongSignaturesAndShortData) {
    ZPLFHeader local;
    local.setFilename("name.txt");
    Data bytes = local.data();
    // From offset 1 the bytes no longer begin with a signature, so the parser must look exactly
    // where it is told and not search ahead.
    EXPECT_FALSE(ZPLFHeader::recordWithData(bytes, 1).ok()) << "offset off by one";
    EXPECT_FALSE(ZPCDHeader::recordWithData(bytes, 0).ok()) << "a local header is not a central one";
    // The fixed 30 bytes are all there and announce a name of eight, of which seven remain.
    EXPECT_FALSE(ZPLFHeader::recordWithData(slice(bytes, 0, bytes.size() - 1), 0).ok()) << "name cut short";
    // Here the size minus the offset would wrap to a huge unsigned number, so the offset has to be
    // compared with the size before anything is subtracted.
    EXPECT_FALSE(ZPLFHeader::recordWithData(bytes, bytes.size() + 5).ok()) << "offset past the end";
    EXPECT_FALSE(ZPLFHeader::recordWithData(Data{}, 0).ok());
}

TEST_F(ZPRecords, endRecordSearchSkipsSignaturesInsideComments) {
    ZPCDTrailer trailer;
    trailer.commentLength = 0;
    // A search from the end meets this signature first, at 10 + 22 = 32. Read as a record, it
    // would announce a comment of 28515 bytes, from the letters "co" of "record", with only two
    // bytes left, so the search has to go on to the real one.
    trailer.setComment(std::string("PK\x05\x06") + " looks like a record");
    trailer.totalNumberOfCentralDirectoryEntries = 3;
    Data bytes(10, 0);
    Data record = trailer.data();
    bytes.insert(bytes.end(), record.begin(), record.end());
    size_t at = 0;
    auto found = ZPCDTrailer::recordWithData(bytes.data(), bytes.size(), &at);
    ASSERT_TRUE(found.ok());
    // The ten zero bytes put in front show that the reported position counts from the start of the
    // buffer.
    EXPECT_EQ(at, 10u);
    EXPECT_EQ(found->totalNumberOfCentralDirectoryEntries, 3u);
}

// Debug texts show the modification time as a date, not as a count of seconds, and an archive
// lists its directory as the platform prints a list.
TEST_F(ZPRecords, descriptionsShowTheDateAsADate) {
    ZPLFHeader local;
    local.setFilename("2012-03-04.day-archive");
    local.lastModDate = kDate;
    local.setUncompressedSize(5);
    local.setCompressedSize(3);
    ZPCDHeader central;
    central.setFilename("b/");
    central.lastModDate = kDate;
    central.setLocalHeaderOffset(40);
    struct Case {
        const char* what;
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {"local header", local.description(),
         "2012-03-04.day-archive modified 2012-03-04 05:06:08 +0000, 5 bytes (3 compressed)"},
        {"central header", central.description(),
         "b/ modified 2012-03-04 05:06:08 +0000, 0 bytes (0 compressed), @ 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }

    ZPDataArchive archive;
    archive.archivePath = "/tmp/x.zip";
    // Two entries, so that the comma between them is covered; clearing the list below covers the
    // empty form, which has no blank line between the brackets.
    archive.centralDirectory = {central, central};
    EXPECT_EQ(archive.description(), "/tmp/x.zip\n\ttrailer:" + archive.cdTrailer.description() +
                                         "\n\tcentral directory:(\n    " + central.description() + ",\n    " +
                                         central.description() + "\n)");
    archive.centralDirectory.clear();
    EXPECT_EQ(archive.description(),
              "/tmp/x.zip\n\ttrailer:" + archive.cdTrailer.description() + "\n\tcentral directory:(\n)");
}

TEST_F(ZPRecords, recordsReadStraightFromAnArchiveFile) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "one.txt", "first");
    ziptest::writeText(folder / "two.txt", "the second file");
    const std::string path = folder / "a.zip";
    auto archive = ZPFileArchive::archiveWithArchivePath(path);
    archive->setUseZip64Extensions(true); // so that the zip64 records are there to read
    for (const char* name : {"one.txt", "two.txt"})
        ASSERT_EQ(archive->deflateFile(folder / name, folder.path().string(), false), 1);
    // Refers into the archive's own list, so no entry may be added to the archive while it is in
    // use.
    const ZPCDHeader& second = archive->centralDirectory[1];

    // The central header stores where its local header starts; both must agree on name, CRC and
    // compressed size.
    auto local = ZPLFHeader::recordWithArchivePath(path, second.localHeaderOffset());
    ASSERT_TRUE(local.ok()) << local.error().message;
    EXPECT_EQ(local->filename(), "two.txt");
    EXPECT_EQ(local->crc, second.crc);
    EXPECT_EQ(local->compressedSize(), second.compressedSize());

    auto trailer = ZPCDTrailer::recordWithArchivePath(path);
    ASSERT_TRUE(trailer.ok()) << trailer.error().message;
    EXPECT_EQ(trailer->totalNumberOfCentralDirectoryEntries, 2u);
    EXPECT_EQ(trailer->comment(), "Archive created with ZipBox");
    // The locator stands directly before the end record, whose length varies with its comment, so
    // that length has to be passed in.
    auto locator = ZPCDTrailer64Locator::recordWithArchivePath(path, trailer->length());
    ASSERT_TRUE(locator.ok()) << locator.error().message;
    auto trailer64 =
        ZPCDTrailer64::recordWithArchivePath(path, locator->offsetOfStartOfCentralDirectoryTrailer64);
    ASSERT_TRUE(trailer64.ok()) << trailer64.error().message;
    EXPECT_EQ(trailer64->totalNumberOfCentralDirectoryEntries, 2u);

    // Central headers follow one another without gaps, so the second starts at the directory's
    // offset plus the length of the first.
    auto central = ZPCDHeader::recordWithArchivePath(path, trailer64->offsetOfStartOfCentralDirectory +
                                                               archive->centralDirectory[0].length());
    ASSERT_TRUE(central.ok()) << central.error().message;
    EXPECT_EQ(central->filename(), "two.txt");
    EXPECT_EQ(central->localHeaderOffset(), second.localHeaderOffset());
    EXPECT_EQ(central->compressedSize(), second.compressedSize());

    // Wrong places, a missing file and an archive without zip64 records give no record.
    const uint64_t size = ziptest::readBytes(path).size();
    EXPECT_FALSE(ZPLFHeader::recordWithArchivePath(path, 1).ok());
    EXPECT_FALSE(ZPCDHeader::recordWithArchivePath(path, second.localHeaderOffset()).ok());
    // Ten bytes before the end lies inside the end record's comment, with too little left for the
    // 30 fixed bytes of a local header.
    EXPECT_FALSE(ZPLFHeader::recordWithArchivePath(path, size - 10).ok());
    EXPECT_FALSE(ZPCDTrailer::recordWithArchivePath(folder / "missing.zip").ok());
    auto plain = ZPFileArchive::archiveWithArchivePath(folder / "plain.zip");
    ASSERT_EQ(plain->deflateFile(folder / "one.txt", folder.path().string(), false), 1);
    // The length read from the first archive serves here too, since both end records carry the
    // default comment and take 49 bytes.
    EXPECT_FALSE(ZPCDTrailer64Locator::recordWithArchivePath(folder / "plain.zip", trailer->length()).ok());
}

// The end record is searched for back to the first byte of the file, so an archive followed by
// other bytes still opens, however many there are.
TEST_F(ZPRecords, endRecordIsFoundBehindAnyTail) {
    ziptest::TempFolder folder;
    ziptest::writeText(folder / "one.txt", "first");
    {
        // The inner scope destroys the writer before the file is read back.
        auto archive = ZPFileArchive::archiveWithArchivePath(folder / "a.zip");
        ASSERT_EQ(archive->deflateFile(folder / "one.txt", folder.path().string(), false), 1);
    }
    const Data archive = ziptest::readBytes(folder / "a.zip");
    // 49 is the end record with its default comment: 22 fixed bytes and 27 of text.
    const size_t recordAt = archive.size() - 49;
    // 65,507 bytes put the record's signature across the border of the search's first window;
    // 70,000 put it beyond where an end record with the longest comment could start.
    for (size_t tail : {size_t{65507}, size_t{70000}}) {
        SCOPED_TRACE(tail);
        Data bytes = archive;
        // With 70,000 bytes added the record starts 70,049 from the end, while the longest
        // possible record takes 22 + 65,535 = 65,557. A search that stops there would miss it.
        bytes.insert(bytes.end(), tail, 'x');
        const std::string path = folder / "tailed.zip";
        ziptest::writeBytes(path, bytes);

        size_t inMemoryAt = 0;
        auto inMemory = ZPCDTrailer::recordWithData(bytes.data(), bytes.size(), &inMemoryAt);
        ASSERT_TRUE(inMemory.ok());
        // The search in memory and the one in the file must report the same position, counted from
        // the start and so unchanged by the tail.
        EXPECT_EQ(inMemoryAt, recordAt);
        uint64_t inFileAt = 0;
        auto inFile = ZPCDTrailer::recordWithArchivePath(path, &inFileAt);
        ASSERT_TRUE(inFile.ok());
        EXPECT_EQ(inFileAt, recordAt);

        // Offsets in the archive count from the start of the file too, so bytes added at the end
        // leave the directory where the end record says it is.
        auto opened = ZPFileArchive::archiveWithArchivePath(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->centralDirectory.size(), 1u);
        auto loaded = ZPDataArchive::archiveWithArchiveData(bytes);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->centralDirectory.size(), 1u);
    }
}
