/*
 * Passes a message to the platform log, with its prefix, when the global level reaches the
 * threshold of the method called. The level is read on each call, so a change takes effect at
 * once.
 */
#include "ads/richmedia/RMLogger.h"

#include "ads/richmedia/RMGlobalSettings.h"
#include "platform/foundation/Log.h"

#include <string>

namespace {

// Compared unsigned, so a negative level writes everything.
void write(uint32_t level, const char* prefix, std::string_view message) {
    // Level 2 lets 1 and 2 through and holds back 3 and 4; -1 becomes 4294967295 and passes all
    // four.
    if (static_cast<uint32_t>(RMGlobalSettings::globalSettings().logLevel) >= level)
        platform::log(std::string(prefix) + std::string(message));
}

} // namespace

void RMLogger::error(std::string_view message) {
    write(1, "[iRM ERROR] ", message);
}
void RMLogger::warn(std::string_view message) {
    write(2, "[iRM  WARN] ", message);
}
void RMLogger::info(std::string_view message) {
    write(3, "[iRM  INFO] ", message);
}
void RMLogger::debug(std::string_view message) {
    write(4, "[iRM DEBUG] ", message);
}
