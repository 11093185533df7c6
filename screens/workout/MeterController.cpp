/*
 * Runs the meter's navigation stack, with the main workout display at its root and the detail
 * screens pushed above it. Notifications drive most of the work: each is tied to a handler that
 * takes no arguments and reads the current state for itself. Starting, pausing and the countdown
 * set flags in the settings, post orders to the rest of the program, and then redraw from those
 * flags. The interface is loaded shortly after an appearance that finds none, and may be dropped
 * again while the screen is out of view, so label and button pointers can be null at any redraw.
 */
#include "screens/workout/MeterController.h"

#include "engine/pacer/PacerController.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProximitySensor.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "screens/more/GMPGPSTips.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "screens/more/RAZBgModeController.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "screens/workout/StopwatchController.h"
#include "screens/workout/TodaysGoalController.h"
#include "screens/workout/WeightPicker.h"

#include <algorithm>

using platform::NotificationCenter;

MeterController::MeterController(Config& config_, TwitMessage* twitProcessor_)
    : config(&config_), twitProcessor(twitProcessor_) {
    observe(note::popToStopwatchController, &MeterController::popToStopwatchController);
    observe(note::todayCleared, &MeterController::closeScreensOnTodaysLaps);
    observe(note::stepsUpdated, &MeterController::updateCurrentValues);
    // One notification is registered twice on purpose of two handlers: the averages and the graph
    // both depend on it.
    observe(note::averageStatsUpdated, &MeterController::updateAvgValues);
    observe(note::averageStatsUpdated, &MeterController::updateGraph);
    observe(platform::ProximitySensor::kStateDidChange, &MeterController::proximityChanged);
    observe(platform::Application::kWillEnterForeground, &MeterController::proximityChanged);
    observe(note::heartratemonitorStateChanged, &MeterController::updateHeartratemonitorState);
    observe(note::pacerStateChanged, &MeterController::updatePacerState);
    observe(note::stopwatchSettingsUpdated, &MeterController::updateStopwatchState);
    observe(note::dailyGoalSettingsUpdated, &MeterController::updateDailyGoalState);
    observe(note::stop, &MeterController::stop);
    observe(note::start, &MeterController::start);
    observe(note::meterLockScreen, &MeterController::meterLockScreen);
    observe(note::meterUnlockScreen, &MeterController::meterUnlockScreen);
    // Low memory and going to the background share a handler, which lets go of the interface only
    // if the screen is not visible.
    observe(platform::Application::kDidReceiveMemoryWarning, &MeterController::releaseMemory);
    observe(platform::Application::kDidEnterBackground, &MeterController::releaseMemory);
    observe(note::newStepUpdate, &MeterController::blinkAccelUpdateIndicator);
    observe(note::newGPSUpdate, &MeterController::blinkGPSUpdateIndicator);
    observe(note::pulsePacerIndicator, &MeterController::fadeInPacerIndicator);
    observe(note::pulseAlarmIndicator, &MeterController::fadeInAlarmIndicator);
    observe(note::gpsStatusUpdated, &MeterController::updateGPSStatus);
    observe(note::accelStatusUpdated, &MeterController::updateAccelStatus);
    observe(note::heartBeatDetected, &MeterController::processHeartbeat);

    // The interface arrives on the first appearance.
    meterController = std::make_unique<platform::ViewController>();
    pushViewController(*meterController, true);
    setDelegate(this);
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    // The root was pushed before this object became the delegate; it is shown without the bar.
    willShowViewController(*this, *meterController, false);
}

// Notifications and the countdown are stopped first, so that no handler runs on a half-dismantled
// object. The delegate is cleared before the final pop, which would otherwise report back to this
// object.
MeterController::~MeterController() {
    deInit();
    platform::ViewAnimation::cancelAnimations(this);
    setDelegate(nullptr);
    unloadNib();
    // The stack points at the screens below; they go with this object.
    popToRootViewControllerAnimated(false);
}

// The callback holds a bare `this`, so the registrations kept in m_observers must be dropped
// before the object goes; deInit does that.
void MeterController::observe(platform::NotificationName name, void (MeterController::*handler)()) {
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        this, name, [this, handler](const platform::Notification&) { (this->*handler)(); }));
}

// The flags change before the notifications are posted, so a listener that reads the settings sees
// the new state. Nothing is redrawn here; start and stop call refresh afterwards.
void MeterController::setPause(bool pause) {
    if (pause) {
        config->isPaused = true;
        isCountDown = false;
        // Pausing ends a running countdown. Left running, each remaining tick would write its
        // number into the big display, which the refresh after the pause draws with the chosen
        // figure and its caption: a paused meter at 127 steps would read "Steps 2", then
        // "Steps 1", a wrong count, and sound ticks for a start that was called off.
        const bool countingDown = countDownTimer.isValid() || config->isAccelSuspended;
        countDownTimer.invalidate();
        post(note::enableIdleTimer);
        post(note::disableProximityMonitoring);
        post(note::stopCounting);
        // Mends a wrong figure: the engine ends the lap's time at the stop, counting the seconds
        // since its last tick unless the countdown holds the accelerometer; told of the stop after
        // the countdown was called off, it counted the countdown's last part-second as walked.
        if (countingDown)
            config->isAccelSuspended = false;
    } else {
        config->isPaused = false;
        isCountDown = false;
        config->isAccelSuspended = false;
        post(note::disableIdleTimer);
        post(note::playStart);
        post(note::startCounting);
    }
    post(note::updateBadges);
}

void MeterController::start() {
    setPause(false);
    refresh();
}

void MeterController::stop() {
    setPause(true);
    refresh();
}

// Shows 5 at once, then 4, 3, 2 and 1 on the next four ticks; the fifth tick ends the countdown,
// five seconds after it began.
void MeterController::startCountDown() {
    coundown = 5;
    // Drops a countdown already under way, so a second call starts again from 5 instead of leaving
    // two timers counting.
    countDownTimer.invalidate();
    countDownTimer = platform::Timer::scheduled(1.0, true, [this] { countDown(); });
    isCountDown = true;
    if (bigDescLabel) {
        bigDescLabel->setTextColor(platform::Color::whiteColor());
        bigDescLabel->setText(meterText("meter__ Countdown"));
    }
    if (bigLabel) {
        bigLabel->setTextColor(platform::Color::redColor());
        bigLabel->setText(platform::localizedFormat("%u", coundown));
    }
}

// `coundown` is the number now on the display. While it is above 1, a tick sounds and the next
// lower number is shown; at 1 the countdown is over and no tick is played.
void MeterController::countDown() {
    if (coundown > 1) {
        post(note::playTick);
        if (bigLabel)
            bigLabel->setText(platform::localizedFormat("%u", coundown - 1));
        --coundown;
        return;
    }
    countDownTimer.invalidate();
    // Both flags are cleared before the refresh, which shows no highlighted plate while
    // isCountDown is set.
    config->isAccelSuspended = false;
    isCountDown = false;
    refresh();
}

// Brings the whole display in line with the settings and can be called at any time, since each
// outlet is checked before use.
void MeterController::refresh() {
    // The help button stays lit until a height has been entered and at least one weight is
    // recorded.
    if (helpButton)
        helpButton->setSelected(config->height == 0.0f || config->weights.empty());
    if (!config->isMetric()) {
        if (graphXMark1)
            graphXMark1->setText("1.5");
        if (graphXMark2)
            graphXMark2->setText("2.5");
        if (graphXMark3)
            graphXMark3->setText("3.5");
    }
    for (platform::Label* label : {stepsDescLabel, caloriesTotalDescLabel, totalTimeDescLabel,
                                   averageSpeedDescLabel, speedDescLabel, distanceDescLabel})
        if (label)
            label->setTextColor(descOrigColor);
    for (platform::Label* label :
         {stepsLabel, caloriesTotalLabel, totalTimeLabel, averageSpeedLabel, speedLabel, distanceLabel})
        if (label)
            label->setTextColor(valueOrigColor);
    if (distanceDescLabel)
        distanceDescLabel->setText(
            meterText(config->isMetric() ? "meter__ Distance (km)" : "meter__ Distance (ml)"));

    updateGraph();
    updateCurrentValues();
    updateAvgValues();
    updateGPSStatus();
    updateAccelStatus();
    updateStopwatchState();
    updatePacerState();

    // All plates are hidden before one is shown, so the earlier choice need not be remembered. On
    // a locked screen or during a countdown none is shown.
    platform::ImageView* plates[] = {stepsBack, distanceBack, caloriesBack,
                                     timeBack,  speedBack,    avgSpeedBack};
    for (platform::ImageView* plate : plates)
        if (plate)
            plate->setHidden(true);
    if (!config->isScreenLocked && !isCountDown) {
        // Mode 6 is the heart rate, which shares the average plate.
        platform::ImageView* byMode[] = {stepsBack,    distanceBack, caloriesBack, timeBack,
                                         avgSpeedBack, speedBack,    avgSpeedBack};
        // The check keeps the index inside the seven entries; a mode of 7 or more falls back to
        // the speed plate.
        platform::ImageView* chosen = config->bigDisplayMode < 7 ? byMode[config->bigDisplayMode] : speedBack;
        if (chosen)
            chosen->setHidden(false);
    }
    if (startButton)
        startButton->setSelected(!config->isPaused);
}

// With the interface in place the display is refreshed at once. Otherwise a busy indicator is
// requested and the load follows 0.1 seconds later, after this call has returned.
void MeterController::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    post(note::stopRawAccelerometer);
    config->playCalibrationSound = false;
    if (isNibLoaded) {
        refresh();
        return;
    }
    post(note::showBusyIndicator);
    // One load is enough however often the screen appears before it runs.
    m_loadLater.cancelPreviousPerformRequests();
    m_loadLater.performAfterDelay(0.1, [this] { loadNibBackground(); });
}

// isViewVisible turns true only once the appearance is complete, and is cleared as soon as the
// screen starts to leave. releaseMemory relies on it to keep the interface of a visible screen.
void MeterController::viewDidAppear(bool animated) {
    NavigationController::viewDidAppear(animated);
    post(note::showStartUpNotifications);
    isViewVisible = true;
}

void MeterController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    NavigationController::viewWillDisappear(animated);
}

// Only the root goes without the navigation bar; any screen pushed above it gets the bar.
void MeterController::willShowViewController(platform::NavigationController&,
                                             platform::ViewController& controller, bool) {
    // Animated however the screen itself comes.
    setNavigationBarHidden(&controller == meterController.get(), true);
}

void MeterController::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

// Popping first puts the stopwatch directly above the root, whatever was open before. If no
// stopwatch screen has been created, the root is simply left showing.
void MeterController::popToStopwatchController() {
    popToRootViewControllerAnimated(false);
    if (stopwatchController)
        pushViewController(*stopwatchController, true);
}

// Closes the screens that show laps or the map of the current day. Laps and days are matched by
// identity, not content, so an equal copy does not count, and with no current day nothing closes.
void MeterController::closeScreensOnTodaysLaps() {
    const Day* today = config->day.get();
    const auto ofToday = [today](const std::shared_ptr<Lap>& lap) {
        return today && lap && std::find(today->laps.begin(), today->laps.end(), lap) != today->laps.end();
    };
    // Looks through the whole stack, not just its top, so a screen covered by another one counts
    // as well.
    const auto onShow = [this](const platform::ViewController* screen) {
        const auto& stack = viewControllers();
        return screen && std::find(stack.begin(), stack.end(), screen) != stack.end();
    };
    const bool details =
        lapDetailsController && onShow(lapDetailsController.get()) && ofToday(lapDetailsController->lap);
    const bool pulse =
        pulseTimerController && onShow(pulseTimerController.get()) && ofToday(pulseTimerController->lap);
    const bool map =
        today && mapController && onShow(mapController.get()) && mapController->day.get() == today;
    // One match is enough to clear everything above the root, including unrelated screens on top
    // of it.
    if (details || pulse || map)
        popToRootViewControllerAnimated(false);
}

// Called first by the destructor: once this returns, neither the notifications registered here nor
// the countdown timer can reach the object.
void MeterController::deInit() {
    m_observers.clear();
    NotificationCenter::defaultCenter().removeObserver(this);
    countDownTimer.invalidate();
}
