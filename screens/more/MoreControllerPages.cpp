// The More tab's settings pages: built once, filled from Config before each showing, and the
// edits of their controls.

#include "model/BMICalc.h"
#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screens/more/EditionAddresses.h"
#include "screens/more/MoreController.h"
#include "screens/more/MoreSettingRows.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Fills the controls of the settings pages from config shortly before they show, and puts what the
// user changes straight back into config. willShowViewController is the centre of it: it finds out
// which page is coming and runs that page's fill method, so a control shows the stored value each
// time its page appears. The change handlers store the new value first and then run the fill or
// label update that depends on it, because those read config and not the control. Simple on/off
// settings go through the MoreSettingRows table, which gives each switch its page, getter and
// setter. The desired weight also passes through recalculateIdealWeight, which works it out from
// the chosen mode.
std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// The first of the user's preferred languages, as the user defaults keep them; empty when the
// list is missing or holds no text first.
std::string firstPreferredLanguage() {
    auto languages = platform::UserDefaults::standard().objectForKey("AppleLanguages");
    // The tests run from left to right: front() on an empty array is undefined, so emptiness has
    // to be ruled out before the first element is looked at.
    if (!languages || !languages->isArray() || languages->asArray().empty() ||
        !languages->asArray().front().isString())
        return {};
    return languages->asArray().front().asString();
}

// The editions that count walking steps only.
bool isWalkOnly(int32_t mode) {
    // A mode outside this list, even an unknown one, is treated as detecting jogging and running
    // too, so fillMePage shows it all three strides.
    return mode == 0 || mode == 3 || mode == 7;
}

} // namespace

// Sets fixed captions only and reads no setting, so it gives the same result whenever it runs.
// Missing labels are passed over one by one.
void MoreController::fillResetPage() {
    if (resetSettingsTitle)
        resetSettingsTitle->title = text("more__ Reset");
    struct {
        const char* key;
        platform::Label* label;
    } const labels[] = {
        {"more__ Reset chest size history:", resetChestHistoryLabel},
        {"more__ Reset waist size history:", resetWaistHistoryLabel},
        {"more__ Reset hips size history:", resetHipsHistoryLabel},
        {"more__ Reset weight history:", resetWeightHistoryLabel},
        {"more__ Reset all settings:", resetAllSettingsLabel},
        {"more__ Remove collected days data:", resetCollectedDataLabel},
    };
    for (const auto& l : labels)
        if (l.label)
            l.label->setText(text(l.key));
}

// Sets the texts that do not depend on the edition; the title, contacts and version are left to
// fillAboutTitleAndContacts. If one of the five controls tested first is missing, nothing on the
// page is touched, while the controls after that are optional one by one.
void MoreController::fillAboutPage() {
    if (!appTitleLabel || !appEmailLabel || !aboutEmailButton || !aboutWebButton || !suggestionsLabel)
        return;
    if (aboutTitle)
        aboutTitle->title = text("more__ About");
    // With the new theme off the image is left as it is, not set to another one.
    if (config.doUseNewTheme && aboutBg)
        aboutBg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    if (rateLabel)
        rateLabel->setText(text("more__ Rate it:"));
    if (rateDescLabel)
        rateDescLabel->setText(
            text("more__ If you like this application, please give them\nyour rate and let "
                 "others to know how it's good"));
    struct {
        const char* key;
        platform::Button* button;
    } const buttons[] = {
        {"more__ Share", shareRecommendButton},
        {"more__ Send feedback", aboutEmailButton},
        {"more__ Web site", aboutWebButton},
    };
    for (const auto& b : buttons)
        if (b.button)
            b.button->setTitle(text(b.key));
    // Empty when no preferred language is known; that takes the else branch and shows the request
    // for corrections.
    const std::string language = firstPreferredLanguage();
    if (language == "ru" || language == "en")
        suggestionsLabel->setHidden(true);
    else
        suggestionsLabel->setText(
            text("more__ Please send us your suggestions and interface translation corrections"));
}

// Only hides: none of the fill methods here shows these four controls again, so once a free
// edition has lost its contacts they stay away for the life of the page.
void MoreController::hideContacts() {
    // The list type is spelled out because labels and buttons are different pointer types, from
    // which the compiler could not deduce a common one.
    for (platform::View* contact :
         std::initializer_list<platform::View*>{appEmailLabel, appWebLabel, aboutEmailButton, aboutWebButton})
        if (contact)
            contact->setHidden(true);
}

// Each edition group has a title of its own; the free editions offer no contact, and the paid ones
// name the address their feedback goes to. Filled each time the page is about to show.
void MoreController::fillAboutTitleAndContacts() {
    if (!appTitleLabel || !appEmailLabel || !aboutEmailButton)
        return;
    switch (config.mode) {
    case 0:
        appTitleLabel->setText(text("more__ Zirezudiz Pedometer Free"));
        hideContacts();
        break;
    case 3:
        appTitleLabel->setText(text("more__ Stridebar GPS Free"));
        hideContacts();
        break;
    case 7:
        appTitleLabel->setText(text("more__ Zirezudiz Pedometer Partner Edition"));
        hideContacts();
        break;
    case 2:
    case 4:
    case 6:
        appTitleLabel->setText(text("more__ Stridebar GPS"));
        appEmailLabel->setText(edition::paidSupportMailAddress());
        break;
    case 1:
        appTitleLabel->setText(text("more__ Zirezudiz Pedometer"));
        appEmailLabel->setText(edition::supportMailAddress());
        break;
    // Unlike hideContacts, this mode loses only the mail address and the mail button; the web
    // controls are left alone.
    case 5:
        appTitleLabel->setText(text("more__ Zirezudiz Pedometer"));
        appEmailLabel->setHidden(true);
        aboutEmailButton->setHidden(true);
        break;
    // An unknown mode keeps whatever title and contacts the page already has; the version below is
    // still filled in.
    default:
        break;
    }
    if (versionLabel)
        versionLabel->setText(platform::format(text("more__ v %@"), config.version));
}

// Can be called before the interface is loaded. There is no page to push then, so the request is
// kept in doPopToAbout and the call ends without showing anything.
void MoreController::popToAbout() {
    if (!isNibLoaded) {
        doPopToAbout = true;
        return;
    }
    if (aboutController)
        pushOnce(*aboutController);
}

// ---- filling before a page shows ----

void MoreController::fillSettingPage(int pageId) {
    // Each entry of m_switches pairs a control with its position in this table, so the order of
    // the rows and the stored indexes must agree: a row moved without its index would tie a switch
    // to another setting.
    const auto rows = MoreSettingRows::rows();
    for (auto& [sw, index] : m_switches) {
        // Switches of the other pages are skipped; they are filled when their own page shows.
        if (rows[size_t(index)].page == pageId)
            sw->setOn(rows[size_t(index)].get(config));
    }
    if (pageId == MoreSettingRows::kDisplay && bigModeLabel) {
        bigModeLabel->setText(bigModeText());
        // Taken from config and not left as the user last flipped it: a flip reaches config only
        // once the restart is confirmed.
        if (useNewThemeSwitch)
            useNewThemeSwitch->setOn(config.doUseNewTheme);
    }
    // A stored mode above 2 has no segment, so the control keeps its present selection.
    if (pageId == MoreSettingRows::kDisplay && metricModeSwitch && config.metricMode <= 2)
        metricModeSwitch->setSelectedSegmentIndex(int(config.metricMode));
    if (pageId == MoreSettingRows::kMisc && autolockValueSlider) {
        // The slider gets the stored minutes even while hidden, so turning auto-lock on brings
        // back the earlier time at once.
        autolockValueSlider->setHidden(!config.useAutoLock);
        autolockValueSlider->setValue(float(config.autoLockTime));
        updateAutolockValue();
    }
    // Off, the switch says it all: the label keeps "Off" out of sight.
    if (pageId == MoreSettingRows::kMisc && autoLockValueLabel)
        autoLockValueLabel->setHidden(!config.useAutoLock);
}

// Recognises the page by its address and refreshes it on the way back as well as on the way in: a
// table that lay under another page is read again when that page is popped. The tests are separate
// and do not form a chain, so a new page needs its own test here or it will show old values.
void MoreController::willShowViewController(platform::NavigationController&, platform::ViewController& shown,
                                            bool) {
    // The adverts list brings its own toolbar; every other page has the tab's bar.
    const bool adverts = m_adverts && &shown == m_adverts.get();
    // Touches the bar only when its state has to change. Going to the adverts list with the bar
    // visible, false differs from true and it is hidden; going on to another page, true differs
    // from false and it returns; between two ordinary pages nothing is animated.
    if (isNavigationBarHidden() != adverts)
        setNavigationBarHidden(adverts, true);
    if (resetCollectedDataLabel)
        resetCollectedDataLabel->setHidden(false);
    if (resetCollectedDataButton)
        resetCollectedDataButton->setHidden(false);
    if (aboutController && &shown == aboutController)
        fillAboutTitleAndContacts();
    if (&shown == moreController.get() && mainView)
        mainView->reloadData();
    if (&shown == myProfileController && myProfileTable)
        myProfileTable->reloadData();
    // The Settings table is read again as it shows: location access can change while a page lies
    // over it, and a stale GPS row would open the heart-rate page, which the action by then counts
    // as row 1.
    if (&shown == settingsController && settingsTable)
        settingsTable->reloadData();
    if (soundSettingsController && &shown == soundSettingsController)
        fillSettingPage(MoreSettingRows::kSounds);
    if (displaySettingsController && &shown == displaySettingsController)
        fillSettingPage(MoreSettingRows::kDisplay);
    if (startStopSettingsController && &shown == startStopSettingsController)
        fillSettingPage(MoreSettingRows::kMisc);
    if (mineSettingsController && &shown == mineSettingsController)
        fillMePage();
    if (idealWeightSettingsController && &shown == idealWeightSettingsController)
        fillDesiredWeightPage();
    if (idealSizesSettingsController && &shown == idealSizesSettingsController)
        fillDesiredSizesPage();
    if (socialController && &shown == socialController) {
        fillSocialPage();
        // The address fields are filled here and not in fillSocialPage, which also runs after a
        // sign-out and so leaves them alone. An address that was never set shows as an empty
        // field.
        if (shareEmailField)
            shareEmailField->setText(config.shareEmail.value_or(""));
        if (exportEmailField)
            exportEmailField->setText(config.exportEmail.value_or(""));
    }
}

// ---- edits ----

std::string MoreController::bigModeText() const {
    // The position in this list is the stored mode: 1 gives "Distance", 4 gives "Avg. speed/pace".
    // From 5 upward the index is past the end and the text falls back to "Speed/Pace", so the
    // order must not change. The mode is unsigned, so the one upper test is enough.
    static constexpr const char* kNames[] = {"more__ Steps", "more__ Distance", "more__ Calories",
                                             "more__ Time", "more__ Avg. speed/pace"};
    const uint32_t mode = config.bigDisplayMode;
    return text("more__ Big display mode: ") +
           text(mode < std::size(kNames) ? kNames[mode] : "more__ Speed/Pace");
}

// Changes nothing in config yet. didDismissWithButtonIndex finishes the job: on Continue it copies
// the switch to config and posts the save and exit, on any other answer it turns the switch back
// to the stored value.
void MoreController::themeSwitchChanged() {
    showSheet(newThemeConfirm,
              confirmation(text("more__ Changing of active theme requires application restart"),
                           "more__ Continue"));
}

// Serves the switches that have a row in the table. A sender not found in m_switches is ignored.
void MoreController::switchChanged(platform::Switch& sender) {
    const auto rows = MoreSettingRows::rows();
    for (auto& [sw, index] : m_switches) {
        if (sw != &sender)
            continue;
        rows[size_t(index)].set(config, sender.isOn());
        // This switch decides whether the minutes slider and its label are visible, so the page is
        // filled again. The new value has to be in config by then, as the fill reads it from
        // there.
        if (sw->accessibilityIdentifier() == "autoLockSwitch")
            fillSettingPage(MoreSettingRows::kMisc);
        return;
    }
}

void MoreController::segmentedControlChanged(platform::SegmentedControl& sender) {
    platform::post(note::playClick);
    // Signed, since a control may have no segment chosen. A negative index counts as 0 for the
    // stride and desired weight modes, and leaves the units unchanged because the range test fails
    // and no later branch matches that sender.
    const int index = sender.selectedSegmentIndex();
    if (&sender == isMenSwitch) {
        config.isMen = index != 0;
    } else if (&sender == strideCalcModeSwitch) {
        // The lower bound comes before the cast: -1 turned straight into an unsigned number would
        // be stored as 4294967295.
        config.strideCalcMode = uint32_t(std::max(index, 0));
        // Must run before the page is filled, as the labels take the stride lengths from config.
        config.recalculateAutoStride();
        fillMePage();
    } else if (&sender == metricModeSwitch && index >= 0 && index <= 2) {
        config.metricMode = uint32_t(index);
    } else if (&sender == idealWeightModeSwitch) {
        // Without a current weight there is nothing to work a desired weight out from.
        if (config.weights.empty()) {
            // Mode 3 means no desired weight. The control is moved along with it, so the segment
            // the user tapped does not stay selected.
            config.idealWeightMode = 3;
            sender.setSelectedSegmentIndex(3);
        } else {
            config.idealWeightMode = uint32_t(std::max(index, 0));
        }
        // Stores the weight for the new mode, then shows it; the fill also decides whether the
        // button for setting the weight by hand is offered.
        recalculateIdealWeight();
        fillDesiredWeightPage();
    }
}

void MoreController::sliderChanged(platform::Slider& sender) {
    if (&sender != autolockValueSlider)
        return;
    // Whole minutes, truncated toward zero; the slider's range is the interface file's. A value no
    // unsigned holds (NaN, below zero, past the largest) becomes 0 or the largest: a plain cast of
    // it is undefined.
    config.autoLockTime = truncateToUInt32(double(sender.value()));
    // Reads the minutes back from config, so it must follow the store: with the slider at 12.7 the
    // label says 12.
    updateAutolockValue();
}

// Writes the text even while the label is hidden, so it is already right when the label comes into
// view. Callers must have updated config first.
void MoreController::updateAutolockValue() {
    if (!autoLockValueLabel)
        return;
    autoLockValueLabel->setText(
        config.useAutoLock ? platform::localizedFormat(text("more__ %u min"), unsigned(config.autoLockTime))
                           : text("more__ Off"));
}

// Editing ends before the text is read, so what is stored is the field's content after that.
// Fields other than the two addresses are left as they are, and the answer is true for them as
// well.
bool MoreController::textFieldShouldReturn(platform::TextField& field) {
    if (&field == shareEmailField) {
        field.endEditing();
        config.shareEmail = field.text();
    } else if (&field == exportEmailField) {
        field.endEditing();
        config.exportEmail = field.text();
    }
    return true;
}

// Stores the address as it is being typed, so it is kept even if the user leaves the page without
// pressing Return.
void MoreController::textFieldChanged(platform::TextField& sender) {
    if (&sender == shareEmailField)
        config.shareEmail = sender.text();
    else if (&sender == exportEmailField)
        config.exportEmail = sender.text();
}

void MoreController::placeAddressesClearOfKeyboard() {
    const platform::TextField* field = platform::Keyboard::shared().field();
    // The null test on field is needed on its own: with no field being edited and an address field
    // missing, two null pointers would compare equal and the page would be raised for nothing.
    // When the keyboard belongs to some other field, an earlier raise is undone.
    if (!socialController || !field || (field != shareEmailField && field != exportEmailField)) {
        m_addressClearance.putBack();
        return;
    }
    // Both labels go with both fields as one group, so each caption stays beside its address.
    m_addressClearance.raise(socialController->view(),
                             {shareEmailLabel, shareEmailField, exportEmailLabel, exportEmailField});
}

namespace {

// Numerically, part by part: "4.10" is after "4.2".
bool systemBelow(const std::string& version, const std::string& minimum) {
    size_t i = 0, j = 0;
    // Runs until both texts are used up, and a part that is missing counts as 0: "4" against "4.0"
    // compares 4 with 4, then 0 with 0, and is not below. "3.1.3" against "4.0" is settled by the
    // first parts, 3 and 4.
    while (i < version.size() || j < minimum.size()) {
        long a = 0, b = 0;
        // The cast to unsigned char matters because isdigit is undefined for negative values,
        // which a plain char can hold.
        while (i < version.size() && version[i] != '.')
            a = a * 10 + (std::isdigit(static_cast<unsigned char>(version[i])) ? version[i] - '0' : 0), ++i;
        while (j < minimum.size() && minimum[j] != '.')
            b = b * 10 + (std::isdigit(static_cast<unsigned char>(minimum[j])) ? minimum[j] - '0' : 0), ++j;
        if (a != b)
            return a < b;
        // Steps over the dot. At the end of a text this goes past its size, which the less-than
        // tests of the loops allow for.
        ++i;
        ++j;
    }
    return false;
}

} // namespace

// Runs when the page shows and again after each sign-out, so it sets both states of every control
// and relies on nothing left from the last run. The Twitter status label stands for the whole
// page: when it is there, the other controls are taken to be there too.
void MoreController::fillSocialPage() {
    if (!twitterStatusLabel)
        return;
    // One entry per account, so both follow the same rules below. An empty stored token counts as
    // not signed in, the same test configureTwitter uses.
    struct Account {
        bool unsupported;
        bool configured;
        platform::Label* label;
        platform::ImageView* reset;
        platform::Button* add;
        const char* keys[3]; // configured, not configured, unsupported
    } accounts[] = {
        {systemBelow(platform::Device::current().systemVersion, "4.0"),
         config.twitterToken && !config.twitterToken->empty(),
         twitterStatusLabel,
         twitterResetButton,
         twitterAddButton,
         {"more__ Twitter: Configured", "more__ Twitter: Not configured", "more__ Twitter: Unsupported"}},
        {!config.backgroundSupported,
         config.facebookAccessToken && !config.facebookAccessToken->empty(),
         faceBookStatusLabel,
         faceBookResetButton,
         faceBookAddButton,
         {"more__ Facebook: Configured", "more__ Facebook: Not configured", "more__ Facebook: Unsupported"}},
    };
    for (const auto& account : accounts) {
        // Unsupported wins over a stored token. In that case the account counts as not configured:
        // the reset image is hidden, and the add button is visible but disabled.
        const bool configured = !account.unsupported && account.configured;
        account.label->setText(
            text(account.unsupported ? account.keys[2] : (configured ? account.keys[0] : account.keys[1])));
        account.reset->setHidden(!configured);
        // Hiding is not enough. Taps on this image arrive through touchesEnded, which compares the
        // touch with the frame and then asks for this flag; left enabled, a tap on the empty place
        // would still open the reset sheet.
        account.reset->setUserInteractionEnabled(configured);
        account.add->setHidden(configured);
        account.add->setEnabled(!configured && !account.unsupported);
    }
}

void MoreController::needUpdateSocialSettings() {
    fillSocialPage();
}

// ---- the profile pages ----

void MoreController::recalculateIdealWeight() {
    // Created on first use and kept. fillDesiredWeightPage counts on this having happened before
    // it asks the calculator for its figures.
    if (!bmiCalc)
        bmiCalc = std::make_unique<BMICalc>(config);
    // Modes 0 and 1 overwrite the stored weight with a calculated one, so a weight set by hand
    // lasts only while mode 2 is active.
    switch (config.idealWeightMode) {
    case 0:
        config.idealWeight = bmiCalc->getIdealWeightBMIMax();
        break;
    case 1:
        config.idealWeight = bmiCalc->getPeopleIdealBMIWeight();
        break;
    case 2:
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // replaced too. Coming from mode 3 the weight is 0 and becomes 68 kg; a stored 70 stays.
        if (!(config.idealWeight >= 1.0f))
            config.idealWeight = 68.0f;
        break;
    // Mode 3 and anything above it: 0 stands for no desired weight.
    default:
        config.idealWeight = 0.0f;
    }
}

// Runs when the page shows and again when the stride mode changes. An age or height that is not
// above 0 counts as not set and is shown in red.
void MoreController::fillMePage() {
    const bool metric = config.isMetric();
    const platform::Color red = platform::Color::redColor();
    const platform::Color white = platform::Color::whiteColor();
    if (!isMenSwitch || !walkStrideLabel)
        return;
    isMenSwitch->setSelectedSegmentIndex(config.isMen ? 1 : 0);
    // Only mode 1 is manual. Any other value selects the first segment, in line with the stride
    // buttons below, which are offered in mode 1 alone.
    strideCalcModeSwitch->setSelectedSegmentIndex(config.strideCalcMode == 1 ? 1 : 0);
    const bool age = config.age > 0.0f;
    // The cap of 200 comes before the cast, because turning a float too large for unsigned into
    // one is undefined.
    myAgeLabel->setText(age ? platform::localizedFormat(text("more__ My age: %u years"),
                                                        unsigned(std::min(config.getAge(), 200.0f)))
                            : text("more__ My age is not set"));
    myAgeLabel->setTextColor(age ? white : red);
    const bool height = config.height > 0.0f;
    if (!height) {
        myHeightLabel->setText(text("more__ My height is not set"));
    } else if (metric) {
        myHeightLabel->setText(
            platform::localizedFormat(text("more__ My height: %.3f m"), double(config.getHeight())));
    } else {
        const float inches = Converter::metersToInches(config.getHeight());
        // The cast drops the fraction to leave whole feet, and the rest is shown as inches. For
        // 1.80 m that is 70.87 inches, or 5.9 feet: 5 feet are taken, 60 inches go, and the label
        // reads 5' 10.9''. The clamp keeps the value within what the cast can take.
        const unsigned feet = unsigned(std::clamp(Converter::inchesToFeets(inches), 0.0f, 100.0f));
        myHeightLabel->setText(
            platform::localizedFormat(text("more__ My height: %u' %.1f''"), feet,
                                      double(inches - Converter::feetsToInches(float(feet)))));
    }
    myHeightLabel->setTextColor(height ? white : red);
    // The strides are set by hand only in the manual mode.
    for (platform::Button* button : {setWalkStrideButton, setJogStrideButton, setRunStrideButton}) {
        button->setHidden(config.strideCalcMode != 1);
        button->setEnabled(config.strideCalcMode == 1);
    }
    // Strides are kept in metres whatever the units: 0.75 is shown as 75.0 cm or as 29.5''.
    auto stride = [metric](float metres, const char* metricKey, const char* imperialKey) {
        return metric
                   ? platform::localizedFormat(text(metricKey), double(metres * 100.0f))
                   : platform::localizedFormat(text(imperialKey), double(Converter::metersToInches(metres)));
    };
    walkStrideLabel->setText(
        stride(config.walkStride, "more__ Walk step: %.1f cm", "more__ Walk step: %.1f''"));
    // The editions that detect walking only have no jog or run strides to show or set.
    if (isWalkOnly(config.mode)) {
        // Has to come after the loop over the three buttons, which in the manual mode shows the
        // jog and run buttons as well.
        for (platform::View* v : std::initializer_list<platform::View*>{jogStrideLabel, setJogStrideButton,
                                                                        runStrideLabel, setRunStrideButton})
            v->setHidden(true);
    } else {
        jogStrideLabel->setText(
            stride(config.jogStride, "more__ Jog step: %.1f cm", "more__ Jog step: %.1f''"));
        runStrideLabel->setText(
            stride(config.runStride, "more__ Run step: %.1f cm", "more__ Run step: %.1f''"));
    }
}

void MoreController::fillDesiredWeightPage() {
    const bool metric = config.isMetric();
    if (!idealWeightModeSwitch)
        return;
    // Must come first: it creates bmiCalc, which is used below without a test, and brings the
    // desired weight up to date for the label.
    recalculateIdealWeight();
    // Modes above 3 select the last segment, just as recalculateIdealWeight treats them like 3.
    idealWeightModeSwitch->setSelectedSegmentIndex(int(std::min(config.idealWeightMode, 3u)));
    // Weights are kept in kilograms and converted only for display: 70 is shown as 70 or as about
    // 154.3 lb.
    auto weight = [metric](float kg) { return double(metric ? kg : Converter::kgsToPounds(kg)); };
    // The labels are emptied and not just skipped, since the weight history can be cleared from
    // the reset page and the old figures would otherwise remain.
    if (config.weights.empty()) {
        currentWeightLabel->setText(text("more__ Current weight is not set"));
        currentWeightLabel->setTextColor(platform::Color::redColor());
        for (platform::Label* label :
             {bmiLabel, idealWeightLabel, idealPCBMILabel, idealAutoWeightLabel, idealPCWeightLabel})
            label->setText("");
    } else {
        currentWeightLabel->setText(platform::localizedFormat(
            text(metric ? "more__ Current weight: %0.2f kg" : "more__ Current weight: %0.2f lb"),
            weight(config.getWeight())));
        currentWeightLabel->setTextColor(platform::Color::whiteColor());
        std::string bmi =
            platform::localizedFormat(text("more__ Your current BMI*: %0.1f"), double(bmiCalc->getBMI()));
        // The description is added only when there is one, which avoids an empty pair of brackets
        // after the number.
        if (const std::string desc = bmiCalc->getBMIDesc(); !desc.empty())
            bmi += " (" + desc + ")";
        bmiLabel->setText(bmi);
        // The BMI figures are the calculator's own; only the weights follow the units.
        idealPCBMILabel->setText(platform::localizedFormat(text("more__ Peoples choice** ideal BMI: %0.1f"),
                                                           double(bmiCalc->getPeopleIdealBMI())));
        idealAutoWeightLabel->setText(platform::localizedFormat(
            text(metric ? "more__ Normal BMI-based weight*: %0.1f-%0.1f kg"
                        : "more__ Normal BMI-based weight*: %0.1f-%0.1f lb"),
            weight(bmiCalc->getIdealWeightBMIMin()), weight(bmiCalc->getIdealWeightBMIMax())));
        idealPCWeightLabel->setText(
            platform::localizedFormat(text(metric ? "more__ Peoples choice** ideal weight: %0.1f kg"
                                                  : "more__ Peoples choice** ideal weight: %0.1f lb"),
                                      weight(bmiCalc->getPeopleIdealBMIWeight())));
        // Mode 3 has no desired weight, so the line is left blank instead of showing 0.
        idealWeightLabel->setText(
            config.idealWeightMode == 3
                ? std::string()
                : platform::localizedFormat(text(metric ? "more__ My desired weight: %0.2f kg"
                                                        : "more__ My desired weight: %0.2f lb"),
                                            weight(config.idealWeight)));
    }
    // Outside the manual mode the desired weight is worked out, and a chosen one would be lost.
    setIdealWeightButton->setHidden(config.idealWeightMode != 2);
    setIdealWeightButton->setEnabled(config.idealWeightMode == 2);
}

void MoreController::fillDesiredSizesPage() {
    const bool metric = config.isMetric();
    if (!idealChestModeSwitch)
        return;
    // One entry for each measurement, with its switch, label, button and texts, so all three
    // follow the same rules. The values are copied from config on each call; the entries serve for
    // display and change nothing stored.
    struct {
        bool on;
        float metres;
        platform::Switch* sw;
        platform::Label* label;
        platform::Button* button;
        const char* metricKey;
        const char* imperialKey;
    } marks[] = {
        {config.idealChestMode, config.idealChest, idealChestModeSwitch, idealChestLabel, setChestButton,
         "more__ My desired chest size: %.1f cm", "more__ My desired chest size: %.1f''"},
        {config.idealWaistMode, config.idealWaist, idealWaistModeSwitch, idealWaistLabel, setWaistButton,
         "more__ My desired waist size: %.1f cm", "more__ My desired waist size: %.1f''"},
        {config.idealHipsMode, config.idealHips, idealHipsModeSwitch, idealHipsLabel, setHipsButton,
         "more__ My desired hips size: %.1f cm", "more__ My desired hips size: %.1f''"},
    };
    for (const auto& mark : marks) {
        mark.sw->setOn(mark.on);
        mark.label->setHidden(!mark.on);
        mark.button->setHidden(!mark.on);
        mark.button->setEnabled(mark.on);
        // A mark that is off keeps its old text, which cannot be seen as the label is hidden; the
        // text is renewed at the next fill with the mark on. Sizes are kept in metres: 0.9 becomes
        // 90.0 cm or 35.4''.
        if (mark.on)
            mark.label->setText(platform::localizedFormat(
                text(metric ? mark.metricKey : mark.imperialKey),
                double(metric ? mark.metres * 100.0f : Converter::metersToInches(mark.metres))));
    }
}
