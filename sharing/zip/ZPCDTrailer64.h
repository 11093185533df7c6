#pragma once

// The zip64 end of central directory record: the 64-bit entry counts, size and place of the
// central directory, for archives past the 32-bit limits (or written with zip64 on request).

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

class ZPCDTrailer64 {
public:
    static constexpr uint32_t kSignature = 0x06064B50;
    static constexpr size_t kFixedLength = 56;

    uint32_t magicNumber = kSignature;
    uint64_t sizeOfTrailer = 44;
    uint32_t versionMadeBy = 789;
    uint32_t versionNeededToExtract = 45;
    uint32_t thisDiskNumber = 0;
    uint32_t diskNumberWithStartOfCentralDirectory = 0;
    uint64_t numberOfCentralDirectoryEntriesOnThisDisk = 0;
    uint64_t totalNumberOfCentralDirectoryEntries = 0;
    uint64_t sizeOfCentralDirectory = 0;
    uint64_t offsetOfStartOfCentralDirectory = 0;

    platform::Data data() const;
    size_t length() const { return kFixedLength; }
    std::string description() const;

    static platform::Expected<ZPCDTrailer64> recordWithData(const uint8_t* bytes, size_t size,
                                                            uint64_t offset);
    // The record at `offset` (where the locator says it is) of an archive file.
    static platform::Expected<ZPCDTrailer64> recordWithArchivePath(const std::string& path, uint64_t offset);
};
