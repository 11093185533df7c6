/*
 * Lets the user set a weight on two wheels, in kilograms or pounds, while the value itself stays
 * in kilograms. On showing, rowsForWeight() turns the weight into a pair of rows; when a wheel is
 * turned, weightForRows() turns the rows back and performUpdate() follows. Showing the picker
 * never rewrites the weight, so 70.38 kg stands on 70 kg and 350 g but stays 70.38 until a wheel
 * is turned.
 */
#include "screens/workout/WeightPicker.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "screens/workout/MeterText.h"

#include <algorithm>
#include <cmath>

namespace {

// The weights of row 0 on the whole-unit wheel; 20 kg is a little over 44 lb. Conversions and
// titles both build on them and have to move together.
constexpr float kLowestKilograms = 20.0f;
constexpr uint32_t kLowestPounds = 44;

} // namespace

WeightPicker::WeightPicker(Config& config) : SavingPickerScreen(config) {
    loadInterface("raz_WeightPicker", "raz_stridebar_body_background.png");
    setTitle(meterText("weight_picker__ Weight"));
}

bool WeightPicker::isMetric() const {
    return config->isMetric();
}

WeightPicker::Rows WeightPicker::rowsForWeight(float w, bool metric) {
    // The negated test also sends NaN to the first rows.
    if (!(w > 0.0f))
        return {};
    int whole = 0;
    int fraction = 0;
    int fractions = metric ? kGramRows : kTenthRows;
    if (metric) {
        // 70.35 kg gives whole row 70 - 20 = 50 and fraction row 350 / 50 = 7. Weights between two
        // steps go down: 380 g is 7.6, cut to row 7. Rounding to whole grams first keeps a float
        // just under a step from losing it.
        float fractionKg = std::fmod(w, 1.0f);
        whole = static_cast<int>(truncateToUInt32(w - fractionKg)) - static_cast<int>(kLowestKilograms);
        float grams = Converter::roundUp(fractionKg, 3) * 1000.0f / 50.0f;
        fraction = static_cast<int>(truncateToUInt32(grams));
    } else {
        float pounds = Converter::kgsToPounds(w);
        // The cap keeps the cast to int from overflowing; a capped weight still lies beyond the
        // last row. For 70 kg, about 154.32 lb, the rows are 154 - 44 = 110 and 3.
        whole =
            static_cast<int>(std::min(truncateToUInt32(pounds), 100000u)) - static_cast<int>(kLowestPounds);
        fraction = static_cast<int>(truncateToUInt32(Converter::roundUp(std::fmod(pounds, 1.0f) * 10.0f, 1)));
    }
    // 0.9996 kg or 50.99999 lb reads as the next whole unit, not as a row past the wheel's end.
    if (fraction >= fractions) {
        // The carry has to precede the range checks, as it can move a weight across either end:
        // 200.9996 kg becomes whole row 181 and then stands on the last rows, 200.95 kg.
        fraction = 0;
        ++whole;
    }
    int wholes = metric ? kKilogramRows : kPoundRows;
    // Below the wheels' first weight both wheels stand on it (20.00 kg or 44.0 lb), the nearest
    // weight they hold, rather than pairing 20 kg with the grams of the weight's fraction.
    if (whole < 0)
        return {};
    if (whole >= wholes)
        return {wholes - 1, fractions - 1};
    return {whole, fraction};
}

// Inverse of rowsForWeight(): rows 50 and 7 give 70.35 kg. In pounds the sum is cut to a whole
// number, so row 110 gives 154.09 and then 154 lb, the figure on the wheel; the tenths are
// converted apart and added.
float WeightPicker::weightForRows(int r0, int r1, bool metric) {
    if (metric) {
        float grams = Converter::roundUp(static_cast<float>(r1) * 50.0f / 1000.0f, 2);
        return (static_cast<float>(r0) + kLowestKilograms) + grams;
    }
    float pounds = std::trunc(static_cast<float>(r0) + 44.09245f);
    float tenths = Converter::roundUp(static_cast<float>(r1) / 10.0f, 1);
    return Converter::poundsToKgs(pounds) + Converter::poundsToKgs(tenths);
}

void WeightPicker::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!prepareToShow())
        return;
    // Computed at every showing, since both the weight and the unit setting can have changed since
    // the last one.
    Rows rows = rowsForWeight(weight, isMetric());
    picker->selectRow(rows.whole, 0, false);
    picker->selectRow(rows.fraction, 1, false);
}

int WeightPicker::numberOfComponentsInPickerView(platform::PickerView&) {
    return 2;
}

int WeightPicker::numberOfRowsInComponent(platform::PickerView&, int component) {
    bool metric = isMetric();
    if (component == 0)
        return metric ? kKilogramRows : kPoundRows;
    if (component == 1)
        return metric ? kGramRows : kTenthRows;
    return 0;
}

// Has to agree with weightForRows(): row 50 reads 70 kg, row 7 of the second wheel 350 g. The
// clamp keeps a negative row from becoming a huge unsigned number.
std::string WeightPicker::titleForRow(platform::PickerView&, int row, int component) {
    bool metric = isMetric();
    auto value = static_cast<uint32_t>(std::max(row, 0));
    if (component == 0)
        return metric ? platform::localizedFormat(meterText("weight_picker__ %u kg"), value + 20)
                      : platform::localizedFormat(meterText("weight_picker__ %u lb"), value + kLowestPounds);
    if (component == 1)
        return metric ? platform::localizedFormat(meterText("weight_picker__ %u g"), value * 50)
                      : platform::localizedFormat(".%u", value);
    return {};
}

double WeightPicker::widthForComponent(platform::PickerView&, int component) {
    bool metric = isMetric();
    if (component == 0)
        return metric ? 80.0 : 90.0;
    return metric ? 80.0 : 50.0;
}

void WeightPicker::didSelectRow(platform::PickerView& pickerView, int, int) {
    int r0 = std::max(pickerView.selectedRowInComponent(0), 0);
    int r1 = std::max(pickerView.selectedRowInComponent(1), 0);
    // Both wheels are read because either may have been turned, and the weight is stored before
    // the update so that the owner's callbacks find the new value.
    weight = weightForRows(r0, r1, isMetric());
    performUpdate();
}
