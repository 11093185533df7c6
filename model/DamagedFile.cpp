#include "model/DamagedFile.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {
std::mutex unreadableMutex;
std::optional<platform::Error> firstUnreadableFile;
} // namespace

platform::Expected<std::string> DamagedFile::keep(const std::string& path) {
    // UTC, so that copies made under different zones still sort in the order they were made.
    double unixSeconds = std::floor(platform::now().timeIntervalSince1970());
    if (!(std::fabs(unixSeconds) < 1e15))
        unixSeconds = 0.0;
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    return platform::FileManager::moveAside(path, std::string("damaged-") + stamp);
}

bool DamagedFile::unreadable(const platform::Error& error) {
    // What a file holds never gives these: they come from the file system, and the file may read
    // well another time or for another user.
    switch (error.code) {
    case EACCES:
    case EPERM:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

void DamagedFile::noteUnreadable(const platform::Error& error) {
    std::lock_guard lock(unreadableMutex);
    if (!firstUnreadableFile)
        firstUnreadableFile = error;
}

std::optional<platform::Error> DamagedFile::firstUnreadable() {
    std::lock_guard lock(unreadableMutex);
    return firstUnreadableFile;
}

void DamagedFile::forgetUnreadable() {
    std::lock_guard lock(unreadableMutex);
    firstUnreadableFile.reset();
}
