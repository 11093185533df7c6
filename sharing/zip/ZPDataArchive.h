#pragma once

// A zip archive held in memory: read from bytes or a file, extracted into memory or a folder, or
// built entry by entry. `data()` is always the complete archive. No zip64.
//
//   auto archive = ZPDataArchive::archiveWithArchiveData(bytes);
//   if (archive && archive->inflateAll() == 1)
//       for (const auto& file : archive->inflatedFiles) ...

#include "sharing/zip/ZPArchive.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ZPFileAttributes {
    enum class Type { Regular, Directory, SymbolicLink };
    uint32_t posixPermissions = 0644;
    platform::Date creationDate;
    platform::Date modificationDate;
    Type type = Type::Regular;
};

struct ZPInflatedFile {
    std::string path;
    platform::Data fileData;
    ZPFileAttributes fileAttributes;
};

class ZPDataArchive : public ZPArchive {
public:
    ZPDataArchive() = default;
    ~ZPDataArchive() override { endReports(); }

    // None when there is no readable archive in the bytes.
    static std::unique_ptr<ZPDataArchive> archiveWithArchiveData(platform::Data bytes);
    static std::unique_ptr<ZPDataArchive> archiveWithArchivePath(const std::string& path);

    const platform::Data& data();
    std::vector<ZPInflatedFile> inflatedFiles;

    // The entry's bytes (a link's target, a directory's name), checked against its size and CRC.
    std::optional<platform::Data> inflateFile(const ZPCDHeader& header, ZPFileAttributes* attributes);
    int inflateAll();
    int inflateInFolder(const std::string& folder, const std::string& folderName, bool usingResourceFork);

    int deflateData(const platform::Data& bytes, const std::string& filename,
                    const ZPFileAttributes* attributes);
    int deflateFile(const std::string& path, const std::string& basePath, bool usingResourceFork) override;

private:
    int appendEntry(ZPLFHeader& header, const platform::Data& payload, uint32_t externalAttributes);

    platform::Data m_data;
    // Where the entries end and the central directory starts.
    size_t m_bodyLength = 0;
    bool m_closed = true;
};
