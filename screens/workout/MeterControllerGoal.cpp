// The meter's daily goal strip: today's progress towards the goal set on the daily goal screen.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/MeterText.h"

#include <cmath>

namespace {

// Moves a view sideways and leaves its height, width and vertical place alone. A null view is
// skipped, as outlets may be unset.
void setX(platform::View* view, double x) {
    if (!view)
        return;
    platform::Rect frame = view->frame();
    frame.origin.x = x;
    view->setFrame(frame);
}

// A goal of 0 counts as no progress instead of dividing by zero. The result may exceed 1: 3000 m
// of a 2000 m goal gives 1.5, which the caller cuts to 1.
float share(float done, float goal) {
    return goal == 0.0f ? 0.0f : done / goal;
}

} // namespace

void MeterController::updateDailyGoalState() {
    if (!isNibLoaded)
        return;
    platform::View* pieces[] = {goalDescLabel, goalProgressLabel, goalFinishLabel, goalProgressBar,
                                progressLeft,  progressRight,     progressCenter,  progressCenterBg};
    auto showPieces = [&](bool visible) {
        for (platform::View* piece : pieces)
            if (piece)
                piece->setHidden(!visible);
    };
    if (isFreeEdition()) {
        showPieces(false);
        return;
    }
    auto write = [this](platform::Label* label, const char* key, float value) {
        (label == goalProgressLabel ? goalProgressText : goalFinishText)
            .show(label, key, static_cast<double>(value));
    };
    const Day* today = config->day.get();
    // Without a day the strip shows zeros. The time is divided by 60 for the minutes goal: 600
    // becomes 10.
    float distance = today ? today->getDistance() : 0.0f;
    float calories = today ? today->getCalories() : 0.0f;
    float minutes = today ? static_cast<float>(today->getTime()) / 60.0f : 0.0f;
    float p = -1.0f;
    switch (config->goalMode) {
    case 1:
        if (config->isMetric()) {
            write(goalProgressLabel, "meter__ %.1f km", distance / 1000.0f);
            write(goalFinishLabel, "meter__ %.1f km", config->goalMetersToPass / 1000.0f);
        } else {
            write(goalProgressLabel, "meter__ %.1f ml", Converter::kmsToMiles(distance / 1000.0f));
            write(goalFinishLabel, "meter__ %.1f ml",
                  Converter::kmsToMiles(config->goalMetersToPass / 1000.0f));
        }
        // Progress is taken from metres in both unit systems, so 5000 of 10000 is 0.5 whether the
        // label reads in km or ml.
        p = share(distance, config->goalMetersToPass);
        break;
    case 2:
        write(goalProgressLabel, "meter__ %.0f Cal", calories);
        write(goalFinishLabel, "meter__ %.0f Cal", config->goalCaloriesToBurn);
        p = share(calories, config->goalCaloriesToBurn);
        break;
    case 3:
        write(goalProgressLabel, "meter__ %.0f min", minutes);
        write(goalFinishLabel, "meter__ %.0f min", config->goalMinutesToAct);
        p = share(minutes, config->goalMinutesToAct);
        break;
    default:
        showPieces(false);
        return;
    }
    showPieces(true);
    if (p > 1.0f)
        p = 1.0f;
    // Written as a negation so that NaN, which fails every comparison, also leaves here. The texts
    // are already updated by then; the bar stays where it was.
    if (!(p >= 0.0f))
        return;

    double labelWidth = goalProgressLabel ? goalProgressLabel->frame().width() : 0.0;
    if (!config->doUseNewTheme) {
        if (goalProgressBar) {
            goalProgressBar->setProgress(p);
            platform::Rect bar = goalProgressBar->frame();
            // Centres the label on the end of the filled part, 7 to the right: a bar at 10, 200
            // wide, at 0.5 with a label 40 wide gives 10 + 100 - 20 + 7 = 97.
            setX(goalProgressLabel, bar.x() + bar.width() * p - labelWidth / 2 + 7.0);
        }
        return;
    }
    // The limits below are compared as doubles: 0.01f widens to just under 0.01 and leaves the
    // left end unlit, while 0.99f widens to just over 0.99 and lights the right one.
    double widened = p;
    if (progressLeft)
        progressLeft->setHighlighted(widened >= 0.01);
    if (progressCenter) {
        platform::Rect middle = progressCenter->frame();
        // The width is 150 times the progress, capped at 147: 0.5 gives 75, and from 0.98 on it no
        // longer grows.
        middle.size.width =
            widened >= 0.01 ? std::fmin(static_cast<float>(widened * 100.0 * 1.5), 147.0f) : 0.0;
        progressCenter->setFrame(middle);
    }
    setX(goalProgressLabel, p * 161.0 - labelWidth / 2 + 79.0 + 10.0);
    if (progressRight)
        progressRight->setHighlighted(widened > 0.99);
}
