#pragma once

// One central directory header: everything about an entry that the reading side needs, plus where
// its local header is. The bytes are built once and kept; a header read from an archive keeps the
// bytes it was read from, so rewriting a directory never alters an earlier entry.

#include "platform/foundation/Expected.h"
#include "sharing/zip/ZPEntryHeader.h"

#include <string>

class ZPLFHeader;

class ZPCDHeader final : public ZPEntryHeader {
public:
    static constexpr uint32_t kSignature = 0x02014B50;
    static constexpr size_t kFixedLength = 46;

    uint32_t versionMadeBy = 789;
    uint32_t commentLength = 0;
    uint32_t diskNumberStart = 0;
    uint32_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    platform::Data cachedData;

    ZPCDHeader();

    uint64_t localHeaderOffset() const { return m_localHeaderOffset; }
    void setLocalHeaderOffset(uint64_t offset);
    const std::string& comment() const { return m_comment; }
    void setComment(std::string comment);

    const platform::Data& data();
    size_t length() const;
    bool useZip64Extensions() const { return needsZip64(); }
    platform::Data zip64ExtraField() const override;
    std::string description() const;

    bool isSymLink() const;
    bool isDirectory() const;
    // The entry's permission bits, 0755 when the archive holds none.
    uint32_t posixPermissions() const;

    static platform::Expected<ZPCDHeader> recordWithData(const platform::Data& data, uint64_t offset);
    static platform::Expected<ZPCDHeader> recordWithData(const uint8_t* bytes, size_t size, uint64_t offset);
    // The record at `offset` of an archive file, read without reading the rest of the file.
    static platform::Expected<ZPCDHeader> recordWithArchivePath(const std::string& path, uint64_t offset);

protected:
    bool needsZip64() const override;

private:
    uint64_t m_localHeaderOffset = 0;
    std::string m_comment;
};
