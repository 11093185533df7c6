// The autosave, the idle-timer refresh, the lock and idle detectors and the auto-lock countdown.

#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "model/CountingEvents.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProximitySensor.h"
#include "screens/more/Player.h"
#include "screens/workout/LockWarning.h"
#include "screens/workout/MeterController.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Hours as whole seconds, truncated, as the detectors count ticks.
uint32_t ticksOf(float hours) {
    return truncateToUInt32(static_cast<double>(hours) * 3600.0);
}

// Minutes as seconds, in 64 bits: a long delay times 60 does not fit 32 bits and would wrap
// round to a short one.
uint64_t secondsOf(uint32_t minutes) {
    return uint64_t{minutes} * 60u;
}

// Past the end of its recording the replayed phone lies at rest. A phone at rest goes on sending
// samples, so the silence after the last one is neither the phone's lock nor an interruption: the
// lock detector's warning and alarm would tell the user of a lock that never happened, and cover
// the tabs until dismissed. A lock (the accelerometer suspended) or an interruption (the
// application no longer active) past the end is still one.
bool restsPastItsRecording() {
    const auto& accelerometer = platform::Accelerometer::shared();
    return accelerometer.hasRunOut() && !accelerometer.suspended &&
           platform::Application::shared().applicationState() == platform::Application::State::Active;
}

std::string localized(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// Main thread only, as the timer that saves.
ZirezudizDelegate::AutosaveCost g_autosaveCost;

} // namespace

ZirezudizDelegate::AutosaveCost ZirezudizDelegate::autosaveCost() {
    return g_autosaveCost;
}

void ZirezudizDelegate::autosaveProcessor() {
    const auto began = std::chrono::steady_clock::now();
    {
        // Encoded here, flushed to disk by the writer thread: a minute's save does not hold up
        // the meter. Everything else that touches these files waits for the writer first.
        platform::DeferredWrites deferred;
        if (playerController)
            playerController->saveCustomItems();
        // A lap counted past midnight must not be written under the day before.
        startNewDayIfRequired();
        saveDay();
        config->saveState();
    }
    ++g_autosaveCost.saves;
    g_autosaveCost.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void ZirezudizDelegate::disableIdleTimerProcessor() {
    if (!config->isPaused)
        platform::post(note::disableIdleTimer);
}

bool ZirezudizDelegate::isModalShown() const {
    return rootController && rootController->modalViewController() != nullptr;
}

void ZirezudizDelegate::showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_unique<platform::AlertView>(title, message, this, localized("main__ Dismiss"));
    alert->show();
    // Answered alerts are no longer needed; drop them so the list stays short.
    std::erase_if(m_alerts, [](const auto& shown) { return !shown->isVisible(); });
    m_alerts.push_back(std::move(alert));
}

void ZirezudizDelegate::idleDetectorProcessor() {
    // Lock detector: accelerometer samples stop while the phone's own lock is on.
    if (isAccelerated || config->lockDetectorTimeout == 0 || config->isPaused || isModalShown() ||
        (config->doUseGPS && config->isGPSSynced) || config->isBackground || restsPastItsRecording()) {
        lockTimeOutDetected = 0;
        isAccelerated = false;
    } else {
        lockTimeOutDetected += 1;
        isAccelerated = false;
        if (lockTimeOutDetected >= secondsOf(config->lockDetectorTimeout)) {
            if (config->isScreenLocked)
                unLockScreenManual(false);
            if (!lockWarningController)
                lockWarningController = std::make_unique<LockWarning>(*config);
            rootController->presentModalViewController(*lockWarningController, true);
            playAlarm();
        }
    }

    // Idle detector. Steps the engine counted since the last tick are movement, whether or not it
    // posted its step notice: it posts none while the application is inactive (the background
    // included), so without a location fix a walker with the application in the background looked
    // like a phone left lying, and the location idle stop paused the walk its hours after going to
    // the background, losing the rest of it and leaving the meter paused for the next launch. The
    // steps are read from the current lap's count, so nothing is posted to the screens for them.
    // A phone at rest counts no steps and still stops after its hours, in front and behind.
    const bool stepsCounted = config->currentLapSteps > lapStepsSeen;
    lapStepsSeen = config->currentLapSteps;
    const bool stepIdleOff = config->idleTimeout == 0.0f;
    if (isMovementDetected || stepsCounted || config->isPaused ||
        (stepIdleOff && (config->gpsIdleTimeout == 0.0f || !config->doUseGPS))) {
        noStepsTimeOutDetected = 0;
        isMovementDetected = false;
        return;
    }
    noStepsTimeOutDetected += 1;
    isMovementDetected = false;
    const uint32_t n = noStepsTimeOutDetected;
    auto& center = platform::NotificationCenter::defaultCenter();

    if (config->gpsIdleTimeout != 0.0f && n >= ticksOf(config->gpsIdleTimeout) && config->doUseGPS &&
        config->doesSupportGPS() && config->allowedToUseGPS()) {
        // Both forms of the warning read the same: the text formatted with the hours. Mends a
        // wrong text: the text is a format, and the background notice's body, used unformatted as
        // written, showed the user its "%.1f" in place of the hours.
        const std::string text = platform::format(localized("main__ IDLE_SHUTDOWN_WARNING_GPS"),
                                                  static_cast<double>(config->gpsIdleTimeout));
        if (config->isBackground) {
            platform::LocalNotification notification;
            notification.fireDate = platform::now();
            notification.alertBody = text;
            notification.applicationIconBadgeNumber = 1;
            platform::Application::shared().scheduleLocalNotification(notification);
        } else {
            showAlert(localized("main__ Idle timeout"), text);
        }
        counting::tellIdleStop(static_cast<double>(config->gpsIdleTimeout));
        center.post(note::stop);
        noStepsTimeOutDetected = 0;
        return;
    }
    if (config->idleTimeout != 0.0f && n >= ticksOf(config->idleTimeout) && !config->isBackground) {
        showAlert(localized("main__ Idle timeout"),
                  platform::format(localized("main__ IDLE_SHUTDOWN_WARNING_ACCEL"),
                                   static_cast<double>(config->idleTimeout)));
        counting::tellIdleStop(static_cast<double>(config->idleTimeout));
        center.post(note::stop);
        noStepsTimeOutDetected = 0;
    }
}

void ZirezudizDelegate::resetAutoLockTimer() {
    if (!config->useAutoLock)
        return;
    autoLockTimer.invalidate();
    const double seconds = static_cast<double>(secondsOf(config->autoLockTime) + 20u);
    autoLockTimer = platform::Timer::scheduled(seconds, false, [this] { lockScreenTimeout(); });
}

void ZirezudizDelegate::lockScreenTimeout() {
    // A phone held in the hand is not locked; count again.
    if (!platform::ProximitySensor::shared().proximityState() && config->doesSupportProximitySensor()) {
        resetAutoLockTimer();
        return;
    }
    if (!meterController || rootController->selectedViewController() != meterController.get())
        return;
    if (meterController->visibleViewController() != meterController->viewControllers().front() ||
        isModalShown())
        return;
    lockScreenManual(false);
}
