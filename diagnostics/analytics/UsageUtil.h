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

#include "diagnostics/analytics/UsageFailure.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class View;
}

class UsageUtil {
public:
    static bool isDebugLogEnabled();
    static void setDebugLogEnabled(bool enabled);
    static void setShowErrorInLogEnabled(bool enabled);
    // Writes `line` when the debug log is on.
    static void debugLog(const std::string& line);
    // A date as a debug line shows it ("2012-11-20 07:20:00 +0000"), "(null)" without one.
    static std::string dateText(const std::optional<platform::Date>& date);
    // Report a failure the agent caught and carries on after (only with both switches on): an
    // exception, an error object, or anything else by its description.
    static void handleException(const UsageException& exception);
    static void handleException(const UsageError& error);
    static void handleException(const std::string& description);
    // Whatever a catch-all caught, sorted into the forms above; a C++ exception reports its type
    // and what() text.
    static void handleException(std::exception_ptr caught);

    static bool isIPad() { return false; }
    // "4.3.1" -> 40301: the first three parts, each part's integer times 10000, 100 and 1, so a
    // part of 100 or more carries into the one before ("4.101" -> 50100). Computed once, unless
    // it comes out 0.
    static int32_t getSystemVersionAsAnInteger();
    static int32_t systemVersionAsInteger(const std::string& version);
    // The version's integer from `cache`, computed and stored there while the cache holds 0.
    static int32_t cachedSystemVersion(std::atomic<int32_t>& cache, const std::string& version);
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

    // Takes the view out of its parent (no view, nothing); a view its parent owned is handed back.
    static std::unique_ptr<platform::View> removeViewFromSuperview(platform::View* view);
    // A decimal number as the current locale writes it ("1,234.5" in English, "1.234,5" in German),
    // or nothing when the whole text is not one.
    static std::optional<double> convertStrToNum(const std::string& text);
    // Adds the object unless the collection already holds an equal one; true when it was added.
    static bool addToSet(platform::Array& collection, const platform::Value& object);
};
