/*
 * Keeps the state of the one application object and a record of the system services asked of it.
 * Life cycle calls change the state before they post, so an observer already reads the new one.
 * Local notifications wait in a list served by a single timer, set for the earliest date; when it
 * fires, whatever is due is presented and the timer is set again for the rest.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::reset() {
    m_state = State::Active;
    m_badge = 0;
    m_idleTimerDisabled = false;
    m_idleTimerWrites = 0;
    m_networkIndicator = false;
    m_statusBarOrientation = 1;
    m_statusBarHidden = true;
    DeviceOrientation::shared().reset();
    Keyboard::shared().reset();
    m_scheduled.clear();
    m_fired.clear();
    m_fireTimer.invalidate();
    m_openedURLs.clear();
    m_opensURLs = true;
    m_offersBackgroundTasks = true;
    // The expiration handlers are dropped here without being run.
    m_tasks.clear();
    m_nextTask = 1;
    m_exitHandler = nullptr;
    m_delegate = nullptr;
}

Rect Application::applicationFrame() const {
    Rect frame(0, 0, Window::kScreenSize.width, Window::kScreenSize.height);
    if (m_statusBarHidden)
        return frame;
    // The bar moves round the edges while the frame stays in upright coordinates. On a 320 by 480
    // screen, orientation 3 gives x 0 and width 300, and orientation 4 gives x 20 and width 300.
    switch (m_statusBarOrientation) {
    case 2: // upside down: the bar along the bottom
        frame.size.height -= kStatusBarHeight;
        break;
    case 3: // landscape right: the top is the screen's right edge
        frame.size.width -= kStatusBarHeight;
        break;
    case 4: // landscape left: the top is the screen's left edge
        frame.origin.x += kStatusBarHeight;
        frame.size.width -= kStatusBarHeight;
        break;
    // Portrait, and any number outside 2 to 4.
    default:
        frame.origin.y += kStatusBarHeight;
        frame.size.height -= kStatusBarHeight;
        break;
    }
    return frame;
}

bool Application::openURLInApplication(const std::string& url, const std::string& sourceApplication,
                                       const Value* annotation) {
    if (!m_delegate)
        return false;
    return m_delegate->openURL(*this, url, sourceApplication, annotation);
}

void Application::post(NotificationName name) {
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::resignActive() {
    if (m_state != State::Active)
        return;
    m_state = State::Inactive;
    post(kWillResignActive);
}

void Application::becomeActive() {
    if (m_state == State::Active)
        return;
    // Coming from the background passes through Inactive, so observers hear that the foreground is
    // near before they hear that the application is active.
    if (m_state == State::Background)
        enterForeground();
    m_state = State::Active;
    post(kDidBecomeActive);
}

void Application::enterBackground() {
    if (m_state == State::Background)
        return;
    // Does nothing when already inactive, so the resign notification is not posted twice on the
    // way to the background.
    resignActive();
    m_state = State::Background;
    post(kDidEnterBackground);
}

void Application::enterForeground() {
    if (m_state != State::Background)
        return;
    m_state = State::Inactive;
    post(kWillEnterForeground);
}

void Application::terminate() {
    post(kWillTerminate);
}
void Application::memoryWarning() {
    post(kDidReceiveMemoryWarning);
}
void Application::significantTimeChange() {
    post(kSignificantTimeChange);
}

void Application::setIdleTimerDisabled(bool disabled) {
    m_idleTimerDisabled = disabled;
    // Counted even when the flag keeps its value, since the count is of writes and not of changes.
    ++m_idleTimerWrites;
}

void Application::scheduleLocalNotification(const LocalNotification& notification) {
    m_scheduled.push_back(notification);
    // A notice whose date has passed is presented before this returns; otherwise the timer is set
    // anew, as the new notice may be the earliest.
    fireDue();
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) {
    LocalNotification now = notification;
    // The fired record carries the moment of presentation in place of the planned date; the
    // caller's notice is untouched.
    now.fireDate = platform::now();
    m_fired.push_back(now);
    // A number of zero or less leaves the badge as it is.
    if (notification.applicationIconBadgeNumber > 0)
        m_badge = notification.applicationIconBadgeNumber;
}

void Application::cancelAllLocalNotifications() {
    m_scheduled.clear();
    m_fireTimer.invalidate();
}

void Application::fireDue() {
    // One reading of the clock decides both what is due and how long the timer waits, so every
    // notice left in the list lies after it and the interval is above zero.
    Date current = now();
    std::vector<LocalNotification> due;
    std::erase_if(m_scheduled, [&](const LocalNotification& n) {
        if (n.fireDate > current)
            return false;
        due.push_back(n);
        return true;
    });
    // Notices that were already late when scheduled, or missed while the clock jumped, still
    // come in the order of their dates.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.fireDate < b.fireDate; });
    for (const auto& n : due)
        presentLocalNotificationNow(n);
    m_fireTimer.invalidate();
    if (m_scheduled.empty())
        return;
    auto next = std::min_element(m_scheduled.begin(), m_scheduled.end(),
                                 [](const auto& a, const auto& b) { return a.fireDate < b.fireDate; });
    // With notices 5 s and 9 s away the timer waits 5 s; that firing presents the first and sets a
    // new wait of about 4 s.
    m_fireTimer = Timer::scheduled(next->fireDate.timeIntervalSince(current), false, [this] { fireDue(); });
}

bool Application::openURL(const std::string& url) {
    if (url.empty() || !m_opensURLs)
        return false;
    m_openedURLs.push_back(url);
    return true;
}

int Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    // Numbers start at 1 and go up, which keeps them apart from kInvalidBackgroundTask, 0.
    int id = m_nextTask++;
    m_tasks[id] = std::move(expirationHandler);
    return id;
}

void Application::endBackgroundTask(int identifier) {
    m_tasks.erase(identifier);
}

void Application::expireBackgroundTasks() {
    // The handlers run from a local map, so one that calls endBackgroundTask or begins a new task
    // does not change the map being walked. A task begun there stays registered.
    auto tasks = std::move(m_tasks);
    // A moved-from map has no promised contents, so it is emptied explicitly.
    m_tasks.clear();
    for (auto& [id, handler] : tasks)
        if (handler)
            handler();
}

void Application::exit(int status) {
    // With a handler installed this call returns to its caller; without one the process ends here.
    if (m_exitHandler) {
        m_exitHandler(status);
        return;
    }
    std::exit(status);
}

} // namespace platform
