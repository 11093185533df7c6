/*
 * Tests the helpers beneath the archive code: little-endian encoding and bounds-checked reading,
 * the CRC of a whole file, opening a file for writing, and file attributes. The byte tests work in
 * memory, the others on real files in a temporary folder. Much of it pins down what comes back on
 * failure, which differs by helper: no value, 0, false or an error.
 */
#include "sharing/zip/ZPFileHelpers.h"

#include "tests/sharing/zip/ZipTestSupport.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using ziptest::TempFolder;

TEST(ZPFileHelpersTest, littleEndianValuesAndCheckedReads) {
    platform::Data data;
    zp_appendLittleBool(data, true);
    zp_appendLittleBool(data, false);
    EXPECT_EQ(data, (platform::Data{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(zp_dataWithLittleInt16(0x1234), (platform::Data{0x34, 0x12}));
    EXPECT_EQ(zp_dataWithLittleInt32(0x04034B50), (platform::Data{0x50, 0x4B, 0x03, 0x04}));
    EXPECT_EQ(zp_dataWithLittleInt64(0x0102030405060708ull), (platform::Data{8, 7, 6, 5, 4, 3, 2, 1}));

    // Six bytes in all, 07 00 00 00 EF BE. A boolean takes four bytes and any nonzero value counts
    // as true, so two bytes are left: too few for a 32-bit or 64-bit read, enough for a 16-bit
    // one.
    platform::Data bytes = zp_dataWithLittleInt32(7);
    const platform::Data tail = zp_dataWithLittleInt16(0xBEEF);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    size_t offset = 0;
    EXPECT_EQ(zp_hostBoolOffsetBy(bytes, offset), true);
    EXPECT_EQ(offset, 4u);
    // Past the end: nothing, and the offset stays.
    EXPECT_FALSE(zp_hostInt32OffsetBy(bytes, offset));
    EXPECT_FALSE(zp_hostInt64OffsetBy(bytes, offset));
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(zp_hostInt16OffsetBy(bytes, offset), 0xBEEF);
    EXPECT_EQ(offset, 6u);
    EXPECT_FALSE(zp_hostInt16OffsetBy(bytes, offset));
    // An offset already past the end must be refused as well; subtracting it from the size without
    // a check would wrap around.
    size_t far = 100;
    EXPECT_FALSE(zp_hostBoolOffsetBy(bytes, far));
    EXPECT_EQ(far, 100u);
}

// Reports cancellation from the first time it is asked.
class CancelAfter : public ZPInvoker {
public:
    bool isCancelled() const override { return true; }
};

TEST(ZPFileHelpersTest, crcOfAFileInBlocks) {
    TempFolder folder;
    // Just over two blocks, so the CRC carries across block edges.
    platform::Data bytes(2 * 1048576 + 17);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    ziptest::writeBytes(folder / "big.bin", bytes);
    const uint32_t expected =
        static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(zp_crcForPath(folder / "big.bin"), expected);
    // Missing file, folder and cancellation all give 0, which is also the CRC of empty data, so
    // callers cannot tell these cases apart by the value.
    EXPECT_EQ(zp_crcForPath(folder / "missing"), 0u);
    EXPECT_EQ(zp_crcForPath(folder.path().string()), 0u);
    const CancelAfter cancel;
    EXPECT_EQ(zp_crcForPath(folder / "big.bin", &cancel), 0u);
}

TEST(ZPFileHelpersTest, aWritingHandleMakesItsFileAndFolders) {
    TempFolder folder;
    auto fd = zp_newFileHandleForWritingAtPath(folder / "a/b/c.bin");
    ASSERT_TRUE(fd.ok()) << fd.error().message;
    ASSERT_EQ(::write(*fd, "xyz", 3), 3);
    ::close(*fd);
    EXPECT_EQ(ziptest::readBytes(folder / "a/b/c.bin"), (platform::Data{'x', 'y', 'z'}));
    // An existing file is opened as it is, not emptied.
    auto again = zp_newFileHandleForWritingAtPath(folder / "a/b/c.bin");
    ASSERT_TRUE(again.ok());
    ::close(*again);
    EXPECT_EQ(ziptest::readBytes(folder / "a/b/c.bin").size(), 3u);
    // A plain file stands where a folder would be needed, so the path cannot be created.
    ziptest::writeText(folder / "plain", "x");
    EXPECT_FALSE(zp_newFileHandleForWritingAtPath(folder / "plain/under").ok());
}

TEST(ZPFileHelpersTest, attributesOfItemsAndLinks) {
    TempFolder folder;
    ziptest::writeText(folder / "file", "12345");
    ::chmod((folder / "file").c_str(), 0640);
    std::filesystem::create_directory(folder / "dir");
    std::filesystem::create_symlink(folder / "dir", folder / "link");
    // 0x8000 is the regular-file type; with 0640 (0x1A0) the result is 0x81A04000.
    EXPECT_EQ(zp_externalFileAttributesAtPath(folder / "file"), ((0x8000u | 0640u) << 16) | 0x4000u);
    EXPECT_EQ(zp_externalFileAttributesAtPath(folder / "link") >> 28, 0xAu);
    EXPECT_EQ(zp_externalFileAttributesAtPath(folder / "missing"), 0u);
    EXPECT_EQ(zp_posixPermissionsAtPath(folder / "file"), 0640u);
    EXPECT_EQ(zp_dataSizeAtFilePath(folder / "file"), 5u);
    EXPECT_FALSE(zp_dataSizeAtFilePath(folder / "missing"));
    EXPECT_TRUE(zp_modificationDateForPath(folder / "file").has_value());
    struct Kind {
        const char* name;
        bool dir;
        bool link;
    };
    // The directory check follows links and the link check does not, so a link to a folder answers
    // true to both. Code that treats links separately has to ask about the link first.
    for (const Kind& k : {Kind{"file", false, false}, Kind{"dir", true, false}, Kind{"link", true, true},
                          Kind{"missing", false, false}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(zp_isDirAtPath(folder / k.name), k.dir);
        EXPECT_EQ(zp_isSymLinkAtPath(folder / k.name), k.link);
    }
}

} // namespace
