/*
 * Carries the work of a zip job that does not depend on where the archive is kept. The folder walk
 * hands each item to the virtual deflateFile and stops at the first result other than 1. Progress
 * passes through report and deliver, which call the delegate directly on the main thread or queue
 * the call behind a gate shared with the archive; the destructor ends the size thread and then
 * shuts that gate. Reading checks offsets and counts before use and replaces the stored directory
 * only once all of it has parsed. Names from an archive are split into components before they
 * become paths on disk.
 */
#include "sharing/zip/ZPArchive.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPCDTrailer64.h"
#include "sharing/zip/ZPCDTrailer64Locator.h"
#include "sharing/zip/ZPLFHeader.h"
#include "sharing/zip/ZPLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Data;
using platform::Error;
using platform::Expected;

void ZPArchive::setComment(std::string comment) {
    // Cleared first, so that the length of the old comment is not left beside the new text.
    cdTrailer.commentLength = 0;
    cdTrailer.setComment(std::move(comment));
}

std::string ZPArchive::description() const {
    // The directory as the platform prints a list: one entry a line, four blanks in.
    std::string text = archivePath + "\n\ttrailer:" + cdTrailer.description() + "\n\tcentral directory:(\n";
    for (size_t i = 0; i < centralDirectory.size(); ++i)
        text += "    " + centralDirectory[i].description() + (i + 1 < centralDirectory.size() ? ",\n" : "\n");
    return text + ")";
}

int ZPArchive::deflateDirectory(const std::string& path, const std::string& basePath,
                                bool usingResourceFork) {
    // The folder's own entry comes first. A 0 (cancelled) or -1 (failed) goes up through every
    // level of the recursion unchanged and ends the walk.
    int result = deflateFile(path, basePath, usingResourceFork);
    if (result != 1)
        return result;
    // The items in the order the platform's directory listing gives them (names in byte order),
    // each folder's items right after the folder: depth first.
    auto children = platform::FileManager::contentsOfDirectory(path);
    if (!children) {
        ZP_LOG(ZPLog::kError, children.error().message);
        // The folder's own entry has already been added when its listing fails; the job still ends
        // as failed.
        return -1;
    }
    std::error_code error;
    // Both "a/b" and "a/b/" give "a/b/c" for a child "c". An empty path stays empty, so that its
    // children do not turn into absolute paths.
    std::string folder = path.empty() || path.back() == '/' ? path : path + "/";
    for (const auto& child : *children) {
        std::string childPath = folder + child;
        // The status is that of the item itself: a link to a folder goes to deflateFile as a link,
        // which also keeps the walk from circling through links. An item that cannot be examined
        // counts as no folder and goes to deflateFile too.
        bool isDirectory = fs::is_directory(fs::symlink_status(childPath, error));
        result = isDirectory ? deflateDirectory(childPath, basePath, usingResourceFork)
                             : deflateFile(childPath, basePath, usingResourceFork);
        if (result != 1)
            return result;
    }
    return 1;
}

int ZPArchive::deflateFiles(const std::vector<std::string>& paths, const std::string& basePath,
                            bool usingResourceFork) {
    // The paths are handled in the order given, and those after a cancelled or failed one are not
    // tried.
    for (const auto& path : paths) {
        std::error_code error;
        bool isDirectory = fs::is_directory(fs::symlink_status(path, error));
        int result = isDirectory ? deflateDirectory(path, basePath, usingResourceFork)
                                 : deflateFile(path, basePath, usingResourceFork);
        if (result != 1)
            return result;
    }
    return 1;
}

ZPTotalSizeAndCount zpTotalSizeAndItemCountAtPath(const std::string&, bool) {
    return {};
}

// Each queued report holds its own reference to the gate, so the mutex and the pointer can still
// be consulted after the archive is gone.
ZPArchive::ZPArchive() : m_reportGate(std::make_shared<ReportGate>()) {
    m_reportGate->archive = this;
}

ZPArchive::~ZPArchive() {
    // The size thread queues through the gate, so it stops first.
    m_sizeThread.reset();
    endReports();
}

// Waits for a queued report that is running on another thread; later ones find no archive and do
// nothing. The mutex is recursive, so a queued report that destroys the archive on its own thread
// does not block itself here. A second call, from the base destructor, changes nothing.
void ZPArchive::endReports() {
    std::lock_guard lock(m_reportGate->mutex);
    m_reportGate->archive = nullptr;
}

void ZPArchive::report(Report report, bool alwaysQueue) {
    deliver(delegate, std::move(report), alwaysQueue);
}

// Takes the target as an argument, so that a caller on another thread can pass the delegate it
// noted earlier instead of reading the field. The target is held as a plain pointer: the gate
// guards the archive's lifetime, not the delegate's.
void ZPArchive::deliver(ZPArchiveDelegate* target, Report report, bool alwaysQueue) {
    if (!target)
        return;
    // A direct call has finished when this returns and takes no lock; a queued one runs later,
    // when the main loop gets to it.
    if (!alwaysQueue && platform::Thread::isMainThread()) {
        report(*target, *this);
        return;
    }
    platform::RunLoop::performOnMain([gate = m_reportGate, target, report = std::move(report)] {
        // Held while the report runs, so the archive cannot be destroyed under it.
        std::lock_guard lock(gate->mutex);
        if (gate->archive)
            report(*target, *gate->archive);
    });
}

bool ZPArchive::delegateWantsSizes() const {
    return delegate && delegate->zpDelegateWantsSizes();
}

void ZPArchive::didBeginZip() {
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidBeginZip(a); });
}

void ZPArchive::didBeginUnzip() {
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidBeginUnzip(a); });
}

void ZPArchive::willZipPath(const std::string& path) {
    report([path](ZPArchiveDelegate& d, ZPArchive& a) { d.willZipPath(a, path); });
}

void ZPArchive::willUnzipPath(const std::string& path) {
    report([path](ZPArchiveDelegate& d, ZPArchive& a) { d.willUnzipPath(a, path); });
}

void ZPArchive::didEndZip() {
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidEndZip(a); });
}

void ZPArchive::didEndUnzip() {
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidEndUnzip(a); });
}

void ZPArchive::didCancel() {
    // Queued even on the main thread: the job unwinds before the delegate hears of it.
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidCancel(a); }, true);
}

void ZPArchive::didFail() {
    report([](ZPArchiveDelegate& d, ZPArchive& a) { d.onZPArchiveDidFail(a); });
}

void ZPArchive::didUpdateTotalSize(uint64_t size) {
    report([size](ZPArchiveDelegate& d, ZPArchive& a) { d.didUpdateTotalSize(a, size); });
}

void ZPArchive::didUpdateTotalCount(uint64_t count) {
    report([count](ZPArchiveDelegate& d, ZPArchive& a) { d.didUpdateTotalCount(a, count); });
}

void ZPArchive::didUpdateBytesWritten(uint64_t bytes) {
    report([bytes](ZPArchiveDelegate& d, ZPArchive& a) { d.didUpdateBytesWritten(a, bytes); });
}

// Counts on a thread of its own and queues the two totals when all paths are done, the size before
// the count.
void ZPArchive::calculateSizeAndItemCount(std::vector<std::string> paths, bool usingResourceFork) {
    // Only one count runs at a time, so a second call blocks until the first has ended. This
    // cannot deadlock on the main thread, because the count queues its reports without waiting for
    // them.
    if (m_sizeThread)
        m_sizeThread->join();
    ZPArchiveDelegate* target = delegate;
    auto body = [this, target, paths = std::move(paths), usingResourceFork] {
        ZPTotalSizeAndCount total;
        for (const auto& path : paths) {
            // Cancellation is looked at between paths, and a cancelled count reports no totals at
            // all.
            if (platform::Thread::current()->isCancelled())
                return;
            ZPTotalSizeAndCount one = zpTotalSizeAndItemCountAtPath(path, usingResourceFork);
            total.totalFileSize += one.totalFileSize;
            total.itemCount += one.itemCount;
        }
        // The delegate as it was when the count began: the job's thread may change the field.
        deliver(
            target,
            [size = total.totalFileSize](ZPArchiveDelegate& d, ZPArchive& a) {
                d.didUpdateTotalSize(a, size);
            },
            true);
        deliver(
            target,
            [count = total.itemCount](ZPArchiveDelegate& d, ZPArchive& a) {
                d.didUpdateTotalCount(a, count);
            },
            true);
    };
    m_sizeThread = std::make_unique<platform::Thread>("ZPArchive sizes", std::move(body));
    m_sizeThread->start();
}

std::string ZPArchive::uniqueExpansionDirectoryIn(const std::string& folder) const {
    fs::path base = fs::path(folder) / ".ZipBox";
    std::error_code error;
    // The link itself is tested, so a dangling link of this name counts as taken.
    if (!fs::exists(fs::symlink_status(base, error)))
        return base.string();
    for (unsigned n = 1;; ++n) {
        fs::path candidate = base.string() + " " + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate.string();
    }
}

namespace {

// "name.ext" -> "name N.ext"; names without an extension get no dot.
fs::path numbered(const fs::path& path, unsigned n) {
    // Only the last extension is set apart: "a.tar.gz" with 2 gives "a.tar 2.gz". A leading dot
    // starts no extension, so ".profile" gives ".profile 2".
    fs::path name = path.stem().string() + " " + std::to_string(n) + path.extension().string();
    return path.parent_path() / name;
}

fs::path firstFree(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error)))
        return path;
    // The taken path counts as number one, so numbering starts at 2: with "a.txt" and "a 2.txt"
    // present the answer is "a 3.txt".
    for (unsigned n = 2;; ++n) {
        fs::path candidate = numbered(path, n);
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

} // namespace

std::string ZPArchive::uniquify(const std::string& path) {
    return firstFree(path).string();
}

// Looks only at the first four bytes, which must be the signature of a local file header. A file
// that is shorter or cannot be opened answers false, and so does an archive without entries, which
// begins with its end record.
bool ZPArchive::validArchiveAtPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t bytes[4] = {};
    bool read = ::read(fd, bytes, 4) == 4;
    ::close(fd);
    return read && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 && bytes[3] == 0x04;
}

void ZPArchive::cleanUpExpansionDirectory(const std::string& directory) {
    fs::path folder(directory);
    // Expects the path without a trailing "/", as uniqueExpansionDirectoryIn returns it: the
    // parent of "a/b" is "a", but that of "a/b/" is "a/b".
    fs::path parent = folder.parent_path();
    std::error_code error;
    std::vector<fs::path> items;
    // The items are listed before the first one moves, so the directory does not change while it
    // is being iterated. "__MACOSX" is left out and goes when the directory is removed.
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.path().filename() != "__MACOSX")
            items.push_back(item.path());
    // An item whose name is taken in the parent folder is numbered by firstFree instead of
    // replacing what is there.
    for (const fs::path& item : items)
        if (auto moved =
                platform::FileManager::moveItem(item.string(), firstFree(parent / item.filename()).string());
            !moved)
            ZP_LOG(ZPLog::kError, moved.error().message);
    if (platform::FileManager::fileExists(directory))
        (void)platform::FileManager::removeItem(directory);
}

// With base "/a/b" or "/a/b/", the path "/a/b/c.txt" becomes "c.txt". The slash added to the base
// keeps "/a/bc/d" from matching; it becomes "a/bc/d". The base path itself does not match either
// and becomes "a/b".
std::string ZPArchive::entryName(const std::string& path, const std::string& basePath) {
    std::string base = basePath;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    if (!base.empty())
        base += '/';
    // Only a leading base path is taken off: one found further in names nothing about the entry.
    std::string name =
        !base.empty() && path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
    // A path outside the base keeps the rest of its path, less its leading "/": the zip format
    // forbids an absolute name, and an extractor that honoured one would write outside its folder.
    size_t start = name.find_first_not_of('/');
    return start == std::string::npos ? std::string() : name.substr(start);
}

// Called after each block. Cancellation is tested first, so the block at which the job stops is
// neither counted nor slept for.
bool ZPArchive::blockDone(BlockProgress& progress, uint64_t bytes) {
    if (isCancelled())
        return false;
    if (delegateWantsSizes()) {
        progress.counted += bytes;
        // Each report carries the bytes since the previous one, not a running total, which is why
        // the counter goes back to zero.
        if (++progress.blocks % 100 == 0) {
            didUpdateBytesWritten(progress.counted);
            progress.counted = 0;
        }
    }
    sleepBetweenBlocks(throttleThreadSleepTime);
    return true;
}

void ZPArchive::sleepBetweenBlocks(double seconds) {
    // Zero and negative times give no pause; fractions of a second are kept.
    if (seconds > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Reports what is left after the last full hundred: of 250 blocks, two hundreds were reported by
// blockDone and the last 50 are reported here. The reset readies the same struct for the next
// entry.
void ZPArchive::progressDone(BlockProgress& progress) {
    if (delegateWantsSizes())
        didUpdateBytesWritten(progress.counted);
    progress = {};
}

Expected<void> ZPArchive::readCentralDirectory(uint64_t archiveSize, const ReadAt& readAt, bool allowZip64) {
    uint64_t trailerAt = 0;
    auto trailer = ZPCDTrailer::recordWithReader(archiveSize, readAt, &trailerAt);
    if (!trailer)
        return trailer.error();

    uint64_t entries = trailer->totalNumberOfCentralDirectoryEntries;
    // The zip64 locator sits directly before the end record. Without room for it there is none,
    // and the subtraction below would wrap.
    if (allowZip64 && trailerAt >= ZPCDTrailer64Locator::kFixedLength) {
        auto locatorBytes =
            readAt(trailerAt - ZPCDTrailer64Locator::kFixedLength, ZPCDTrailer64Locator::kFixedLength);
        if (!locatorBytes)
            return locatorBytes.error();
        auto locator = ZPCDTrailer64Locator::recordWithData(locatorBytes->data(), locatorBytes->size(), 0);
        // Bytes that are no locator mean a plain archive, not an error. Once a locator is found,
        // however, a bad zip64 record fails the whole read.
        if (locator) {
            uint64_t at = locator->offsetOfStartOfCentralDirectoryTrailer64;
            // Written as a subtraction after the first test, since adding the length to a huge
            // offset could wrap and pass.
            if (at > archiveSize || archiveSize - at < ZPCDTrailer64::kFixedLength)
                return Error{EINVAL, "zip64 end record past the end of the archive"};
            auto bytes = readAt(at, ZPCDTrailer64::kFixedLength);
            if (!bytes)
                return bytes.error();
            auto trailer64 = ZPCDTrailer64::recordWithData(bytes->data(), bytes->size(), 0);
            if (!trailer64)
                return trailer64.error();
            // Offset and size are taken from the zip64 record whenever there is one; the count
            // follows its own rule below.
            trailer->offsetOfStartOfCentralDirectory = trailer64->offsetOfStartOfCentralDirectory;
            trailer->sizeOfCentralDirectory = trailer64->sizeOfCentralDirectory;
            // The 16-bit count says 0xFFFF when the real one is only in the zip64 record.
            if (entries == 0xFFFF)
                entries = trailer64->totalNumberOfCentralDirectoryEntries;
        }
    }

    uint64_t offset = trailer->offsetOfStartOfCentralDirectory;
    uint64_t size = trailer->sizeOfCentralDirectory;
    // In an archive of 1000 bytes, offset 900 with size 200 is refused, as only 100 bytes remain.
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > archiveSize || size > archiveSize - offset)
        return Error{EINVAL, "central directory past the end of the archive"};
    // Bounds the reserve below by the bytes really present: a directory with room for 10
    // fixed-length headers cannot claim 60000 entries.
    if (entries > size / ZPCDHeader::kFixedLength)
        return Error{EINVAL, "more entries than the central directory can hold"};
    auto directory = readAt(offset, static_cast<size_t>(size));
    if (!directory)
        return directory.error();

    std::vector<ZPCDHeader> headers;
    headers.reserve(static_cast<size_t>(entries));
    size_t at = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        auto header = ZPCDHeader::recordWithData(directory->data(), directory->size(), at);
        if (!header)
            return header.error();
        // Headers vary in length, so each one can only be found by stepping over the one before.
        // Bytes after the last counted entry are ignored.
        at += header->length();
        headers.push_back(std::move(*header));
    }
    // The count written back is the one actually read, capped to what its 32-bit field can hold.
    trailer->totalNumberOfCentralDirectoryEntries =
        static_cast<uint32_t>(std::min<uint64_t>(entries, UINT32_MAX));
    trailer->numberOfCentralDirectoryEntriesOnThisDisk = trailer->totalNumberOfCentralDirectoryEntries;
    // The members change only from here on, so a failed read leaves the earlier directory and end
    // record as they were.
    centralDirectory = std::move(headers);
    cdTrailer = std::move(*trailer);
    return {};
}

ZPLFHeader ZPArchive::localHeaderFor(const std::string& name, const struct stat& info) {
    ZPLFHeader header;
    header.lastModDate = platform::Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) +
                                                      static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    header.setFilename(name);
    // The length is that of the precomposed name, which can be shorter than the name passed in:
    // "e" with a combining acute accent takes 3 bytes, the precomposed letter 2.
    header.filenameLength = zp_precomposedUTF8Length(name);
    // In the zip format method 0 means stored without compression and 10 stands for version 1.0.
    // Other items keep the header's defaults.
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) {
        header.compressionMethod = 0;
        header.versionNeededToExtract = 10;
    }
    return header;
}

// Repeats the local header's values for the directory, so call it when the sizes and the checksum
// in `local` are final: later changes there do not reach this header.
ZPCDHeader ZPArchive::centralHeaderFor(const ZPLFHeader& local, uint64_t offset,
                                       uint32_t externalAttributes) {
    ZPCDHeader header;
    header.setUncompressedSize(local.uncompressedSize());
    header.lastModDate = local.lastModDate;
    header.crc = local.crc;
    header.setCompressedSize(local.compressedSize());
    header.setFilename(local.filename());
    header.filenameLength = local.filenameLength;
    header.setLocalHeaderOffset(offset);
    header.compressionMethod = local.compressionMethod;
    header.generalPurposeBitFlag = local.generalPurposeBitFlag;
    header.versionNeededToExtract = local.versionNeededToExtract;
    header.externalFileAttributes = externalAttributes;
    return header;
}

namespace {

// The name's components, without empty and "." ones; nothing when the name is unusable.
std::optional<std::vector<std::string>> components(const std::string& name) {
    // A zero byte would cut the name short in the system calls, which take C strings.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes name.size(), so a trailing "/" yields one last empty part, which is
    // skipped: "a//./b/" gives "a" and "b".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    // Names such as "./" have no real component left and would otherwise mean the target folder
    // itself.
    if (parts.empty())
        return std::nullopt;
    return parts;
}

} // namespace

std::optional<fs::path> ZPArchive::extractionPath(const fs::path& root, const std::string& name) {
    auto parts = components(name);
    if (!parts) {
        ZP_LOG(ZPLog::kError, "Refusing entry outside the target folder: " + name);
        return std::nullopt;
    }
    // The folders on the way must be real folders; the item itself is opened without following.
    fs::path path = root;
    for (size_t i = 0; i < parts->size(); ++i) {
        path /= (*parts)[i];
        // The last component is left unexamined here; only the folders above it and below the root
        // are.
        if (i + 1 == parts->size())
            break;
        struct stat info {};
        // A folder that does not exist yet fails lstat and passes.
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            ZP_LOG(ZPLog::kError, "Refusing entry through a symbolic link: " + name);
            return std::nullopt;
        }
    }
    return path;
}

// Works on the text alone, so the target need not exist. For the link "a/b/l" the depth starts at
// 2: "../../c" goes to 1, 0 and back to 1 and is accepted, while "../../../c" reaches -1 and is
// refused.
bool ZPArchive::linkTargetStaysInside(const std::string& entryName, const std::string& target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos)
        return false;
    auto parts = components(entryName);
    if (!parts)
        return false;
    // Depth of the folder that holds the link, then walk the target from there.
    long depth = static_cast<long>(parts->size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        std::string_view part(target.data() + start, end - start);
        if (part == "..") {
            // Tested at every step and not at the end, so a target that leaves the root and comes
            // back in is refused too.
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

void ZPArchive::applyAttributes(const fs::path& path, const ZPCDHeader& header) {
    // chmod follows links, so on a link it would change the permissions of whatever the link
    // points to.
    if (!header.isSymLink())
        ::chmod(path.c_str(), static_cast<mode_t>(header.posixPermissions()));
    double seconds = header.lastModDate.timeIntervalSince1970();
    struct timespec times[2] = {};
    // Keeps the conversion to time_t within range; a NaN fails both comparisons and leaves the
    // times alone.
    if (seconds > -1e12 && seconds < 1e12) {
        // The fraction of a second is dropped, and access and modification time get the same
        // value. A link is dated itself, not its target.
        times[0].tv_sec = static_cast<time_t>(seconds);
        times[1] = times[0];
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}
