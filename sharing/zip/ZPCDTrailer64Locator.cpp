/*
 * Converts the 20-byte zip64 locator to and from bytes, in the same order both ways: signature 4,
 * disk number 4, offset 8 and number of disks 4.
 */
#include "sharing/zip/ZPCDTrailer64Locator.h"

#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cinttypes>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Expected;

Data ZPCDTrailer64Locator::data() const {
    Data bytes;
    bytes.reserve(kFixedLength);
    zp_appendLittleInt32(bytes, magicNumber);
    zp_appendLittleInt32(bytes, diskNumberWithStartOfCentralDirectory);
    zp_appendLittleInt64(bytes, offsetOfStartOfCentralDirectoryTrailer64);
    zp_appendLittleInt32(bytes, numberOfDisks);
    return bytes;
}

std::string ZPCDTrailer64Locator::description() const {
    char text[60];
    // The text takes 16 characters and the number at most 20 digits, so 60 bytes hold it.
    std::snprintf(text, sizeof text, "offset of CD64: %" PRIu64, offsetOfStartOfCentralDirectoryTrailer64);
    return text;
}

Expected<ZPCDTrailer64Locator> ZPCDTrailer64Locator::recordWithData(const uint8_t* bytes, size_t size,
                                                                    uint64_t offset) {
    // The 64-bit comparison comes before the narrowing cast, so a huge offset can't turn into one
    // inside the data.
    if (offset > size)
        return Error{EINVAL, "zip64 locator offset past the end of the archive"};
    ZPByteCursor cursor(bytes, size, static_cast<size_t>(offset));
    if (cursor.int32() != kSignature)
        return Error{EINVAL, "no zip64 locator signature"};
    ZPCDTrailer64Locator locator;
    locator.diskNumberWithStartOfCentralDirectory = cursor.int32();
    // Returned as stated, without comparing it with size; ZPCDTrailer64::recordWithData checks the
    // offset it is given.
    locator.offsetOfStartOfCentralDirectoryTrailer64 = cursor.int64();
    locator.numberOfDisks = cursor.int32();
    if (!cursor.ok())
        return Error{EINVAL, "zip64 locator runs past the end of the archive"};
    return locator;
}
