#include "screens/more/GMPGPSSettingsController.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

constexpr platform::Color kYellow{1.0, 1.0, 0.0, 1.0};

} // namespace

GMPGPSSettingsController::GMPGPSSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {note::gpsUpdated, note::gpsStatusUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { updateControls(); }));
}

GMPGPSSettingsController::~GMPGPSSettingsController() {
    m_observers.clear();
}

float GMPGPSSettingsController::minimalRouteDiameter(const std::vector<float>& legKilometres) {
    if (legKilometres.empty())
        return 0.0f;
    const float mean =
        std::accumulate(legKilometres.begin(), legKilometres.end(), 0.0f) / float(legKilometres.size());
    return (mean / 0.618034f) * 2.0f * 1000.0f;
}

void GMPGPSSettingsController::loadNib() {
    if (isNibLoaded)
        return;
    setTitle(text("meter__ GPS"));
    view().setBackgroundColor(platform::Color::blackColor());
    auto onSwitch = [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); };
    gpsStatusLabel = addLabel("", 40.0);
    hAccuracyLabel = addLabel("");
    altitudeLabel = addLabel("");
    minimalDiameterValueLabel = addLabel("");
    useGPSSwitch = addSwitchRow(text("meter__ Use GPS"), "useGPSSwitch");
    gpsOverridesAccelSwitch = addSwitchRow(text("meter__ Accelerometer override"), "gpsOverridesAccelSwitch");
    idleTimeoutSwitch = addSwitchRow(text("meter__ Idle shutdown"), "gpsIdleTimeoutSwitch");
    idleTimeoutValueLabel = addLabel("");
    idleTimeoutSlider = addControl(std::make_unique<platform::Slider>(), "gpsIdleTimeoutSlider", 24.0);
    idleTimeoutSlider->setMinimumValue(0.25f);
    idleTimeoutSlider->setMaximumValue(8.0f);
    idleTimeoutSlider->addTarget(
        this, [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); },
        platform::ControlEvent::ValueChanged);
    showAltitudeSwitch = addSwitchRow(text("meter__ Show altitude"), "showAltitudeSwitch");
    addLabel(text("meter__ Base altitude"), 22.0);
    commonAltitudeTextField = addControl(std::make_unique<platform::TextField>(), "commonAltitudeTextField");
    commonAltitudeTextField->setBackgroundColor(platform::Color::whiteColor());
    commonAltitudeTextField->setPlaceholder(text("meter__ Altitude"));
    commonAltitudeTextField->addTarget(
        this, [this](platform::Control& c) { textFieldChanged(static_cast<platform::TextField&>(c)); },
        platform::ControlEvent::EditingChanged);
    commonAltitudeTextField->addTarget(
        this, [this](platform::Control& c) { textFieldDidEndEditing(static_cast<platform::TextField&>(c)); },
        platform::ControlEvent::EditingDidEnd);
    notifyOnGPSLostSwitch = addSwitchRow(text("meter__ Alert when GPS was lost"), "notifyOnGPSLostSwitch");
    notifyOnBadGPSSwitch = addSwitchRow(text("meter__ Alert on bad GPS signal"), "notifyOnBadGPSSwitch");
    for (platform::Switch* sw : {useGPSSwitch, gpsOverridesAccelSwitch, idleTimeoutSwitch, showAltitudeSwitch,
                                 notifyOnGPSLostSwitch, notifyOnBadGPSSwitch})
        sw->addTarget(this, onSwitch, platform::ControlEvent::ValueChanged);
    resetButton.setTitle(text("meter__ Reset"));
    resetButton.setAccessibilityIdentifier("gpsResetButton");
    resetButton.setAction([this](platform::BarButtonItem&) { resetPressed(); });
    isNibLoaded = true;
    updateControls();
}

void GMPGPSSettingsController::viewWillAppear(bool animated) {
    MorePage::viewWillAppear(animated);
    if (!isNibLoaded)
        loadNib();
    else
        updateControls();
}

void GMPGPSSettingsController::updateControls() {
    if (!isNibLoaded)
        return;
    const Config& c = *config;
    const bool metric = c.isMetric();
    const bool signal = c.gpsSignalStrength >= 1;
    hAccuracyLabel->setHidden(!signal);
    if (signal)
        hAccuracyLabel->setText(
            metric ? platform::localizedFormat(text("meter__ Accuracy: %.0f m"), double(c.gpsHAccuracy))
                   : platform::localizedFormat(text("meter__ Accuracy: %.0f feets"),
                                               double(Converter::metersToFeets(c.gpsHAccuracy))));
    const bool altitude = signal && c.gpsVAccuracy != -1.0f;
    altitudeLabel->setHidden(!altitude);
    if (altitude) {
        const float stored = c.gpsAltitude - c.gpsAltitudeToSubstruct;
        altitudeLabel->setText(
            metric ? platform::localizedFormat(text("meter__ Altitude to store: %0.0f m"), double(stored))
                   : platform::localizedFormat(text("meter__ Altitude to store: %0.0f feets"),
                                               double(Converter::metersToFeets(stored))));
    }
    const bool idle = c.gpsIdleTimeout != 0.0f;
    idleTimeoutSlider->setHidden(!idle);
    idleTimeoutValueLabel->setHidden(!idle);
    idleTimeoutSlider->setValue(c.gpsIdleTimeout);
    idleTimeoutValueLabel->setText(
        platform::localizedFormat(text("meter__ %.2f hours"), double(c.gpsIdleTimeout)));
    useGPSSwitch->setOn(c.doUseGPS);
    const bool available = c.gpsStatus >= 2;
    const bool inUse = available && c.doUseGPS;
    navigationItem().rightBarButtonItem = available ? &resetButton : nullptr;
    useGPSSwitch->setHidden(!available);
    for (platform::View* v : std::initializer_list<platform::View*>{
             gpsOverridesAccelSwitch, idleTimeoutSwitch, showAltitudeSwitch, commonAltitudeTextField,
             notifyOnGPSLostSwitch, notifyOnBadGPSSwitch})
        v->setHidden(!inUse);
    notifyOnGPSLostSwitch->setHidden(!inUse || !c.backgroundSupported);
    notifyOnBadGPSSwitch->setHidden(!inUse || !c.backgroundSupported);
    if (inUse) {
        // What is being typed stays as typed: a location update must not take the field away.
        if (!m_editingAltitude) {
            const float shown =
                metric ? c.gpsAltitudeToSubstruct : Converter::metersToFeets(c.gpsAltitudeToSubstruct);
            commonAltitudeTextField->setText(platform::localizedFormat("%.0f", double(shown)));
        }
        notifyOnGPSLostSwitch->setOn(c.notifyOnGPSLost);
        notifyOnBadGPSSwitch->setOn(c.notifyOnBadGPS);
        showAltitudeSwitch->setOn(c.doShowAltitude);
        gpsOverridesAccelSwitch->setOn(c.gpsOverrideAccel);
        idleTimeoutSwitch->setOn(c.gpsIdleTimeout > 0.0f);
    }
    const bool diameter = inUse && c.lastGPSDistances.size() >= 5;
    minimalDiameterValueLabel->setHidden(!diameter);
    if (diameter) {
        const float metres = minimalRouteDiameter(c.lastGPSDistances);
        minimalDiameterValueLabel->setText(
            metric ? platform::localizedFormat(text("meter__ %.0f m"), double(metres))
                   : platform::localizedFormat(text("meter__ %.0f f"),
                                               double(Converter::metersToFeets(metres))));
    }
    struct Status {
        const char* key;
        platform::Color colour;
    };
    static const Status kStatuses[] = {
        {"meter__ GPS is not supported\nby your device", platform::Color::redColor()},
        {"meter__ GPS is disabled by your\ndevice settings", platform::Color::redColor()},
        {"meter__ GPS is disabled", platform::Color::redColor()},
        {"meter__ GPS is paused", platform::Color::whiteColor()},
        {"meter__ Bad GPS signal", platform::Color::redColor()},
        {"meter__ GPS fixing\nstart position...", kYellow},
        {"meter__ GPS is online", platform::Color::greenColor()},
    };
    if (c.gpsStatus <= 6) {
        const char* key = c.gpsStatus == 6 && c.gpsOverrideAccel
                              ? "meter__ GPS is online and\noverrides accelerometer"
                              : kStatuses[c.gpsStatus].key;
        gpsStatusLabel->setText(text(key));
        gpsStatusLabel->setTextColor(kStatuses[c.gpsStatus].colour);
    }
}

void GMPGPSSettingsController::ask(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey,
                                   const char* actionKey) {
    field = std::make_unique<platform::ActionSheet>(text(titleKey), this);
    field->addButtonWithTitle(text(actionKey));
    field->setDestructiveButtonIndex(0);
    field->setCancelButtonIndex(field->addButtonWithTitle(text("meter__ Cancel")));
    auto* host = config->modalHook.as<platform::ViewController>();
    field->showInView(host ? host->view() : view());
}

void GMPGPSSettingsController::switchChanged(platform::Switch& sender) {
    platform::post(note::playClick);
    const bool on = sender.isOn();
    if (&sender == notifyOnGPSLostSwitch) {
        config->notifyOnGPSLost = on;
    } else if (&sender == notifyOnBadGPSSwitch) {
        config->notifyOnBadGPS = on;
    } else if (&sender == showAltitudeSwitch) {
        config->doShowAltitude = on;
        platform::post(note::averageStatsUpdated);
    } else if (&sender == gpsOverridesAccelSwitch) {
        if (on)
            ask(enableGPSOverrideConfirm,
                "meter__ Are you sure?\n\nWhen accelerometer override is enabled, accelerometer data will "
                "not be "
                "considered if GPS is available. In case of bad GPS signal it may decrease measurements "
                "accuracy",
                "meter__ Enable");
        else
            config->gpsOverrideAccel = false;
    } else if (&sender == idleTimeoutSwitch) {
        if (on)
            config->gpsIdleTimeout = config->doesSupportLowPowerGPS() ? 2.0f : 0.5f;
        else
            ask(disableGPSPowersaverConfirm,
                "meter__ Are you sure?\n\nDisabling GPS idle timeout may dramatically drain your battery if "
                "you "
                "forget to set pause",
                "meter__ Disable");
    } else if (&sender == useGPSSwitch) {
        if (on) {
            config->doUseGPS = true;
            platform::post(note::gpsTurnedOn);
        } else {
            ask(disableGPSConfirm,
                "meter__ Are you sure?\n\nDisabling GPS will also disable these features:\n1. Background "
                "mode\n2. "
                "Route map\n\nand may affect measurements accuracy",
                "meter__ Disable");
        }
    }
    updateControls();
}

void GMPGPSSettingsController::sliderChanged(platform::Slider& sender) {
    if (&sender != idleTimeoutSlider)
        return;
    config->gpsIdleTimeout = sender.value();
    idleTimeoutValueLabel->setText(
        platform::localizedFormat(text("meter__ %.2f hours"), double(config->gpsIdleTimeout)));
}

void GMPGPSSettingsController::textFieldChanged(platform::TextField& sender) {
    if (&sender != commonAltitudeTextField)
        return;
    m_editingAltitude = true;
    const float typed = sender.text().empty() ? 0.0f : std::strtof(sender.text().c_str(), nullptr);
    const float value = std::isfinite(typed) ? typed : 0.0f;
    config->gpsAltitudeToSubstruct = config->isMetric() ? value : Converter::feetsToMeters(value);
}

void GMPGPSSettingsController::textFieldDidEndEditing(platform::TextField& sender) {
    if (&sender != commonAltitudeTextField)
        return;
    m_editingAltitude = false;
    // The whole number before any decimal point; anything else is 0.
    const long whole = std::strtol(sender.text().c_str(), nullptr, 10);
    const float value = float(std::clamp(whole, -100000L, 100000L));
    config->gpsAltitudeToSubstruct = config->isMetric() ? value : Converter::feetsToMeters(value);
    updateControls();
}

void GMPGPSSettingsController::resetPressed() {
    platform::post(note::playClick);
    ask(resetConfirm, "meter__ Reset GPS settings?", "meter__ Reset");
}

void GMPGPSSettingsController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    const bool confirmed = buttonIndex == 0;
    if (&sheet == disableGPSConfirm.get() && confirmed) {
        config->doUseGPS = false;
        platform::post(note::gpsTurnedOff);
    } else if (&sheet == disableGPSPowersaverConfirm.get() && confirmed) {
        config->gpsIdleTimeout = 0.0f;
    } else if (&sheet == enableGPSOverrideConfirm.get() && confirmed) {
        config->gpsOverrideAccel = true;
    } else if (&sheet == resetConfirm.get() && confirmed) {
        config->doShowAltitude = false;
        config->notifyOnGPSLost = true;
        config->notifyOnBadGPS = true;
        config->gpsAltitudeToSubstruct = 0.0f;
        config->gpsOverrideAccel = config->doesSupportAccurateGPS();
        config->gpsIdleTimeout = config->doesSupportLowPowerGPS() ? 2.0f : 0.5f;
    }
    updateControls();
}
