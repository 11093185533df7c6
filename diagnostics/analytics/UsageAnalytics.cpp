/*
 * Runs the usage agent as static operations over one process-wide state object and leaves the
 * recording to the current UsageSession. startSession stores the key, creates a session, starts an
 * upload and subscribes to the application's notices; from then on resigning active pauses the
 * session and may send it, and becoming active resumes it or replaces it, by the length of the
 * pause. Settings are kept here as well as in the session, so that createAndSendSession can apply
 * them to the next one. Operations that touch the current session first check that usage data may
 * be sent, and catch what their body throws.
 */
#include "diagnostics/analytics/UsageAnalytics.h"

#include "diagnostics/analytics/UsageAdStateCallbacks.h"
#include "diagnostics/analytics/UsageAutoIncrement.h"
#include "diagnostics/analytics/UsageFileCache.h"
#include "diagnostics/analytics/UsageHeartBeater.h"
#include "diagnostics/analytics/UsageImageCache.h"
#include "diagnostics/analytics/UsagePageViewDelegate.h"
#include "diagnostics/analytics/UsageProtocolData.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

// The upload threads read the settings while the main thread may set them: the strings are kept
// under the lock and the rest is atomic, so that no upload reads a value half written.
struct Facade {
    // Guards the started flag, appVersion, userID, gender and the two addresses. It is not
    // recursive, so code holding it must not call setUserID, setServerURL or another setter that
    // takes it.
    std::mutex lock;
    bool started = false;
    std::optional<std::string> apiKey;
    std::optional<std::string> appVersion;
    std::optional<std::string> userID;
    std::optional<std::string> gender;
    std::optional<platform::Date> pauseTime;
    std::atomic<int> backgroundTask{platform::Application::kInvalidBackgroundTask};
    std::atomic<bool> appCircle{false}, videoAds{false}, appSpot{false}, reEngage{false};
    std::atomic<int32_t> continueSeconds{10};
    // The session has its own copy of these three and of the age; the copies here outlive it and
    // go to the next session.
    std::atomic<bool> reportsOnClose{true}, reportsOnPause{true}, eventLogging{true};
    std::atomic<int32_t> age{-1};
    std::optional<std::string> serverURL;
    std::optional<std::string> savedResponseURL;
    std::atomic<bool> secureTransport{false};
    std::atomic<bool> usageInfoRefused{false}; // tests only
    std::vector<platform::ObserverToken> observers;
    // Refusals on show; each call that is refused shows its own, as the platform stacks alerts.
    std::vector<std::unique_ptr<platform::AlertView>> alerts;
    std::vector<std::unique_ptr<UsagePageViewDelegate>> pageViewDelegates;
    // Uploads under way on their own threads; leaving the application waits for them a bounded
    // time, cancels them and joins them.
    platform::WorkerGroup& uploads = *new platform::WorkerGroup();
};

Facade& facade() {
    // Allocated once and never deleted, so that an upload thread still running while static
    // objects are destroyed at exit finds the state intact.
    static auto* f = new Facade();
    return *f;
}

// The report carries usage data and identifiers: never in the clear, except to this machine.
std::string allowedAddress(const std::string& address) {
    auto url = platform::URL::parse(address);
    // An address that does not parse is refused like an insecure one: the caller gets an empty
    // string in both cases.
    if (!url || !url->isSecureOrLoopback())
        return {};
    return address;
}

// Throws std::system_error when no thread can be had; the upload is then not counted as under way,
// so that the end of the run does not wait for it. Whatever the work throws is reported, never
// let out of its thread.
void startUpload(std::function<void()> work) {
    // The catch sits inside the thread's function because a try around the start, such as the one
    // in wrapped, cannot see what is thrown later on another thread.
    facade().uploads.start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            UsageUtil::handleException(std::current_exception());
        }
    });
}

// Runs an operation's body so that nothing thrown in it leaves the agent: it is reported and
// dropped, and the operation returns with whatever it had done so far.
template <typename Body> void wrapped(Body&& body) {
    // An operation called inside another has its own try, so its failure does not stop the outer
    // one: if createAndSendSession fails, startSession still subscribes to the notices.
    try {
        body();
    } catch (...) {
        UsageUtil::handleException(std::current_exception());
    }
}

// The operations that change the agent's state go on only while usage data may be sent.
template <typename Body> void guarded(Body&& body) {
    if (UsageAnalytics::sendUsageInfo())
        body();
}

template <typename Body> void guardedAndWrapped(Body&& body) {
    guarded([&] { wrapped(body); });
}

// startSession calls this with the state's lock held, so nothing in here may take that lock.
void showAlert(const std::string& message) {
    Facade& f = facade();
    // The vector owns the alerts, so a visible one must stay in it; dismissed ones are destroyed
    // at the next refusal, not when they close.
    std::erase_if(f.alerts, [](const auto& shown) { return !shown->isVisible(); });
    f.alerts.push_back(std::make_unique<platform::AlertView>("", message, nullptr, "Cancel"));
    f.alerts.back()->show();
}

// Ends the background task of one pause upload, unless a later pause has ended it already.
void endPauseTask(int task) {
    Facade& f = facade();
    int expected = task;
    // The invalid id is ruled out first because it would match an empty field. If one pause stored
    // 7 and the next stored 8, the end of the first upload compares 7 with 8, changes nothing and
    // leaves task 8 running.
    if (task != platform::Application::kInvalidBackgroundTask &&
        f.backgroundTask.compare_exchange_strong(expected, platform::Application::kInvalidBackgroundTask)) {
        UsageUtil::debugLog("UsageAnalytics: stop background task");
        platform::Application::shared().endBackgroundTask(task);
    }
}

} // namespace

bool UsageAnalytics::sendUsageInfo() {
    return !facade().usageInfoRefused;
}

// Not guarded, since a guarded setter could not lift its own refusal.
void UsageAnalytics::setUsageInfoRefused(bool refused) {
    facade().usageInfoRefused = refused;
}

std::string UsageAnalytics::getUsageAgentVersion() {
    return UsageSession::getAgentVersion();
}

const std::optional<std::string>& UsageAnalytics::sessionKey() {
    return facade().apiKey;
}

void UsageAnalytics::startSession(const std::string& apiKey) {
    guardedAndWrapped([&] {
        Facade& f = facade();
        {
            // Test and set happen under one lock, so of two simultaneous calls one goes on and the
            // other is refused. The lock is released before the session is created, because
            // createAndSendSession takes it again.
            std::lock_guard lock(f.lock);
            if (f.started) {
                UsageUtil::debugLog("UsageAnalytics: startSession called already. Returning.");
                showAlert("startSession has been called already. It should only be called once.");
                return;
            }
            UsageUtil::debugLog("UsageAnalytics: startSession called for the first time");
            f.started = true;
        }
        // The key itself never goes to the log: it is the application's credential with the
        // service, and a log is handed around.
        UsageUtil::debugLog("UsageAnalytics: Start session called");
        std::string key = apiKey;
        // Takes out each space character, inside the key too, but no other white space: " ab c "
        // becomes "abc", while a tab stays.
        std::erase(key, ' ');
        f.apiKey = key;
        UsageUtil::debugLog("UsageAnalytics: Trim white space from apiKey");
        UsageHeartBeater::createAndStartInstance(1.0);
        UsageFileCache::createInstanceWithApiKey(key, getUsageAgentVersion());
        createAndSendSession();
        auto& center = platform::NotificationCenter::defaultCenter();
        f.observers.push_back(
            center.addObserver(&f, platform::Application::kWillTerminate, [](auto&) { endSession(); }));
        f.observers.push_back(
            center.addObserver(&f, platform::Application::kWillResignActive, [](auto&) { pauseSession(); }));
        f.observers.push_back(
            center.addObserver(&f, platform::Application::kDidBecomeActive, [](auto&) { resumeSession(); }));
        UsageUtil::debugLog("UsageAnalytics: Finish starting session");
    });
}

void UsageAnalytics::createAndSendSession() {
    guardedAndWrapped([&] {
        Facade& f = facade();
        // Must come first: the setters below reach whichever session is current, and before this
        // call that is not the new one.
        UsageSession::createActiveUsageSession(f.apiKey.value_or(""));
        // Through the setters, which apply each value to the new current session and log the
        // user id and gender as a caller's own setting would.
        setSessionReportsOnCloseEnabled(f.reportsOnClose);
        setSessionReportsOnPauseEnabled(f.reportsOnPause);
        setEventLoggingEnabled(f.eventLogging);
        setAge(f.age);
        std::optional<std::string> userID, gender;
        {
            // Copied out so that the lock is free again when setUserID and setGender run; both
            // take it, and one thread must not lock it twice.
            std::lock_guard lock(f.lock);
            userID = f.userID;
            gender = f.gender;
        }
        if (userID)
            setUserID(*userID);
        if (gender)
            setGender(*gender);
        startUpload([] { UsageSession::sendSessionsToServerForAppCircle(); });
    });
}

void UsageAnalytics::pauseSession() {
    guardedAndWrapped([&] {
        Facade& f = facade();
        f.pauseTime = platform::now();
        auto current = UsageSession::currentSession();
        if (!current)
            return;
        current->pauseSession();
        // Done whether or not reports on pause are enabled; that switch decides only about the
        // upload and its background task.
        current->endSessionAndSend(false, false);
        if (!current->sessionReportsOnPauseEnabled())
            return;
        int task = platform::Application::kInvalidBackgroundTask;
        if (platform::Device::current().multitaskingSupported) {
            // Ends the task of an earlier pause whose upload is still running: the field holds a
            // single id, and storing the new one would lose the old.
            stopBackgroundTask();
            UsageUtil::debugLog("UsageAnalytics: start background task");
            task = platform::Application::shared().beginBackgroundTask([] { stopBackgroundTask(); });
            f.backgroundTask = task;
        }
        // Each pause upload ends its own task, never a newer pause's; an upload that cannot start
        // ends it at once.
        try {
            // The id is captured by value, since the shared field may hold a newer pause's task
            // when this upload ends. Ending is handed to the main loop instead of being done on
            // the upload thread. Without multitasking the id is invalid and endPauseTask does
            // nothing.
            startUpload([task] {
                UsageSession::sendSessionsToServerForSessionPause();
                platform::RunLoop::performOnMain([task] { endPauseTask(task); });
            });
        } catch (...) {
            endPauseTask(task);
            throw;
        }
    });
}

void UsageAnalytics::resumeSession() {
    guardedAndWrapped([&] {
        Facade& f = facade();
        const int64_t paused = UsageProtocolData::timeIntervalFrom(f.pauseTime, platform::now());
        auto current = UsageSession::currentSession();
        // Both sides are in milliseconds. With the default of 10 seconds, a pause of 10000
        // continues the session and one of 10001 starts another. The widening comes before the
        // multiplication because 32 bits would overflow above 2147483 seconds.
        if (paused <= int64_t(f.continueSeconds.load()) * 1000) {
            if (current)
                current->resumeSession();
            return;
        }
        if (current)
            current->saveSession();
        createAndSendSession();
        UsageAutoIncrement::instance().resetAll();
    });
}

// Starts no upload here and leaves the started flag set, so a later startSession is still refused.
void UsageAnalytics::endSession() {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->endSession();
    });
}

void UsageAnalytics::stopBackgroundTask() {
    if (!platform::Device::current().multitaskingSupported)
        return;
    // The exchange reads and clears the id in one step: if this and endPauseTask run at the same
    // time, just one of them gets the id and ends the task.
    const int task = facade().backgroundTask.exchange(platform::Application::kInvalidBackgroundTask);
    if (task == platform::Application::kInvalidBackgroundTask)
        return;
    UsageUtil::debugLog("UsageAnalytics: stop background task");
    platform::Application::shared().endBackgroundTask(task);
}

void UsageAnalytics::setAppVersion(const std::string& version) {
    guardedAndWrapped([&] {
        if (UsageSession::currentSession()) {
            showAlert("UsageAnalytics: Please call setAppVersion before startSession.");
            return;
        }
        UsageUtil::debugLog("UsageAnalytics: setAppVersion[" + version + "]");
        std::lock_guard lock(facade().lock);
        facade().appVersion = version;
    });
}

std::optional<std::string> UsageAnalytics::appVersion() {
    std::lock_guard lock(facade().lock);
    return facade().appVersion;
}

void UsageAnalytics::setDebugLogEnabled(bool enabled) {
    UsageUtil::setDebugLogEnabled(enabled);
}

void UsageAnalytics::setShowErrorInLogEnabled(bool enabled) {
    guarded([&] { UsageUtil::setShowErrorInLogEnabled(enabled); });
}

void UsageAnalytics::setAppCircleEnabled(bool enabled) {
    guarded([&] { facade().appCircle = enabled; });
}
void UsageAnalytics::setVideoAdsEnabled(bool enabled) {
    guarded([&] { facade().videoAds = enabled; });
}
void UsageAnalytics::setAppSpotEnabled(bool enabled) {
    guarded([&] { facade().appSpot = enabled; });
}
void UsageAnalytics::setReEngageEnabled(bool enabled) {
    guarded([&] { facade().reEngage = enabled; });
}
bool UsageAnalytics::appCircleEnabled() {
    return facade().appCircle;
}
bool UsageAnalytics::videoAdsEnabled() {
    return facade().videoAds;
}
bool UsageAnalytics::appSpotEnabled() {
    return facade().appSpot;
}
bool UsageAnalytics::reEngageEnabled() {
    return facade().reEngage;
}

// The value is read at the moment of resuming, so a change also applies to a pause already under
// way.
void UsageAnalytics::setSessionContinueSeconds(int32_t seconds) {
    guarded([&] { facade().continueSeconds = seconds; });
}

void UsageAnalytics::setMaxSessionsSaved(int32_t count) {
    guarded([&] { UsageSession::setMaxSessions(count); });
}

// Before there is a session the value is only stored and waits for createAndSendSession, which
// passes it back through this same setter.
void UsageAnalytics::setSessionReportsOnCloseEnabled(bool enabled) {
    guardedAndWrapped([&] {
        facade().reportsOnClose = enabled;
        if (auto current = UsageSession::currentSession())
            current->setSessionReportsOnCloseEnabled(enabled);
    });
}

void UsageAnalytics::setSessionReportsOnPauseEnabled(bool enabled) {
    guardedAndWrapped([&] {
        facade().reportsOnPause = enabled;
        if (auto current = UsageSession::currentSession())
            current->setSessionReportsOnPauseEnabled(enabled);
    });
}

void UsageAnalytics::setEventLoggingEnabled(bool enabled) {
    guardedAndWrapped([&] {
        facade().eventLogging = enabled;
        if (auto current = UsageSession::currentSession())
            current->setEventLoggingEnabled(enabled);
    });
}

void UsageAnalytics::setAge(int32_t age) {
    guardedAndWrapped([&] {
        facade().age = age;
        if (auto current = UsageSession::currentSession())
            current->setAge(age);
    });
}

void UsageAnalytics::setUserID(const std::string& userID) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->setUserID(userID);
        UsageUtil::debugLog("UsageAnalytics: setUserID[" + userID + "]");
        std::lock_guard lock(facade().lock);
        facade().userID = userID;
    });
}

void UsageAnalytics::setGender(const std::string& gender) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->setGender(gender);
        UsageUtil::debugLog("UsageAnalytics: setGender[" + gender + "]");
        std::lock_guard lock(facade().lock);
        facade().gender = gender;
    });
}

// Unlike the age or the user id, the position is not kept here: without a session it is dropped,
// and a session created later does not receive it.
void UsageAnalytics::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                                 float verticalAccuracy) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
    });
}

void UsageAnalytics::logEvent(const std::string& name, const platform::Dictionary* parameters, bool timed) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->recordEvent(name, parameters, timed);
    });
}

void UsageAnalytics::endTimedEvent(const std::string& name, const platform::Dictionary* parameters) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->endTimedEvent(name, parameters);
    });
}

void UsageAnalytics::logError(const std::string& errorId, const std::string& message,
                              const UsageException* exception) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->recordError(errorId, message, exception);
    });
}

void UsageAnalytics::logError(const std::string& errorId, const std::string& message,
                              const UsageError* error) {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->recordError(errorId, message, error);
    });
}

void UsageAnalytics::logPageView() {
    guardedAndWrapped([&] {
        if (auto current = UsageSession::currentSession())
            current->maybeIncrementPageView();
    });
}

void UsageAnalytics::logAllPageViews(platform::ViewController& controller) {
    guardedAndWrapped([&] {
        if (auto proxy = UsagePageViewDelegate::createDelegateOnTarget(controller))
            facade().pageViewDelegates.push_back(std::move(proxy));
    });
}

// The address is stored unchecked; serverURL applies the rule at each read, so an unsuitable one
// shows up there as an empty string, not here as a failure.
void UsageAnalytics::setServerURL(const std::string& url) {
    guardedAndWrapped([&] {
        std::lock_guard lock(facade().lock);
        facade().serverURL = url;
    });
}

std::string UsageAnalytics::serverURL() {
    {
        std::lock_guard lock(facade().lock);
        // An address set by the caller wins even when it is refused: the result is then empty and
        // the bundle's setting is not tried.
        if (facade().serverURL)
            return allowedAddress(*facade().serverURL);
    }
    const platform::Value* setting = platform::Bundle::main().objectForInfoDictionaryKey(kAddressSetting);
    return setting && setting->isString() ? allowedAddress(setting->asString()) : std::string();
}

void UsageAnalytics::setSavedResponseURL(const std::string& url) {
    guardedAndWrapped([&] {
        std::lock_guard lock(facade().lock);
        facade().savedResponseURL = url;
    });
}

std::optional<std::string> UsageAnalytics::savedResponseURL() {
    std::lock_guard lock(facade().lock);
    return facade().savedResponseURL;
}

void UsageAnalytics::setSecureTransportEnabled(bool enabled) {
    guardedAndWrapped([&] {
        // The plain form of the address is the secure one too: usage data never goes in the
        // clear. Either way the address set before is replaced by the stored one.
        const platform::Value* setting = platform::Bundle::main().objectForInfoDictionaryKey(kAddressSetting);
        const std::string stored = setting && setting->isString() ? setting->asString() : std::string();
        // setServerURL takes the lock, so it must not be held here. A missing or non-string
        // setting stores an empty address.
        setServerURL(stored);
        facade().secureTransport = enabled;
    });
}

bool UsageAnalytics::secureTransportEnabled() {
    return facade().secureTransport;
}

bool UsageAnalytics::waitForUploads(double realSecondsLimit) {
    Facade& f = facade();
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(realSecondsLimit));
    // The uploads hand their ends to the main loop: it turns while they run.
    while (!f.uploads.waitUntil(
        std::min(limit, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)))) {
        // Waiting in slices of at most 5 ms lets the main loop turn in between, and the min keeps
        // the last slice from passing the limit. The test follows a wait, so even a limit of zero
        // looks once whether the uploads are done.
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        platform::RunLoop::main().runFor(0.0);
    }
    // One more turn, for an end that the last upload queued just before it finished, such as
    // endPauseTask.
    platform::RunLoop::main().runFor(0.0);
    return true;
}

bool UsageAnalytics::uploadsUnderWay() {
    return facade().uploads.running() > 0;
}

// Gives the group one deadline and, unlike waitForUploads, does not turn the main loop itself
// between waits.
bool UsageAnalytics::finishUploads(double realSecondsLimit) {
    return facade().uploads.finish(std::chrono::steady_clock::now() +
                                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(realSecondsLimit)));
}

// Neither guarded nor wrapped: it starts work even while usage data is refused, and a failure to
// get a thread goes to the caller. What the work throws is still caught in startUpload.
void UsageAnalytics::runInBackground(std::function<void()> work) {
    startUpload(std::move(work));
}

void UsageAnalytics::reset() {
    // Comes first because uploads read the state cleared below. The result is ignored, so the
    // reset goes on even when the wait reaches its limit.
    waitForUploads();
    Facade& f = facade();
    f.observers.clear();
    f.alerts.clear();
    for (auto& proxy : f.pageViewDelegates)
        proxy->restore();
    f.pageViewDelegates.clear();
    {
        std::lock_guard lock(f.lock);
        f.started = false;
        f.apiKey.reset();
        f.appVersion.reset();
        f.userID.reset();
        f.gender.reset();
        f.serverURL.reset();
        f.savedResponseURL.reset();
    }
    f.pauseTime.reset();
    f.backgroundTask = platform::Application::kInvalidBackgroundTask;
    // Written directly, as the setters would do nothing while usage data is refused. These values
    // must match the initialisers in Facade, or the state after a reset would differ from that of
    // a fresh process.
    f.appCircle = f.videoAds = f.appSpot = f.reEngage = false;
    f.continueSeconds = 10;
    f.reportsOnClose = f.reportsOnPause = f.eventLogging = true;
    f.age = -1;
    f.secureTransport = false;
    f.usageInfoRefused = false;
    UsageSession::reset();
    UsageAdStateCallbacks::reset();
    UsageImageCache::reset();
    UsageFileCache::reset();
    UsageHeartBeater::reset();
    UsageAutoIncrement::instance().resetAll();
}
