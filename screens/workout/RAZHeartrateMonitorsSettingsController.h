#pragma once

// The heart-rate sensor settings: one switch turns the use of the audio-jack sensor on and off,
// behind a disclaimer the user accepts once; while the sensor is in use the screen shows its
// live status (refreshed every second while shown and on every change the engine announces),
// flashes a heart on every beat, and offers a page of known issues. The sensor is started and
// stopped only through "startHeartSensorMonitor" and "stopHeartSensorMonitor".
//
// The disclaimer counts as accepted only after an explicit tap of "Agree"; a cancel or any
// other way the sheet goes away leaves it unaccepted and turns the switch back off.
//
// The pulse timer and the More tab each create one and push it at every use; the interface
// "raz_HeartrateSettings" loads 0.2 s after the first appearance behind the busy indicator. Its
// one row (the switch, the status and the known-issues button) is shown in a table of one
// section, rebuilt at every refresh: 134 points high with the sensor in use, 69 without.

#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "screens/workout/DelayedNibLoad.h"
#include "screens/workout/ScreenNib.h"

#include <memory>
#include <vector>

class Config;
class SettingsSections;

class RAZHeartrateMonitorsSettingsController : public platform::ViewController,
                                               public platform::InterfaceOwner,
                                               public platform::ActionSheetDelegate {
public:
    // Row heights of the sensor's row: in use, and not.
    static constexpr int kRowHeight = 134;
    static constexpr double kShortRowHeight = 69.0;
    // The disclaimer's buttons: "Do not agree" (destructive) first, "Agree" in the cancel place.
    static constexpr int kDisagreeIndex = 0;
    static constexpr int kAgreeIndex = 1;

    explicit RAZHeartrateMonitorsSettingsController(Config& config);
    ~RAZHeartrateMonitorsSettingsController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    // Drops the table's row, every control and the disclaimer; the next appearance loads again.
    void unloadNib();
    void deInit();

    void switchChanged(platform::Control& sender);
    void buttonPressed(platform::Control& sender);
    void clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void startHeartSensor();
    void updateControls();
    void updateStatuses();
    void processHeartbeat();
    void bindOutlets(platform::OutletBinder& binder) override;

    // The page: the table with its sections, headers and row heights.
    SettingsSections& sections();

    Config* config;
    platform::TableView* table = nullptr;
    platform::TableViewCell* useHeartSensorMonitorCell = nullptr;
    platform::Label* useHeartSensorMonitorLabel = nullptr;
    platform::Switch* useHeartSensorMonitorSwitch = nullptr;
    platform::Label* heartSensorMonitorStatusLabel = nullptr;
    platform::Label* useHeartSensorKnownIssuesLabel = nullptr;
    platform::Button* useHeartSensorKnownIssuesButton = nullptr;
    platform::ImageView* heartIcon = nullptr;
    platform::ViewController* webViewController = nullptr;
    platform::WebView* webView = nullptr;
    std::unique_ptr<platform::ActionSheet> agreementSheet;
    platform::Timer updateTimer;
    bool isNibLoaded = false;
    ScreenNib nib;

private:
    // A sheet taken away by the system reports its cancel index, which is "Agree": only the
    // user's own tap counts as consent.
    bool m_agreeTapped = false;
    DelayedNibLoad m_nibLoad;
    std::vector<platform::ObserverToken> m_observers;
};
