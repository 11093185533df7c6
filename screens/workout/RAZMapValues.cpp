// The panels over the lap map: the running lap's live values, the stored lap's values in the
// day view, and the daily-goal strip.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "platform/ui/ProximitySensor.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZMap.h"

#include <algorithm>

namespace {

// [pace][metric]
constexpr const char* kSpeedKeys[2][2] = {{"meter__ Speed (ml/h)", "meter__ Speed (km/h)"},
                                          {"meter__ Pace (min/ml)", "meter__ Pace (min/km)"}};
constexpr const char* kAverageKeys[2][2] = {{"meter__ Avg. speed (ml/h)", "meter__ Avg. speed (km/h)"},
                                            {"meter__ Avg. pace (min/ml)", "meter__ Avg. pace (min/km)"}};

// Takes km/h whatever the display unit and converts before inverting, so a pace comes out in
// minutes per chosen unit: 6 km/h gives 60 / 6 = 10 min/km. Standing still gives 0 instead of a
// division by zero.
float speedOrPace(float kmh, bool pace, bool metric) {
    float speed = metric ? kmh : Converter::kmsToMiles(kmh);
    if (!pace)
        return speed;
    return speed == 0.0f ? 0.0f : 60.0f / speed;
}

// Panel labels may be null, in which case the text is dropped.
void show(platform::Label* label, const std::string& text) {
    if (label)
        label->setText(text);
}

std::string oneDecimal(float value) {
    return platform::localizedFormat("%.1f", static_cast<double>(value));
}

// Minutes are not carried into hours: 75 minutes and 5 seconds read 75:05.
std::string minutesAndSeconds(uint32_t minutes, uint32_t seconds) {
    return platform::localizedFormat("%u:%02u", minutes, seconds);
}

} // namespace

// The proximity state counts only while monitoring is on. Both value updaters return early when
// this is true, leaving the labels with their last texts.
bool RAZMap::isProximityCovered() const {
    auto& sensor = platform::ProximitySensor::shared();
    return sensor.isMonitoringEnabled() && sensor.proximityState();
}

// The pace and metric flags index the key tables as 0 or 1. They are the same flags the value
// updaters read, so captions must be set again when either setting changes, or a number would
// stand under the wrong unit.
void RAZMap::setPanelCaptions(bool lapPanel) {
    bool metric = config->isMetric();
    bool pace = config->showPace;
    if (lapPanel) {
        setMeterText(lapAverageSpeedDescLabel, kAverageKeys[pace][metric]);
        setMeterText(lapDistanceDescLabel, metric ? "meter__ Distance (km)" : "meter__ Distance (ml)");
        setMeterText(lapStepsDescLabel, "meter__ Steps");
        setMeterText(lapCaloriesTotalDescLabel, "meter__ Calories");
        setMeterText(lapTotalTimeDescLabel, "meter__ Time (min)");
        setMeterText(lapCaloriesRateDescLabel, "meter__ Calories/min");
        return;
    }
    // Must stay the same condition as in updateValues, which writes either altitude or speed into
    // the one speedLabel.
    if (config->doUseGPS && config->doShowAltitude)
        setMeterText(speedDescLabel, metric ? "meter__ Altitude (m)" : "meter__ Altitude (f)");
    else
        setMeterText(speedDescLabel, kSpeedKeys[pace][metric]);
    setMeterText(averageSpeedDescLabel, kAverageKeys[pace][metric]);
    setMeterText(distanceDescLabel, metric ? "meter__ Distance (km)" : "meter__ Distance (ml)");
    setMeterText(stepsDescLabel, "meter__ Steps");
    setMeterText(caloriesTotalDescLabel, "meter__ Calories");
    setMeterText(totalTimeDescLabel, "meter__ Time (min)");
}

void RAZMap::updateValues() {
    if (!isCurrentLap || !isNibLoaded || isProximityCovered())
        return;
    bool metric = config->isMetric();
    bool pace = config->showPace;
    show(stepsLabel, platform::localizedFormat("%u", config->currentLapSteps));
    float distance = metric ? config->currentLapDistance : Converter::kmsToMiles(config->currentLapDistance);
    show(distanceLabel, platform::localizedFormat("%.3f", static_cast<double>(distance)));
    // currentLapTime is in hours and the distance in kilometres, so the quotient is km/h; a lap
    // with no time yet gives 0.
    float average =
        config->currentLapTime == 0.0f ? 0.0f : config->currentLapDistance / config->currentLapTime;
    // Below 0.1 km/h the lap average stands in for the current speed; as a pace, 0.05 km/h would
    // read 1200 min/km.
    float speed = config->currentLapSpeed >= 0.1f ? config->currentLapSpeed : average;
    show(averageSpeedLabel, oneDecimal(speedOrPace(average, pace, metric)));
    if (config->doUseGPS && config->doShowAltitude) {
        if (config->gpsVAccuracy > 0.0f) {
            // The offset is subtracted while both figures are in metres; the conversion to feet
            // has to come after it.
            float altitude = config->gpsAltitude - config->gpsAltitudeToSubstruct;
            if (!metric)
                altitude = Converter::metersToFeets(altitude);
            show(speedLabel, platform::localizedFormat("%.0f", static_cast<double>(altitude)));
        } else {
            show(speedLabel, meterText("meter__ N/A"));
        }
    } else {
        show(speedLabel, oneDecimal(speedOrPace(speed, pace, metric)));
    }
    // Hours become whole minutes, and the seconds are what remains of the total: 1.03125 h is
    // 61.875, so 61 minutes, then 3712.5 - 3660 = 52.5, so 61:52.
    uint32_t minutes = truncateToUInt32(config->currentLapTime * 60.0f);
    uint32_t seconds =
        truncateToUInt32(config->currentLapTime * 3600.0f - static_cast<float>(minutes) * 60.0f);
    show(totalTimeLabel, minutesAndSeconds(minutes, seconds));
    show(caloriesTotalLabel, oneDecimal(config->currentLapCalories));
    if (isLiveLap)
        updateDailyGoalState();
}

// Fills the stored lap's panel. Unlike the running lap's figures, which come from config in
// kilometres and hours, the lap gives metres and seconds, so the conversions here differ from
// those in updateValues.
void RAZMap::updateLapValues() {
    if (!isNibLoaded || !lap || isProximityCovered())
        return;
    bool metric = config->isMetric();
    bool pace = config->showPace;
    show(lapStepsLabel, platform::localizedFormat("%u", lap->getSteps()));
    float km = lap->getDistance() / 1000.0f;
    show(lapDistanceLabel,
         platform::localizedFormat("%.3f", static_cast<double>(metric ? km : Converter::kmsToMiles(km))));
    auto t = static_cast<float>(lap->getTime());
    // Seconds are turned into hours for km/h: 1500 m in 900 s is 1.5 / 0.25 = 6.
    float average = t == 0.0f ? 0.0f : km / (t / 3600.0f);
    show(lapAverageSpeedLabel, oneDecimal(speedOrPace(average, pace, metric)));
    uint32_t minutes = truncateToUInt32(t / 60.0f);
    uint32_t seconds = truncateToUInt32(t - static_cast<float>(minutes) * 60.0f);
    show(lapTotalTimeLabel, minutesAndSeconds(minutes, seconds));
    show(lapCaloriesTotalLabel, oneDecimal(lap->getCalories()));
    // Calories per minute, with the same guard for a lap of zero time.
    show(lapCaloriesRateLabel, oneDecimal(t == 0.0f ? 0.0f : lap->getCalories() / (t / 60.0f)));
}

// Writes the day's progress and its goal into the two labels for the chosen goal mode, then moves
// the bar, its caps and the progress label by the ratio of the two.
void RAZMap::updateDailyGoalState() {
    if (!isNibLoaded || isFreeEdition() || !config->day)
        return;
    const Day& today = *config->day;
    bool metric = config->isMetric();
    // Stays negative when no goal mode matches, which makes the check after the switch leave the
    // strip as it was.
    float p = -1.0f;
    // A goal of zero counts as no progress, so the strip shows empty instead of dividing by zero.
    auto ratio = [](float value, float goal) { return goal == 0.0f ? 0.0f : value / goal; };
    switch (config->goalMode) {
    case 1: {
        float done = today.getDistance() / 1000.0f;
        float goal = config->goalMetersToPass / 1000.0f;
        const char* key = metric ? "meter__ %.1f km" : "meter__ %.1f ml";
        show(goalProgressLabel,
             platform::localizedFormat(meterText(key),
                                       static_cast<double>(metric ? done : Converter::kmsToMiles(done))));
        show(goalFinishLabel,
             platform::localizedFormat(meterText(key),
                                       static_cast<double>(metric ? goal : Converter::kmsToMiles(goal))));
        // The ratio is taken in metres on both sides; the choice of kilometres or miles affects
        // the labels alone.
        p = ratio(today.getDistance(), config->goalMetersToPass);
        break;
    }
    case 2:
        show(goalProgressLabel, platform::localizedFormat(meterText("meter__ %.0f Cal"),
                                                          static_cast<double>(today.getCalories())));
        show(goalFinishLabel, platform::localizedFormat(meterText("meter__ %.0f Cal"),
                                                        static_cast<double>(config->goalCaloriesToBurn)));
        p = ratio(today.getCalories(), config->goalCaloriesToBurn);
        break;
    case 3: {
        float minutes = static_cast<float>(today.getTime()) / 60.0f;
        show(goalProgressLabel,
             platform::localizedFormat(meterText("meter__ %.0f min"), static_cast<double>(minutes)));
        show(goalFinishLabel, platform::localizedFormat(meterText("meter__ %.0f min"),
                                                        static_cast<double>(config->goalMinutesToAct)));
        p = ratio(minutes, config->goalMinutesToAct);
        break;
    }
    default:
        break;
    }
    // Progress past the goal is held at 1, so the label stops at the strip's end. The negated
    // comparison below also turns away NaN, which a plain p < 0 would let through.
    p = std::min(p, 1.0f);
    if (!(p >= 0.0f))
        return;
    // The thresholds are compared in double, as on the meter's strip: the same progress (50 m or
    // 4950 m of 5000 m) lights the same caps on both screens.
    const double widened = p;
    if (progressCenter) {
        platform::Rect f = progressCenter->frame();
        // The bar grows 1.5 points per percent and stops at 147, reached at 98 percent: half the
        // goal gives 75 points. Under one percent it has no width.
        double width = widened >= 0.01 ? std::min(widened * 100.0 * 1.5, 147.0) : 0.0;
        progressCenter->setFrame(platform::Rect(f.x(), f.y(), width, f.height()));
    }
    // The float nearest 0.01 widens to slightly less than the double 0.01, so exactly 50 m of 5000
    // m leaves this cap unlit; the one nearest 0.99 widens to slightly more, so 4950 m lights the
    // right cap.
    if (progressLeft)
        progressLeft->setHighlighted(widened >= 0.01);
    if (goalProgressLabel) {
        // The label is centred on a point that travels from 89 at no progress to 250 at the full
        // goal. At one half the centre is 80.5 + 89 = 169.5, so a label 40 wide starts at 149.5.
        platform::Rect f = goalProgressLabel->frame();
        goalProgressLabel->setFrame(platform::Rect(
            static_cast<double>(p) * 161.0 - f.width() / 2.0 + 79.0 + 10.0, f.y(), f.width(), f.height()));
    }
    if (progressRight)
        progressRight->setHighlighted(widened > 0.99);
}
