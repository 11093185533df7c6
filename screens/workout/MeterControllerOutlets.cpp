// The meter's outlets: binding them to a loaded interface and dropping them with it.

#include "engine/pacer/PacerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ProgressView.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "screens/more/RAZBgModeController.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "screens/workout/WeightPicker.h"

#include <algorithm>
#include <type_traits>

// Ties the names used by the interface to the members that receive the views. An outlet added here
// also needs its null in clearOutlets, or it would keep pointing at a view that has been
// destroyed. The graph member is absent because loadNibBackground creates that view itself.
void MeterController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("mainView", mainView);
    b.outlet("bottomBackground", bottomBackground);
    b.outlet("buttonsImageView", buttonsImageView);
    b.outlet("bg", bg);
    b.outlet("meterTitle", meterTitle);
    b.outlet("tabBarButton", tabBarButton);

    b.outlet("stepsLabel", stepsLabel);
    b.outlet("distanceLabel", distanceLabel);
    b.outlet("speedLabel", speedLabel);
    b.outlet("averageSpeedLabel", averageSpeedLabel);
    b.outlet("totalTimeLabel", totalTimeLabel);
    b.outlet("caloriesTotalLabel", caloriesTotalLabel);
    b.outlet("bigLabel", bigLabel);
    b.outlet("stepsDescLabel", stepsDescLabel);
    b.outlet("distanceDescLabel", distanceDescLabel);
    b.outlet("speedDescLabel", speedDescLabel);
    b.outlet("averageSpeedDescLabel", averageSpeedDescLabel);
    b.outlet("totalTimeDescLabel", totalTimeDescLabel);
    b.outlet("caloriesTotalDescLabel", caloriesTotalDescLabel);
    b.outlet("bigDescLabel", bigDescLabel);
    // These plates are the touch areas that touchesEnded tests; a hit on one chooses what the big
    // display mirrors.
    b.outlet("stepsBack", stepsBack);
    b.outlet("distanceBack", distanceBack);
    b.outlet("caloriesBack", caloriesBack);
    b.outlet("timeBack", timeBack);
    b.outlet("speedBack", speedBack);
    b.outlet("avgSpeedBack", avgSpeedBack);

    // moveGoalBar shifts these views as one strip. The old theme moves goalProgressBar, the new
    // one the four separate progress pieces, so a view added to the strip must be added there as
    // well.
    b.outlet("goalDescLabel", goalDescLabel);
    b.outlet("goalProgressLabel", goalProgressLabel);
    b.outlet("goalFinishLabel", goalFinishLabel);
    b.outlet("goalProgressBar", goalProgressBar);
    b.outlet("progressLeft", progressLeft);
    b.outlet("progressCenter", progressCenter);
    b.outlet("progressRight", progressRight);
    b.outlet("progressCenterBg", progressCenterBg);

    // graphView is the container: its frame gives the Graph its size, and the Graph is placed
    // behind its other subviews.
    b.outlet("graphView", graphView);
    b.outlet("graphMaxLabel", graphMaxLabel);
    b.outlet("graphMid1Label", graphMid1Label);
    b.outlet("graphMid2Label", graphMid2Label);
    b.outlet("graphMid3Label", graphMid3Label);
    b.outlet("graphTimeLabel", graphTimeLabel);
    b.outlet("graphCalsLabel", graphCalsLabel);
    b.outlet("graphModeLabel", graphModeLabel);
    b.outlet("graphTapLabel", graphTapLabel);
    b.outlet("graphXMark1", graphXMark1);
    b.outlet("graphXMark2", graphXMark2);
    b.outlet("graphXMark3", graphXMark3);
    b.outlet("caloriesGraphLabel", caloriesGraphLabel);

    // Locking hides the start and help buttons but disables most of the others, so a button added
    // here needs a decision in both applyLockLayout and meterUnlockScreen.
    b.outlet("startButton", startButton);
    b.outlet("newLapButton", newLapButton);
    b.outlet("lockScreenButton", lockScreenButton);
    b.outlet("dailyGoalButton", dailyGoalButton);
    b.outlet("mapButton", mapButton);
    b.outlet("helpButton", helpButton);
    b.outlet("gpsButton", gpsButton);
    b.outlet("accelButton", accelButton);
    b.outlet("bgModeButton", bgModeButton);
    b.outlet("pulseButton", pulseButton);
    b.outlet("pacerButton", pacerButton);
    b.outlet("stopwatchButton", stopwatchButton);
    b.outlet("setGoalLabel", setGoalLabel);
    // The second caption lines, setGoalDescLabel, newDescLabel and lockDescLabel, are given text
    // on loading only with the old theme.
    b.outlet("setGoalDescLabel", setGoalDescLabel);
    b.outlet("newLabel", newLabel);
    b.outlet("newDescLabel", newDescLabel);
    b.outlet("lockLabel", lockLabel);
    b.outlet("lockDescLabel", lockDescLabel);
    b.outlet("mapLabel", mapLabel);

    // The status methods write to these views without knowing which interface is loaded, so they
    // test for null before each use.
    b.outlet("accelStatusLabel", accelStatusLabel);
    b.outlet("accelDescLabel", accelDescLabel);
    b.outlet("accelLevelIndicator", accelLevelIndicator);
    b.outlet("gpsStatusLabel", gpsStatusLabel);
    b.outlet("gpsDescLabel", gpsDescLabel);
    b.outlet("gpsLevelIndicator", gpsLevelIndicator);
    b.outlet("gpsUpdateIndicator", gpsUpdateIndicator);
    b.outlet("pulseStatusView", pulseStatusView);
    b.outlet("heartIcon", heartIcon);
    b.outlet("pacerIcon", pacerIcon);
    b.outlet("bellSign", bellSign);
    b.outlet("pulseFrameIcon", pulseFrameIcon);
    b.outlet("pacerFrameIcon", pacerFrameIcon);
    b.outlet("stopwatchFrameIcon", stopwatchFrameIcon);
    b.outlet("helpFrameIcon", helpFrameIcon);
    b.outlet("statusLabel", statusLabel);
    b.outlet("backgroundModeStatusLabel", backgroundModeStatusLabel);
    b.outlet("accelUpdateIndicator", accelUpdateIndicator);
    b.outlet("bgModeIndicator", bgModeIndicator);
    b.outlet("gpsSpeedLabel", gpsSpeedLabel);
    b.outlet("gpsSpeedLabel2", gpsSpeedLabel2);

    // Controls wired to this action share one handler, which is given the sender to tell them
    // apart. The closure holds a bare this, so the interface must not outlive the controller.
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(sender); });
}

// The outlets do not own their views, so they must be nulled before the interface that owns them
// is released. Blink steps and animation closures that run later then find null and do nothing.
void MeterController::clearOutlets() {
    mainView = nullptr;
    bottomBackground = buttonsImageView = bg = nullptr;
    meterTitle = nullptr;
    tabBarButton = nullptr;
    stepsLabel = distanceLabel = speedLabel = averageSpeedLabel = totalTimeLabel = caloriesTotalLabel =
        nullptr;
    bigLabel = bigDescLabel = nullptr;
    stepsDescLabel = distanceDescLabel = speedDescLabel = averageSpeedDescLabel = totalTimeDescLabel =
        nullptr;
    caloriesTotalDescLabel = nullptr;
    stepsBack = distanceBack = caloriesBack = timeBack = speedBack = avgSpeedBack = nullptr;
    goalDescLabel = goalProgressLabel = goalFinishLabel = nullptr;
    goalProgressBar = nullptr;
    progressLeft = progressCenter = progressRight = progressCenterBg = nullptr;
    graphView = nullptr;
    // Not an outlet, but it lives inside graphView and goes with it, so it has to be dropped at
    // the same time.
    graph = nullptr;
    graphMaxLabel = graphMid1Label = graphMid2Label = graphMid3Label = nullptr;
    graphTimeLabel = graphCalsLabel = graphModeLabel = graphTapLabel = nullptr;
    graphXMark1 = graphXMark2 = graphXMark3 = caloriesGraphLabel = nullptr;
    startButton = newLapButton = lockScreenButton = dailyGoalButton = mapButton = helpButton = nullptr;
    gpsButton = accelButton = bgModeButton = pulseButton = pacerButton = stopwatchButton = nullptr;
    setGoalLabel = setGoalDescLabel = newLabel = newDescLabel = lockLabel = lockDescLabel = mapLabel =
        nullptr;
    accelStatusLabel = accelDescLabel = gpsStatusLabel = gpsDescLabel = nullptr;
    accelLevelIndicator = gpsLevelIndicator = gpsUpdateIndicator = pulseStatusView = heartIcon = nullptr;
    pacerIcon = bellSign = pulseFrameIcon = pacerFrameIcon = stopwatchFrameIcon = helpFrameIcon = nullptr;
    statusLabel = backgroundModeStatusLabel = gpsSpeedLabel = gpsSpeedLabel2 = nullptr;
    accelUpdateIndicator = bgModeIndicator = nullptr;
    // Besides the pointers, this stops the periodic update and drops the two lock animations, so
    // neither goes on working for views that are about to disappear.
    updateTimer.invalidate();
    lockAnimation.reset();
    unlockAnimation.reset();
}

namespace {

// A screen on the navigation stack or on show as a modal screen is still in use and stays.
template <typename T>
void releaseUnlessShown(std::unique_ptr<T>& controller, const std::vector<platform::ViewController*>& stack) {
    if (!controller)
        return;
    // The stack holds plain pointers, so destroying a controller that is still on it would leave a
    // dangling entry.
    if (std::find(stack.begin(), stack.end(), controller.get()) != stack.end())
        return;
    // A presenter means that the screen is on show as a modal. It stays owned by its member, and
    // the next unloadNib tests it again.
    if (controller->presentingViewController())
        return;
    // The choice has to be made at compile time: with an ordinary if, the call to release would
    // also have to compile for the other controller types.
    if constexpr (std::is_same_v<T, RAZPulseTimerController>)
        RAZPulseTimerController::release(std::move(controller)); // lives on while its phases run
    else
        controller.reset();
}

} // namespace

// Takes the interface down in dependency order: helper screens first, then the hosted view, the
// outlets, and last the interface that owns the views. The flags are reset at the end so that
// loadNibBackground can start afresh.
void MeterController::unloadNib() {
    // The callbacks are cut before it is known whether the picker will be released, so one that
    // stays on show no longer reports to its old targets.
    if (weightPicker) {
        weightPicker->saveDelegate = nullptr;
        weightPicker->saveSelector = nullptr;
        weightPicker->updateDelegate = nullptr;
        weightPicker->updateSelector = nullptr;
    }
    // One look at the stack serves the eight calls below. The controllers found on it are the ones
    // that are kept, so its entries stay valid from call to call.
    const auto& stack = viewControllers();
    releaseUnlessShown(weightPicker, stack);
    releaseUnlessShown(heigthPicker, stack);
    releaseUnlessShown(lapDetailsController, stack);
    releaseUnlessShown(pulseTimerController, stack);
    releaseUnlessShown(gpsController, stack);
    releaseUnlessShown(accelController, stack);
    releaseUnlessShown(bgModeController, stack);
    releaseUnlessShown(pacerController, stack);
    // The container must let go of mainView while the view still exists, that is, before
    // m_interface is reset.
    if (meterController)
        meterController->setHostedView(nullptr);
    clearOutlets();
    m_interface.reset();
    // The shifted views are gone, so there is nothing left to undo. If the screen is still locked,
    // the next load applies the lock layout again; if it is unlocked before that,
    // meterUnlockScreen skips the moves.
    m_lockLayoutApplied = false;
    isNibLoaded = false;
}
