#pragma once

// What the on-disk and in-memory archives share: the central directory and end record, the
// delegate reports and the invoker's cancellation, the entry-naming rule, reading an archive's
// directory with every length checked against the data, and the rules that keep extraction inside
// its target folder.
//
// An archive never owns its delegate or invoker; both must outlive the job.
//
// Delegate reports are made on the main thread: directly when the job runs there, else queued to
// the main run loop without waiting (a cancellation is always queued). A queued report that
// arrives after its archive was destroyed is dropped.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/zip/ZPArchiveDelegate.h"
#include "sharing/zip/ZPCDHeader.h"
#include "sharing/zip/ZPCDTrailer.h"
#include "sharing/zip/ZPInvoker.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {
class Thread;
}

class ZPLFHeader;

// A total of bytes and items.
struct ZPTotalSizeAndCount {
    uint64_t totalFileSize = 0;
    uint64_t itemCount = 0;
};

// What a job over `path` will handle. Not counted here: every path answers 0 bytes and 0 items.
ZPTotalSizeAndCount zpTotalSizeAndItemCountAtPath(const std::string& path, bool usingResourceFork);

class ZPArchive {
public:
    virtual ~ZPArchive();

    ZPInvoker* invoker = nullptr;
    ZPArchiveDelegate* delegate = nullptr;
    std::string archivePath;
    std::vector<ZPCDHeader> centralDirectory;
    ZPCDTrailer cdTrailer;
    double throttleThreadSleepTime = 0.0;

    const std::string& comment() const { return cdTrailer.comment(); }
    void setComment(std::string comment);
    std::string description() const;

    // Adds one file, directory or symbolic link (not followed) as an entry named by its path
    // relative to `basePath`. Returns 1 on success, 0 when cancelled, -1 on failure. The fork flag
    // is accepted for the callers' sake and has no effect.
    virtual int deflateFile(const std::string& path, const std::string& basePath, bool usingResourceFork) = 0;
    // The directory itself, then everything below it, depth first, names sorted.
    int deflateDirectory(const std::string& path, const std::string& basePath, bool usingResourceFork);
    int deflateFiles(const std::vector<std::string>& paths, const std::string& basePath,
                     bool usingResourceFork);

    bool delegateWantsSizes() const;
    void didBeginZip();
    void didBeginUnzip();
    void willZipPath(const std::string& path);
    void willUnzipPath(const std::string& path);
    void didEndZip();
    void didEndUnzip();
    void didCancel();
    void didFail();
    void didUpdateTotalSize(uint64_t size);
    void didUpdateTotalCount(uint64_t count);
    void didUpdateBytesWritten(uint64_t bytes);

    // Starts the thread that totals the paths through zpTotalSizeAndItemCountAtPath and queues
    // didUpdateTotalSize and didUpdateTotalCount to the main loop. The archive owns the thread:
    // destroying the archive waits for it.
    void calculateSizeAndItemCount(std::vector<std::string> paths, bool usingResourceFork);

    // "<folder>/.ZipBox", or ".ZipBox 1", ".ZipBox 2", ... when taken. Creates nothing.
    std::string uniqueExpansionDirectoryIn(const std::string& folder) const;
    // The path, or "name 2.ext", "name 3.ext", ... beside it when taken.
    static std::string uniquify(const std::string& path);
    static bool validArchiveAtPath(const std::string& path);
    // Moves what an extraction made up into the parent folder and removes the directory.
    void cleanUpExpansionDirectory(const std::string& directory);

    // Entry name rule: `path` less a leading `basePath` (with one "/" after it), never with a
    // leading "/".
    static std::string entryName(const std::string& path, const std::string& basePath);

protected:
    ZPArchive();

    // Makes the report on the main thread (see above); nothing without a delegate.
    using Report = std::function<void(ZPArchiveDelegate&, ZPArchive&)>;
    void report(Report report, bool alwaysQueue = false);
    void deliver(ZPArchiveDelegate* target, Report report, bool alwaysQueue);
    // Drops every report still queued; the most derived destructor calls it first.
    void endReports();

    bool isCancelled() const { return invoker && invoker->isCancelled(); }

    // One entry's streaming: counts the bytes of each block, reports them every 100 blocks when
    // the delegate wants sizes, sleeps the throttle time. False when the invoker cancelled.
    struct BlockProgress {
        unsigned blocks = 0;
        uint64_t counted = 0;
    };
    bool blockDone(BlockProgress& progress, uint64_t bytes);
    // The throttle's pause after a block, however long the caller asked for.
    virtual void sleepBetweenBlocks(double seconds);
    void progressDone(BlockProgress& progress);

    // Reads the end record (and, when allowed, the zip64 records) and then the central directory.
    // `readAt` hands out bytes of the archive; every offset, length and count is checked against
    // `archiveSize` before it is used. The end record is searched for back to the first byte.
    using ReadAt = ZPCDTrailer::ReadAt;
    platform::Expected<void> readCentralDirectory(uint64_t archiveSize, const ReadAt& readAt,
                                                  bool allowZip64);

    // The header of a new entry for an item on disk (its name, date and kind); a directory or a
    // link gets method 0 and version 10.
    static ZPLFHeader localHeaderFor(const std::string& name, const struct stat& info);
    static ZPCDHeader centralHeaderFor(const ZPLFHeader& local, uint64_t offset, uint32_t externalAttributes);

    // Where an entry goes below `root`; refuses (and logs) empty or absolute names, "..", and any
    // path that would pass through a symbolic link.
    static std::optional<std::filesystem::path> extractionPath(const std::filesystem::path& root,
                                                               const std::string& name);
    // A link target is taken only when it is relative and stays below `root` from where the link is.
    static bool linkTargetStaysInside(const std::string& entryName, const std::string& target);
    static void applyAttributes(const std::filesystem::path& path, const ZPCDHeader& header);

private:
    // Queued reports reach the archive through this, and only while it lives.
    struct ReportGate {
        std::recursive_mutex mutex;
        ZPArchive* archive = nullptr;
    };
    std::shared_ptr<ReportGate> m_reportGate;
    std::unique_ptr<platform::Thread> m_sizeThread;
};
