// Records read straight from an archive file: the fixed part first, then as much more as its
// lengths say. Names and comments are decoded as from bytes: one that is not UTF-8 reads with "?"
// for its bytes of 0x80 and above, where a stricter reader would leave the record without a name;
// a name here is text, never absent, and a repaired one still names the entry.

#include "sharing/zip/ZPArchiveFile.h"
#include "sharing/zip/ZPByteCursor.h"
#include "sharing/zip/ZPCDHeader.h"
#include "sharing/zip/ZPCDTrailer64.h"
#include "sharing/zip/ZPCDTrailer64Locator.h"
#include "sharing/zip/ZPLFHeader.h"

using platform::Data;
using platform::Error;
using platform::Expected;

namespace {

// The record at `offset` whose fixed part of `fixedLength` bytes holds, from `lengthsAt` on,
// `lengthCount` 16-bit lengths of the parts that follow it.
template <typename Record>
Expected<Record> readRecord(const std::string& path, uint64_t offset, size_t fixedLength, size_t lengthsAt,
                            int lengthCount) {
    ZPArchiveFile file(path);
    auto fixed = file.read(offset, fixedLength);
    if (!fixed)
        return fixed.error();
    ZPByteCursor cursor(fixed->data(), fixed->size(), lengthsAt);
    size_t total = fixedLength;
    for (int i = 0; i < lengthCount; ++i)
        total += cursor.int16();
    auto whole = file.read(offset, total);
    if (!whole)
        return whole.error();
    return Record::recordWithData(*whole, 0);
}

} // namespace

Expected<ZPLFHeader> ZPLFHeader::recordWithArchivePath(const std::string& path, uint64_t offset) {
    return readRecord<ZPLFHeader>(path, offset, kFixedLength, 26, 2);
}

Expected<ZPCDHeader> ZPCDHeader::recordWithArchivePath(const std::string& path, uint64_t offset) {
    return readRecord<ZPCDHeader>(path, offset, kFixedLength, 28, 3);
}

Expected<ZPCDTrailer64> ZPCDTrailer64::recordWithArchivePath(const std::string& path, uint64_t offset) {
    auto bytes = ZPArchiveFile(path).read(offset, kFixedLength);
    if (!bytes)
        return bytes.error();
    return recordWithData(bytes->data(), bytes->size(), 0);
}

Expected<ZPCDTrailer64Locator> ZPCDTrailer64Locator::recordWithArchivePath(const std::string& path,
                                                                           size_t cdTrailerLength) {
    ZPArchiveFile file(path);
    if (!file.ok())
        return file.error();
    if (file.size() < uint64_t{cdTrailerLength} + kFixedLength)
        return Error{EINVAL, "no room for a zip64 locator"};
    auto bytes = file.read(file.size() - cdTrailerLength - kFixedLength, kFixedLength);
    if (!bytes)
        return bytes.error();
    return recordWithData(bytes->data(), bytes->size(), 0);
}
