// The root screen: graphs, values or hints, the desired-values note, the silhouette and the BMI
// line, redrawn from Config; and the picker callbacks that record today's value.

#include "model/BMICalc.h"
#include "model/Config.h"
#include "model/Converter.h"
#include "platform/graphics/Image.h"
#include "screens/body/BodyText.h"
#include "screens/body/DareRadovur.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"

// Redraws the root screen from Config and records what the pickers return. refresh goes through
// the four series twice: refreshGraph prepares each graph's data and bounds, then refreshLabels
// prints the bounds the graph arrived at, so the graphs must come first. Both get their views and
// values through seriesView, which lets one piece of code serve all four series. The save
// callbacks write to Config, call refresh and pop the picker. Sizes are held in metres and weights
// in kilograms, and are converted when a label is written.
struct DareRadovur::SeriesView {
    Graph* graph;
    platform::View* holder;
    platform::Label* desc;
    platform::Label* maxLabel;
    platform::Label* minLabel;
    const std::vector<float>* values;
    // Sizes use their mode as a plain yes or no, while the weight counts as on for any
    // idealWeightMode but 3.
    bool desiredOn;
    float desired;
    float current;
};

// A fresh snapshot on each call, for use at once: its views may be null after an unload, and
// values points into Config.
DareRadovur::SeriesView DareRadovur::seriesView(Series series) {
    switch (series) {
    case Chest:
        return {chestGraph,         chestGraphView, chestGraphDesc,        chestGraphMaxLabel,
                chestGraphMinLabel, &config.chests, config.idealChestMode, config.idealChest,
                config.getChest()};
    case Waist:
        return {waistGraph,         waistGraphView, waistGraphDesc,        waistGraphMaxLabel,
                waistGraphMinLabel, &config.waists, config.idealWaistMode, config.idealWaist,
                config.getWaist()};
    case Hips:
        return {hipsGraph,    hipsGraphView,        hipsGraphDesc,    hipsGraphMaxLabel, hipsGraphMinLabel,
                &config.hips, config.idealHipsMode, config.idealHips, config.getHips()};
    default:
        return {weightGraph,
                weightGraphView,
                weightGraphDesc,
                weightGraphMaxLabel,
                weightGraphMinLabel,
                &config.weights,
                config.idealWeightMode != 3,
                config.idealWeight,
                config.getWeight()};
    }
}

namespace {

struct SeriesTexts {
    const char* hintNone;
    const char* hintOne;
    const char* metricDesc;
    const char* metricRange;
    const char* imperialDesc;
    const char* imperialRange;
    // False for the chest alone, whose imperial range is itself the format; the other three hold a
    // key to look up first.
    bool imperialRangeLookedUp;
};

// Indexed by Series, so the rows must stay in the order chest, waist, hips, weight.
constexpr SeriesTexts kTexts[] = {
    {"body__ Please enter chest size\nfor 2 days to start tracking",
     "body__ Please enter chest size\nfor 1 more day to start tracking", "body__ Chest: %.1f cm",
     "body__ %.1f cm", "body__ Chest: %.1f''", "%.1f''", false},
    {"body__ Please enter waist size\nfor 2 days to start tracking",
     "body__ Please enter waist size\nfor 1 more day to start tracking", "body__ Waist: %.1f cm",
     "body__ %.1f cm", "body__ Waist: %.1f''", "body__ %.1f''", true},
    {"body__ Please enter hips size\nfor 2 days to start tracking",
     "body__ Please enter hips size\nfor 1 more day to start tracking", "body__ Hips: %.1f cm",
     "body__ %.1f cm", "body__ Hips: %.1f''", "body__ %.1f''", true},
    {"body__ Please enter your weight\nfor 2 days to start tracking",
     "body__ Please enter your weight\nfor 1 more day to start tracking", "body__ Weight: %.2f kg",
     "body__ %.1f kg", "body__ Weight: %.2f lb", "body__ %.1f lb", true},
};

// A stored value in the unit the labels show: centimetres or inches, kilograms or pounds.
float shownValue(float stored, bool isSize, bool metric) {
    if (isSize)
        return metric ? stored * 100.0f : Converter::metersToInches(stored);
    return metric ? stored : Converter::kgsToPounds(stored);
}

} // namespace

void DareRadovur::refresh() {
    if (!isNibLoaded)
        return;
    // The note appears when at least one series has both a desired value and two entries, the same
    // count from which refreshLabels shows figures in place of a hint.
    const bool sizeNote = (config.idealChestMode && config.chests.size() > 1) ||
                          (config.idealWaistMode && config.waists.size() > 1) ||
                          (config.idealHipsMode && config.hips.size() > 1) ||
                          (config.idealWeightMode != 3 && config.weights.size() >= 2);
    if (idealDescLabel) {
        idealDescLabel->setHidden(!sizeNote);
        if (sizeNote)
            idealDescLabel->setText(bodyText("body__ Green - desired values"));
    }
    for (int s = 0; s < SeriesCount; ++s)
        refreshGraph(Series(s));
    for (int s = 0; s < SeriesCount; ++s)
        refreshLabels(Series(s));
    if (bodyShape)
        bodyShape->setImage(
            platform::Image::imageNamed(config.isMen ? "raz_men_shape.png" : "raz_woman_shape.png"));
    refreshBMI();
}

void DareRadovur::refreshGraph(Series series) {
    const SeriesView v = seriesView(series);
    if (!v.graph)
        return;
    const float width = v.holder ? float(v.holder->frame().size.width) : float(v.graph->frame().size.width);
    // Every graph's bounds are worked out from its data again on every refresh. A bound that an
    // earlier widening to the desired size fixed would otherwise stay for the life of the views:
    // later values beyond it are drawn off the graph (1.2 m under a top of 1.1 m), and after the
    // desired size is switched off the max and min labels still read the old bound.
    v.graph->max = -1.0f;
    v.graph->min = -1.0f;
    v.graph->desired = v.desiredOn ? v.desired : -1.0f;
    v.graph->values = Graph::share(*v.values);
    // With max and min unset, this pass takes the bounds from the data and leaves them in
    // currentMax and currentMin.
    v.graph->prepareData(width);
    if (v.desiredOn) {
        // The range is widened to reach a tenth beyond the desired value on either side. For 0.80
        // m that is 0.88 and 0.72: if the data gave 0.90 and 0.82, max stays unset and min is
        // fixed at 0.72. The second prepareData applies the result.
        const float top = v.desired * 1.1f;
        const float bottom = v.desired * 0.9f;
        if (v.graph->currentMax < top)
            v.graph->max = top;
        if (v.graph->currentMin > bottom)
            v.graph->min = bottom;
        v.graph->prepareData(width);
    }
    v.graph->setNeedsDisplay();
}

void DareRadovur::refreshLabels(Series series) {
    const SeriesView v = seriesView(series);
    const SeriesTexts& t = kTexts[series];
    const size_t count = v.values->size();
    // With no entry or one, a hint replaces the value and the range labels are hidden, so the
    // graph's bounds are not printed.
    if (count < 2) {
        if (v.desc) {
            v.desc->setText(bodyText(count == 0 ? t.hintNone : t.hintOne));
            v.desc->setTextColor(platform::Color::whiteColor());
        }
        if (v.maxLabel)
            v.maxLabel->setHidden(true);
        if (v.minLabel)
            v.minLabel->setHidden(true);
        return;
    }
    const bool metric = config.isMetric();
    const bool isSize = series != Weight;
    // This is already a finished format, unlike the keys given to bodyFormat, which looks them up
    // itself; that is why the range labels call localizedFormat directly.
    const std::string range = metric                    ? bodyText(t.metricRange)
                              : t.imperialRangeLookedUp ? bodyText(t.imperialRange)
                                                        : std::string(t.imperialRange);
    if (v.desc)
        v.desc->setText(bodyFormat(metric ? t.metricDesc : t.imperialDesc,
                                   double(shownValue(v.current, isSize, metric))));
    // Still in stored units: a waist top of 0.88 is printed as 88.0 in the metric system. A
    // missing graph gives 0.
    const float top = v.graph ? v.graph->currentMax : 0.0f;
    const float bottom = v.graph ? v.graph->currentMin : 0.0f;
    if (v.maxLabel) {
        v.maxLabel->setHidden(false);
        v.maxLabel->setText(platform::localizedFormat(range, double(shownValue(top, isSize, metric))));
    }
    if (v.minLabel) {
        v.minLabel->setHidden(false);
        v.minLabel->setText(platform::localizedFormat(range, double(shownValue(bottom, isSize, metric))));
    }
}

// Without the setting or any weight, both texts are emptied. From age 18 the figure and its
// description share the colour BMICalc gives; below that the figure is white and the description
// hidden.
void DareRadovur::refreshBMI() {
    if (!config.showBMI || config.weights.empty()) {
        if (bmiLabel)
            bmiLabel->setText({});
        if (bmiDescLabel)
            bmiDescLabel->setText({});
        return;
    }
    if (!bmiCalc)
        bmiCalc = std::make_unique<BMICalc>(config);
    if (bmiLabel)
        bmiLabel->setText(bodyFormat("body__ BMI: %.1f", double(bmiCalc->getBMI())));
    if (config.age >= 18.0f) {
        const platform::Color colour = bmiCalc->getBMIColor();
        if (bmiDescLabel) {
            bmiDescLabel->setText(bmiCalc->getBMIDesc());
            bmiDescLabel->setTextColor(colour);
            // An earlier refresh with an age under 18 may have hidden it.
            bmiDescLabel->setHidden(false);
        }
        if (bmiLabel)
            bmiLabel->setTextColor(colour);
    } else {
        if (bmiLabel)
            bmiLabel->setTextColor(platform::Color::whiteColor());
        if (bmiDescLabel)
            bmiDescLabel->setHidden(true);
    }
}

// The picker is gone once the interface is unloaded, and then nothing is recorded. Config is
// updated before the refresh, so the root screen already has the new value when the picker is
// popped.
void DareRadovur::saveWeightCallBack() {
    if (!weightPicker)
        return;
    config.updateWeight(weightPicker->weight);
    refresh();
    popViewControllerAnimated(true);
}

// The three sizes share one picker, and the callback that fires says which series the length
// belongs to. Weight must not be passed: the last branch would store it as hips.
void DareRadovur::saveLength(Series series) {
    if (!lenghtPicker)
        return;
    const float length = lenghtPicker->length;
    if (series == Chest)
        config.updateChest(length);
    else if (series == Waist)
        config.updateWaist(length);
    else
        config.updateHips(length);
    refresh();
    popViewControllerAnimated(true);
}

void DareRadovur::saveChestCallBack() {
    saveLength(Chest);
}
void DareRadovur::saveWaistCallBack() {
    saveLength(Waist);
}
void DareRadovur::saveHipsCallBack() {
    saveLength(Hips);
}

// Leaves Config untouched, so no refresh is needed before the picker is popped.
void DareRadovur::cancelDelegate() {
    popViewControllerAnimated(true);
}
