#include "model/DamagedFile.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"

#include <cmath>
#include <ctime>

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
