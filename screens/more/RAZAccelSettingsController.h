#pragma once

// The accelerometer settings with their calibration graph, pushed by the meter and by the More
// tab. The settings page shows the accelerometer status, the start countdown, the blocked-sensor
// warning, the idle shutdown and the quit alert; its Calibrate button opens the calibration page,
// which asks the engine for raw samples (note::startRawAccelerometer) and draws each one against
// the chosen step kind's threshold. Showing the settings page again ends the raw samples
// (note::stopRawAccelerometer) and the calibration step sounds.
//
// The pages are built once, 0.2 s after the first appearance behind the busy indicator, and kept
// under memory pressure; the raw samples are observed from then on, once, whatever the number of
// appearances. Every control writes Config at once. The settings are
// a table of sections, rebuilt at every refresh: the status only while location can be used, the
// quit alert only while location cannot keep the application running in the background.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "screens/more/MorePage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Config;
class GraphView;
class SettingsSections;
namespace platform {
class SegmentedControl;
class TableViewCell;
struct NavigationItem;
class Slider;
class WebView;
} // namespace platform

class RAZAccelSettingsController : public platform::ViewController,
                                   public platform::ActionSheetDelegate,
                                   public platform::InterfaceOwner {
public:
    explicit RAZAccelSettingsController(Config& config);
    ~RAZAccelSettingsController() override;

    // The slider of a threshold runs backwards: its right end is the most sensitive.
    static float thresholdForSlider(float value, float minimum, float maximum);
    static float sliderForThreshold(float threshold, float minimum, float maximum);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    // Memory warnings and the background keep the pages: they are cheap and hold the live graph.
    void releaseMemory() {}
    // Drops the pages and every control on them; the next appearance builds them again.
    void unloadNib();
    // Stops every notification to the screen.
    void deInit();
    void updateControls();
    void updateAccelStatus();
    void updateCalibrationGraph();
    void sliderChanged(platform::Slider& sender);
    void switchChanged(platform::Switch& sender);
    void segmentedControlChanged(platform::SegmentedControl& sender);
    void openCalibration();
    // The calibration tips: a bundled page named by a localised text, loaded at the first
    // opening and kept.
    void openCalibrationTips();
    void bindOutlets(platform::OutletBinder& binder) override;
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;

    SettingsSections& sections();

    Config* config;
    bool isNibLoaded = false;
    bool isViewVisible = false;

    platform::TableViewCell* statusCell = nullptr;
    platform::TableViewCell* pauseBeforeStartCell = nullptr;
    platform::TableViewCell* lockWarningCell = nullptr;
    platform::TableViewCell* idleShutdownCell = nullptr;
    platform::TableViewCell* accelNotificationsCell = nullptr;
    platform::Label* accelStatusLabel = nullptr;
    platform::Switch* do5SecPauseSwitch = nullptr;
    platform::Label* do5SecPauseDescLabel = nullptr;
    platform::Switch* deviceLockWarningSwitch = nullptr;
    platform::Label* deviceLockWarningDescLabel = nullptr;
    platform::Slider* deviceLockTimeoutSlider = nullptr;
    platform::Label* deviceLockTimeoutLabel = nullptr;
    platform::Switch* idleTimeoutSwitch = nullptr;
    platform::Label* idleTimeoutDescLabel = nullptr;
    platform::Slider* idleTimeoutSlider = nullptr;
    platform::Label* idleTimeoutValueLabel = nullptr;
    platform::Switch* notifyOnQuitSwitch = nullptr;
    platform::Label* notifyOnQuitDescLabel = nullptr;
    platform::BarButtonItem calibrateButton;
    platform::BarButtonItem calibrationResetButton;
    std::unique_ptr<MorePage> calibrationController;
    GraphView* calibrationGraph = nullptr;
    platform::Label* tresHoldLabel = nullptr;
    platform::Label* accelValueLabel = nullptr;
    platform::SegmentedControl* calibrationTypeControl = nullptr;
    platform::Slider* sliderWalkSensitivity = nullptr;
    platform::Slider* sliderJogSensitivity = nullptr;
    platform::Slider* sliderRunSensitivity = nullptr;
    platform::Label* sliderWalkSensitivityLabel = nullptr;
    platform::Label* sliderJogSensitivityLabel = nullptr;
    platform::Label* sliderRunSensitivityLabel = nullptr;
    platform::Switch* soundCalibrationSwitch = nullptr;
    platform::Button* calibrationHelpButton = nullptr;
    platform::Label* calibrationDescLabel = nullptr;
    platform::ViewController* calibrationTipsController = nullptr;
    platform::NavigationItem* calibrationTipsTitle = nullptr;
    platform::WebView* calibrationTipsWebView = nullptr;
    std::unique_ptr<platform::ActionSheet> resetCalibrationConfirm;

private:
    void loadSettingsRows();
    void loadCalibrationPage();
    void buildSections();
    std::optional<platform::LoadedInterface> m_tipsPage;
    std::vector<platform::ObserverToken> m_observers;
    platform::ObserverToken m_rawData;
    platform::DelayedCalls m_nibLoad;
};
