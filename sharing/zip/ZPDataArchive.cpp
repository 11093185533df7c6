/*
 * Keeps a whole zip archive in memory, reads its entries out and appends new ones. m_data starts
 * with the body, the local headers and payloads up to m_bodyLength; data() puts the directory and
 * end record after it and sets m_closed, and the next appendEntry() cuts them off again. Both
 * deflate methods hand their entry to appendEntry(), which extends the body and centralDirectory
 * together. On the way out, inflateAll() runs inflateFile() over centralDirectory, and
 * inflateInFolder() writes the results to disk. The int results are 1 for success and -1 for
 * failure.
 */
#include "sharing/zip/ZPDataArchive.h"

#include "platform/foundation/FileIO.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"
#include "sharing/zip/ZPLFHeader.h"
#include "sharing/zip/ZPLog.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Data;
using platform::Error;
using platform::Expected;

std::unique_ptr<ZPDataArchive> ZPDataArchive::archiveWithArchiveData(Data bytes) {
    auto archive = std::make_unique<ZPDataArchive>();
    // The lambda below borrows the bytes, so they are moved into the archive only after the
    // directory has been read.
    const Data& all = bytes;
    auto readAt = [&all](uint64_t offset, size_t length) -> Expected<Data> {
        if (offset > all.size() || length > all.size() - offset)
            return Error{EINVAL, "read past the end of the archive"};
        return Data(all.begin() + static_cast<ptrdiff_t>(offset),
                    all.begin() + static_cast<ptrdiff_t>(offset + length));
    };
    auto read = archive->readCentralDirectory(bytes.size(), readAt, false);
    if (!read) {
        ZP_LOG(ZPLog::kError, "Not a zip archive: " + read.error().message);
        return nullptr;
    }
    archive->m_bodyLength = static_cast<size_t>(archive->cdTrailer.offsetOfStartOfCentralDirectory);
    archive->m_data = std::move(bytes);
    return archive;
}

std::unique_ptr<ZPDataArchive> ZPDataArchive::archiveWithArchivePath(const std::string& path) {
    auto bytes = platform::readFile(path);
    if (!bytes)
        return nullptr;
    auto archive = archiveWithArchiveData(std::move(*bytes));
    if (archive)
        archive->archivePath = path;
    return archive;
}

const Data& ZPDataArchive::data() {
    if (m_closed)
        return m_data;
    m_data.resize(m_bodyLength);
    cdTrailer.offsetOfStartOfCentralDirectory = m_bodyLength;
    for (auto& header : centralDirectory) {
        const Data& record = header.data();
        m_data.insert(m_data.end(), record.begin(), record.end());
    }
    // Size and offset must be in the trailer before it is turned into bytes. The size is measured
    // here and replaces the running sum from appendEntry().
    cdTrailer.sizeOfCentralDirectory = m_data.size() - m_bodyLength;
    Data trailer = cdTrailer.data();
    m_data.insert(m_data.end(), trailer.begin(), trailer.end());
    m_closed = true;
    return m_data;
}

std::optional<Data> ZPDataArchive::inflateFile(const ZPCDHeader& header, ZPFileAttributes* attributes) {
    // Filled in before any check, so the caller has the attributes even when the content turns out
    // unreadable.
    if (attributes) {
        attributes->posixPermissions = header.posixPermissions();
        attributes->creationDate = header.lastModDate;
        attributes->modificationDate = header.lastModDate;
        attributes->type = header.isSymLink()     ? ZPFileAttributes::Type::SymbolicLink
                           : header.isDirectory() ? ZPFileAttributes::Type::Directory
                                                  : ZPFileAttributes::Type::Regular;
    }
    const std::string& name = header.filename();
    if (header.isDirectory())
        return Data(name.begin(), name.end());
    // Entries live in the part before the central directory.
    ZPByteCursor cursor(m_data.data(), std::min(m_bodyLength, m_data.size()),
                        static_cast<size_t>(std::min<uint64_t>(header.localHeaderOffset(), SIZE_MAX)));
    bool signature = cursor.int32() == 0x04034B50;
    // After the signature the cursor stands 4 bytes into the local header, and 22 further is the
    // name length. With a header at 100, a 5-byte name and no extra field, the lengths are read at
    // 126 and 128 and the data starts at 135. The local lengths are used because the local extra
    // field can differ in size from the central one.
    ZPByteCursor lengths(m_data.data(), std::min(m_bodyLength, m_data.size()), cursor.offset() + 22);
    size_t skip = lengths.int16();
    skip += lengths.int16();
    lengths.take(skip);
    // The size comes from the central header, as a local one may leave it zero when a data
    // descriptor follows the data. An empty entry still gets a pointer; null means the bytes don't
    // fit in the body.
    const uint8_t* stored =
        lengths.take(static_cast<size_t>(std::min<uint64_t>(header.compressedSize(), SIZE_MAX)));
    if (!signature || !stored) {
        ZP_LOG(ZPLog::kError, "Entry lies outside the archive: " + name);
        return std::nullopt;
    }
    size_t length = static_cast<size_t>(header.compressedSize());
    std::optional<Data> bytes;
    if (header.generalPurposeBitFlag & 0x0001)
        ZP_LOG(ZPLog::kError, "Encrypted entries are not supported: " + name);
    else if (header.compressionMethod == 0)
        bytes = Data(stored, stored + length);
    else if (header.compressionMethod == 8)
        bytes = length == 0 && header.uncompressedSize() == 0
                    ? Data{}
                    : zp_inflate(stored, length, header.uncompressedSize());
    else
        ZP_LOG(ZPLog::kError,
               "Unsupported compression method " + std::to_string(header.compressionMethod) + " for " + name);
    if (!bytes)
        return std::nullopt;
    // Bytes of another size or CRC than the header's are a damaged entry, not the file: none.
    if (bytes->size() != header.uncompressedSize() || zp_crc32(*bytes) != header.crc) {
        ZP_LOG(ZPLog::kError, "Inflation CRC mismatch for " + name +
                                  " - stored: " + std::to_string(header.crc) +
                                  ", calculated: " + std::to_string(zp_crc32(*bytes)));
        return std::nullopt;
    }
    return bytes;
}

int ZPDataArchive::inflateAll() {
    // A failure leaves the entries read so far in inflatedFiles, so only a result of 1 means the
    // list is complete.
    inflatedFiles.clear();
    for (const auto& header : centralDirectory) {
        ZPInflatedFile file;
        file.path = header.filename();
        auto bytes = inflateFile(header, &file.fileAttributes);
        if (!bytes)
            return -1;
        file.fileData = std::move(*bytes);
        inflatedFiles.push_back(std::move(file));
    }
    return 1;
}

int ZPDataArchive::inflateInFolder(const std::string& folder, const std::string&, bool) {
    std::error_code error;
    // Everything is inflated and checked first, so a damaged entry fails the call before anything
    // is written to disk.
    if (inflateAll() != 1 || !fs::is_directory(folder, error))
        return -1;
    if (inflatedFiles.empty())
        return 1;
    fs::path root = uniqueExpansionDirectoryIn(folder);
    fs::create_directories(root, error);
    for (size_t i = 0; i < inflatedFiles.size(); ++i) {
        const ZPInflatedFile& file = inflatedFiles[i];
        auto path = extractionPath(root, file.path);
        if (!path)
            return -1;
        // An archive need not list a folder before its files, so parents are made here. An error
        // shows up when the entry itself can't be created.
        fs::create_directories(path->parent_path(), error);
        bool made = true;
        switch (file.fileAttributes.type) {
        case ZPFileAttributes::Type::Directory:
            fs::create_directories(*path, error);
            made = !error;
            break;
        case ZPFileAttributes::Type::SymbolicLink: {
            std::string target(file.fileData.begin(), file.fileData.end());
            // A link leading out of the root would also carry out later entries written through
            // it.
            if (!linkTargetStaysInside(file.path, target)) {
                ZP_LOG(ZPLog::kError, "Refusing link that points outside the target folder: " + file.path);
                return -1;
            }
            made = ::symlink(target.c_str(), path->c_str()) == 0;
            break;
        }
        case ZPFileAttributes::Type::Regular:
            made = platform::writeFileAtomically(path->string(), file.fileData).ok();
            break;
        }
        if (!made) {
            ZP_LOG(ZPLog::kError, "Could not create " + path->string());
            return -1;
        }
    }
    // Attributes come in a second pass, since a folder made read-only too early would refuse its
    // own files, and adding files would change its modification date.
    for (const auto& header : centralDirectory) {
        if (auto path = extractionPath(root, header.filename()))
            applyAttributes(*path, header);
    }
    return 1;
}

int ZPDataArchive::appendEntry(ZPLFHeader& header, const Data& payload, uint32_t externalAttributes) {
    // Drops the old directory and end record so that the new entry follows the last payload;
    // data() writes them again.
    if (m_closed)
        m_data.resize(m_bodyLength);
    m_closed = false;
    // Taken before anything is appended, because the central header has to point at the start of
    // the local one.
    uint64_t offset = m_bodyLength;
    // The local header becomes bytes here, ahead of the payload, so its CRC and sizes must already
    // be final.
    Data local = header.data();
    m_data.insert(m_data.end(), local.begin(), local.end());
    m_data.insert(m_data.end(), payload.begin(), payload.end());
    m_bodyLength = m_data.size();
    ZPCDHeader central = centralHeaderFor(header, offset, externalAttributes);
    cdTrailer.sizeOfCentralDirectory += central.length();
    centralDirectory.push_back(std::move(central));
    cdTrailer.numberOfCentralDirectoryEntriesOnThisDisk += 1;
    cdTrailer.totalNumberOfCentralDirectoryEntries += 1;
    cdTrailer.offsetOfStartOfCentralDirectory = m_bodyLength;
    return 1;
}

int ZPDataArchive::deflateData(const Data& bytes, const std::string& filename,
                               const ZPFileAttributes* attributes) {
    if (filename.empty())
        return -1;
    auto compressed = zp_deflate(bytes);
    if (!compressed)
        return -1;
    ZPLFHeader header;
    header.setFilename(filename);
    header.setUncompressedSize(bytes.size());
    // The CRC covers the original bytes, as inflateFile() compares it after inflating.
    header.crc = zp_crc32(bytes);
    header.setCompressedSize(compressed->size());
    // Without attributes the mode stays zero, which posixPermissions() later reads as 0755.
    uint32_t external = 0;
    if (attributes) {
        header.lastModDate = attributes->modificationDate;
        mode_t type = attributes->type == ZPFileAttributes::Type::Directory      ? S_IFDIR
                      : attributes->type == ZPFileAttributes::Type::SymbolicLink ? S_IFLNK
                                                                                 : S_IFREG;
        external =
            zp_externalFileAttributes(type | static_cast<mode_t>(attributes->posixPermissions & 07777));
    }
    return appendEntry(header, *compressed, external);
}

int ZPDataArchive::deflateFile(const std::string& givenPath, const std::string& basePath, bool) {
    std::string path = givenPath;
    struct stat info {};
    // A link is described by lstat itself, so it is stored as a link and not as the file it points
    // to. The call also fails for an empty path, which path.back() below relies on.
    if (::lstat(path.c_str(), &info) != 0) {
        ZP_LOG(ZPLog::kError, "Could not read " + path + ": " + std::strerror(errno));
        return -1;
    }
    // The slash marks the entry as a directory for readers that don't look at the UNIX mode.
    if (S_ISDIR(info.st_mode) && path.back() != '/')
        path += '/';
    willZipPath(path);
    std::string name = entryName(path, basePath);
    if (S_ISREG(info.st_mode)) {
        auto bytes = platform::readFile(path);
        if (!bytes)
            return -1;
        ZPFileAttributes attributes;
        attributes.posixPermissions = info.st_mode & 07777;
        attributes.modificationDate = platform::Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec));
        return deflateData(*bytes, name, &attributes);
    }
    Data payload;
    if (S_ISLNK(info.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // A target that is too long is cut silently by readlink, so a full buffer counts as
        // failure: 4,095 bytes is the longest target accepted.
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            ZP_LOG(ZPLog::kError, "Could not read the link " + path);
            return -1;
        }
        payload.assign(target.data(), target.data() + n);
    } else if (!S_ISDIR(info.st_mode)) {
        ZP_LOG(ZPLog::kError, "Not a file, directory or link: " + path);
        return -1;
    }
    // The payload is the link target, or nothing for a folder, and goes in uncompressed, so both
    // sizes are equal.
    ZPLFHeader header = localHeaderFor(name, info);
    header.crc = zp_crc32(payload);
    header.setCompressedSize(payload.size());
    header.setUncompressedSize(payload.size());
    header.versionNeededToExtract = 10;
    return appendEntry(header, payload, zp_externalFileAttributes(info.st_mode));
}
