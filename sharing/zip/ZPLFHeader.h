#pragma once

// The local file header that stands before each entry's data. The writer writes it twice: once
// before the data, then again over itself with the final CRC and sizes.

#include "platform/foundation/Expected.h"
#include "sharing/zip/ZPEntryHeader.h"

#include <string>

class ZPLFHeader final : public ZPEntryHeader {
public:
    static constexpr uint32_t kSignature = 0x04034B50;
    static constexpr size_t kFixedLength = 30;

    ZPLFHeader();

    // The record's bytes. Puts the zip64 extra field in place when the sizes need it, else none.
    platform::Data data();
    // Its size on disk: as `data` would build it, or as read.
    size_t length() const;
    bool useZip64Extensions() const { return needsZip64(); }
    platform::Data zip64ExtraField() const override;
    std::string description() const;

    // Fails when the signature differs or a length points past the data.
    static platform::Expected<ZPLFHeader> recordWithData(const platform::Data& data, uint64_t offset);
    static platform::Expected<ZPLFHeader> recordWithData(const uint8_t* bytes, size_t size, uint64_t offset);
    // The record at `offset` of an archive file, read without reading the rest of the file.
    static platform::Expected<ZPLFHeader> recordWithArchivePath(const std::string& path, uint64_t offset);
};
