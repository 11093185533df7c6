#pragma once

// The application object: its state in the life cycle and the system services a screen reaches
// through it. The simulated device drives the life cycle (enterBackground, ...) and each step
// posts the platform's notifications on the default notification centre, with the application
// as object, in the platform's order:
//   resignActive:      "UIApplicationWillResignActiveNotification"
//   enterBackground:   (resigns first when active) "UIApplicationDidEnterBackgroundNotification"
//   enterForeground:   "UIApplicationWillEnterForegroundNotification"
//   becomeActive:      "UIApplicationDidBecomeActiveNotification"
//   terminate:         "UIApplicationWillTerminateNotification"
//   memoryWarning:     "UIApplicationDidReceiveMemoryWarningNotification"
//   significantTimeChange: "UIApplicationSignificantTimeChangeNotification"
//
// Everything a test or a person needs to see is kept: badge, idle-timer flag, network activity
// indicator, scheduled and fired local notifications, opened URLs, background tasks, exit.

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LocalNotification.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class ApplicationDelegate;
class Value;

class Application : public ApplicationNotifications {
public:
    enum class State { Active, Inactive, Background };
    static constexpr int kInvalidBackgroundTask = 0;

    static Application& shared();
    // Back to a fresh start (tests).
    void reset();

    State applicationState() const { return m_state; }
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void memoryWarning();
    void significantTimeChange();

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int badge) { m_badge = badge; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);
    // Every write of the flag, in order: the idle countdown restarts on each one.
    int idleTimerWrites() const { return m_idleTimerWrites; }
    // The status bar's orientation in the platform's numbers: 1 portrait, 2 upside down,
    // 3 landscape right, 4 landscape left. The phone stays upright unless something turns it.
    int statusBarOrientation() const { return m_statusBarOrientation; }
    void setStatusBarOrientation(int orientation) { m_statusBarOrientation = orientation; }
    // The device draws no status bar and its screens start at the top: the bar counts as hidden
    // until something shows it (a test of what a screen leaves free for it).
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    static constexpr double kStatusBarHeight = 20.0;
    // The screen's application frame, in the screen's upright coordinates: the whole screen less
    // the status bar, when shown, along the edge that is the top in the bar's orientation.
    Rect applicationFrame() const;
    bool isNetworkActivityIndicatorVisible() const { return m_networkIndicator; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkIndicator = visible; }

    // Fires on the main run loop at its date (at once when the date has passed).
    void scheduleLocalNotification(const LocalNotification& notification);
    void presentLocalNotificationNow(const LocalNotification& notification);
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return m_scheduled; }
    void cancelAllLocalNotifications();
    const std::vector<LocalNotification>& firedLocalNotifications() const { return m_fired; }

    // Another application would open it: recorded, and answered yes for any non-empty URL. On a
    // device without a browser or other applications to take addresses, nothing is opened and
    // the answer is no.
    bool openURL(const std::string& url);
    // Whether openURL would take `url`; nothing is opened or recorded.
    bool canOpenURL(const std::string& url) const { return !url.empty() && m_opensURLs; }
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    void setOpensURLs(bool opens) { m_opensURLs = opens; }

    // The delegate that ApplicationMain connected (not owned), and a URL opened in this
    // application by another one: handed to the delegate, whose answer comes back.
    ApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    bool openURLInApplication(const std::string& url, const std::string& sourceApplication = {},
                              const Value* annotation = nullptr);

    // The expiration handler runs when the device ends background time (expireBackgroundTasks).
    // A system without background time offers no tasks (setOffersBackgroundTasks(false)); those
    // who ask must check offersBackgroundTasks() first.
    bool offersBackgroundTasks() const { return m_offersBackgroundTasks; }
    void setOffersBackgroundTasks(bool offers) { m_offersBackgroundTasks = offers; }
    int beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(int identifier);
    size_t backgroundTaskCount() const { return m_tasks.size(); }
    void expireBackgroundTasks();

    // Ends the process through the installed handler (std::exit by default); tests install one
    // that records.
    void exit(int status);
    void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

private:
    Application() = default;
    void post(NotificationName name);
    void fireDue();

    State m_state = State::Active;
    int m_badge = 0;
    bool m_idleTimerDisabled = false;
    int m_idleTimerWrites = 0;
    bool m_networkIndicator = false;
    int m_statusBarOrientation = 1;
    bool m_statusBarHidden = true;
    std::vector<LocalNotification> m_scheduled;
    std::vector<LocalNotification> m_fired;
    Timer m_fireTimer;
    std::vector<std::string> m_openedURLs;
    bool m_opensURLs = true;
    bool m_offersBackgroundTasks = true;
    std::map<int, std::function<void()>> m_tasks;
    int m_nextTask = 1;
    std::function<void(int)> m_exitHandler;
    ApplicationDelegate* m_delegate = nullptr;
};

} // namespace platform
