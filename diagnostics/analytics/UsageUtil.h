#pragma once

// The analytics agent's small services: its two log switches (both off unless turned on), the
// report of a caught failure, the system version as one number, the tablet test.
//
// Lines beginning "UsageAnalytics: " are written only while the debug log switch is on.

#include <cstdint>
#include <string>

class UsageUtil {
public:
    static bool isDebugLogEnabled();
    static void setDebugLogEnabled(bool enabled);
    static void setShowErrorInLogEnabled(bool enabled);
    // Writes `line` when the debug log is on.
    static void debugLog(const std::string& line);
    // Reports a failure the agent caught and carries on after (only with both switches on).
    static void handleException(const std::string& name, const std::string& reason);

    static bool isIPad() { return false; }
    // "4.3.1" -> 40301: the first three parts, two decimal places each. Computed once.
    static int32_t getSystemVersionAsAnInteger();
    static int32_t systemVersionAsInteger(const std::string& version);
};
