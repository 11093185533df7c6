// The More tab's settings pages: built once, filled from Config before each showing, and the
// edits of their controls.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/more/MoreController.h"
#include "screens/more/MorePage.h"
#include "screens/more/MoreSettingRows.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

bool isLiteMode(int32_t mode) {
    return mode == 0 || mode == 3 || mode == 7;
}

} // namespace

MorePage& MoreController::page(std::unique_ptr<MorePage>& slot, const char* titleKey,
                               const char* identifier) {
    if (!slot) {
        slot = std::make_unique<MorePage>();
        slot->setTitle(text(titleKey));
        slot->view().setBackgroundColor(platform::Color::blackColor());
        slot->view().setAccessibilityIdentifier(identifier);
    }
    return *slot;
}

void MoreController::buildSettingPage(std::unique_ptr<MorePage>& slot, const char* titleKey,
                                      const char* identifier, int pageId) {
    if (slot)
        return;
    MorePage& built = page(slot, titleKey, identifier);
    const auto rows = MoreSettingRows::rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (row.page != pageId)
            continue;
        // The pacer and the heart-rate meter are not in the walk-only editions.
        if (isLiteMode(config.mode) && (std::string_view(row.identifier) == "pacerSoundSwith" ||
                                        std::string_view(row.identifier) == "pulseMeterSoundSwith"))
            continue;
        if (std::string_view(row.identifier) == "powerSaverSwitch" && !config.doesSupportProximitySensor())
            continue;
        platform::Switch* sw = built.addSwitchRow(text(row.labelKey), row.identifier);
        sw->addTarget(
            this, [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); },
            platform::ControlEvent::ValueChanged);
        m_switches.emplace_back(sw, int(i));
    }
    if (pageId == MoreSettingRows::kDisplay) {
        built.addLabel(text("more__ Units:"));
        auto units = std::make_unique<platform::SegmentedControl>(
            platform::Rect{},
            std::vector<std::string>{text("more__ Auto"), text("more__ English"), text("more__ Metric")});
        metricModeSwitch = built.addControl(std::move(units), "metricModeSwitch");
        metricModeSwitch->addTarget(
            this,
            [this](platform::Control& c) {
                segmentedControlChanged(static_cast<platform::SegmentedControl&>(c));
            },
            platform::ControlEvent::ValueChanged);
    }
    if (pageId == MoreSettingRows::kMisc) {
        autoLockValueLabel = built.addLabel("");
        auto slider = std::make_unique<platform::Slider>();
        slider->setMinimumValue(1.0f);
        slider->setMaximumValue(30.0f);
        autolockValueSlider = built.addControl(std::move(slider), "autolockValueSlider");
        autolockValueSlider->addTarget(
            this, [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); },
            platform::ControlEvent::ValueChanged);
    }
}

void MoreController::buildMinePage() {
    if (mineSettingsController)
        return;
    MorePage& built = page(mineSettingsController, "more__ Me", "mineSettings");
    built.addLabel(text("more__ Sex:"));
    isMenSwitch = built.addControl(
        std::make_unique<platform::SegmentedControl>(
            platform::Rect{}, std::vector<std::string>{text("more__ Woman"), text("more__ Men")}),
        "isMenSwitch");
    built.addLabel(text("more__ Step lenght"));
    strideCalcModeSwitch = built.addControl(
        std::make_unique<platform::SegmentedControl>(
            platform::Rect{}, std::vector<std::string>{text("more__ Height-based"), text("more__ Manually")}),
        "strideCalcModeSwitch");
    for (auto* control : {isMenSwitch, strideCalcModeSwitch})
        control->addTarget(
            this,
            [this](platform::Control& c) {
                segmentedControlChanged(static_cast<platform::SegmentedControl&>(c));
            },
            platform::ControlEvent::ValueChanged);
}

void MoreController::buildSocialPage() {
    if (socialController)
        return;
    MorePage& built = page(socialController, "more__ Social/Export", "socialSettings");
    twitterStatusLabel = built.addLabel("");
    twitterResetButton = built.addButton(text("more__ Reset Twitter"), "twitterResetButton");
    faceBookStatusLabel = built.addLabel("");
    faceBookResetButton = built.addButton(text("more__ Reset Facebook"), "faceBookResetButton");
    for (auto* button : {twitterResetButton, faceBookResetButton})
        button->addTarget(
            this, [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); },
            platform::ControlEvent::TouchUpInside);
    built.addLabel(text("more__ Share to:"));
    shareEmailField = built.addControl(std::make_unique<platform::TextField>(), "shareEmailField");
    built.addLabel(text("more__ Export to:"));
    exportEmailField = built.addControl(std::make_unique<platform::TextField>(), "exportEmailField");
    for (auto* field : {shareEmailField, exportEmailField}) {
        field->setPlaceholder(text("more__ Email address"));
        field->setBackgroundColor(platform::Color::whiteColor());
        field->addTarget(
            this, [this](platform::Control& c) { textFieldChanged(static_cast<platform::TextField&>(c)); },
            platform::ControlEvent::EditingChanged);
    }
}

void MoreController::buildResetPage() {
    if (resetSettingsController)
        return;
    MorePage& built = page(resetSettingsController, "more__ Reset", "resetSettings");
    struct {
        const char* key;
        const char* id;
        platform::Button** field;
    } buttons[] = {
        {"more__ Reset chest size history:", "resetChestHistoryButton", &resetChestHistoryButton},
        {"more__ Reset waist size history:", "resetWaistHistoryButton", &resetWaistHistoryButton},
        {"more__ Reset hips size history:", "resetHipsHistoryButton", &resetHipsHistoryButton},
        {"more__ Reset weight history:", "resetWeightHistoryButton", &resetWeightHistoryButton},
        {"more__ Reset all settings:", "resetAllSettingsButton", &resetAllSettingsButton},
    };
    for (auto& b : buttons) {
        *b.field = built.addButton(text(b.key), b.id);
        (*b.field)->addTarget(
            this, [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); },
            platform::ControlEvent::TouchUpInside);
    }
    resetResultLabel = built.addLabel("", 40.0);
}

void MoreController::buildAboutPage() {
    if (aboutController)
        return;
    MorePage& built = page(aboutController, "more__ About", "aboutPage");
    built.addLabel(text("more__ Zirezudiz Pedometer"), 30.0)
        ->setFont(platform::Font::boldSystemFontOfSize(20));
    built.addLabel(platform::format(text("more__ v %@"), config.version));
    built.addLabel(text("more__ If you like this application, please give them\nyour rate and let others to "
                        "know how it's good"),
                   50.0);
    struct {
        const char* key;
        const char* id;
        platform::Button** field;
    } buttons[] = {
        {"more__ Rate it:", "rateButton", &rateButton},
        {"more__ Share", "shareRecommendButton", &shareRecommendButton},
        {"more__ Send feedback", "aboutEmailButton", &aboutEmailButton},
        {"more__ Web site", "aboutWebButton", &aboutWebButton},
    };
    for (auto& b : buttons) {
        *b.field = built.addButton(text(b.key), b.id);
        (*b.field)->addTarget(
            this, [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); },
            platform::ControlEvent::TouchUpInside);
    }
}

void MoreController::popToAbout() {
    buildAboutPage();
    pushOnce(*aboutController);
}

// ---- filling before a page shows ----

void MoreController::fillSettingPage(int pageId) {
    const auto rows = MoreSettingRows::rows();
    for (auto& [sw, index] : m_switches) {
        if (rows[size_t(index)].page == pageId)
            sw->setOn(rows[size_t(index)].get(config));
    }
    if (pageId == MoreSettingRows::kDisplay && metricModeSwitch && config.metricMode <= 2)
        metricModeSwitch->setSelectedSegmentIndex(int(config.metricMode));
    if (pageId == MoreSettingRows::kMisc && autolockValueSlider) {
        autolockValueSlider->setHidden(!config.useAutoLock);
        autolockValueSlider->setValue(float(config.autoLockTime));
        updateAutolockValue();
    }
}

void MoreController::willShowViewController(platform::NavigationController&, platform::ViewController& shown,
                                            bool) {
    if (&shown == moreController.get() && mainView)
        mainView->reloadData();
    if (&shown == myProfileController.get() && myProfileTable)
        myProfileTable->reloadData();
    if (&shown == settingsController.get() && settingsTable)
        settingsTable->reloadData();
    if (&shown == soundSettingsController.get())
        fillSettingPage(MoreSettingRows::kSounds);
    if (&shown == displaySettingsController.get())
        fillSettingPage(MoreSettingRows::kDisplay);
    if (&shown == startStopSettingsController.get())
        fillSettingPage(MoreSettingRows::kMisc);
    if (&shown == mineSettingsController.get() && isMenSwitch) {
        isMenSwitch->setSelectedSegmentIndex(config.isMen ? 1 : 0);
        strideCalcModeSwitch->setSelectedSegmentIndex(config.strideCalcMode == 1 ? 1 : 0);
    }
    if (&shown == socialController.get())
        fillSocialPage();
    if (&shown == socialController.get() && shareEmailField) {
        shareEmailField->setText(config.shareEmail.value_or(""));
        exportEmailField->setText(config.exportEmail.value_or(""));
    }
}

// ---- edits ----

void MoreController::switchChanged(platform::Switch& sender) {
    const auto rows = MoreSettingRows::rows();
    for (auto& [sw, index] : m_switches) {
        if (sw != &sender)
            continue;
        rows[size_t(index)].set(config, sender.isOn());
        if (sw->accessibilityIdentifier() == "autoLockSwitch")
            fillSettingPage(MoreSettingRows::kMisc);
        return;
    }
}

void MoreController::segmentedControlChanged(platform::SegmentedControl& sender) {
    platform::post(note::playClick);
    const int index = sender.selectedSegmentIndex();
    if (&sender == isMenSwitch) {
        config.isMen = index == 1;
    } else if (&sender == strideCalcModeSwitch) {
        config.strideCalcMode = uint32_t(std::max(index, 0));
        config.recalculateAutoStride();
    } else if (&sender == metricModeSwitch && index >= 0 && index <= 2) {
        config.metricMode = uint32_t(index);
    }
}

void MoreController::sliderChanged(platform::Slider& sender) {
    if (&sender != autolockValueSlider)
        return;
    const float value = sender.value();
    config.autoLockTime = std::isfinite(value) && value > 0.0f ? uint32_t(std::min(value, 1440.0f)) : 0u;
    updateAutolockValue();
}

void MoreController::updateAutolockValue() {
    if (!autoLockValueLabel)
        return;
    autoLockValueLabel->setText(
        config.useAutoLock ? platform::localizedFormat(text("meter__ %u min"), unsigned(config.autoLockTime))
                           : text("more__ Off"));
}

void MoreController::textFieldChanged(platform::TextField& sender) {
    if (&sender == shareEmailField)
        config.shareEmail = sender.text();
    else if (&sender == exportEmailField)
        config.exportEmail = sender.text();
}

namespace {

// Numerically, part by part: "4.10" is after "4.2".
bool systemBelow(const std::string& version, const std::string& minimum) {
    size_t i = 0, j = 0;
    while (i < version.size() || j < minimum.size()) {
        long a = 0, b = 0;
        while (i < version.size() && version[i] != '.')
            a = a * 10 + (std::isdigit(static_cast<unsigned char>(version[i])) ? version[i] - '0' : 0), ++i;
        while (j < minimum.size() && minimum[j] != '.')
            b = b * 10 + (std::isdigit(static_cast<unsigned char>(minimum[j])) ? minimum[j] - '0' : 0), ++j;
        if (a != b)
            return a < b;
        ++i;
        ++j;
    }
    return false;
}

} // namespace

void MoreController::fillSocialPage() {
    if (!twitterStatusLabel)
        return;
    struct Account {
        bool unsupported;
        bool configured;
        platform::Label* label;
        platform::Button* reset;
        const char* keys[3]; // configured, not configured, unsupported
    } accounts[] = {
        {systemBelow(platform::Device::current().systemVersion, "4.0"),
         config.twitterToken && !config.twitterToken->empty(),
         twitterStatusLabel,
         twitterResetButton,
         {"more__ Twitter: Configured", "more__ Twitter: Not configured", "more__ Twitter: Unsupported"}},
        {!config.backgroundSupported,
         config.facebookAccessToken && !config.facebookAccessToken->empty(),
         faceBookStatusLabel,
         faceBookResetButton,
         {"more__ Facebook: Configured", "more__ Facebook: Not configured", "more__ Facebook: Unsupported"}},
    };
    for (const auto& account : accounts) {
        const bool configured = !account.unsupported && account.configured;
        account.label->setText(
            text(account.unsupported ? account.keys[2] : (configured ? account.keys[0] : account.keys[1])));
        account.reset->setHidden(!configured);
        account.reset->setEnabled(configured);
    }
}

void MoreController::needUpdateSocialSettings() {
    fillSocialPage();
}
