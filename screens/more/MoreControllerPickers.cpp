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

#include <algorithm>

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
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
    // Refreshes a page after a picker changed what it shows.
    auto refresh = [this](platform::ViewController* page) {
        if (page)
            willShowViewController(*this, *page, false);
    };
    // A desired size: stored at every turn, the page refreshed and the change announced.
    auto size = [&](float metres, const char* comment, const char* title, float Config::*field,
                    const platform::NotificationName& changed) {
        MorePickerSetup setup;
        setup.value = metres;
        setup.max = 3.0f;
        setup.range = kIdealLength;
        setup.comment = text(comment);
        setup.title = text(title);
        setup.update = [this, field, &changed, refresh](float value) {
            config.*field = value;
            refresh(idealSizesSettingsController);
            platform::post(changed);
        };
        pushPicker(lenghtPicker, makeLenghtPicker, std::move(setup));
    };
    // A manual stride, stored at every turn.
    auto stride = [&](float metres, const char* comment, const char* title,
                      std::function<void(float)> store) {
        MorePickerSetup setup;
        setup.value = metres;
        setup.max = 2.0f;
        setup.range = kStride;
        setup.comment = text(comment);
        setup.title = text(title);
        setup.update = [this, store = std::move(store), refresh](float value) {
            store(value);
            refresh(mineSettingsController);
        };
        pushPicker(lenghtPicker, makeLenghtPicker, std::move(setup));
    };

    if (&sender == setIdealWeightButton) {
        // Only a desired weight set by hand is kept; the other modes work it out on return.
        if (config.idealWeightMode != 2)
            return true;
        MorePickerSetup setup;
        setup.value = config.idealWeight;
        setup.comment = text("more__ Choose your desired weight");
        setup.update = [this](float kilograms) {
            config.idealWeight = kilograms;
            platform::post(note::idealWeightSizeChanged);
        };
        pushPicker(weightPicker, makeWeightPicker, std::move(setup));
    } else if (&sender == setCurrentWeightButton) {
        MorePickerSetup setup;
        setup.value = config.getWeight();
        setup.comment = text("more__ Choose your current weight");
        setup.save = [this](float kilograms) {
            config.updateWeight(kilograms);
            popViewControllerAnimated(true);
        };
        setup.cancel = [this] {
            if (idealWeightSettingsController)
                popToViewController(*idealWeightSettingsController, true);
        };
        pushPicker(weightPicker, makeWeightPicker, std::move(setup));
    } else if (&sender == setChestButton) {
        size(config.idealChest, "more__ Choose your desired chest size", "more__ Desired chest",
             &Config::idealChest, note::idealChestSizeChanged);
    } else if (&sender == setWaistButton) {
        size(config.idealWaist, "more__ Choose your desired waist size", "more__ Desired waist",
             &Config::idealWaist, note::idealWaistSizeChanged);
    } else if (&sender == setHipsButton) {
        size(config.idealHips, "more__ Choose your desired hips size", "more__ Desired hips",
             &Config::idealHips, note::idealHipsSizeChanged);
    } else if (&sender == setWalkStrideButton) {
        stride(config.walkStride, "more__ Choose your walk step lenght", "more__ Walk step",
               [this](float value) { config.walkStride = value; });
    } else if (&sender == setJogStrideButton) {
        stride(config.jogStride, "more__ Choose your jog step lenght", "more__ Jog step",
               [this](float value) { config.jogStride = value; });
    } else if (&sender == setRunStrideButton) {
        stride(config.runStride, "more__ Choose your run step lenght", "more__ Run step",
               [this](float value) { config.runStride = value; });
    } else if (&sender == setMyHeightButton) {
        // The wheel starts on the usual height, which is stored only once the user turns it.
        MorePickerSetup setup;
        setup.value = config.getHeight();
        setup.max = static_cast<float>(kHeight.highest);
        setup.range = kHeight;
        setup.feetsMode = true;
        setup.comment = text("more__ Choose your height");
        setup.title = text("more__ My height");
        setup.update = [this](float metres) {
            config.height = metres;
            config.recalculateAutoStride();
        };
        pushPicker(lenghtPicker, makeLenghtPicker, std::move(setup));
    } else if (&sender == setMyAgeButton) {
        MorePickerSetup setup;
        setup.value = config.getAge();
        setup.comment = text("more__ Choose your age");
        setup.title = text("more__ My age");
        setup.update = [this, refresh](float years) {
            config.age = std::max(years, 0.0f);
            refresh(mineSettingsController);
        };
        pushPicker(agePicker, makeAgePicker, std::move(setup));
    } else {
        return false;
    }
    return true;
}
