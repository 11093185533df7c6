/*
 * Writes the end of central directory record and finds it again in an archive. The searches over
 * memory and over a file both go through recordWithReader, which walks backwards in overlapping
 * windows, fetches the tail at each signature it meets and lets the offset overload of
 * recordWithData judge whether a record fits there. When the size, offset or entry count outgrows
 * its field, data() writes the largest field value instead, and useZip64Extensions() tells the
 * caller that zip64 records are needed.
 */
#include "sharing/zip/ZPCDTrailer.h"

#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPArchiveFile.h"
#include "sharing/zip/ZPByteCursor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Expected;

namespace {
constexpr uint64_t kWide = 0xFFFFFFFFu;
constexpr uint32_t kMostEntries = 0xFFFF;
} // namespace

// A parsed trailer starts with this comment too; recordWithData then replaces both the text and
// commentLength.
ZPCDTrailer::ZPCDTrailer() {
    setComment("Archive created with ZipBox");
}

void ZPCDTrailer::setComment(std::string comment) {
    m_comment = std::move(comment);
    if (commentLength == 0)
        commentLength = zp_precomposedUTF8Length(m_comment);
}

bool ZPCDTrailer::useZip64Extensions() const {
    // Size and offset compare with >= because 0xFFFFFFFF itself is the marker for a value held
    // elsewhere. 65,535 entries still count as fitting; 65,536 do not.
    return sizeOfCentralDirectory >= kWide || offsetOfStartOfCentralDirectory >= kWide ||
           totalNumberOfCentralDirectoryEntries > kMostEntries;
}

Data ZPCDTrailer::data() const {
    bool zip64 = useZip64Extensions();
    // The low 16 bits of 65,536 are zero, so without the cap such an archive would claim to be
    // empty.
    auto count = [](uint32_t entries) { return entries > kMostEntries ? kMostEntries : entries; };
    Data bytes;
    bytes.reserve(length());
    zp_appendLittleInt32(bytes, magicNumber);
    zp_appendLittleInt16(bytes, thisDiskNumber);
    zp_appendLittleInt16(bytes, diskNumberWithStartOfCentralDirectory);
    zp_appendLittleInt16(bytes, count(numberOfCentralDirectoryEntriesOnThisDisk));
    zp_appendLittleInt16(bytes, count(totalNumberOfCentralDirectoryEntries));
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(sizeOfCentralDirectory));
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offsetOfStartOfCentralDirectory));
    std::string comment = zp_precomposed(m_comment);
    zp_appendLittleInt16(bytes, static_cast<uint32_t>(comment.size()));
    zp_appendBytes(bytes, comment);
    return bytes;
}

std::string ZPCDTrailer::description() const {
    char text[120];
    std::snprintf(text, sizeof text, "%u entries (%" PRIu64 " bytes) @: %" PRIu64,
                  totalNumberOfCentralDirectoryEntries, sizeOfCentralDirectory,
                  offsetOfStartOfCentralDirectory);
    return text;
}

Expected<ZPCDTrailer> ZPCDTrailer::recordWithData(const uint8_t* bytes, size_t size, size_t offset) {
    // The cursor itself fails for an offset past the end, and the zero it then yields differs from
    // the signature.
    ZPByteCursor cursor(bytes, size, offset);
    if (cursor.int32() != kSignature)
        return Error{EINVAL, "no end of central directory signature"};
    ZPCDTrailer trailer;
    trailer.thisDiskNumber = cursor.int16();
    trailer.diskNumberWithStartOfCentralDirectory = cursor.int16();
    trailer.numberOfCentralDirectoryEntriesOnThisDisk = cursor.int16();
    trailer.totalNumberOfCentralDirectoryEntries = cursor.int16();
    trailer.sizeOfCentralDirectory = cursor.int32();
    trailer.offsetOfStartOfCentralDirectory = cursor.int32();
    trailer.commentLength = cursor.int16();
    const uint8_t* comment = cursor.take(trailer.commentLength);
    if (!cursor.ok())
        return Error{EINVAL, "end of central directory runs past the end of the archive"};
    trailer.m_comment = zp_decodeName(comment, trailer.commentLength);
    return trailer;
}

Expected<ZPCDTrailer> ZPCDTrailer::recordWithData(const uint8_t* bytes, size_t size, size_t* foundAt) {
    // The same backward search as a file's, over the bytes in memory.
    uint64_t at = 0;
    auto trailer = recordWithReader(
        size,
        [bytes](uint64_t offset, size_t length) -> Expected<platform::Data> {
            // Needs no bounds check, because recordWithReader asks only for ranges inside size.
            return platform::Data(bytes + offset, bytes + offset + length);
        },
        &at);
    if (trailer && foundAt)
        *foundAt = static_cast<size_t>(at);
    return trailer;
}

Expected<ZPCDTrailer> ZPCDTrailer::recordWithReader(uint64_t size, const ReadAt& readAt, uint64_t* foundAt) {
    if (size < kFixedLength)
        return Error{EINVAL, "too short for a zip archive"};
    constexpr uint64_t kWindow = 65536;
    // Windows overlap by three bytes so that a signature across their border is still seen.
    uint64_t high = size - kFixedLength + 4;
    // The window's end, high, lies four bytes past the last start that leaves room for 22 bytes.
    // For 100,000 bytes the first window is 34,446 to 99,982 and tests starts from 99,978 down;
    // the next ends at 34,449 and goes on at 34,445, so no start is skipped or tested twice.
    for (;;) {
        const uint64_t low = high > kWindow ? high - kWindow : 0;
        auto window = readAt(low, static_cast<size_t>(high - low));
        if (!window)
            return window.error();
        // A signature needs four bytes, so the first start tested is size - 4. Each window has at
        // least four bytes, which keeps the subtraction from wrapping.
        for (size_t at = window->size() - 3; at-- > 0;) {
            const uint8_t* b = window->data() + at;
            if (b[0] != 0x50 || b[1] != 0x4B || b[2] != 0x05 || b[3] != 0x06)
                continue;
            const uint64_t start = low + at;
            auto tail = readAt(start, static_cast<size_t>(std::min<uint64_t>(size - start, kMaximumLength)));
            if (!tail)
                return tail.error();
            // The typed size_t{0} picks the overload that parses at an offset; a plain 0 would fit
            // the foundAt pointer equally well.
            auto trailer = recordWithData(tail->data(), tail->size(), size_t{0});
            // Four bytes that only look like a signature (inside a comment or the data) give no
            // record that fits: the search goes on, so such an archive still opens.
            if (!trailer)
                continue;
            if (foundAt)
                *foundAt = start;
            return trailer;
        }
        if (low == 0)
            break;
        high = low + 3;
    }
    return Error{EINVAL, "no end of central directory record"};
}

Expected<ZPCDTrailer> ZPCDTrailer::recordWithArchivePath(const std::string& path, uint64_t* foundAt) {
    ZPArchiveFile file(path);
    if (!file.ok())
        return file.error();
    return recordWithReader(file.size(), file.reader(), foundAt);
}
