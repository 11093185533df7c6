#include "diagnostics/analytics/UsageAnalytics.h"

#include "platform/foundation/Log.h"

namespace {

std::optional<std::string> g_sessionKey;

} // namespace

void UsageAnalytics::startSession(const std::string& applicationKey) {
    if (g_sessionKey) {
        platform::log("UsageAnalytics: startSession called already. Returning.");
        return;
    }
    g_sessionKey = applicationKey;
}

const std::optional<std::string>& UsageAnalytics::sessionKey() {
    return g_sessionKey;
}

void UsageAnalytics::reset() {
    g_sessionKey.reset();
}
