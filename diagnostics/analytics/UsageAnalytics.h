#pragma once

// The usage analytics agent's public face: one session per launch, paused when the application
// resigns active, resumed (or replaced after more than the continue interval, 10 s by default)
// when it becomes active again, and ended at termination.
//
//   UsageAnalytics::startSession(key);   // once, at start-up; later calls are refused
//
// Sessions go to the analytics service as one binary report per upload: after each start of a
// session (saved sessions), at each pause (saved and current, short time-out) and at the end.
// The service's address is the "ZZAnalyticsAddress" setting of the main bundle's information
// dictionary; reports go only over https (or plain http to a loopback peer).
//
// Main thread, except the uploads, which run on worker threads of their own (the end of a session
// too: nothing on the main thread waits for the service). Nothing thrown inside the agent reaches
// its caller or ends an upload's thread: it is reported (UsageUtil::handleException), and the
// operation returns as if it had finished.

#include "diagnostics/analytics/UsageFailure.h"
#include "platform/foundation/Value.h"

namespace platform {
class ViewController;
}

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class UsageAnalytics {
public:
    static constexpr const char* kAddressSetting = "ZZAnalyticsAddress";

    static void startSession(const std::string& apiKey);
    static void pauseSession();
    static void resumeSession();
    static void endSession();
    static void createAndSendSession();
    static void stopBackgroundTask();
    // Always YES in the program; every operation that changes the agent's state asks it first
    // and does nothing on NO.
    static bool sendUsageInfo();
    static bool udidEnabled() { return true; }
    static std::string getUsageAgentVersion();

    // The key of the running agent (spaces removed), when one was started.
    static const std::optional<std::string>& sessionKey();

    // Settings, stored for the sessions to come and applied to the current one where it has them.
    static void setAppVersion(const std::string& version);
    static std::optional<std::string> appVersion();
    static void setDebugLogEnabled(bool enabled);
    static void setShowErrorInLogEnabled(bool enabled);
    static void setAppCircleEnabled(bool enabled);
    static void setVideoAdsEnabled(bool enabled);
    static void setAppSpotEnabled(bool enabled);
    static void setReEngageEnabled(bool enabled);
    static bool appCircleEnabled();
    static bool videoAdsEnabled();
    static bool appSpotEnabled();
    static bool reEngageEnabled();
    static void setSessionContinueSeconds(int32_t seconds);
    static void setMaxSessionsSaved(int32_t count);
    static void setSessionReportsOnCloseEnabled(bool enabled);
    static void setSessionReportsOnPauseEnabled(bool enabled);
    static void setEventLoggingEnabled(bool enabled);
    static void setAge(int32_t age);
    static void setUserID(const std::string& userID);
    static void setGender(const std::string& gender);
    static void setLatitude(double latitude, double longitude, float horizontalAccuracy,
                            float verticalAccuracy);
    static void logEvent(const std::string& name, const platform::Dictionary* parameters = nullptr,
                         bool timed = false);
    static void endTimedEvent(const std::string& name, const platform::Dictionary* parameters = nullptr);
    static void logError(const std::string& errorId, const std::string& message,
                         const UsageException* exception);
    static void logError(const std::string& errorId, const std::string& message, const UsageError* error);
    static void logPageView();
    // Counts the controller's shown screens or selected tabs from now on (the agent keeps the
    // counting delegate; reset() puts the controller's own delegate back).
    static void logAllPageViews(platform::ViewController& controller);
    static void setServerURL(const std::string& url);
    static std::string serverURL();
    static void setSecureTransportEnabled(bool enabled);
    static bool secureTransportEnabled();
    // A recorded answer (a property-list file) that uploads take in place of sending.
    static void setSavedResponseURL(const std::string& url);
    static std::optional<std::string> savedResponseURL();

    // Runs work on a worker thread of its own, counted by waitForUploads(); its blocking sends
    // take platform::WorkerGroup::cancelFlag(). Throws std::system_error when no thread can be had.
    static void runInBackground(std::function<void()> work);
    // Main thread. Waits (in real time, up to the limit) for the uploads under way; false when
    // the limit passed first.
    static bool waitForUploads(double realSecondsLimit = 30.0);
    static bool uploadsUnderWay();
    // Waits up to the limit for the uploads under way, then cancels them and joins their threads;
    // false when the limit passed first. Leaving the application does this with every other
    // client's workers (platform::WorkerGroup::finishAll).
    static bool finishUploads(double realSecondsLimit);
    // Tests: makes sendUsageInfo answer NO (until reset()), to show which operations ask it.
    static void setUsageInfoRefused(bool refused);
    // Tests: as if the process had just begun.
    static void reset();
};
