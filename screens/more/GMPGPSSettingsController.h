#pragma once

// The location settings, pushed by the meter and by the More tab: location on or off, the
// accelerometer override, the idle time-out, the lost and bad signal alerts, the altitude display
// and the base altitude, with the live status, accuracy, altitude and the minimal route diameter.
// Switching location, the override or the time-out in the risky direction asks first; the reset
// returns the six location settings to their defaults at once, without a question. The page follows
// every location update, except the base altitude field while it is being typed in.
//
// The settings are a table of sections, rebuilt at every refresh: without location (status 0 or
// 1) only the status shows and nothing can be changed; with location off, the status and the
// use-location switch; with it on, every setting. Rows without a live value to show shrink to
// their first line. While the keyboard shows, the table gets room below its rows to scroll the
// last of them above it.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

class Config;
class SettingsSections;
namespace platform {
class Label;
class Slider;
class Switch;
class TableViewCell;
} // namespace platform

class GMPGPSSettingsController : public platform::ViewController,
                                 public platform::ActionSheetDelegate,
                                 public platform::TextFieldDelegate {
public:
    explicit GMPGPSSettingsController(Config& config);
    // Stops the notifications, then lets the rows go.
    ~GMPGPSSettingsController() override;
    // Stops every notification to the screen; its owner calls it before letting it go.
    void deInit();
    // Drops the rows and every control on them; the next appearance builds them again.
    void unloadNib();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Builds the rows; run 0.2 s after the first appearance, behind the shell's busy indicator.
    void loadNibBackground();
    // Memory warnings and the background keep the rows: once built, they stay for the run.
    void releaseMemory() {}
    void updateControls();
    void updateIdleTimeoutValue();
    void switchChanged(platform::Switch& sender);
    void sliderChanged(platform::Slider& sender);
    void textFieldChanged(platform::TextField& sender);
    // The base altitude row goes to the top, where the keyboard leaves it in sight.
    void textFieldDidBeginEditing(platform::TextField& sender);
    void textFieldDidEndEditing(platform::TextField& sender);
    // Return puts the keyboard away; editing ends, and with it the entry is stored.
    bool textFieldShouldReturn(platform::TextField& field) override;
    void resetPressed();
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    // The diameter of the smallest route the filter measures well, from the last five legs.
    static float minimalRouteDiameter(const std::vector<float>& legKilometres);

    SettingsSections& sections();

    Config* config;
    bool isNibLoaded = false;
    bool isViewVisible = false;

    platform::TableViewCell* gpsStatusCell = nullptr;
    platform::TableViewCell* minimalRouteCell = nullptr;
    platform::TableViewCell* useGPSCell = nullptr;
    platform::TableViewCell* idleShutDownCell = nullptr;
    platform::TableViewCell* showAltitudeCell = nullptr;
    platform::TableViewCell* baseAltitudeCell = nullptr;
    platform::TableViewCell* overrideAccelCell = nullptr;
    platform::TableViewCell* notificationsCell = nullptr;
    platform::TableViewCell* gpsNoteCell = nullptr;

    platform::Label* gpsStatusLabel = nullptr;
    platform::Label* hAccuracyLabel = nullptr;
    platform::Label* minimalDiameterValueLabel = nullptr;
    platform::Label* minimalDiameterDescLabel = nullptr;
    platform::Switch* useGPSSwitch = nullptr;
    platform::Label* useGPSDescLabel = nullptr;
    platform::Label* idleTimeoutDescLabel = nullptr;
    platform::Switch* idleTimeoutSwitch = nullptr;
    platform::Slider* idleTimeoutSlider = nullptr;
    platform::Label* idleTimeoutValueLabel = nullptr;
    platform::Switch* showAltitudeSwitch = nullptr;
    platform::Label* showAltitudeDescLabel = nullptr;
    platform::Label* commonAltitudeDescLabel = nullptr;
    platform::TextField* commonAltitudeTextField = nullptr;
    platform::Label* commonAltitudeUnitsLabel = nullptr;
    platform::Label* altitudeLabel = nullptr;
    platform::Label* calculatedAltitudeLabel = nullptr;
    platform::Switch* gpsOverridesAccelSwitch = nullptr;
    platform::Label* gpsOverridesAccelDescLabel = nullptr;
    platform::Switch* notifyOnGPSLostSwitch = nullptr;
    platform::Label* notifyOnGPSLostDescLabel = nullptr;
    platform::Switch* notifyOnBadGPSSwitch = nullptr;
    platform::Label* notifyOnBadGPSDescLabel = nullptr;
    platform::Label* gpsNoteLabel = nullptr;
    platform::BarButtonItem resetButton;
    std::unique_ptr<platform::ActionSheet> disableGPSConfirm;
    std::unique_ptr<platform::ActionSheet> disableGPSPowersaverConfirm;
    std::unique_ptr<platform::ActionSheet> enableGPSOverrideConfirm;

private:
    void buildSections();
    double rowHeight(const platform::TableViewCell& cell, int height) const;
    void ask(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey, const char* actionKey);
    void makeRoomForKeyboard(bool shown);
    bool m_editingAltitude = false;
    // Added to the table's bottom inset while the keyboard shows.
    double m_keyboardRoom = 0.0;
    std::vector<platform::ObserverToken> m_observers;
    platform::DelayedCalls m_nibLoad;
};
