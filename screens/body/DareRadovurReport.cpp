// The buttons, the value pickers, the history lookups and the report of changes.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "model/StoredRanges.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/body/BodyHistory.h"
#include "screens/body/BodyText.h"
#include "screens/body/DareRadovur.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"

#include <algorithm>
#include <cmath>

// A sender is known only by its address, compared with the button members. A null sender returns
// before the click sound; an unknown one clicks but opens nothing.
void DareRadovur::buttonPressed(const void* sender) {
    if (!sender)
        return;
    platform::post(note::playClick);
    if (sender == chestButton)
        openLengthPicker(Chest);
    else if (sender == waistButton)
        openLengthPicker(Waist);
    else if (sender == hipsButton)
        openLengthPicker(Hips);
    else if (sender == weightButton)
        openWeightPicker();
    else if (sender == reportButton && reportController)
        pushUnlessShown(*reportController);
    else if (sender == exportButton)
        exportData();
}

// Searches the whole stack, not just its top, so a second tap on a button cannot push a controller
// that is already there.
void DareRadovur::pushUnlessShown(platform::ViewController& controller) {
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), &controller) == stack.end())
        pushViewController(controller, true);
}

namespace {

// Starting lengths in metres, used while no length is saved. Rows are indexed by Series, so they
// must stay in the order chest, waist, hips. Weight has no row and must not be passed to
// openLengthPicker.
struct LengthSeries {
    float men, women;
    const char* titleKey;
    const char* commentKey;
};

constexpr LengthSeries kLengths[] = {
    {1.0f, 0.9f, "body__ Chest size", "body__ Choose your current chest size"},
    {0.8f, 0.6f, "body__ Waist size", "body__ Choose your current waist size"},
    {0.9f, 0.9f, "body__ Hips size", "body__ Choose your current hips size"},
};

} // namespace

// One picker is made on first use and then serves all three lengths. Each opening must therefore
// set the value, the texts and the save callback again, or those of the previous length would
// remain.
void DareRadovur::openLengthPicker(Series series) {
    if (!lenghtPicker)
        lenghtPicker = std::make_unique<LenghtPicker>(config);
    LenghtPicker& p = *lenghtPicker;
    const LengthSeries& s = kLengths[series];
    const float current = series == Chest   ? config.getChest()
                          : series == Waist ? config.getWaist()
                                            : config.getHips();
    // A saved 0 means no length yet: with isMen false and no waist size, the picker starts at 0.6,
    // which is 60 cm.
    p.length = current != 0.0f ? current : (config.isMen ? s.men : s.women);
    p.feetsMode = false;
    p.max = 3.0f;
    // The picker keeps to the range the settings file's reader takes back: a length outside it
    // would be refused as damage at the next load.
    p.range = kBodyLength;
    p.saveDelegate = this;
    p.saveSelector = series == Chest   ? std::function<void()>([this] { saveChestCallBack(); })
                     : series == Waist ? std::function<void()>([this] { saveWaistCallBack(); })
                                       : std::function<void()>([this] { saveHipsCallBack(); });
    p.updateDelegate = nullptr;
    p.updateSelector = nullptr;
    p.cancelDelegate = this;
    p.cancelSelector = [this] { cancelDelegate(); };
    p.comment = bodyText(s.commentKey);
    p.setTitle(bodyText(s.titleKey));
    pushUnlessShown(p);
}

void DareRadovur::openWeightPicker() {
    if (!weightPicker)
        weightPicker = std::make_unique<WeightPicker>(config);
    WeightPicker& p = *weightPicker;
    // There is no fallback here as there is for lengths: the picker starts from whatever getWeight
    // returns.
    p.weight = config.getWeight();
    p.saveDelegate = this;
    p.saveSelector = [this] { saveWeightCallBack(); };
    p.updateDelegate = nullptr;
    p.updateSelector = nullptr;
    p.cancelDelegate = this;
    p.cancelSelector = [this] { cancelDelegate(); };
    p.comment = bodyText("body__ Choose your current weight");
    pushUnlessShown(p);
}

// The four lookups share one signature so that fillReport can pick one through a member pointer.
// Sizes come back in metres and weight in kilograms.
std::optional<float> DareRadovur::getChestHistory(uint32_t days) const {
    return bodyValueDaysAgo(config.bodyEntries(BodyMeasure::Chest), days, platform::now());
}
std::optional<float> DareRadovur::getWaistHistory(uint32_t days) const {
    return bodyValueDaysAgo(config.bodyEntries(BodyMeasure::Waist), days, platform::now());
}
std::optional<float> DareRadovur::getHipsHistory(uint32_t days) const {
    return bodyValueDaysAgo(config.bodyEntries(BodyMeasure::Hips), days, platform::now());
}
std::optional<float> DareRadovur::getWeightHistory(uint32_t days) const {
    return bodyValueDaysAgo(config.bodyEntries(BodyMeasure::Weight), days, platform::now());
}

// Both screens are filled again just before they appear, so a measurement saved in a picker shows
// up without the picker having to notify them.
void DareRadovur::willShowViewController(platform::NavigationController&,
                                         platform::ViewController& controller, bool) {
    if (reportController && &controller == reportController)
        fillReport();
    else if (&controller == bodyController.get())
        refresh();
}

// Fills one row per series: the current value, then its change over 7, 30 and 90 days. The share
// texts are later built from these labels, so the formatting chosen here is also what gets posted.
void DareRadovur::fillReport() {
    const bool metric = config.isMetric();
    constexpr uint32_t kDays[] = {7, 30, 90};
    for (int s = 0; s < SeriesCount; ++s) {
        const bool isSize = s != Weight;
        // Sizes are worked in centimetres, the weight in kilograms; 0 is no data.
        float current = 0.0f;
        std::optional<float> (DareRadovur::*lookup)(uint32_t) const = nullptr;
        switch (s) {
        case Chest:
            current = config.getChest() * 100.0f;
            lookup = &DareRadovur::getChestHistory;
            break;
        case Waist:
            current = config.getWaist() * 100.0f;
            lookup = &DareRadovur::getWaistHistory;
            break;
        case Hips:
            current = config.getHips() * 100.0f;
            lookup = &DareRadovur::getHipsHistory;
            break;
        default:
            // The list of entries, not the value, decides whether a weight exists. The 0 set here
            // then turns the whole row into dashes.
            current = config.weights.empty() ? 0.0f : config.getWeight();
            lookup = &DareRadovur::getWeightHistory;
            break;
        }
        // Used for differences as well as for values, which works because both unit conversions
        // are plain scalings. A change of -2 cm becomes -0.02 m and is shown as -0.8 inches.
        const auto shown = [&](float value) {
            if (metric)
                return value;
            return isSize ? Converter::metersToInches(value / 100.0f) : Converter::kgsToPounds(value);
        };
        auto& cells = reportValues[size_t(s)];
        if (cells[Now])
            cells[Now]->setText(current == 0.0f ? "-"
                                                : platform::localizedFormat("%.1f", double(shown(current))));
        // Column 0 holds the current value, so window d goes to cell d + 1: 30 days is d = 1 and
        // lands in column 2.
        for (size_t d = 0; d < std::size(kDays); ++d) {
            platform::Label* cell = cells[d + 1];
            if (!cell)
                continue;
            // A change needs a value now and one to compare with: the value in effect on that
            // day, or the series' first while it is younger than the window.
            std::optional<float> then;
            if (current != 0.0f)
                then = (this->*lookup)(kDays[d]);
            if (!then || *then == 0.0f) {
                cell->setText("-");
                continue;
            }
            // Both forms give now minus then, so growth is positive. The stored size is in metres:
            // 1.00 then and 98 cm now give -100 + 98 = -2 cm.
            const float difference = isSize ? *then * -100.0f + current : current - *then;
            const float value = shown(difference);
            // Only a rise needs its sign added, since the format writes the minus itself; no
            // change prints without a sign.
            cell->setText(platform::localizedFormat("%@%.1f", value > 0.0f ? "+" : "", double(value)));
        }
    }
    if (reportSizeUnitsLabel)
        reportSizeUnitsLabel->setText(bodyText(metric ? "body__ (cm)" : "body__ (in)"));
    if (reportWeightUnitsLabel)
        reportWeightUnitsLabel->setText(bodyText(metric ? "body__ (kg)" : "body__ (lb)"));
}
