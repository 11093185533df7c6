/*
 * Keeps one descriptor, the size found at opening and an error set only in the constructor; read
 * and the callable from reader depend on all three.
 */
#pragma once

// An archive file opened for reading records at offsets; closed when it goes. Every read is of a
// whole range: one that runs past the end of the file fails.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/zip/ZPAdditions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ZPArchiveFile {
public:
    explicit ZPArchiveFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (m_fd < 0)
            m_error = platform::Error{errno, "could not open " + path + ": " + std::strerror(errno)};
        else if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
            m_error = platform::Error{EINVAL, path + " is not a file"};
        else
            m_size = static_cast<uint64_t>(info.st_size);
    }
    ~ZPArchiveFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ZPArchiveFile(const ZPArchiveFile&) = delete;
    ZPArchiveFile& operator=(const ZPArchiveFile&) = delete;

    bool ok() const { return m_error.code == 0; }
    const platform::Error& error() const { return m_error; }
    uint64_t size() const { return m_size; }

    platform::Expected<platform::Data> read(uint64_t offset, size_t length) const {
        if (!ok())
            return m_error;
        // With size 100, offset 90 and length 20 fail, as 10 bytes remain; testing the offset
        // first keeps the subtraction from wrapping.
        if (offset > m_size || length > m_size - offset)
            return platform::Error{EINVAL, "record runs past the end of the archive"};
        platform::Data bytes(length);
        if (!zp_readFully(m_fd, offset, bytes.data(), length))
            return platform::Error{EIO, "could not read the archive"};
        return bytes;
    }
    auto reader() const {
        // Holds a pointer to this object, so it must not be used after the file object is gone.
        return [this](uint64_t offset, size_t length) { return read(offset, length); };
    }

private:
    int m_fd;
    uint64_t m_size = 0;
    platform::Error m_error;
};
