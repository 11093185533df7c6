#pragma once

// The location settings, pushed by the meter and by the More tab: location on or off, the
// accelerometer override, the idle time-out, the lost and bad signal alerts, the altitude display
// and the base altitude, with the live status, accuracy, altitude and the minimal route diameter.
// Switching location, the override or the time-out in the risky direction asks first; the reset
// returns the six location settings to their defaults, also after a question. The page follows
// every location update, except the base altitude field while it is being typed in.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "screens/more/MorePage.h"

#include <memory>
#include <vector>

class Config;
namespace platform {
class Slider;
class TextField;
} // namespace platform

class GMPGPSSettingsController : public MorePage, public platform::ActionSheetDelegate {
public:
    explicit GMPGPSSettingsController(Config& config);
    ~GMPGPSSettingsController() override;

    void viewWillAppear(bool animated) override;
    void updateControls();
    void switchChanged(platform::Switch& sender);
    void sliderChanged(platform::Slider& sender);
    void textFieldChanged(platform::TextField& sender);
    void textFieldDidEndEditing(platform::TextField& sender);
    void resetPressed();
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    // The diameter of the smallest route the filter measures well, from the last five legs.
    static float minimalRouteDiameter(const std::vector<float>& legKilometres);

    Config* config;
    bool isNibLoaded = false;

    platform::Label* gpsStatusLabel = nullptr;
    platform::Label* hAccuracyLabel = nullptr;
    platform::Label* altitudeLabel = nullptr;
    platform::Label* minimalDiameterValueLabel = nullptr;
    platform::Switch* useGPSSwitch = nullptr;
    platform::Switch* gpsOverridesAccelSwitch = nullptr;
    platform::Switch* idleTimeoutSwitch = nullptr;
    platform::Slider* idleTimeoutSlider = nullptr;
    platform::Label* idleTimeoutValueLabel = nullptr;
    platform::Switch* showAltitudeSwitch = nullptr;
    platform::TextField* commonAltitudeTextField = nullptr;
    platform::Switch* notifyOnGPSLostSwitch = nullptr;
    platform::Switch* notifyOnBadGPSSwitch = nullptr;
    platform::BarButtonItem resetButton;
    std::unique_ptr<platform::ActionSheet> disableGPSConfirm;
    std::unique_ptr<platform::ActionSheet> disableGPSPowersaverConfirm;
    std::unique_ptr<platform::ActionSheet> enableGPSOverrideConfirm;
    std::unique_ptr<platform::ActionSheet> resetConfirm;

private:
    void loadNib();
    void ask(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey, const char* actionKey);
    bool m_editingAltitude = false;
    std::vector<platform::ObserverToken> m_observers;
};
