/*
 * Turns a zip local file header into its on-disk bytes and back. Writing settles the zip64 extra
 * field first, because its length is part of the fixed block and its presence goes with the marker
 * values in the two size fields. Reading runs one bounds-checked cursor over the same field order,
 * then hands any extra field to the zip64 parser.
 */
#include "sharing/zip/ZPLFHeader.h"

#include "platform/foundation/Value.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cinttypes>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Expected;

ZPLFHeader::ZPLFHeader() : ZPEntryHeader(kSignature) {}

// The uncompressed size comes first, the reverse of the fixed part. The 16 counts the two 8-byte
// sizes, so the field is 20 bytes with its 4-byte head.
Data ZPLFHeader::zip64ExtraField() const {
    Data field;
    zp_appendLittleInt16(field, 0x0001);
    zp_appendLittleInt16(field, 16);
    zp_appendLittleInt64(field, m_uncompressedSize);
    zp_appendLittleInt64(field, m_compressedSize);
    return field;
}

Data ZPLFHeader::data() {
    bool zip64 = needsZip64();
    // Replaces whatever extra field was read in earlier, so a header that is parsed and then
    // written again keeps none of its other extra data.
    m_extraField = zip64 ? zip64ExtraField() : Data{};
    Data bytes;
    // A 5-byte name with a zip64 field gives 30 + 5 + 20 = 55.
    bytes.reserve(kFixedLength + filenameLength + m_extraField.size());
    zp_appendLittleInt32(bytes, magicNumber);
    zp_appendLittleInt16(bytes, versionNeededToExtract);
    zp_appendLittleInt16(bytes, generalPurposeBitFlag);
    zp_appendLittleInt16(bytes, compressionMethod);
    zp_appendLittleInt32(bytes, zp_dosDate(lastModDate));
    zp_appendLittleInt32(bytes, crc);
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(m_compressedSize));
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(m_uncompressedSize));
    // The name is appended further down, and a reader cuts it by this count, so the two must agree
    // in bytes.
    zp_appendLittleInt16(bytes, filenameLength);
    zp_appendLittleInt16(bytes, static_cast<uint32_t>(m_extraField.size()));
    zp_appendPrecomposedUTF8String(bytes, m_filename);
    bytes.insert(bytes.end(), m_extraField.begin(), m_extraField.end());
    return bytes;
}

size_t ZPLFHeader::length() const {
    return kFixedLength + filenameLength + builtExtraFieldLength();
}

std::string ZPLFHeader::description() const {
    char text[160];
    std::snprintf(text, sizeof text, " modified %s, %" PRIu64 " bytes (%" PRIu64 " compressed)",
                  platform::Value(lastModDate).description().c_str(), m_uncompressedSize, m_compressedSize);
    return m_filename + text;
}

Expected<ZPLFHeader> ZPLFHeader::recordWithData(const Data& data, uint64_t offset) {
    return recordWithData(data.data(), data.size(), offset);
}

Expected<ZPLFHeader> ZPLFHeader::recordWithData(const uint8_t* bytes, size_t size, uint64_t offset) {
    if (offset > size)
        return Error{EINVAL, "local header offset past the end of the archive"};
    ZPByteCursor cursor(bytes, size, static_cast<size_t>(offset));
    if (cursor.int32() != kSignature)
        return Error{EINVAL, "no local header signature"};
    ZPLFHeader header;
    header.readCommon(cursor);
    header.filenameLength = cursor.int16();
    header.extraFieldLength = cursor.int16();
    const uint8_t* name = cursor.take(header.filenameLength);
    const uint8_t* extra = cursor.take(header.extraFieldLength);
    // One check covers the reads above, so the name and extra pointers must not be used before it.
    if (!cursor.ok())
        return Error{EINVAL, "local header runs past the end of the archive"};
    header.m_filename = zp_decodeName(name, header.filenameLength);
    header.m_extraField.assign(extra, extra + header.extraFieldLength);
    if (!header.m_extraField.empty())
        header.parseZip64ExtraField(nullptr);
    return header;
}
