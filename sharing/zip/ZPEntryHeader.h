#pragma once

// What the local file header and the central directory header share: the entry's method, date,
// CRC, sizes, name and extra field, with the fields that follow others kept in step (the version
// needed to extract follows the sizes, the name and extra lengths follow the name and extra field).
// The two record classes add their own fields and byte layouts.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

class ZPByteCursor;

class ZPEntryHeader {
public:
    static constexpr uint64_t kZip64Threshold = 0xFFFFFFFFu;
    // General purpose bit 11: the name is UTF-8. Set only for names beyond ASCII.
    static constexpr uint32_t kUTF8NamesFlag = 0x0800;

    uint32_t magicNumber = 0;
    uint32_t versionNeededToExtract = 20;
    uint32_t generalPurposeBitFlag = 0;
    uint32_t compressionMethod = 8;
    platform::Date lastModDate;
    uint32_t crc = 0;
    uint32_t filenameLength = 0;
    uint32_t extraFieldLength = 0;

    uint64_t compressedSize() const { return m_compressedSize; }
    uint64_t uncompressedSize() const { return m_uncompressedSize; }
    const std::string& filename() const { return m_filename; }
    const platform::Data& extraField() const { return m_extraField; }

    void setCompressedSize(uint64_t size);
    void setUncompressedSize(uint64_t size);
    void setFilename(std::string name);
    void setExtraField(platform::Data field);

    bool isResourceFork() const;

protected:
    explicit ZPEntryHeader(uint32_t magic);

    virtual bool needsZip64() const;
    void updateVersionNeeded();
    // The extra field that building the record puts in place: the zip64 block or nothing.
    virtual platform::Data zip64ExtraField() const = 0;
    size_t builtExtraFieldLength() const;

    // Fields 4-29 of the local header and 6-33 of the central header have the same order from the
    // method on; `readCommon` reads version, flag, method, date, CRC and the two 32-bit sizes.
    void readCommon(ZPByteCursor& cursor);
    // Takes the 64-bit values out of a zip64 block: only the fields whose 32-bit value says "in the
    // extra field" (0xFFFFFFFF) are there, in this order. Reading the block by position instead
    // would take another writer's lone offset for the uncompressed size.
    void parseZip64ExtraField(uint64_t* localHeaderOffset);

    // Parsing stores what the bytes say, without the derived-field rules.
    platform::Data m_extraField;
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
    std::string m_filename;
    bool m_tracking = false;
};
