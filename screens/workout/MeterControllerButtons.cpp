// The meter's tool buttons, its two action sheets and the weight and height callbacks.

#include "engine/pacer/PacerController.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/StoredRanges.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "screens/more/GMPGPSTips.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "screens/more/RAZBgModeController.h"
#include "screens/workout/EditedDays.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "screens/workout/StopwatchController.h"
#include "screens/workout/TodaysGoalController.h"
#include "screens/workout/WeightPicker.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Returns the screen held in the slot and builds it on the first call. The arguments reach the
// constructor that one time; later calls ignore them, so anything that can change between visits,
// such as the current lap, has to be set on the returned screen by the caller.
template <typename T, typename... Args> T& made(std::unique_ptr<T>& controller, Args&&... args) {
    if (!controller)
        controller = std::make_unique<T>(std::forward<Args>(args)...);
    return *controller;
}

// The order of `buttons` fixes the indices that didDismissWithButtonIndex() compares, so a
// reordered list needs the same change there. The last entry becomes the cancel button: four
// buttons give cancel index 3. `destructive` is an index into the same list, or kNoButton for
// none.
std::unique_ptr<platform::ActionSheet> makeSheet(const char* title,
                                                 std::initializer_list<const char*> buttons, int destructive,
                                                 platform::ActionSheetDelegate* delegate) {
    auto sheet = std::make_unique<platform::ActionSheet>(meterText(title), delegate);
    for (const char* key : buttons)
        sheet->addButtonWithTitle(meterText(key));
    sheet->setCancelButtonIndex(static_cast<int>(buttons.size()) - 1);
    sheet->setDestructiveButtonIndex(destructive);
    sheet->setActionSheetStyle(platform::ActionSheet::Style::Default);
    return sheet;
}

} // namespace

// A height of 0 stands for "not set", and an empty weight list for a weight never entered. The
// help button and the dismissal of its sheet both branch on this.
bool MeterController::isProfileComplete() const {
    return config->height != 0.0f && !config->weights.empty();
}

bool MeterController::isLocationAvailable() const {
    return config->doesSupportGPS() && config->allowedToUseGPS();
}

// Null while there is no day. A day has to hold at least one lap, as the last one is taken without
// asking whether the list is empty.
std::shared_ptr<Lap> MeterController::currentLap() const {
    return config->day ? config->day->laps.back() : nullptr;
}

// The hook may hold something that is no view controller, or nothing; then no screen appears and
// the caller is not told.
void MeterController::presentOnModalHook(platform::ViewController& controller) {
    if (auto* host = config->modalHook.as<platform::ViewController>())
        host->presentModalViewController(controller, true);
}

// The slot takes over the sheet before it is shown and keeps it alive while it is on screen.
// didDismissWithButtonIndex() later tells the sheets apart by comparing addresses with these
// slots. A sheet still in the slot is replaced.
void MeterController::showSheet(std::unique_ptr<platform::ActionSheet>& slot,
                                std::unique_ptr<platform::ActionSheet> sheet) {
    slot = std::move(sheet);
    if (auto* host = config->modalHook.as<platform::ViewController>())
        slot->showInView(host->view());
}

// Finds the button by comparing the sender's address with the outlets; an outlet that is not
// loaded is null and so matches no sender. With the screen locked the press is dropped before the
// click sound. A sender that matches nothing still clicks.
void MeterController::buttonPressed(platform::Control& sender) {
    if (config->isScreenLocked)
        return;
    post(note::playClick);
    if (&sender == stopwatchButton) {
        pushViewController(made(stopwatchController, *config), true);
    } else if (&sender == pulseButton) {
        post(note::disableProximityMonitoring);
        auto& pulse = made(pulseTimerController, *config);
        // The screen is kept between visits, so it is handed the lap that is current now, even
        // when it is already on the stack.
        pulse.setData(currentLap());
        pulse.lapEdited = edits::saverOfTodaysLaps(*config);
        // Pushes the pulse timer only if it is not on the navigation stack yet, so that a repeated
        // press does not put the same controller there twice.
        const auto& stack = viewControllers();
        if (std::find(stack.begin(), stack.end(), &pulse) == stack.end())
            pushViewController(pulse, true);
    } else if (&sender == pacerButton) {
        openPacer();
    } else if (&sender == mapButton) {
        // made() would not do here: it ignores its arguments once the map exists, and a kept map
        // needs today's day and lap again through setData().
        if (mapController)
            mapController->setData(config->day, currentLap());
        else
            mapController = std::make_unique<RAZMap>(*config, config->day, currentLap());
        mapController->setIsLiveLap(true);
        pushViewController(*mapController, true);
    } else if (&sender == bgModeButton) {
        updateGPSStatus();
        presentOnModalHook(made(bgModeController, *config));
    } else if (&sender == gpsButton) {
        pushViewController(made(gpsController, *config), true);
    } else if (&sender == accelButton) {
        pushViewController(made(accelController, *config), true);
    } else if (&sender == dailyGoalButton) {
        pushViewController(made(todaysGoalController, *config, twitProcessor), true);
    } else if (&sender == lockScreenButton) {
        lockPressed();
    } else if (&sender == newLapButton) {
        // Index 0 starts a new lap in both sheets, but index 1 is Cancel in the two-button sheet
        // and "Add details" in the four-button one. The dismissal handler therefore asks for the
        // edition again.
        if (isFreeEdition())
            showSheet(newLapSheet,
                      makeSheet("meter__ Reset stats?", {"meter__ OK", "meter__ Cancel"}, 0, this));
        else
            showSheet(newLapSheet, makeSheet("meter__ Lap",
                                             {"meter__ Start new", "meter__ Add details",
                                              "meter__ Just reset stats", "meter__ Cancel"},
                                             0, this));
    } else if (&sender == startButton) {
        startPressed();
    } else if (&sender == helpButton) {
        helpPressed();
    }
}

void MeterController::openPacer() {
    if (!pacerController)
        pacerController = std::make_unique<PacerController>(*config);
    pushViewController(*pacerController, true);
}

// The lock notification goes out on each press. Whether the press also starts a workout depends on
// startOnLock; without it nothing below runs.
void MeterController::lockPressed() {
    post(note::manualLockScreen);
    if (!config->startOnLock)
        return;
    // The countdown belongs to a start: locking while counting runs neither restarts it nor
    // drops the steps of its seconds.
    if (config->isPaused) {
        // The pause ends first; then the accelerometer is held back, so that steps taken during
        // the countdown are not counted.
        setPause(false);
        if (config->doPauseBeforeStart) {
            config->isAccelSuspended = true;
            startCountDown();
        }
    }
    // Posted also when counting was already running, since locking with startOnLock set wants the
    // proximity monitoring in either case.
    post(note::enableProximityMonitoring);
}

// One button for both directions: a paused workout starts, with a countdown if the settings ask
// for one, and a running one pauses. The closing refresh() serves both.
void MeterController::startPressed() {
    if (config->isPaused) {
        post(note::enableProximityMonitoring);
        setPause(false);
        if (config->doPauseBeforeStart) {
            config->isAccelSuspended = true;
            startCountDown();
        }
    } else {
        // The countdown is called off with the pause, which lifts its hold on the accelerometer
        // once the engine has been told (setPause()).
        if (countDownTimer.isValid()) {
            countDownTimer.invalidate();
            // Cleared before updateBig(), so that the display is redrawn with the countdown
            // already over.
            isCountDown = false;
            updateBig();
        }
        setPause(true);
    }
    refresh();
}

// Four cases. A complete profile without location opens the first-time tips at once, with no
// sheet; with location it gets the tips menu. An incomplete profile gets a sheet that starts with
// weight and height, and location decides whether the GPS and accuracy entries are in it.
void MeterController::helpPressed() {
    bool location = isLocationAvailable();
    if (isProfileComplete()) {
        if (!location) {
            presentOnModalHook(made(firstTimeTipsController, *config));
            return;
        }
        showSheet(tipsSheet,
                  makeSheet("meter__ Tips menu",
                            {"meter__ Accelerometer", "meter__ GPS", "meter__ Accuracy", "meter__ Cancel"},
                            platform::ChoicePanel::kNoButton, this));
        return;
    }
    const char* title = "meter__ Please enter your weight and height. It's required to measure calories and "
                        "distance correctly";
    // Both variants keep the same first three entries. Cancel is index 5 with location and index 3
    // without, which is why the handler checks location before it acts on index 3 or 4.
    if (location)
        showSheet(tipsSheet, makeSheet(title,
                                       {"meter__ > Enter weight <", "meter__ > Enter height <",
                                        "meter__ Accelerometer tips", "meter__ GPS tips",
                                        "meter__ Accuracy tips", "meter__ Cancel"},
                                       platform::ChoicePanel::kNoButton, this));
    else
        showSheet(tipsSheet, makeSheet(title,
                                       {"meter__ > Enter weight <", "meter__ > Enter height <",
                                        "meter__ Accelerometer tips", "meter__ Cancel"},
                                       platform::ChoicePanel::kNoButton, this));
}

// Serves both sheets. Which layout was shown is not stored; it is worked out again from the
// edition, profile and location checks that built it, so a change to a sheet has to be made here
// too. Cancel has no branch of its own: its index matches none of the conditions. A sheet that is
// in neither slot only clicks.
void MeterController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
    post(note::playClick);
    if (&sheet == newLapSheet.get()) {
        if (index == 0) {
            post(note::startNewLap);
        } else if (index == 1 && !isFreeEdition()) {
            auto& details = made(lapDetailsController, *config);
            details.setData(currentLap(), true, false);
            details.lapEdited = edits::saverOfTodaysLaps(*config);
            pushViewController(details, true);
        } else if (index == 2 && !isFreeEdition()) {
            post(note::resetCurrentLapStats);
        }
        return;
    }
    if (&sheet != tipsSheet.get())
        return;
    // This menu is built only when location is available, so its GPS and accuracy entries need no
    // further check. Index 3 is Cancel and falls through.
    if (isProfileComplete()) {
        if (index == 0)
            presentOnModalHook(made(firstTimeTipsController, *config));
        else if (index == 1)
            presentOnModalHook(made(gpsTipsController, *config));
        else if (index == 2)
            showAccuracyTips();
        return;
    }
    bool location = isLocationAvailable();
    if (index == 0)
        showWeightPicker();
    else if (index == 1)
        showHeightPicker();
    else if (index == 2)
        presentOnModalHook(made(firstTimeTipsController, *config));
    else if (index == 3 && location)
        presentOnModalHook(made(gpsTipsController, *config));
    else if (index == 4 && location)
        showAccuracyTips();
}

// The weight is stored on save, not while the wheel turns: only the save callback is set, and the
// others are cleared. The callback may capture `this` because the picker is owned by this
// controller.
void MeterController::showWeightPicker() {
    auto& picker = made(weightPicker, *config);
    // The picker outlives a visit, so it is set back to the configured weight each time; a choice
    // left unsaved earlier does not come back.
    picker.setWeight(config->getWeight());
    picker.saveDelegate = this;
    picker.saveSelector = [this] { saveWeightCallBack(); };
    picker.updateDelegate = nullptr;
    picker.updateSelector = nullptr;
    picker.cancelDelegate = nullptr;
    picker.cancelSelector = nullptr;
    picker.setComment(meterText("more__ Choose your current weight"));
    pushViewController(picker, true);
}

// Runs once the user saves, so it also closes the picker. Without a picker no weight is stored,
// but the top screen is still popped.
void MeterController::saveWeightCallBack() {
    if (weightPicker)
        config->updateWeight(weightPicker->weight);
    popViewControllerAnimated(true);
    refresh();
}

void MeterController::showHeightPicker() {
    auto& picker = made(heigthPicker, *config);
    // The wheel shows the default, but only a turn stores a height: opening and leaving keeps a
    // height the user never gave "not set", as the More tab's picker does.
    picker.setLength(config->getHeight());
    picker.setFeetsMode(true);
    picker.setMax(static_cast<float>(kHeight.highest));
    picker.setRange(kHeight);
    picker.saveDelegate = nullptr;
    picker.saveSelector = nullptr;
    // Unlike the weight, the height is stored through the update callback, while the picker is
    // still open; nothing is left to do on save or cancel.
    picker.updateDelegate = this;
    picker.updateSelector = [this] { saveMyHeightCallBack(); };
    picker.cancelDelegate = nullptr;
    picker.cancelSelector = nullptr;
    picker.setComment(meterText("more__ Choose your height"));
    picker.setTitle(meterText("more__ My height"));
    pushViewController(picker, true);
}

// Called from the open wheel, so it must not pop the screen as the weight callback does. The
// automatic stride is worked out again after the new height is in place.
void MeterController::saveMyHeightCallBack() {
    if (heigthPicker)
        config->height = heigthPicker->length;
    config->recalculateAutoStride();
    refresh();
}

// The page is built and loaded on the first visit only; later visits push the same controller
// again.
void MeterController::showAccuracyTips() {
    if (!accuracyTipsController) {
        accuracyTipsController = std::make_unique<platform::ViewController>();
        auto webView = std::make_unique<platform::WebView>(platform::Rect{0, 0, 320, 416});
        // The plain pointer is taken before the move, after which the controller owns the view. It
        // stays usable as long as the controller keeps that view.
        accuracyTipsWebView = webView.get();
        accuracyTipsController->setView(std::move(webView));
        accuracyTipsController->setTitle(meterText("meter__ Accuracy tips"));
        std::string page = platform::Bundle::main().pathForResource(meterText("meter__ accuracy_tips"),
                                                                    "html", "raz_resources.bundle/html");
        // A page the bundle lacks, or a name reaching outside it, gives no path: the page then
        // shows the web view's load error instead of stopping the program as on the phone.
        accuracyTipsWebView->loadFile(page);
    }
    pushViewController(*accuracyTipsController, true);
}
