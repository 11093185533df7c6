// The meter's readouts of the current lap and the big display that mirrors one of them.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NumericCasts.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/MeterText.h"

namespace {

constexpr platform::Color kHighlightBlue{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};

void show(platform::Label* label, std::string text) {
    showText(label, std::move(text));
}

void paint(platform::Label* label, const platform::Color& color) {
    if (label)
        label->setTextColor(color);
}

const char* kSpeedKeys[2][2] = {
    // [showPace][isMetric]
    {"meter__ Speed (ml/h)", "meter__ Speed (km/h)"},
    {"meter__ Pace (min/ml)", "meter__ Pace (min/km)"},
};
const char* kAverageKeys[2][2] = {
    {"meter__ Avg. speed (ml/h)", "meter__ Avg. speed (km/h)"},
    {"meter__ Avg. pace (min/ml)", "meter__ Avg. pace (min/km)"},
};
// The big display has room for the longer wording, so mode 4 takes its caption from here instead
// of copying the small label's.
const char* kBigAverageKeys[2][2] = {
    {"meter__ Average speed (ml/h)", "meter__ Average speed (km/h)"},
    {"meter__ Average pace (min/ml)", "meter__ Average pace (min/km)"},
};

// Speed in the user's unit, or pace in decimal minutes per unit (0 for no movement).
float speedOrPace(float kmh, bool pace, bool metric) {
    float speed = metric ? kmh : Converter::kmsToMiles(kmh);
    if (!pace)
        return speed;
    // A metric speed of 7.5 km/h gives 60 / 7.5 = 8 minutes per kilometre. The fraction is
    // decimal, so 5.5 means five and a half minutes. The zero test avoids a division by zero.
    return kmh == 0.0f ? 0.0f : 60.0f / speed;
}

} // namespace

// Steps are refreshed on their own, without recomputing the other readouts. updateBig follows
// because the big display may be mirroring them.
void MeterController::updateCurrentValues() {
    show(stepsLabel, std::to_string(config->currentLapSteps));
    updateBig();
}

// Distance is held in kilometres and time in hours, whatever the user's units; conversion happens
// here, just before display. The small labels are written first, because updateBig copies their
// text.
void MeterController::updateAvgValues() {
    bool metric = config->isMetric();
    float distance = metric ? config->currentLapDistance : Converter::kmsToMiles(config->currentLapDistance);
    show(distanceLabel, meterNumber(static_cast<double>(distance), 3));

    // 3 km in 0.5 h averages 6 km/h. A lap with no time yet gives 0 instead of a division by zero.
    float average =
        config->currentLapTime != 0.0f ? config->currentLapDistance / config->currentLapTime : 0.0f;
    // Below 0.1 km/h the current speed counts as absent, and the lap average is shown in its
    // place.
    float current = config->currentLapSpeed >= 0.1f ? config->currentLapSpeed : average;
    bool pace = config->showPace;

    // One pair of labels serves both heart rate and average speed, so the caption is rewritten
    // together with the value on each update.
    if (config->showHeartrate) {
        show(averageSpeedDescLabel, meterText("meter__ Heartrate (bpm)"));
        show(averageSpeedLabel, std::to_string(config->averageHeartrate));
    } else {
        show(averageSpeedDescLabel, meterText(kAverageKeys[pace][metric]));
        show(averageSpeedLabel, meterNumber(static_cast<double>(speedOrPace(average, pace, metric)), 1));
    }

    if (config->doUseGPS && config->doShowAltitude) {
        show(speedDescLabel, meterText(metric ? "meter__ Altitude (m)" : "meter__ Altitude (f)"));
        // Without a positive vertical accuracy the altitude is not shown as a number. The caption
        // is still set, so N/A stands under the right heading.
        if (config->gpsVAccuracy > 0.0f) {
            // The offset is taken off in metres and the result converted afterwards: 250 with an
            // offset of 40 shows 210 m. An offset in feet would be wrong here.
            float altitude = config->gpsAltitude - config->gpsAltitudeToSubstruct;
            if (!metric)
                altitude = Converter::metersToFeets(altitude);
            show(speedLabel, meterNumber(static_cast<double>(altitude), 0));
        } else {
            show(speedLabel, meterText("meter__ N/A"));
        }
    } else {
        show(speedDescLabel, meterText(kSpeedKeys[pace][metric]));
        show(speedLabel, meterNumber(static_cast<double>(speedOrPace(current, pace, metric)), 1));
    }

    // Truncated, not rounded, and hours are not split off: 1.25 h reads 75:00.
    uint32_t minutes = truncateToUInt32(config->currentLapTime * 60.0f);
    // The whole minutes are taken off the total seconds: 0.53125 h is 31.875 min, so 31 minutes,
    // and 1912.5 - 1860 leaves 52.5 s, shown as 31:52. Below ten seconds a zero is put in front.
    uint32_t seconds =
        truncateToUInt32(config->currentLapTime * 3600.0f + static_cast<float>(minutes) * -60.0f);
    show(totalTimeLabel, std::to_string(minutes) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds));
    show(caloriesTotalLabel, meterNumber(static_cast<double>(config->currentLapCalories), 1));

    updateDailyGoalState();
    updateBig();
}

void MeterController::updateBig() {
    // During a countdown the big labels are left alone, so the readouts do not write over them.
    if (!isNibLoaded || isCountDown)
        return;
    // This correction is written back to the settings, since the shared label now holds the
    // average speed. The mode above 6 handled next is only read as 5 and stays stored as it is.
    if (!config->showHeartrate && config->bigDisplayMode == 6)
        config->bigDisplayMode = 4;
    uint32_t mode = config->bigDisplayMode > 6 ? 5 : config->bigDisplayMode;

    platform::Label* value = nullptr;
    platform::Label* caption = nullptr;
    std::string captionText;
    switch (mode) {
    case 0:
        value = stepsLabel, caption = stepsDescLabel;
        break;
    case 1:
        value = distanceLabel, caption = distanceDescLabel;
        break;
    case 2:
        value = caloriesTotalLabel, caption = caloriesTotalDescLabel;
        break;
    case 3:
        value = totalTimeLabel, caption = totalTimeDescLabel;
        break;
    case 4:
        // Modes 4 and 6 mirror the same label and differ in caption alone. The other modes leave
        // captionText empty and take the small caption's text further down.
        value = averageSpeedLabel, caption = averageSpeedDescLabel;
        captionText = meterText(kBigAverageKeys[config->showPace][config->isMetric()]);
        break;
    case 6:
        value = averageSpeedLabel, caption = averageSpeedDescLabel;
        captionText = meterText("meter__ Heartrate (bpm)");
        break;
    default:
        value = speedLabel, caption = speedDescLabel;
        break;
    }
    if (!config->doUseNewTheme) {
        paint(value, platform::Color::whiteColor());
        paint(caption, kHighlightBlue);
    }
    if (captionText.empty() && caption)
        captionText = caption->text();
    // The text is copied, not computed again, so the big display is only as fresh as the small
    // label. With a missing label it becomes empty.
    show(bigLabel, value ? value->text() : std::string());
    show(bigDescLabel, captionText);
    paint(bigLabel, bigOrigColor);
    paint(bigDescLabel, kHighlightBlue);
}

// Changes the big display in two steps: the labels fade to clear here, and fadeOutBig fades them
// back in. The second step is skipped if the first is cut short.
void MeterController::fadeInBig() {
    for (platform::Label* label : {bigLabel, bigDescLabel})
        if (label)
            label->setAlpha(1.0);
    platform::ViewAnimation::animate(
        {.name = "fadeInBig", .owner = this},
        [this] {
            for (platform::Label* label : {bigLabel, bigDescLabel})
                if (label)
                    label->setAlpha(0.0);
        },
        [this](bool finished) {
            if (finished)
                fadeOutBig();
        });
}

void MeterController::fadeOutBig() {
    // Must run before the fade starts: the labels are clear at this point, so a change of text is
    // not seen as a jump.
    refresh();
    platform::ViewAnimation::animate({.name = "fadeOutBig", .owner = this}, [this] {
        for (platform::Label* label : {bigLabel, bigDescLabel})
            if (label)
                label->setAlpha(1.0);
    });
}
