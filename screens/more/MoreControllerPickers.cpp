// The picker buttons of the profile pages: each opens the shared picker of its kind, configured
// for its row, and the picker's callbacks write Config. Nothing is written on opening, so a
// height or an age the user never gave stays "not set" (and the BMI category stays away).

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "model/StoredRanges.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/more/MoreController.h"

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// A desired size from the length picker: stored, its page refreshed and the change announced.
void storeIdealSize(MoreController& more, float Config::*field, platform::NotificationName changed) {
    if (!more.lenghtPicker)
        return;
    more.config.*field = more.lenghtPicker->value();
    if (more.idealSizesSettingsController)
        more.willShowViewController(more, *more.idealSizesSettingsController, false);
    platform::post(changed);
}

} // namespace

void MoreController::pushPicker(std::unique_ptr<MorePicker>& slot,
                                const std::function<std::unique_ptr<MorePicker>()>& make,
                                MorePickerSetup setup) {
    if (!slot && make)
        slot = make();
    if (!slot)
        return;
    slot->configure(std::move(setup));
    // A double tap configures the picker again but never stacks it twice.
    pushOnce(slot->screen());
}

bool MoreController::openPicker(platform::Button& sender) {
    // The rows of a length picker differ in their value, wheel, texts and callback only.
    auto length = [this](float metres, float max, StoredRange range, const char* comment, const char* title,
                         void (MoreController::*callBack)()) {
        MorePickerSetup setup;
        setup.value = metres;
        setup.max = max;
        setup.range = range;
        setup.comment = text(comment);
        setup.title = text(title);
        setup.update = [this, callBack] { (this->*callBack)(); };
        pushPicker(lenghtPicker, makeLenghtPicker, std::move(setup));
    };

    if (&sender == setIdealWeightButton) {
        // Only a desired weight set by hand is kept; the other modes work it out on return.
        if (config.idealWeightMode != 2)
            return true;
        MorePickerSetup setup;
        setup.value = config.idealWeight;
        setup.comment = text("more__ Choose your desired weight");
        setup.update = [this] { saveIdealWeightCallBack(); };
        pushPicker(weightPicker, makeWeightPicker, std::move(setup));
    } else if (&sender == setCurrentWeightButton) {
        MorePickerSetup setup;
        setup.value = config.getWeight();
        setup.comment = text("more__ Choose your current weight");
        setup.save = [this] { saveWeightCallBack(); };
        setup.cancel = [this] { cancelWeightPickerDelegate(); };
        pushPicker(weightPicker, makeWeightPicker, std::move(setup));
    } else if (&sender == setChestButton) {
        length(config.idealChest, 3.0f, kIdealLength, "more__ Choose your desired chest size",
               "more__ Desired chest", &MoreController::saveIdealChestCallBack);
    } else if (&sender == setWaistButton) {
        length(config.idealWaist, 3.0f, kIdealLength, "more__ Choose your desired waist size",
               "more__ Desired waist", &MoreController::saveIdealWaistCallBack);
    } else if (&sender == setHipsButton) {
        length(config.idealHips, 3.0f, kIdealLength, "more__ Choose your desired hips size",
               "more__ Desired hips", &MoreController::saveIdealHipsCallBack);
    } else if (&sender == setWalkStrideButton) {
        length(config.walkStride, 2.0f, kStride, "more__ Choose your walk step lenght", "more__ Walk step",
               &MoreController::saveWalkStrideCallBack);
    } else if (&sender == setJogStrideButton) {
        length(config.jogStride, 2.0f, kStride, "more__ Choose your jog step lenght", "more__ Jog step",
               &MoreController::saveJogStrideCallBack);
    } else if (&sender == setRunStrideButton) {
        length(config.runStride, 2.0f, kStride, "more__ Choose your run step lenght", "more__ Run step",
               &MoreController::saveRunStrideCallBack);
    } else if (&sender == setMyHeightButton) {
        // The wheel starts on the usual height, which is stored only once the user turns it.
        MorePickerSetup setup;
        setup.value = config.getHeight();
        setup.max = static_cast<float>(kHeight.highest);
        setup.range = kHeight;
        setup.feetsMode = true;
        setup.comment = text("more__ Choose your height");
        setup.title = text("more__ My height");
        setup.update = [this] { saveMyHeightCallBack(); };
        pushPicker(lenghtPicker, makeLenghtPicker, std::move(setup));
    } else if (&sender == setMyAgeButton) {
        MorePickerSetup setup;
        setup.value = config.getAge();
        setup.comment = text("more__ Choose your age");
        setup.title = text("more__ My age");
        setup.update = [this] { saveMyAgeCallBack(); };
        pushPicker(agePicker, makeAgePicker, std::move(setup));
    } else {
        return false;
    }
    return true;
}

void MoreController::refreshPage(platform::ViewController* page) {
    if (page)
        willShowViewController(*this, *page, false);
}

void MoreController::saveIdealChestCallBack() {
    storeIdealSize(*this, &Config::idealChest, note::idealChestSizeChanged);
}

void MoreController::saveIdealWaistCallBack() {
    storeIdealSize(*this, &Config::idealWaist, note::idealWaistSizeChanged);
}

void MoreController::saveIdealHipsCallBack() {
    storeIdealSize(*this, &Config::idealHips, note::idealHipsSizeChanged);
}

void MoreController::saveIdealWeightCallBack() {
    if (!weightPicker)
        return;
    config.idealWeight = weightPicker->value();
    platform::post(note::idealWeightSizeChanged);
}

void MoreController::saveWeightCallBack() {
    if (!weightPicker)
        return;
    config.updateWeight(weightPicker->value());
    popViewControllerAnimated(true);
}

void MoreController::saveWalkStrideCallBack() {
    if (!lenghtPicker)
        return;
    config.walkStride = lenghtPicker->value();
    refreshPage(mineSettingsController);
}

void MoreController::saveJogStrideCallBack() {
    if (!lenghtPicker)
        return;
    config.jogStride = lenghtPicker->value();
    refreshPage(mineSettingsController);
}

void MoreController::saveRunStrideCallBack() {
    if (!lenghtPicker)
        return;
    config.runStride = lenghtPicker->value();
    refreshPage(mineSettingsController);
}

void MoreController::saveMyHeightCallBack() {
    if (!lenghtPicker)
        return;
    config.height = lenghtPicker->value();
    config.recalculateAutoStride();
}

void MoreController::saveMyAgeCallBack() {
    if (!agePicker)
        return;
    // The wheel holds whole years; Config keeps them as a float.
    config.age = static_cast<float>(truncateToUInt32(agePicker->value()));
    refreshPage(mineSettingsController);
}

void MoreController::cancelWeightPickerDelegate() {
    if (idealWeightSettingsController)
        popToViewController(*idealWeightSettingsController, true);
}
