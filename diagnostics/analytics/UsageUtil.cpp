#include "diagnostics/analytics/UsageUtil.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_debugLog{false};
std::atomic<bool> g_showErrors{false};

} // namespace

bool UsageUtil::isDebugLogEnabled() {
    return g_debugLog.load();
}

void UsageUtil::setDebugLogEnabled(bool enabled) {
    g_debugLog = enabled;
}

void UsageUtil::setShowErrorInLogEnabled(bool enabled) {
    g_showErrors = enabled;
}

void UsageUtil::debugLog(const std::string& line) {
    if (g_debugLog)
        platform::log(line);
}

void UsageUtil::handleException(const std::string& name, const std::string& reason) {
    if (!g_debugLog || !g_showErrors)
        return;
    platform::log("Usage: Caught Exception in Usage Analytics Code");
    platform::log("Usage: -----------------------------------------");
    platform::log("Usage: Name:" + name + " Reason:" + reason);
}

int32_t UsageUtil::systemVersionAsInteger(const std::string& version) {
    int32_t result = 0;
    int32_t scale = 10000;
    size_t start = 0;
    for (int index = 0; index < 3 && start <= version.size(); ++index) {
        size_t dot = version.find('.', start);
        result += int32_t(std::atoi(version.substr(start, dot - start).c_str()) % 100) * scale;
        scale /= 100;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return result;
}

int32_t UsageUtil::getSystemVersionAsAnInteger() {
    // Computed into a local and published once, so concurrent first calls cannot add twice.
    static const int32_t version = systemVersionAsInteger(platform::Device::current().systemVersion);
    return version;
}
