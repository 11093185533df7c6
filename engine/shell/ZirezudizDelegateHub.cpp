// The notification hub, the small handlers that belong to no other job, and the life cycle.

#include "engine/RAZStatsManager.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "model//Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProximitySensor.h"
#include "screens/body/DareRadovur.h"
#include "screens/more/Player.h"
#include "screens/workout/MeterController.h"

#include <cstdint>
#include <limits>

namespace {} // namespace

// Connects the notification centre to the delegate's parameterless methods and carries out the
// small jobs behind them: idle timer, proximity sensor, tab changes, day change, saving and the
// pacer thread. Entering the background saves, posts warnings and sets terminationCompleted;
// entering the foreground clears it, and termination reads it to choose between that whole routine
// and a plain save. Each of these saves goes through saveDay, as does the change of date before it
// announces a new day. Call setupObservers once, since every call appends another set of
// registrations to m_observers.
void ZirezudizDelegate::setupObservers() {
    using platform::Application;
    // Pairs a notification with a member function that takes nothing. Two names may share a
    // handler: newGPSUpdate and resetAutoLockTimer both restart the auto-lock countdown, so a
    // location update puts the lock off.
    struct Route {
        platform::NotificationName name;
        void (ZirezudizDelegate::*handler)();
    };
    // In this order; no handler reads the notification's object.
    static constexpr Route kRoutes[] = {
        {note::playClick, &ZirezudizDelegate::playClick},
        {note::playStopwatch, &ZirezudizDelegate::playStopwatch},
        {note::playLock, &ZirezudizDelegate::playLock},
        {note::playUnLock, &ZirezudizDelegate::playUnLock},
        {note::playTick, &ZirezudizDelegate::playTick},
        {note::playStart, &ZirezudizDelegate::playStart},
        {note::playWalk, &ZirezudizDelegate::playWalk},
        {note::playJog, &ZirezudizDelegate::playJog},
        {note::playRun, &ZirezudizDelegate::playRun},
        {note::playWhistle, &ZirezudizDelegate::playWhistle},
        {note::pushNetworkIndicatorStack, &ZirezudizDelegate::pushNetworkIndicatorStack},
        {note::popNetworkIndicatorStack, &ZirezudizDelegate::popNetworkIndicatorStack},
        {note::enableProximityMonitoring, &ZirezudizDelegate::enableProximityMonitoring},
        {note::disableProximityMonitoring, &ZirezudizDelegate::disableProximityMonitoring},
        {note::enableIdleTimer, &ZirezudizDelegate::enableIdleTimer},
        {note::disableIdleTimer, &ZirezudizDelegate::disableIdleTimer},
        {note::popToMeterController, &ZirezudizDelegate::popToMeterController},
        {note::popToPlayerController, &ZirezudizDelegate::popToPlayerController},
        {note::resetAutoLockTimer, &ZirezudizDelegate::resetAutoLockTimer},
        {note::newGPSUpdate, &ZirezudizDelegate::resetAutoLockTimer},
        {note::manualLockScreen, &ZirezudizDelegate::lockScreen},
        {note::startPacerProcessor, &ZirezudizDelegate::startPacerProcessor},
        {note::stopPacerProcessor, &ZirezudizDelegate::stopPacerProcessor},
        {note::saveConfigAndExit, &ZirezudizDelegate::saveConfigAndExit},
        {Application::kSignificantTimeChange, &ZirezudizDelegate::startNewDayIfRequired},
        {Application::kDidBecomeActive, &ZirezudizDelegate::applicationDidBecomeActive},
        {Application::kDidEnterBackground, &ZirezudizDelegate::applicationDidEnterBackground},
        {Application::kWillEnterForeground, &ZirezudizDelegate::applicationWillEnterForeground},
        {Application::kWillResignActive, &ZirezudizDelegate::applicationWillResignActive},
        {Application::kWillTerminate, &ZirezudizDelegate::applicationWillTerminate},
        {note::showBusyIndicator, &ZirezudizDelegate::showBusyIndicator},
        {note::showBusyIndicatorAndHideTabBar, &ZirezudizDelegate::showBusyIndicatorAndHideTabBar},
        {note::hideBusyIndicator, &ZirezudizDelegate::hideBusyIndicator},
        {note::updateBadges, &ZirezudizDelegate::updateBadges},
        {note::newStepUpdate, &ZirezudizDelegate::newStepUpdate},
        {note::accelDidAccelerate, &ZirezudizDelegate::accelDidAccelerate},
        {note::firstTimeTipsDismissed, &ZirezudizDelegate::firstTimeTipsDismissed},
        {note::showStartUpNotifications, &ZirezudizDelegate::showStartupNotifications},
        {note::newGPSMoveUpdate, &ZirezudizDelegate::newGPSMoveUpdate},
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const Route& route : kRoutes) {
        auto handler = route.handler;
        // The callback holds a plain this pointer, so the delegate must outlive its registrations.
        m_observers.push_back(
            center.addObserver(this, route.name, [this, handler](auto&) { (this->*handler)(); }));
    }
}

void ZirezudizDelegate::enableProximityMonitoring() {
    // Needs both the blankScreen setting and a sensor. Switching off below asks only for the
    // sensor, so monitoring can still end after the setting has been turned off.
    if (config->blankScreen && config->doesSupportProximitySensor())
        platform::ProximitySensor::shared().setMonitoringEnabled(true);
}

void ZirezudizDelegate::disableProximityMonitoring() {
    if (config->doesSupportProximitySensor())
        platform::ProximitySensor::shared().setMonitoringEnabled(false);
}

// The platform's flag is inverted: false lets the phone go to sleep by itself again.
void ZirezudizDelegate::enableIdleTimer() {
    platform::Application::shared().setIdleTimerDisabled(false);
}

// disableIdleTimerProcessor posts the notification for this while the workout is not paused, which
// keeps renewing the countdown.
void ZirezudizDelegate::disableIdleTimer() {
    // Writing the flag off and on restarts the platform's idle countdown.
    auto& application = platform::Application::shared();
    application.setIdleTimerDisabled(false);
    application.setIdleTimerDisabled(true);
}

// Only selects the tab; the controller's own navigation stack stays as it is.
void ZirezudizDelegate::popToMeterController() {
    if (meterController)
        rootController->setSelectedViewController(*meterController);
}

void ZirezudizDelegate::popToPlayerController() {
    if (playerController)
        rootController->setSelectedViewController(*playerController);
}

// Takes the meter and body tabs back to their root screens whichever tab was chosen. Proximity
// monitoring stays on only for the meter tab of an unpaused workout; with no meter controller the
// comparison fails and monitoring goes off.
void ZirezudizDelegate::didSelectViewController(platform::TabBarController&,
                                                platform::ViewController& selected) {
    if (meterController)
        meterController->popToRootViewControllerAnimated(false);
    if (bodyController)
        bodyController->popToRootViewControllerAnimated(false);
    post(note::stopRawAccelerometer);
    config->playCalibrationSound = false;
    if (&selected == meterController.get() && !config->isPaused)
        enableProximityMonitoring();
    else
        disableProximityMonitoring();
    if (exitController && &selected == exitController.get())
        post(note::closeZirezudizNotification);
    // lockScreenTimeout gives up without a new countdown when another tab is in front, so a tab
    // change has to start one again.
    post(note::resetAutoLockTimer);
    post(note::playClick);
}

// Saving has to come before the exit. Going through the termination handler also schedules the
// quit warning where it applies.
void ZirezudizDelegate::saveConfigAndExit() {
    applicationWillTerminate();
    platform::Application::shared().exit(0);
}

// Any change of the local date ends the day in progress, forward or back, by the clock or by the
// zone: every step is filed under the date it was taken on.
void ZirezudizDelegate::startNewDayIfRequired() {
    if (!config->day || config->day->date() == Day::inProgress())
        return;
    // The finished day is saved before the notice, while config->day is still the old one. If the
    // day is dated the 4th and the date is now the 5th, the 4th is written first and only then is
    // startNewDay posted.
    saveDay();
    post(note::startNewDay);
}

void ZirezudizDelegate::applicationWillEnterForeground() {
    // The count stops at its top; a settings file can hold any value up to it.
    if (config->runs < std::numeric_limits<int32_t>::max())
        config->runs += 1;
    // Lets the next move to the background run its whole routine again.
    config->terminationCompleted = false;
    startNewDayIfRequired();
    if (playerController && rootController->selectedViewController() == playerController.get()) {
        // Set before the call below, so that the refresh is already requested when viewDidAppear
        // runs.
        playerController->setNeedToRefreshCurrentItem(true);
        playerController->viewDidAppear(false);
    }
    // idleDetectorProcessor adds to these on its ticks. From zero, ticks gathered in the
    // background cannot set off an idle stop just after the return.
    lockTimeOutDetected = 0;
    noStepsTimeOutDetected = 0;
    // The phone may sleep only when the workout is paused and customPlaybackState is not 1; a
    // paused workout with state 1 still keeps it awake.
    if (config->customPlaybackState != 1 && config->isPaused)
        enableIdleTimer();
    else
        disableIdleTimer();
    updateBadges();
}

// Does only what each activation needs. The run count, the day check and the detector resets
// belong to applicationWillEnterForeground.
void ZirezudizDelegate::applicationDidBecomeActive() {
    post(note::resetAutoLockTimer);
    showRemoteMessage();
    checkNewAdvertMessages();
}

// Saves the same three parts as autosaveProcessor but without its DeferredWrites scope, since the
// application may be suspended or ended soon after.
void ZirezudizDelegate::saveEverything() {
    // One flush for the folder the files share, once all are in place.
    platform::FolderSyncBatch folders;
    saveDay();
    config->saveState();
    if (playerController)
        playerController->saveCustomItems();
}

// What the engine holds back for its next window belongs to the lap being saved.
void ZirezudizDelegate::saveDay() {
    if (!config->day)
        return;
    // The pending part is handed to the save, so a save between two windows does not lose it. With
    // no stats manager the day is written as it stands.
    if (statsManager)
        config->day->save(statsManager->pendingForSave());
    else
        config->day->save();
}

// Takes a localization key, not a text, and shows the result unformatted, so the text must not
// contain format specifiers. The notification is due at once.
void ZirezudizDelegate::scheduleWarning(const std::string& bodyKey, int badge, bool withAction) {
    auto& bundle = platform::Bundle::main();
    platform::LocalNotification notification;
    notification.fireDate = platform::now();
    notification.alertBody = bundle.localizedStringForKey(bodyKey);
    if (withAction)
        notification.alertAction = bundle.localizedStringForKey("meter__ Reopen");
    notification.applicationIconBadgeNumber = badge;
    platform::Application::shared().scheduleLocalNotification(notification);
}

void ZirezudizDelegate::applicationDidEnterBackground() {
    // Runs once per background period; applicationWillEnterForeground opens the next one.
    if (config->terminationCompleted)
        return;
    config->terminationCompleted = true;
    isStartUpNotificationsShown = false;
    saveEverything();

    const bool locationInBackground = config->doesSupportGPS() && config->allowedToUseGPS() &&
                                      config->doUseGPS && config->backgroundSupported;
    // Either sign is enough: a strength below 1, or an accuracy of exactly -1.
    const bool badSignal = config->gpsSignalStrength < 1 || config->gpsHAccuracy == -1.0f;
    // At most one of the two warnings goes out, because the first needs locationInBackground and
    // the second needs it false. With doUseGPS off, only the quit warning can appear; a paused
    // workout gets neither.
    if (locationInBackground && badSignal && config->notifyOnBadGPS && !config->isPaused)
        scheduleWarning("meter__ BAD_GPS_BACKGROUND_WARNING", 0, true);
    if (config->notifyOnQuit && !config->isPaused && !locationInBackground)
        scheduleWarning("meter__ QUIT_WARNING", 0, true);
    // Without animation the panel is removed at once instead of waiting for an animation to end.
    unLockScreenManual(false);
}

// A mended fault: termination saves again even right after the background save, which the
// background routine alone skips. The application counts on in the background, so skipping it
// dropped every step, second and calorie counted since that save. Only what must not repeat (the
// warnings, the lock panel's removal) stays once per background period.
void ZirezudizDelegate::applicationWillTerminate() {
    // When the application ends straight from the front, the background routine has not run yet.
    // It does the saving itself, so returning here avoids a second save.
    if (!config->terminationCompleted) {
        applicationDidEnterBackground();
        return;
    }
    saveEverything();
}

void ZirezudizDelegate::startPacerProcessor() {
    // The old thread must have finished before the factory makes another, or two pacers would run
    // side by side. This happens before the factory check, so a missing factory leaves no pacer
    // running.
    if (pacerThread)
        pacerThread->cancelAndWait();
    pacerThread.reset();
    if (!pacerFactory()) {
        platform::warn("ZirezudizDelegate: no pacer thread is available");
        return;
    }
    pacerThread = pacerFactory()(*config);
}

// Waits for the thread to finish before its object is destroyed. A second stop finds a null
// pointer and does nothing.
void ZirezudizDelegate::stopPacerProcessor() {
    if (!pacerThread)
        return;
    pacerThread->cancelAndWait();
    pacerThread.reset();
}
