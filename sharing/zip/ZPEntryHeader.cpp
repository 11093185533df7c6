/*
 * Keeps the fields that both zip header records share consistent, along two separate paths.
 * Building goes through the setters, which update the version, the lengths and the name flag.
 * Parsing goes through `readCommon` and `parseZip64ExtraField`, which store into the members
 * directly, so the version read from the bytes stands. `readCommon` has to run first, because its
 * 32-bit sizes decide which wide values are looked for.
 */
#include "sharing/zip/ZPEntryHeader.h"

#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

ZPEntryHeader::ZPEntryHeader(uint32_t magic) : magicNumber(magic), lastModDate(zp_currentDate()) {
    // The defaults are in place; from now on assignments keep the derived fields in step.
    m_tracking = true;
}

void ZPEntryHeader::setCompressedSize(uint64_t size) {
    m_compressedSize = size;
    updateVersionNeeded();
}

void ZPEntryHeader::setUncompressedSize(uint64_t size) {
    m_uncompressedSize = size;
    updateVersionNeeded();
}

void ZPEntryHeader::setFilename(std::string name) {
    m_filename = std::move(name);
    if (!m_tracking)
        return;
    if (filenameLength == 0)
        filenameLength = zp_precomposedUTF8Length(m_filename);
    if (zp_needsUTF8Flag(m_filename))
        generalPurposeBitFlag |= kUTF8NamesFlag;
}

void ZPEntryHeader::setExtraField(platform::Data field) {
    m_extraField = std::move(field);
    if (m_tracking && extraFieldLength == 0)
        extraFieldLength = static_cast<uint32_t>(m_extraField.size());
}

bool ZPEntryHeader::isResourceFork() const {
    return zp_isResourceForkPath(m_filename);
}

bool ZPEntryHeader::needsZip64() const {
    // 0xFFFFFFFF itself counts as too large, because in a 32-bit field it means that the value is
    // in the extra field: 4294967294 still fits, 4294967295 does not.
    return m_uncompressedSize >= kZip64Threshold || m_compressedSize >= kZip64Threshold;
}

void ZPEntryHeader::updateVersionNeeded() {
    if (m_tracking)
        versionNeededToExtract = needsZip64() ? 45 : 20;
}

size_t ZPEntryHeader::builtExtraFieldLength() const {
    if (!m_extraField.empty())
        return m_extraField.size();
    return needsZip64() ? zip64ExtraField().size() : 0;
}

void ZPEntryHeader::readCommon(ZPByteCursor& cursor) {
    versionNeededToExtract = cursor.int16();
    generalPurposeBitFlag = cursor.int16();
    compressionMethod = cursor.int16();
    lastModDate = zp_dateWithDosDate(cursor.int32());
    crc = cursor.int32();
    m_compressedSize = cursor.int32();
    m_uncompressedSize = cursor.int32();
}

void ZPEntryHeader::parseZip64ExtraField(uint64_t* localHeaderOffset) {
    ZPByteCursor blocks(m_extraField.data(), m_extraField.size());
    while (blocks.remaining() >= 4) {
        uint16_t tag = blocks.int16();
        uint16_t size = blocks.int16();
        const uint8_t* body = blocks.take(size);
        if (!body)
            return;
        if (tag != 0x0001)
            continue;
        ZPByteCursor fields(body, size);
        // Uses up eight bytes only when the 32-bit value is the marker. With both sizes at the
        // marker and an offset of 500, sixteen bytes are read and the offset stays 500. A block
        // that is too short leaves the value as it was.
        auto take = [&fields](uint64_t& value) {
            if (value != kZip64Threshold)
                return;
            uint64_t wide = fields.int64();
            if (fields.ok())
                value = wide;
        };
        take(m_uncompressedSize);
        take(m_compressedSize);
        if (localHeaderOffset)
            take(*localHeaderOffset);
        return;
    }
}
