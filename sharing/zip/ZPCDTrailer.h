#pragma once

// The end of central directory record that closes every archive: entry counts, the size and place
// of the central directory, and the archive comment.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>

class ZPCDTrailer {
public:
    static constexpr uint32_t kSignature = 0x06054B50;
    static constexpr size_t kFixedLength = 22;
    // The longest tail an end record can occupy: the fixed part and a comment of 65,535 bytes.
    static constexpr size_t kMaximumLength = kFixedLength + 0xFFFF;

    uint32_t magicNumber = kSignature;
    uint32_t thisDiskNumber = 0;
    uint32_t diskNumberWithStartOfCentralDirectory = 0;
    uint32_t numberOfCentralDirectoryEntriesOnThisDisk = 0;
    uint32_t totalNumberOfCentralDirectoryEntries = 0;
    uint64_t sizeOfCentralDirectory = 0;
    uint64_t offsetOfStartOfCentralDirectory = 0;
    uint32_t commentLength = 0;

    ZPCDTrailer();

    const std::string& comment() const { return m_comment; }
    void setComment(std::string comment);

    platform::Data data() const;
    size_t length() const { return kFixedLength + commentLength; }
    // Sizes or offsets past 32 bits, or more entries than 16 bits hold, need the zip64 records.
    bool useZip64Extensions() const;
    std::string description() const;

    // The record at `offset`; fails when the signature differs or the comment runs past the data.
    static platform::Expected<ZPCDTrailer> recordWithData(const uint8_t* bytes, size_t size, size_t offset);
    // Searches backwards from the end, down to the first byte, for the last record that fits in
    // the data; `foundAt` gets its offset.
    static platform::Expected<ZPCDTrailer> recordWithData(const uint8_t* bytes, size_t size,
                                                          size_t* foundAt = nullptr);
    // The same search over an archive of `size` bytes that `readAt` hands out piece by piece, so
    // a large file is never read whole.
    using ReadAt = std::function<platform::Expected<platform::Data>(uint64_t offset, size_t length)>;
    static platform::Expected<ZPCDTrailer> recordWithReader(uint64_t size, const ReadAt& readAt,
                                                            uint64_t* foundAt = nullptr);
    static platform::Expected<ZPCDTrailer> recordWithArchivePath(const std::string& path,
                                                                 uint64_t* foundAt = nullptr);

private:
    std::string m_comment;
};
