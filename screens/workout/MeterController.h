#pragma once

// The meter: the first tab, a navigation controller whose root screen `meterController` carries
// the live figures of the current lap. It observes the engine's notifications from creation on;
// its interface file is loaded 0.1 s after its first appearance and dropped again under memory
// pressure while another screen is shown, so every outlet may be null. Sub-screens are made on
// first use and kept. It writes the counting state only through setPause().
//
// Its work is split by concern: set-up and workout control (MeterController.cpp), interface
// loading, lock layouts and touches (MeterControllerLayout.cpp), buttons and sheets
// (MeterControllerButtons.cpp), values (MeterControllerValues.cpp), the mini graph
// (MeterControllerGraph.cpp), indicators (MeterControllerIndicators.cpp) and the goal bar
// (MeterControllerGoal.cpp).

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/NotificationName.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/NavigationController.h"
#include "screens/workout/MeterText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Config;
class Graph;
class Lap;
class TwitMessage;
class PacerController;
class StopwatchController;
class TodaysGoalController;
class RAZMap;
class RAZLapDetailsController;
class RAZPulseTimerController;
class RAZBgModeController;
class GMPGPSSettingsController;
class RAZAccelSettingsController;
class GMPGPSTips;
class FirstTimeTips;
class WeightPicker;
class LenghtPicker;

namespace platform {
class Button;
class Control;
class ImageView;
class Label;
struct NavigationItem;
class OutletBinder;
class ProgressView;
struct TabBarItem;
class Touch;
class View;
class WebView;
} // namespace platform

class MeterController : public platform::NavigationController,
                        public platform::NavigationControllerDelegate,
                        public platform::InterfaceOwner,
                        public platform::ActionSheetDelegate {
public:
    MeterController(Config& config, TwitMessage* twitProcessor);
    ~MeterController() override;

    // Workout control.
    void setPause(bool pause);
    void start();
    void stop();
    void startCountDown();
    void countDown();
    void refresh();
    void deInit();
    void releaseMemory();
    void unloadNib();
    void popToStopwatchController();
    // Today was cleared: the lap details, pulse timer or lap map on its laps close.
    void closeScreensOnTodaysLaps();

    // Interface, lock layouts and touches.
    void loadNibBackground();
    void meterLockScreen();
    void meterUnlockScreen();
    void touchesEnded(const platform::Touch& touch) override;
    bool checkTouchView(const platform::View& view, const platform::Touch& touch) const;

    // Buttons and sheets.
    void buttonPressed(platform::Control& sender);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void saveWeightCallBack();
    void saveMyHeightCallBack();

    // Values and the big display.
    void updateCurrentValues();
    void updateAvgValues();
    void updateBig();
    void fadeInBig();
    void fadeOutBig();

    // Mini graph.
    void updateGraph();
    void fadeInGraph();
    void fadeOutGraph();

    // Status indicators.
    void updateGPSStatus();
    void updateGPSSignalStength();
    void updateAccelStatus();
    void blinkAccelUpdateIndicator();
    void blinkAccelUpdateIndicatorStage2();
    void blinkAccelUpdateIndicatorStage3();
    void turnOffAccelUpdateIndicator();
    void blinkGPSUpdateIndicator();
    void turnOffGPSUpdateIndicator();
    void updateStopwatchState();
    void updatePacerState();
    void updateHeartratemonitorState();
    void fadeInAlarmIndicator();
    void fadeOutAlarmIndicator();
    void fadeInPacerIndicator();
    void fadeOutPacerIndicator();
    void processHeartbeat();
    void proximityChanged();

    // Daily goal bar.
    void updateDailyGoalState();

    // Platform hooks.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willShowViewController(platform::NavigationController& navigation,
                                platform::ViewController& controller, bool animated) override;
    void bindOutlets(platform::OutletBinder& binder) override;

    // --- Shared objects ---
    Config* config;
    TwitMessage* twitProcessor;

    // --- Screen structure ---
    std::unique_ptr<platform::ViewController> meterController;
    platform::View* mainView = nullptr;
    platform::ImageView* bottomBackground = nullptr;
    platform::ImageView* buttonsImageView = nullptr;
    platform::ImageView* bg = nullptr;
    platform::NavigationItem* meterTitle = nullptr;
    platform::TabBarItem* tabBarButton = nullptr;

    // --- Values and captions ---
    platform::Label* stepsLabel = nullptr;
    platform::Label* distanceLabel = nullptr;
    platform::Label* speedLabel = nullptr;
    platform::Label* averageSpeedLabel = nullptr;
    platform::Label* totalTimeLabel = nullptr;
    platform::Label* caloriesTotalLabel = nullptr;
    platform::Label* bigLabel = nullptr;
    platform::Label* stepsDescLabel = nullptr;
    platform::Label* distanceDescLabel = nullptr;
    platform::Label* speedDescLabel = nullptr;
    platform::Label* averageSpeedDescLabel = nullptr;
    platform::Label* totalTimeDescLabel = nullptr;
    platform::Label* caloriesTotalDescLabel = nullptr;
    platform::Label* bigDescLabel = nullptr;
    platform::ImageView* stepsBack = nullptr;
    platform::ImageView* distanceBack = nullptr;
    platform::ImageView* caloriesBack = nullptr;
    platform::ImageView* timeBack = nullptr;
    platform::ImageView* speedBack = nullptr;
    platform::ImageView* avgSpeedBack = nullptr;
    platform::Color descOrigColor;
    platform::Color valueOrigColor;
    platform::Color bigOrigColor;

    // --- Daily goal strip ---
    platform::Label* goalDescLabel = nullptr;
    platform::Label* goalProgressLabel = nullptr;
    platform::Label* goalFinishLabel = nullptr;
    platform::ProgressView* goalProgressBar = nullptr;
    platform::ImageView* progressLeft = nullptr;
    platform::ImageView* progressCenter = nullptr;
    platform::ImageView* progressRight = nullptr;
    platform::ImageView* progressCenterBg = nullptr;
    // Their texts as last made: they change far less often than the goal strip is refreshed.
    FormattedText goalProgressText;
    FormattedText goalFinishText;

    // --- Mini graph ---
    platform::View* graphView = nullptr;
    Graph* graph = nullptr;
    platform::Label* graphMaxLabel = nullptr;
    platform::Label* graphMid1Label = nullptr;
    platform::Label* graphMid2Label = nullptr;
    platform::Label* graphMid3Label = nullptr;
    platform::Label* graphTimeLabel = nullptr;
    platform::Label* graphCalsLabel = nullptr;
    platform::Label* graphModeLabel = nullptr;
    platform::Label* graphTapLabel = nullptr;
    platform::Label* graphXMark1 = nullptr;
    platform::Label* graphXMark2 = nullptr;
    platform::Label* graphXMark3 = nullptr;
    platform::Label* caloriesGraphLabel = nullptr;

    // --- Controls and their captions ---
    platform::Button* startButton = nullptr;
    platform::Button* newLapButton = nullptr;
    platform::Button* lockScreenButton = nullptr;
    platform::Button* dailyGoalButton = nullptr;
    platform::Button* mapButton = nullptr;
    platform::Button* helpButton = nullptr;
    platform::Button* gpsButton = nullptr;
    platform::Button* accelButton = nullptr;
    platform::Button* bgModeButton = nullptr;
    platform::Button* pulseButton = nullptr;
    platform::Button* pacerButton = nullptr;
    platform::Button* stopwatchButton = nullptr;
    platform::Label* setGoalLabel = nullptr;
    platform::Label* setGoalDescLabel = nullptr;
    platform::Label* newLabel = nullptr;
    platform::Label* newDescLabel = nullptr;
    platform::Label* lockLabel = nullptr;
    platform::Label* lockDescLabel = nullptr;
    platform::Label* mapLabel = nullptr;

    // --- Status indicators ---
    platform::Label* accelStatusLabel = nullptr;
    platform::Label* accelDescLabel = nullptr;
    platform::ImageView* accelLevelIndicator = nullptr;
    platform::Label* gpsStatusLabel = nullptr;
    platform::Label* gpsDescLabel = nullptr;
    platform::ImageView* gpsLevelIndicator = nullptr;
    platform::ImageView* gpsUpdateIndicator = nullptr;
    platform::ImageView* pulseStatusView = nullptr;
    platform::ImageView* heartIcon = nullptr;
    platform::ImageView* pacerIcon = nullptr;
    platform::ImageView* bellSign = nullptr;
    platform::ImageView* pulseFrameIcon = nullptr;
    platform::ImageView* pacerFrameIcon = nullptr;
    platform::ImageView* stopwatchFrameIcon = nullptr;
    platform::ImageView* helpFrameIcon = nullptr;
    platform::Label* statusLabel = nullptr;
    platform::Label* backgroundModeStatusLabel = nullptr;
    platform::ImageView* accelUpdateIndicator = nullptr;
    platform::ImageView* bgModeIndicator = nullptr;
    // Only an interface file may set these, and the files hold no timers or animations, so they
    // stay unset; nothing here reads them.
    platform::Timer updateTimer;
    std::optional<platform::LayerAnimation> lockAnimation;
    std::optional<platform::LayerAnimation> unlockAnimation;
    platform::Label* gpsSpeedLabel = nullptr;
    platform::Label* gpsSpeedLabel2 = nullptr;

    // --- Sub-screens, made on first use ---
    std::unique_ptr<StopwatchController> stopwatchController;
    std::unique_ptr<TodaysGoalController> todaysGoalController;
    // The pacer screen comes with the pacer; until then its button only clicks.
    std::unique_ptr<PacerController> pacerController;
    std::unique_ptr<RAZMap> mapController;
    std::unique_ptr<RAZLapDetailsController> lapDetailsController;
    std::unique_ptr<RAZPulseTimerController> pulseTimerController;
    std::unique_ptr<WeightPicker> weightPicker;
    std::unique_ptr<LenghtPicker> heigthPicker;
    std::unique_ptr<GMPGPSSettingsController> gpsController;
    std::unique_ptr<RAZAccelSettingsController> accelController;
    std::unique_ptr<RAZBgModeController> bgModeController;
    std::unique_ptr<GMPGPSTips> gpsTipsController;
    std::unique_ptr<FirstTimeTips> firstTimeTipsController;
    std::unique_ptr<platform::ViewController> accuracyTipsController;
    platform::WebView* accuracyTipsWebView = nullptr;
    std::unique_ptr<platform::ActionSheet> tipsSheet;
    std::unique_ptr<platform::ActionSheet> newLapSheet;

    // --- State ---
    platform::Timer countDownTimer;
    uint32_t coundown = 0;
    bool isCountDown = false;
    bool isNibLoaded = false;
    bool isViewVisible = false;
    float bigY = 0.0f;
    float pulseIconY = 0.0f;
    float pacerIconY = 0.0f;
    float stopwatchIconY = 0.0f;

private:
    void observe(platform::NotificationName name, void (MeterController::*handler)());
    void clearOutlets();
    bool isFreeEdition() const;
    void applyLockLayout();
    std::array<platform::View*, 9> graphFadeViews() const;
    bool isProfileComplete() const;
    bool isLocationAvailable() const;
    std::shared_ptr<Lap> currentLap() const;
    void presentOnModalHook(platform::ViewController& controller);
    void showSheet(std::unique_ptr<platform::ActionSheet>& slot,
                   std::unique_ptr<platform::ActionSheet> sheet);
    void openPacer();
    void lockPressed();
    void startPressed();
    void helpPressed();
    void showWeightPicker();
    void showHeightPicker();
    void showAccuracyTips();
    void setGraphAlpha(double alpha);
    void moveGoalBar(double direction);

    std::vector<platform::ObserverToken> m_observers;
    // The loaded interface file; the outlets point into it.
    std::optional<platform::LoadedInterface> m_interface;
    platform::DelayedCalls m_loadLater;
    platform::DelayedCalls m_blinks;
    // The loaded interface wears the locked layout, which the unlock is to undo.
    bool m_lockLayoutApplied = false;
};
