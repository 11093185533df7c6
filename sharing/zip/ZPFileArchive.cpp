/*
 * Adds entries to a zip file on disk, holding the file open only while one is added. A new entry
 * is written over the old central directory, and the directory then follows it again.
 * `centralDirectory`, `cdTrailer` and `m_useZip64Extensions` describe the entries that count as
 * added, so `addEntry` changes them only once the entry's data is written, and puts them back if
 * the last writes fail. `deflateFile` relies on this to rewrite the former directory after a
 * failure. `letGo` belongs after the last entry, and the destructor calls it as well.
 */
#include "sharing/zip/ZPFileArchive.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPCDTrailer64.h"
#include "sharing/zip/ZPCDTrailer64Locator.h"
#include "sharing/zip/ZPLFHeader.h"
#include "sharing/zip/ZPLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using platform::Data;
using platform::Error;
using platform::Expected;

ZPFileArchive::ZPFileArchive() = default;

ZPFileArchive::~ZPFileArchive() {
    endReports();
    // `m_stream` is set only when `deflateInit2` succeeded, since `compressFile` drops it
    // otherwise, so `deflateEnd` below never meets a stream that was not set up.
    letGo();
    if (m_stream)
        deflateEnd(m_stream.get());
}

std::unique_ptr<ZPFileArchive> ZPFileArchive::archiveWithArchivePath(const std::string& path) {
    std::unique_ptr<ZPFileArchive> archive(new ZPFileArchive());
    archive->archivePath = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // With nothing at the path the archive starts empty. Other failures, such as a missing
        // permission, give null, so that a file that is there but cannot be read is not taken for
        // a new archive.
        if (errno == ENOENT)
            return archive;
        ZP_LOG(ZPLog::kError, "Could not open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // Holds the descriptor by value and works only until the `close` below, so it must not be kept
    // beyond `readCentralDirectory`.
    auto readAt = [fd](uint64_t offset, size_t length) -> Expected<Data> {
        Data bytes(length);
        if (!zp_readFully(fd, offset, bytes.data(), length))
            return Error{EIO, "could not read the archive"};
        return bytes;
    };
    auto read = archive->readCentralDirectory(static_cast<uint64_t>(info.st_size), readAt, true);
    ::close(fd);
    if (!read) {
        ZP_LOG(ZPLog::kError, "Not a zip archive: " + path + " (" + read.error().message + ")");
        return nullptr;
    }
    // Zip64 records alone do not call for more of them: only sizes or offsets that need them.
    archive->m_useZip64Extensions = archive->cdTrailer.useZip64Extensions();
    for (const auto& header : archive->centralDirectory)
        archive->m_useZip64Extensions = archive->m_useZip64Extensions || header.useZip64Extensions();
    return archive;
}

bool ZPFileArchive::openForWriting() {
    if (m_fd >= 0)
        return true;
    std::error_code error;
    fs::path parent = fs::path(archivePath).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, error);
    // The journal has to accept the change before the file is opened, because `O_CREAT` may
    // already make the file.
    if (!platform::noteChange(archivePath)) {
        const Error refused = platform::journalRefused(archivePath);
        ZP_LOG(ZPLog::kError, refused.message);
        platform::noteFailedWrite(archivePath, refused);
        return false;
    }
    // There is no `O_TRUNC`: the entries already in the archive stay where they are, and writing
    // goes on at the directory's offset.
    m_fd = platform::createFile(archivePath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        // `errno` is copied at once, because building the message and logging it may change it.
        const int why = errno;
        const Error failed{why, "Could not open " + archivePath + " for writing: " + std::strerror(why)};
        ZP_LOG(ZPLog::kError, failed.message);
        platform::noteFailedWrite(archivePath, failed);
        return false;
    }
    m_written = true;
    return true;
}

void ZPFileArchive::closeFile() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

void ZPFileArchive::letGo() {
    // `m_written` makes a second call harmless: `process` calls this when the job ends and the
    // destructor calls it again, but the journal is told once.
    closeFile();
    // Once for all the entries: each of the journal's records is flushed to disk, and one after
    // every entry would keep a year of days waiting on the disk for over a second.
    if (m_written)
        platform::noteLeft(archivePath);
    m_written = false;
}

bool ZPFileArchive::writeAt(uint64_t offset, const uint8_t* bytes, size_t length) {
    const int faulted = platform::faultPoint(platform::FileOperation::write, archivePath);
    // `writeFailed` returns false, so the expression is true only for a complete write, and each
    // failure is recorded on the way out. `cutAt` has the same shape.
    return (faulted == 0 && zp_writeFully(m_fd, offset, bytes, length)) || writeFailed(faulted);
}

bool ZPFileArchive::cutAt(uint64_t length) {
    const int faulted = platform::faultPoint(platform::FileOperation::write, archivePath);
    return (faulted == 0 && ::ftruncate(m_fd, static_cast<off_t>(length)) == 0) || writeFailed(faulted);
}

bool ZPFileArchive::writeFailed(int faulted) {
    // Kept as the archive's failed write: its writer names the reason (a full disk) with its own.
    const int why = faulted ? faulted : errno != 0 ? errno : EIO;
    const Error failed{why, "Could not write " + archivePath + ": " + std::strerror(why)};
    ZP_LOG(ZPLog::kError, failed.message);
    platform::noteFailedWrite(archivePath, failed);
    return false;
}

int ZPFileArchive::deflateFile(const std::string& givenPath, const std::string& basePath, bool) {
    struct stat info {};
    // `lstat` describes a link itself instead of what it points to, so links are stored as links.
    // An empty path fails here too, which lets `addEntry` look at the last character.
    if (::lstat(givenPath.c_str(), &info) != 0) {
        ZP_LOG(ZPLog::kError, "Could not read " + givenPath + ": " + std::strerror(errno));
        return -1;
    }
    if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        // Reading a pipe or a device could block for ever or never end.
        ZP_LOG(ZPLog::kError, "Not a file, directory or link: " + givenPath);
        return -1;
    }
    if (!openForWriting())
        return -1;
    // 1 means added, 0 cancelled and -1 failed. The caller gets this result even when the
    // directory has to be restored below.
    const int result = addEntry(givenPath, basePath, info);
    // A failed or cancelled entry has overwritten the directory with its header and part of its
    // data. Leaving it so would leave no readable archive, and the entries added before it lost
    // with it: the directory as it was goes back in its place, and the entry's remains are cut off.
    if (result != 1 && !writeDirectory())
        ZP_LOG(ZPLog::kError, "Could not restore the directory of " + archivePath);
    closeFile();
    return result;
}

// Writes a provisional header, the data, the directory and last the final header over the
// provisional one. If the entries end at byte 1000, the header takes 60 bytes and the data 500,
// then the data starts at 1060 and the directory moves to 1560. Until the commit near the end
// `cdTrailer` still says 1000, which is where a restored directory goes.
int ZPFileArchive::addEntry(std::string path, const std::string& basePath, const struct stat& info) {
    const bool isLink = S_ISLNK(info.st_mode);
    const bool isDirectory = S_ISDIR(info.st_mode);
    // The trailing slash is what marks a directory in a zip archive's names.
    if (isDirectory && path.back() != '/')
        path += '/';
    willZipPath(path);

    ZPLFHeader header = localHeaderFor(entryName(path, basePath), info);
    // A first guess that sizes the header; the final sizes come from the bytes read and written.
    if (S_ISREG(info.st_mode))
        header.setUncompressedSize(static_cast<uint64_t>(info.st_size));
    const uint64_t offset = cdTrailer.offsetOfStartOfCentralDirectory;
    const Data first = header.data();
    if (!writeAt(offset, first))
        return -1;
    uint64_t position = offset + first.size();

    if (isLink) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // `readlink` cuts a long target without saying so, so a full buffer counts as a failure:
        // 4095 bytes are accepted, 4096 are not. It adds no terminator either, hence the `resize`.
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            ZP_LOG(ZPLog::kError, "Could not read the link " + path);
            return -1;
        }
        target.resize(static_cast<size_t>(n));
        header.crc = zp_crc32(reinterpret_cast<const uint8_t*>(target.data()), target.size());
        header.setCompressedSize(target.size());
        header.setUncompressedSize(target.size());
        header.compressionMethod = 0;
        // Has to come after the size setters, which set the version back to 20 or 45. The
        // directory branch keeps the same order.
        header.versionNeededToExtract = 10;
        if (!writeAt(position, reinterpret_cast<const uint8_t*>(target.data()), target.size()))
            return -1;
        position += target.size();
    } else if (isDirectory) {
        header.crc = 0;
        header.setCompressedSize(0);
        header.setUncompressedSize(0);
        header.compressionMethod = 0;
        header.versionNeededToExtract = 10;
    } else if (int result = compressFile(path, header, position); result != 1) {
        return result;
    }

    const Data final = header.data();
    if (final.size() != first.size()) {
        // The file grew past the 32-bit sizes while it was read; its data no longer fits the header.
        ZP_LOG(ZPLog::kError, "Entry changed size while it was written: " + path);
        return -1;
    }

    // From here on the shared state changes. These copies allow it to be undone if one of the last
    // writes fails.
    const ZPCDTrailer previousTrailer = cdTrailer;
    const bool previousZip64 = m_useZip64Extensions;
    ZPCDHeader central = centralHeaderFor(header, offset, zp_externalFileAttributes(info.st_mode));
    m_useZip64Extensions = m_useZip64Extensions || central.useZip64Extensions();
    // The length is taken before `central` is moved into the list. `writeDirectory` sets this size
    // again from the real bytes, but the zip64 check below already needs it.
    cdTrailer.sizeOfCentralDirectory += central.length();
    centralDirectory.push_back(std::move(central));
    cdTrailer.offsetOfStartOfCentralDirectory = position;
    cdTrailer.numberOfCentralDirectoryEntriesOnThisDisk += 1;
    cdTrailer.totalNumberOfCentralDirectoryEntries += 1;
    m_useZip64Extensions = m_useZip64Extensions || cdTrailer.useZip64Extensions();
    if (writeDirectory() && writeAt(offset, final))
        return 1;
    // Not added after all: the caller puts the directory as it was back.
    centralDirectory.pop_back();
    cdTrailer = previousTrailer;
    m_useZip64Extensions = previousZip64;
    return -1;
}

int ZPFileArchive::compressFile(const std::string& path, ZPLFHeader& header, uint64_t& position) {
    if (!m_stream) {
        m_stream = std::make_unique<z_stream_s>();
        // The negative window size selects raw deflate without the zlib header and checksum, as
        // zip entries need. The stream and both buffers are kept for later entries, which only
        // reset the stream.
        if (deflateInit2(m_stream.get(), 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            m_stream.reset();
            ZP_LOG(ZPLog::kError, "Could not set up the compressor");
            return -1;
        }
        m_input.resize(kBlockSize);
        m_output.resize(kBlockSize);
    } else {
        deflateReset(m_stream.get());
    }
    // If the path has been replaced by a link since `lstat`, `O_NOFOLLOW` makes the open fail
    // instead of storing the link's target as this file.
    int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0) {
        ZP_LOG(ZPLog::kError, "Could not open " + path + ": " + std::strerror(errno));
        return -1;
    }
    z_stream& stream = *m_stream;
    uint32_t crc = 0;
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    BlockProgress progress;
    int status = Z_OK;
    int flush = Z_SYNC_FLUSH;
    auto fail = [&](int result) {
        ::close(source);
        return result;
    };
    while (flush != Z_FINISH) {
        ssize_t n = ::read(source, m_input.data(), kBlockSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ZP_LOG(ZPLog::kError, "Could not read " + path + ": " + std::strerror(errno));
            return fail(-1);
        }
        size_t got = static_cast<size_t>(n);
        // Only an empty read ends the file. A file of 300000 bytes typically arrives as 262144,
        // 37856 and 0 bytes, and the last read, without input, closes the stream. An empty file
        // goes straight to `Z_FINISH` and still gets a complete stream.
        flush = got > 0 ? Z_SYNC_FLUSH : Z_FINISH;
        crc = zp_crc32(m_input.data(), got, crc);
        uncompressed += got;
        stream.next_in = m_input.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = m_output.data();
            stream.avail_out = static_cast<uInt>(kBlockSize);
            status = deflate(&stream, flush);
            // `Z_BUF_ERROR` is let through on purpose. When the output exactly filled the buffer,
            // the loop calls `deflate` once more, and that call may have nothing left to do.
            if (status == Z_STREAM_ERROR) {
                ZP_LOG(ZPLog::kError, "Error in deflate");
                return fail(-1);
            }
            size_t produced = kBlockSize - stream.avail_out;
            if (!writeAt(position, m_output.data(), produced))
                return fail(-1);
            position += produced;
            compressed += produced;
            if (isCancelled()) {
                didCancel();
                return fail(0);
            }
        } while (stream.avail_out == 0);
        if (stream.avail_in != 0) {
            ZP_LOG(ZPLog::kError, "All input not used");
            return fail(-1);
        }
        if (!blockDone(progress, got)) {
            didCancel();
            return fail(0);
        }
    }
    ::close(source);
    progressDone(progress);
    if (status != Z_STREAM_END) {
        ZP_LOG(ZPLog::kError, "Stream incomplete");
        return -1;
    }
    // The sizes come from the bytes that passed through here, not from `lstat`, so the header
    // matches the data even if the file changed in the meantime. Earlier returns leave the header
    // untouched.
    header.crc = crc;
    header.setUncompressedSize(uncompressed);
    header.setCompressedSize(compressed);
    return 1;
}

bool ZPFileArchive::writeDirectory() {
    const uint64_t offset = cdTrailer.offsetOfStartOfCentralDirectory;
    // Each header's bytes are copied in once, when it joins; an entry taken back rebuilds them.
    if (m_directoryEntries > centralDirectory.size()) {
        m_directoryBytes.clear();
        m_directoryEntries = 0;
    }
    for (; m_directoryEntries < centralDirectory.size(); ++m_directoryEntries) {
        const Data& record = centralDirectory[m_directoryEntries].data();
        m_directoryBytes.insert(m_directoryBytes.end(), record.begin(), record.end());
    }
    const Data& directory = m_directoryBytes;
    cdTrailer.sizeOfCentralDirectory = directory.size();
    // The flag only ever turns on here: once an archive uses zip64 records, later rewrites keep
    // writing them.
    m_useZip64Extensions = m_useZip64Extensions || cdTrailer.useZip64Extensions();
    // The records after the directory.
    Data tail;
    if (m_useZip64Extensions) {
        ZPCDTrailer64 trailer64;
        trailer64.numberOfCentralDirectoryEntriesOnThisDisk =
            cdTrailer.numberOfCentralDirectoryEntriesOnThisDisk;
        trailer64.totalNumberOfCentralDirectoryEntries = cdTrailer.totalNumberOfCentralDirectoryEntries;
        trailer64.sizeOfCentralDirectory = cdTrailer.sizeOfCentralDirectory;
        trailer64.offsetOfStartOfCentralDirectory = offset;
        ZPCDTrailer64Locator locator;
        // The order is directory, zip64 record, locator, end record. With the directory at 1560
        // and 200 bytes long, the zip64 record starts at 1760, and that is what the locator
        // stores.
        locator.offsetOfStartOfCentralDirectoryTrailer64 = offset + directory.size();
        Data records = trailer64.data();
        Data locatorBytes = locator.data();
        tail.insert(tail.end(), records.begin(), records.end());
        tail.insert(tail.end(), locatorBytes.begin(), locatorBytes.end());
    }
    Data trailer = cdTrailer.data();
    tail.insert(tail.end(), trailer.begin(), trailer.end());
    if (!writeAt(offset, directory) || !writeAt(offset + directory.size(), tail))
        return false;
    // After an entry this writer added the file already ends here. Beyond the end stand only a
    // failed entry's remains, or the tail of a longer directory written by another program.
    struct stat info {};
    const uint64_t end = offset + directory.size() + tail.size();
    // A file that ends at or before `end` needs no cut. If `fstat` fails the size is unknown, and
    // the cut is made anyway.
    if (::fstat(m_fd, &info) == 0 && static_cast<uint64_t>(info.st_size) <= end)
        return true;
    return cutAt(end);
}
