// The reading side of the on-disk archive: extraction into a folder, and the one-call job that
// zips a selection or unzips an archive.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"
#include "sharing/zip/ZPFileArchive.h"
#include "sharing/zip/ZPLFHeader.h"
#include "sharing/zip/ZPLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using platform::Data;

namespace {

// In bytes. Bounds what `readLinkTarget` allocates, whatever sizes an entry's header claims.
constexpr size_t kLongestLink = 4096;

// Where the entry's data starts, once its local header has been checked against the file.
std::optional<uint64_t> dataStart(int fd, uint64_t archiveSize, const ZPCDHeader& header) {
    uint64_t offset = header.localHeaderOffset();
    uint8_t fixed[ZPLFHeader::kFixedLength];
    // Compares by subtraction, because a zip64 offset can be so large that adding to it would wrap
    // round. In an archive of 100 bytes an offset of 80 leaves 20, too few for the fixed part of a
    // header.
    if (offset > archiveSize || archiveSize - offset < sizeof fixed ||
        !zp_readFully(fd, offset, fixed, sizeof fixed))
        return std::nullopt;
    ZPByteCursor cursor(fixed, sizeof fixed);
    if (cursor.int32() != ZPLFHeader::kSignature)
        return std::nullopt;
    // The name and extra lengths come from the local header itself, since its extra field may
    // differ in length from the one in the central directory. With the header at 1000, a fixed
    // part of 30, a name of 12 and an extra field of 20, the data starts at 1062.
    ZPByteCursor lengths(fixed, sizeof fixed, 26);
    uint64_t start = offset + sizeof fixed + lengths.int16() + lengths.int16();
    uint64_t size = header.compressedSize();
    if (start > archiveSize || size > archiveSize - start)
        return std::nullopt;
    return start;
}

// A link's target: its data, stored or deflated (other writers deflate it; taking the deflated
// bytes as the path would make a link to nowhere), checked against its CRC, no longer than a path
// may be.
std::optional<std::string> readLinkTarget(int fd, uint64_t start, const ZPCDHeader& header) {
    uint64_t size = header.compressedSize();
    // Deflated data may be a little longer than the target it holds, so the stored size gets twice
    // the limit, 8192 bytes, and the target itself 4096.
    if (size > kLongestLink * 2 || header.uncompressedSize() > kLongestLink)
        return std::nullopt;
    Data stored(static_cast<size_t>(size));
    if (!zp_readFully(fd, start, stored.data(), stored.size()))
        return std::nullopt;
    std::optional<Data> bytes;
    if (header.compressionMethod == 0)
        bytes = std::move(stored);
    else if (header.compressionMethod == 8)
        bytes = zp_inflate(stored.data(), stored.size(), header.uncompressedSize());
    // `bytes` is still empty for a method other than 0 and 8, so such a link is refused here
    // together with damaged ones.
    if (!bytes || zp_crc32(*bytes) != header.crc)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

int ZPFileArchive::inflateToDiskUsingResourceFork(bool usingResourceFork) {
    // An archive path without a folder part has an empty parent, which stands for the current
    // folder.
    fs::path folder = fs::path(archivePath).parent_path();
    return inflateToDirectory(uniqueExpansionDirectoryIn(folder.empty() ? "." : folder.string()),
                              usingResourceFork);
}

int ZPFileArchive::inflateToDirectory(const std::string& directory, bool) {
    if (auto made = platform::FileManager::createDirectory(directory); !made) {
        ZP_LOG(ZPLog::kError, made.error().message);
        return -1;
    }
    for (const auto& header : centralDirectory) {
        // The first entry that fails or is cancelled ends the extraction with its result. Entries
        // extracted before it stay in the folder.
        int result = inflateFile(header, directory);
        if (result != 1)
            return result;
    }
    // Directories get their modes and dates last, once nothing more is written into them.
    for (const auto& header : centralDirectory) {
        if (auto path = extractionPath(directory, header.filename()))
            applyAttributes(*path, header);
    }
    return 1;
}

// Extracts one entry and returns 1, 0 when cancelled or -1. The checks that need no file come
// first. Once the archive is open, each way out has to close it.
int ZPFileArchive::inflateFile(const ZPCDHeader& header, const std::string& directory) {
    const std::string& name = header.filename();
    willUnzipPath(name);
    auto path = extractionPath(directory, name);
    if (!path)
        return -1;
    // An encrypted entry's bytes would be written out as a file of noise that passes for the entry.
    if (header.generalPurposeBitFlag & 0x0001) {
        ZP_LOG(ZPLog::kError, "Encrypted entries are not supported: " + name);
        return -1;
    }
    // The attributes are not set here: a mode without write permission would block the files still
    // to come, and each file made inside would change the date. A caller that extracts single
    // entries gets directories with default attributes.
    if (header.isDirectory()) {
        if (auto made = platform::FileManager::createDirectory(path->string()); !made) {
            ZP_LOG(ZPLog::kError, made.error().message);
            return -1;
        }
        return 1;
    }

    int archive = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (archive < 0) {
        ZP_LOG(ZPLog::kError, "Could not open " + archivePath + ": " + std::strerror(errno));
        return -1;
    }
    struct stat info {};
    ::fstat(archive, &info);
    auto start = dataStart(archive, static_cast<uint64_t>(info.st_size), header);
    if (!start) {
        ::close(archive);
        ZP_LOG(ZPLog::kError, "Entry lies outside the archive: " + name);
        return -1;
    }
    // Asked before the parent folders are made, so a refusal leaves the disk as it was.
    if (!platform::noteChange(path->string())) {
        ::close(archive);
        ZP_LOG(ZPLog::kError, platform::journalRefused(path->string()).message);
        return -1;
    }
    // An archive may list a file before its directory, or leave the directory out altogether.
    if (auto made = platform::FileManager::createDirectory(path->parent_path().string()); !made) {
        ::close(archive);
        ZP_LOG(ZPLog::kError, made.error().message);
        return -1;
    }

    if (header.isSymLink()) {
        std::optional<std::string> target = readLinkTarget(archive, *start, header);
        ::close(archive);
        // The target is judged together with the entry's own name, because a relative link is
        // resolved from the folder it lies in: `../x` stays inside from `a/b` but not from `b`.
        if (!target || !linkTargetStaysInside(name, *target)) {
            ZP_LOG(ZPLog::kError, "Refusing link that points outside the target folder: " + name);
            return -1;
        }
        const int faulted = platform::faultPoint(platform::FileOperation::link, path->string());
        // `symlink` does not replace what is already at the path, so a second link entry of the
        // same name fails here.
        if (faulted != 0 || ::symlink(target->c_str(), path->c_str()) != 0) {
            ZP_LOG(ZPLog::kError, "Could not create the link " + path->string() + ": " +
                                      std::strerror(faulted ? faulted : errno));
            return -1;
        }
        applyAttributes(*path, header);
        platform::noteLeft(path->string());
        return 1;
    }

    // `O_NOFOLLOW` makes the open fail if a link stands at the path, perhaps from an earlier
    // entry, instead of writing through it. An existing regular file is emptied and overwritten. A
    // file made here stays readable by its owner alone until `applyAttributes` runs.
    int output =
        platform::createFile(path->string(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output < 0) {
        ::close(archive);
        ZP_LOG(ZPLog::kError, "Could not create " + path->string() + ": " + std::strerror(errno));
        return -1;
    }
    int result = extractData(archive, *start, header, output, name);
    ::close(archive);
    // `close` stands first in the condition so that it runs whatever the result was. It can also
    // be the first call to report a failed write.
    if (::close(output) != 0 && result == 1) {
        ZP_LOG(ZPLog::kError, "Could not write " + path->string());
        result = -1;
    }
    if (result != 1) {
        // A half-written file would pass for the entry; take it away.
        ::unlink(path->c_str());
        platform::noteLeft(path->string());
        return result;
    }
    applyAttributes(*path, header);
    platform::noteLeft(path->string());
    return 1;
}

// Streams the entry's data from `start` to `output` block by block and checks its length and CRC.
// The output may already hold bytes when this returns 0 or -1, and `inflateFile` then removes the
// file.
int ZPFileArchive::extractData(int archive, uint64_t start, const ZPCDHeader& header, int output,
                               const std::string& name) {
    if (header.compressionMethod != 0 && header.compressionMethod != 8) {
        ZP_LOG(ZPLog::kError,
               "Unsupported compression method " + std::to_string(header.compressionMethod) + " for " + name);
        return -1;
    }
    bool deflated = header.compressionMethod == 8;
    z_stream stream{};
    if (deflated && inflateInit2(&stream, -15) != Z_OK) {
        ZP_LOG(ZPLog::kError, "Could not set up the decompressor");
        return -1;
    }
    std::vector<uint8_t> input(kBlockSize);
    std::vector<uint8_t> outputBuffer(kBlockSize);
    uint64_t left = header.compressedSize();
    uint64_t written = 0;
    uint32_t crc = 0;
    // Stored data has no end marker of its own. Starting at `Z_STREAM_END` lets it pass the same
    // final check as a deflated stream that reached its end.
    int status = deflated ? Z_OK : Z_STREAM_END;
    BlockProgress progress;
    int result = 1;
    // More output than the header declares is a damaged or hostile entry: stop before writing it.
    auto emit = [&](const uint8_t* bytes, size_t length) {
        crc = zp_crc32(bytes, length, crc);
        // Counted before writing, so `written - length` below is the offset of this piece. With
        // 500 bytes declared and 400 written, a piece of 200 makes 600 and is refused whole.
        written += length;
        if (written > header.uncompressedSize()) {
            ZP_LOG(ZPLog::kError, "Stream error: " + name + " is longer than its header says");
            return false;
        }
        const int faulted = platform::faultPoint(platform::FileOperation::write, name);
        if (faulted != 0 || !zp_writeFully(output, written - length, bytes, length)) {
            ZP_LOG(ZPLog::kError,
                   "Could not write " + name + ": " + std::strerror(faulted ? faulted : errno));
            return false;
        }
        return true;
    };
    while (left > 0 && result == 1) {
        // Never reads past the entry's own data: 300000 compressed bytes are read as 262144 and
        // then 37856.
        size_t step = static_cast<size_t>(std::min<uint64_t>(left, kBlockSize));
        if (!zp_readFully(archive, start, input.data(), step)) {
            ZP_LOG(ZPLog::kError, "Could not read the archive for " + name);
            result = -1;
            break;
        }
        start += step;
        left -= step;
        if (!deflated && !emit(input.data(), step))
            result = -1;
        stream.next_in = input.data();
        // Zero input for stored data keeps the inflate loop below from running, as `emit` has
        // already written the block.
        stream.avail_in = deflated ? static_cast<uInt>(step) : 0;
        while (result == 1 && stream.avail_in > 0 && status == Z_OK) {
            stream.next_out = outputBuffer.data();
            stream.avail_out = static_cast<uInt>(kBlockSize);
            status = inflate(&stream, Z_SYNC_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                ZP_LOG(ZPLog::kError, "Stream error: " + name);
                result = -1;
            } else if (!emit(outputBuffer.data(), kBlockSize - stream.avail_out)) {
                result = -1;
            }
        }
        if (result == 1 && !blockDone(progress, step)) {
            didCancel();
            result = 0;
        }
    }
    // The loop has no return inside it, so every outcome after a successful `inflateInit2` passes
    // here and frees the stream once.
    if (deflated)
        inflateEnd(&stream);
    if (result != 1)
        return result;
    progressDone(progress);
    // A stream cut short, or stored bytes whose CRC differs, would leave a damaged file passing
    // for the entry: both fail like a stream error, whatever the method.
    if (status != Z_STREAM_END || written != header.uncompressedSize()) {
        ZP_LOG(ZPLog::kError, "Stream error: " + name + " ends early or runs long");
        return -1;
    }
    // The CRC can only be compared once all the bytes have been written.
    if (crc != header.crc) {
        ZP_LOG(ZPLog::kError, "Inflation CRC mismatch for " + name + " - stored: " +
                                  std::to_string(header.crc) + ", calculated: " + std::to_string(crc));
        return -1;
    }
    return 1;
}

std::unique_ptr<ZPFileArchive> ZPFileArchive::process(const std::vector<std::string>& paths,
                                                      bool usingResourceFork, ZPInvoker* invoker,
                                                      ZPArchiveDelegate* delegate) {
    if (paths.empty())
        return nullptr;
    const std::string& first = paths.front();
    fs::path folder = fs::path(first).parent_path();
    // A single path is extracted only if it is a valid archive. Several paths are zipped even when
    // all of them are archives.
    bool zipping = paths.size() > 1 || !validArchiveAtPath(first);
    std::unique_ptr<ZPFileArchive> archive;
    int result = -1;
    if (zipping) {
        // The extension is replaced, not added: `report.txt` becomes `report.zip`.
        fs::path name = paths.size() > 1
                            ? fs::path(platform::Bundle::main().localizedStringForKey("Archive") + ".zip")
                            : fs::path(fs::path(first).filename()).replace_extension("zip");
        archive = archiveWithArchivePath(uniquify((folder / name).string()));
        // The delegate is not attached yet, so it hears nothing of this failure, and the null
        // result is the caller's only sign of it. The same goes for the extracting branch.
        if (!archive)
            return nullptr;
        archive->invoker = invoker;
        archive->delegate = delegate;
        if (delegate)
            archive->calculateSizeAndItemCount(paths, usingResourceFork);
        archive->didBeginZip();
        result = archive->deflateFiles(paths, folder.string(), usingResourceFork);
        // Each added entry leaves a readable archive behind, so a job that stops halfway would
        // look finished. The whole file goes, including the entries that succeeded.
        if (result != 1)
            ::unlink(archive->archivePath.c_str());
        // Runs after the `unlink`, so that the journal hears of the path in its final state.
        archive->letGo();
    } else {
        archive = archiveWithArchivePath(first);
        if (!archive)
            return nullptr;
        archive->invoker = invoker;
        archive->delegate = delegate;
        // The totals come straight from the central directory, which is already in memory, so no
        // separate count is needed as it is for zipping.
        if (archive->delegateWantsSizes()) {
            uint64_t total = 0;
            for (const auto& header : archive->centralDirectory)
                total += header.uncompressedSize();
            archive->didUpdateTotalSize(total);
            archive->didUpdateTotalCount(archive->centralDirectory.size());
        }
        archive->didBeginUnzip();
        result = archive->inflateToDiskUsingResourceFork(usingResourceFork);
    }
    // A cancelled job has reported didCancel from the block where it stopped; a second report
    // here would tell the delegate of one cancellation twice.
    if (result == 1)
        zipping ? archive->didEndZip() : archive->didEndUnzip();
    else if (result == -1)
        archive->didFail();
    // The archive is returned after a failed or cancelled job too. A non-null result says only
    // that the job was started, and its outcome reaches the delegate alone.
    return archive;
}
