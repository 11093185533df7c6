#pragma once

// The zip64 end of central directory locator, right before the end record: where the zip64 end
// record is.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

class ZPCDTrailer64Locator {
public:
    static constexpr uint32_t kSignature = 0x07064B50;
    static constexpr size_t kFixedLength = 20;

    uint32_t magicNumber = kSignature;
    uint32_t diskNumberWithStartOfCentralDirectory = 0;
    uint64_t offsetOfStartOfCentralDirectoryTrailer64 = 0;
    uint32_t numberOfDisks = 1;

    platform::Data data() const;
    size_t length() const { return kFixedLength; }
    std::string description() const;

    static platform::Expected<ZPCDTrailer64Locator> recordWithData(const uint8_t* bytes, size_t size,
                                                                   uint64_t offset);
    // The locator where it stands in an archive file, right before an end record of
    // `cdTrailerLength` bytes that ends the file; fails for an archive without zip64 records.
    static platform::Expected<ZPCDTrailer64Locator> recordWithArchivePath(const std::string& path,
                                                                          size_t cdTrailerLength);
};
