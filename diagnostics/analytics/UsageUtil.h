#pragma once

// The analytics agent's small services: its two log switches (both off unless turned on), the
// report of a caught failure, the system version as one number, the tablet test, and the screen
// and orientation in the agent's terms.
//
// Orientation names: "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight"; a
// named orientation is compared without regard to case, and no name means the status bar's
// current orientation.
//
// Lines beginning "UsageAnalytics: " are written only while the debug log switch is on.

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <optional>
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
    // Marks the file as not to be backed up (the "com.apple.MobileBackup" attribute, one byte 1);
    // only systems after 5.0 know it. True when the mark was set.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path);
    static bool addSkipBackupAttribute(const std::string& path, int32_t systemVersion);
    static constexpr const char* kSkipBackupAttribute = "user.com.apple.MobileBackup";

    // Origin (0, 0); 320 x 480.1 on a phone, 768 x 1024.1 on a tablet, turned in landscape.
    static platform::Rect screenBounds(const std::optional<std::string>& orientation = std::nullopt);
    static bool canvasInLandscape(const std::optional<std::string>& orientation = std::nullopt);
    static bool canvasInLandscapeRight(const std::optional<std::string>& orientation = std::nullopt);
    static bool canvasInLandscapeLeft(const std::optional<std::string>& orientation = std::nullopt);
    static bool canvasInPortraitUpsideDown(const std::optional<std::string>& orientation = std::nullopt);
    // The current orientation's name.
    static std::string getCanvasOrientation();
};
