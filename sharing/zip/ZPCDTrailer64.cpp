/*
 * Converts the zip64 end of central directory record to and from its 56 fixed bytes. data() and
 * recordWithData() handle the fields in the same order and widths, so a change to one needs the
 * same change in the other. A failed read gives zero and the failure sticks in the cursor, which
 * lets the parser check once at the end.
 */
#include "sharing/zip/ZPCDTrailer64.h"

#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cinttypes>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Expected;

Data ZPCDTrailer64::data() const {
    Data bytes;
    bytes.reserve(kFixedLength);
    zp_appendLittleInt32(bytes, magicNumber);
    // The default of 44 leaves out the signature and this field itself: 56 - 4 - 8.
    zp_appendLittleInt64(bytes, sizeOfTrailer);
    zp_appendLittleInt16(bytes, versionMadeBy);
    zp_appendLittleInt16(bytes, versionNeededToExtract);
    zp_appendLittleInt32(bytes, thisDiskNumber);
    zp_appendLittleInt32(bytes, diskNumberWithStartOfCentralDirectory);
    zp_appendLittleInt64(bytes, numberOfCentralDirectoryEntriesOnThisDisk);
    zp_appendLittleInt64(bytes, totalNumberOfCentralDirectoryEntries);
    zp_appendLittleInt64(bytes, sizeOfCentralDirectory);
    zp_appendLittleInt64(bytes, offsetOfStartOfCentralDirectory);
    return bytes;
}

std::string ZPCDTrailer64::description() const {
    char text[120];
    std::snprintf(text, sizeof text, "%" PRIu64 " entries @ offset of CD: %" PRIu64 " (%" PRIu64 " bytes)",
                  totalNumberOfCentralDirectoryEntries, offsetOfStartOfCentralDirectory,
                  sizeOfCentralDirectory);
    return text;
}

Expected<ZPCDTrailer64> ZPCDTrailer64::recordWithData(const uint8_t* bytes, size_t size, uint64_t offset) {
    // Checked in 64 bits, since the cast below could cut a large offset down where size_t is
    // narrower.
    if (offset > size)
        return Error{EINVAL, "zip64 end record offset past the end of the archive"};
    ZPByteCursor cursor(bytes, size, static_cast<size_t>(offset));
    if (cursor.int32() != kSignature)
        return Error{EINVAL, "no zip64 end of central directory signature"};
    ZPCDTrailer64 trailer;
    // Kept as read: it neither limits nor extends what is parsed, so data after the fixed part is
    // ignored.
    trailer.sizeOfTrailer = cursor.int64();
    trailer.versionMadeBy = cursor.int16();
    trailer.versionNeededToExtract = cursor.int16();
    trailer.thisDiskNumber = cursor.int32();
    trailer.diskNumberWithStartOfCentralDirectory = cursor.int32();
    trailer.numberOfCentralDirectoryEntriesOnThisDisk = cursor.int64();
    trailer.totalNumberOfCentralDirectoryEntries = cursor.int64();
    trailer.sizeOfCentralDirectory = cursor.int64();
    trailer.offsetOfStartOfCentralDirectory = cursor.int64();
    if (!cursor.ok())
        return Error{EINVAL, "zip64 end record runs past the end of the archive"};
    return trailer;
}
