/*
 * Builds, parses and interprets the central directory record of one entry. The setters and public
 * fields collect the values, data() turns them into bytes kept in cachedData, and recordWithData
 * goes the other way and fills cachedData with the very bytes it read. Once cachedData holds a
 * record, data() and length() answer from it alone, so values have to be set before the first
 * data() call.
 */
#include "sharing/zip/ZPCDHeader.h"

#include "platform/foundation/Value.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cinttypes>
#include <cstdio>

using platform::Data;
using platform::Error;
using platform::Expected;

ZPCDHeader::ZPCDHeader() : ZPEntryHeader(kSignature) {}

void ZPCDHeader::setLocalHeaderOffset(uint64_t offset) {
    m_localHeaderOffset = offset;
    updateVersionNeeded();
}

void ZPCDHeader::setComment(std::string comment) {
    m_comment = std::move(comment);
    if (m_tracking && commentLength == 0)
        commentLength = zp_precomposedUTF8Length(m_comment);
}

bool ZPCDHeader::needsZip64() const {
    return ZPEntryHeader::needsZip64() || m_localHeaderOffset >= kZip64Threshold;
}

// Tag, payload length and three 64-bit values: 24 = 3 * 8, so the whole field takes 28 bytes. All
// three are present even if only one is too large, because data() then sets all three 32-bit
// fields to 0xFFFFFFFF. The uncompressed size comes first here, while the fixed part has the
// compressed size first.
Data ZPCDHeader::zip64ExtraField() const {
    Data field;
    zp_appendLittleInt16(field, 0x0001);
    zp_appendLittleInt16(field, 24);
    zp_appendLittleInt64(field, m_uncompressedSize);
    zp_appendLittleInt64(field, m_compressedSize);
    zp_appendLittleInt64(field, m_localHeaderOffset);
    return field;
}

const Data& ZPCDHeader::data() {
    if (cachedData.size() >= kFixedLength)
        return cachedData;
    bool zip64 = needsZip64();
    m_extraField = zip64 ? zip64ExtraField() : Data{};
    // Both texts are converted before the lengths are written, since precomposing can change the
    // byte count and the length fields must match the bytes that follow.
    std::string name = zp_precomposed(m_filename);
    std::string comment = zp_precomposed(m_comment);
    Data bytes;
    bytes.reserve(kFixedLength + name.size() + m_extraField.size() + comment.size());
    zp_appendLittleInt32(bytes, magicNumber);
    zp_appendLittleInt16(bytes, versionMadeBy);
    zp_appendLittleInt16(bytes, versionNeededToExtract);
    zp_appendLittleInt16(bytes, generalPurposeBitFlag);
    zp_appendLittleInt16(bytes, compressionMethod);
    zp_appendLittleInt32(bytes, zp_dosDate(lastModDate));
    zp_appendLittleInt32(bytes, crc);
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(m_compressedSize));
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(m_uncompressedSize));
    zp_appendLittleInt16(bytes, static_cast<uint32_t>(name.size()));
    zp_appendLittleInt16(bytes, static_cast<uint32_t>(m_extraField.size()));
    zp_appendLittleInt16(bytes, static_cast<uint32_t>(comment.size()));
    zp_appendLittleInt16(bytes, diskNumberStart);
    zp_appendLittleInt16(bytes, internalFileAttributes);
    zp_appendLittleInt32(bytes, externalFileAttributes);
    zp_appendLittleInt32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(m_localHeaderOffset));
    zp_appendBytes(bytes, name);
    bytes.insert(bytes.end(), m_extraField.begin(), m_extraField.end());
    zp_appendBytes(bytes, comment);
    cachedData = std::move(bytes);
    return cachedData;
}

size_t ZPCDHeader::length() const {
    if (cachedData.size() >= kFixedLength)
        return cachedData.size();
    return kFixedLength + filenameLength + commentLength + builtExtraFieldLength();
}

std::string ZPCDHeader::description() const {
    char text[200];
    std::snprintf(text, sizeof text, " modified %s, %" PRIu64 " bytes (%" PRIu64 " compressed), @ %" PRIu64,
                  platform::Value(lastModDate).description().c_str(), m_uncompressedSize, m_compressedSize,
                  m_localHeaderOffset);
    return m_filename + text;
}

bool ZPCDHeader::isSymLink() const {
    // The top three bits of the UNIX mode in the upper half tell the type: a link with mode
    // 0120777 gives 0xA1FF0000, and shifting by 29 leaves 5. A directory, 0040755, gives
    // 0x41ED0000 and leaves 2.
    return (externalFileAttributes >> 29) == 5;
}

bool ZPCDHeader::isDirectory() const {
    if (isSymLink())
        return false;
    // Archives made on systems without UNIX modes mark directories only by the trailing slash.
    return (externalFileAttributes >> 29) == 2 || (!m_filename.empty() && m_filename.back() == '/');
}

uint32_t ZPCDHeader::posixPermissions() const {
    // Keeps the nine rwx bits: 0x81A40000 gives 0x81A4, masked to 0x1A4, which is 0644. A mode of
    // zero can't be told from a missing one and becomes 0755.
    uint32_t permissions = (externalFileAttributes >> 16) & 0x1FF;
    return permissions == 0 ? 0755 : permissions;
}

Expected<ZPCDHeader> ZPCDHeader::recordWithData(const Data& data, uint64_t offset) {
    return recordWithData(data.data(), data.size(), offset);
}

Expected<ZPCDHeader> ZPCDHeader::recordWithData(const uint8_t* bytes, size_t size, uint64_t offset) {
    // Compared in 64 bits before the cast to size_t, which could otherwise cut a large offset down
    // to one inside the data.
    if (offset > size)
        return Error{EINVAL, "central directory offset past the end of the archive"};
    ZPByteCursor cursor(bytes, size, static_cast<size_t>(offset));
    if (cursor.int32() != kSignature)
        return Error{EINVAL, "no central directory header signature"};
    ZPCDHeader header;
    header.versionMadeBy = cursor.int16();
    header.readCommon(cursor);
    header.filenameLength = cursor.int16();
    header.extraFieldLength = cursor.int16();
    header.commentLength = cursor.int16();
    header.diskNumberStart = cursor.int16();
    header.internalFileAttributes = cursor.int16();
    header.externalFileAttributes = cursor.int32();
    header.m_localHeaderOffset = cursor.int32();
    const uint8_t* name = cursor.take(header.filenameLength);
    const uint8_t* extra = cursor.take(header.extraFieldLength);
    const uint8_t* comment = cursor.take(header.commentLength);
    // The three pointers may be null until this check passes, so the decoding below has to stay
    // behind it.
    if (!cursor.ok())
        return Error{EINVAL, "central directory header runs past the end of the archive"};
    header.m_filename = zp_decodeName(name, header.filenameLength);
    header.m_extraField.assign(extra, extra + header.extraFieldLength);
    header.m_comment = zp_decodeName(comment, header.commentLength);
    if (!header.m_extraField.empty())
        header.parseZip64ExtraField(&header.m_localHeaderOffset);
    // The cursor now stands at the end of the comment, so the copy spans the whole record and
    // data() returns it instead of building a new one.
    header.cachedData.assign(bytes + offset, bytes + cursor.offset());
    return header;
}
