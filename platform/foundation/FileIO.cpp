#include "platform/foundation/FileIO.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Error failure(int code, const std::string& what, const std::string& path) {
    Error error{code, what + " " + path + ": " + std::strerror(code)};
    log(error.message);
    return error;
}

} // namespace

Expected<Data> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, "Could not open", path);
    Data bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(fd);
            return failure(code, "Could not read", path);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

Expected<void> writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size) {
    mode_t mode = 0600;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return failure(errno, "Could not create a temporary file for", path);
    auto abandon = [&](int code, const char* what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(code, what, path);
    };
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno, "Could not write");
        }
        written += static_cast<size_t>(n);
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno, "Could not set permissions of");
    if (::fsync(fd) != 0)
        return abandon(errno, "Could not flush");
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return failure(code, "Could not close", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return failure(code, "Could not replace", path);
    }
    return {};
}

Expected<void> writeFileAtomically(const std::string& path, const Data& bytes) {
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

Expected<void> writeFileAtomically(const std::string& path, std::string_view text) {
    return writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace platform
