// The meter's mini graph: the chosen series of the current lap with its title, unit and scale.

#include "model/Config.h"
#include "model/Converter.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/workout/Graph.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/MeterText.h"

#include <memory>
#include <vector>

namespace {

// Per-5-second samples times 12 read as per-minute figures.
constexpr float kPerMinute = 12.0f;

// The factor applies to the numbers on the scale labels, not to the series, so limits set on the
// graph are in raw sample units.
struct GraphMode {
    const char* title;
    const char* metricUnit;
    const char* imperialUnit;
    float factor;
    int decimals;
};

// Indexed by mainGraphMode. The order has to match the cases in updateGraph(), and a new entry
// also needs the range check there raised.
constexpr GraphMode kModes[] = {
    {"meter__ Calories burned", "meter__ (Cal/min)", "meter__ (Cal/min)", kPerMinute, 1},
    {"meter__ Speed", "meter__ (km/h)", "meter__ (ml/h)", 1.0f, 1},
    {"meter__ Pace", "meter__ (min/km)", "meter__ (min/ml)", 1.0f, 1},
    {"meter__ Steps", "meter__ (steps/min)", "meter__ (steps/min)", kPerMinute, 0},
    {"meter__ Heartrate", "meter__ (beats/min)", "meter__ (beats/min)", 1.0f, 0},
};

// Builds a new series of the same length, so the one in the configuration keeps its km/h values.
std::shared_ptr<const std::vector<float>> converted(const std::vector<float>& series,
                                                    float (*convert)(float)) {
    auto out = std::make_shared<std::vector<float>>();
    out->reserve(series.size());
    for (float v : series)
        out->push_back(convert(v));
    return out;
}

} // namespace

// Sets the limits and series for the chosen mode, lets the graph prepare them, then labels the
// scale from the resulting range.
void MeterController::updateGraph() {
    if (graph) {
        // Both limits are reset first, because the graph is kept between calls: the fixed maximum
        // of the pace mode would otherwise stay on after a change of mode.
        graph->max = -1.0f;
        graph->min = 0.0f;
    }
    int32_t mode = config->mainGraphMode;
    // A stored mode outside the table, such as 7, is set to 0 before it can index kModes. Nothing
    // is drawn in this call; the next one shows mode 0. The check comes before the one for the
    // graph, so the setting is repaired even without a loaded graph.
    if (mode < 0 || mode > 4) {
        config->mainGraphMode = 0;
        return;
    }
    if (!graph)
        return;
    bool metric = config->isMetric();
    const GraphMode& look = kModes[mode];
    showText(graphModeLabel, meterText(look.title));
    showText(graphCalsLabel, meterText(metric ? look.metricUnit : look.imperialUnit));

    switch (mode) {
    case 0:
        // In raw samples: 0.125 times 12 reads as 1.5 Cal/min.
        graph->min = 0.125f;
        graph->values = Graph::share(config->currentCalories);
        break;
    case 1:
        if (metric) {
            graph->min = 3.0f;
            graph->values = Graph::share(config->currentSpeed);
        } else {
            graph->min = Converter::kmsToMiles(3.0f);
            graph->values = converted(config->currentSpeed, [](float v) { return Converter::kmsToMiles(v); });
        }
        break;
    case 2:
        // Standing still is drawn as pace 0, not as a division by zero.
        graph->min = 0.0f;
        // The slow end matches the 3 km/h minimum of the speed mode: 60 / 3 is 20 min/km, and the
        // same speed in miles gives about 32 min/ml.
        graph->max = metric ? 20.0f : 60.0f / Converter::kmsToMiles(3.0f);
        graph->values =
            metric ? converted(config->currentSpeed, [](float v) { return v == 0.0f ? 0.0f : 60.0f / v; })
                   : converted(config->currentSpeed,
                               [](float v) { return v == 0.0f ? 0.0f : 60.0f / Converter::kmsToMiles(v); });
        break;
    case 3:
        // 50 steps per minute, divided back to one 5-second sample, about 4.17.
        graph->min = 50.0f / 12.0f;
        graph->values = Graph::share(config->currentSteps);
        break;
    default:
        graph->min = 60.0f;
        graph->values = Graph::share(config->currentHeartrate);
        break;
    }
    // Has to come before the labels, which read currentMax and currentMin. The graph's own width
    // stands in when its container is not loaded.
    graph->prepareData(static_cast<float>(graphView ? graphView->frame().width() : graph->frame().width()));
    graph->setNeedsDisplay();

    float top = graph->currentMax;
    float bottom = graph->currentMin;
    // Four equal steps. A range of 2 to 10 gives a quarter of 2 and labels at 10, 8, 6 and 4, each
    // before the factor; the bottom value gets no label.
    float quarter = (top - bottom) / 4.0f;
    auto label = [&](platform::Label* target, float value) {
        if (target)
            showText(target, meterNumber(static_cast<double>(value * look.factor), look.decimals));
    };
    label(graphMaxLabel, top);
    label(graphMid1Label, quarter * 3.0f + bottom);
    label(graphMid2Label, quarter + quarter + bottom);
    label(graphMid3Label, quarter + bottom);
}

// The graph and its labels fade together, in this order.
std::array<platform::View*, 9> MeterController::graphFadeViews() const {
    return {graphMaxLabel,  graphMid1Label, graphMid2Label, graphMid3Label, graphTimeLabel,
            graphCalsLabel, graphTapLabel,  graphModeLabel, graph};
}

void MeterController::setGraphAlpha(double alpha) {
    for (platform::View* view : graphFadeViews())
        if (view)
            view->setAlpha(alpha);
}

// Runs the first half of a change of graph: the views go from opaque to transparent, and
// fadeOutGraph() then brings them back. If the animation is cut short, the second half is not
// started from here.
void MeterController::fadeInGraph() {
    setGraphAlpha(1.0);
    platform::ViewAnimation::animate(
        {.name = "fadeInGraph", .owner = this}, [this] { setGraphAlpha(0.0); },
        [this](bool finished) {
            if (finished)
                fadeOutGraph();
        });
}

void MeterController::fadeOutGraph() {
    // Refreshes while the views are still transparent, so the new content is in place before they
    // reappear.
    refresh();
    platform::ViewAnimation::animate({.name = "fadeOutGraph", .owner = this}, [this] { setGraphAlpha(1.0); });
}
