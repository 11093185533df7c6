/*
 * Moves integers and booleans in and out of little-endian buffers, opens files for writing and
 * gathers what an archive records about an item on disk. The checked reads share one template that
 * moves the caller's offset only on success, so calls can be chained along a buffer. The attribute
 * queries use lstat and describe a link itself, while the checksum and the folder test follow
 * links. No state is kept between calls.
 */
#include "sharing/zip/ZPFileHelpers.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "sharing/zip/ZPAdditions.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The offset is written back only after `ok` has held. With 6 bytes, a 32-bit read at 4 fails and
// leaves 4, while one at 2 succeeds and leaves 6.
template <typename T, typename Read>
std::optional<T> readAt(const platform::Data& data, size_t& offset, Read read) {
    ZPByteCursor cursor(data.data(), data.size(), offset);
    const T value = read(cursor);
    if (!cursor.ok())
        return std::nullopt;
    offset = cursor.offset();
    return value;
}

// With HOME at "/home/u", "~/a.zip" becomes "/home/u/a.zip". Without HOME the path is returned as
// it came.
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~')
        return path;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + path.substr(1) : path;
}

} // namespace

void zp_appendLittleBool(platform::Data& data, bool value) {
    zp_appendLittleInt32(data, value ? 1 : 0);
}

platform::Data zp_dataWithLittleInt16(uint32_t value) {
    platform::Data data;
    zp_appendLittleInt16(data, value);
    return data;
}

platform::Data zp_dataWithLittleInt32(uint32_t value) {
    platform::Data data;
    zp_appendLittleInt32(data, value);
    return data;
}

platform::Data zp_dataWithLittleInt64(uint64_t value) {
    platform::Data data;
    zp_appendLittleInt64(data, value);
    return data;
}

std::optional<uint16_t> zp_hostInt16OffsetBy(const platform::Data& data, size_t& offset) {
    return readAt<uint16_t>(data, offset, [](ZPByteCursor& c) { return c.int16(); });
}

std::optional<uint32_t> zp_hostInt32OffsetBy(const platform::Data& data, size_t& offset) {
    return readAt<uint32_t>(data, offset, [](ZPByteCursor& c) { return c.int32(); });
}

std::optional<uint64_t> zp_hostInt64OffsetBy(const platform::Data& data, size_t& offset) {
    return readAt<uint64_t>(data, offset, [](ZPByteCursor& c) { return c.int64(); });
}

std::optional<bool> zp_hostBoolOffsetBy(const platform::Data& data, size_t& offset) {
    auto value = zp_hostInt32OffsetBy(data, offset);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

platform::Expected<int> zp_newFileHandleForWritingAtPath(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and no folders are made for it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            if (auto made = platform::FileManager::createDirectory(parent.string()); !made)
                return made.error();
    }
    // The change is announced before the file is opened; a refusal ends the call without a
    // descriptor.
    if (!platform::noteChange(path))
        return platform::journalRefused(path);
    // O_TRUNC is absent from the flags, so an existing file is not asked to be emptied.
    const int fd = platform::createFile(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return platform::Error{errno, "could not open " + path + ": " + std::strerror(errno)};
    return fd;
}

uint32_t zp_crcForPath(const std::string& given, const ZPInvoker* invoker, double throttleThreadSleepTime) {
    const std::string path = expandTilde(given);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    constexpr size_t kBlock = 1048576;
    std::vector<uint8_t> block(kBlock);
    uint32_t crc = 0;
    while (true) {
        const ssize_t got = ::read(fd, block.data(), kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        // A checksum of only part of the file would look like a real one, so it is dropped.
        if (got < 0) {
            crc = 0;
            break;
        }
        if (got == 0)
            break;
        // Each block's result seeds the next, so the value after the last block covers the whole
        // file. An empty file never gets here and gives 0, the same as a failure.
        crc = zp_crc32(block.data(), static_cast<size_t>(got), crc);
        // Polled after the last block too, so a late cancel still turns a finished checksum into
        // 0.
        if (invoker && invoker->isCancelled()) {
            crc = 0;
            break;
        }
        if (throttleThreadSleepTime > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(throttleThreadSleepTime));
    }
    ::close(fd);
    return crc;
}

uint32_t zp_externalFileAttributesAtPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    return zp_externalFileAttributes(info.st_mode);
}

std::optional<uint32_t> zp_posixPermissionsAtPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 gives 0644.
    return static_cast<uint32_t>(info.st_mode & 07777);
}

std::optional<platform::Date> zp_modificationDateForPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return platform::Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) +
                                        static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

std::optional<uint64_t> zp_dataSizeAtFilePath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    // For a link this is the length of the target path it holds, not the target's size.
    return static_cast<uint64_t>(info.st_size);
}

bool zp_isDirAtPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool zp_isSymLinkAtPath(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}
