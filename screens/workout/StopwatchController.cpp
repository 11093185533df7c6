/*
 * Drives the alarm screen, where the user picks calories, distance or active time, sets a target
 * on a wheel, and starts, stops or resets the run. Targets, progress, mode and state live in
 * Config; the wheel and labels only show them. User actions write Config, post
 * stopwatchSettingsUpdated so that the timer's owner can react, and then call refresh, which
 * brings the controls in line with Config. Between actions, statsUpdated redraws the progress
 * alone. The picker callbacks branch on the stored mode, so a change of mode has to be followed by
 * a reload of the wheel.
 */
#include "screens/workout/StopwatchController.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"

#include <algorithm>
#include <cmath>

namespace {

// The mode numbers as Config stores them. They are also the segment indices and the cases in
// Stopwatch's target test, so the three have to agree.
constexpr uint32_t kCalories = 0;
constexpr uint32_t kDistance = 1;
constexpr uint32_t kActiveTime = 2;

// Row r stands for 10r + 10, so 1000 rows cover 10 to 10,000 Cal.
constexpr int kCalorieRows = 1000;
constexpr int kKilometreRows = 101;
constexpr int kTenthRows = 10;
// Row r stands for 5r + 10, so the last row, 198, is 1000 minutes.
constexpr int kMinuteRows = 199;

// 100 km is about 62.1 miles, cut to 62, plus one row for zero: the wheel offers 0 to 62 whole
// miles.
int mileRows() {
    return static_cast<int>(truncateToUInt32(Converter::kmsToMiles(100.0f))) + 1;
}

// Rows from stored figures that an edited settings file may have made anything: out-of-range
// values stand on the wheel's nearest end (the wheel holds rows to its ends).
int row(float value) {
    return truncateToInt32(static_cast<double>(value));
}

} // namespace

StopwatchController::StopwatchController(Config& config_) : config(&config_) {}

StopwatchController::~StopwatchController() {
    m_observers.clear();
    // The wheel holds pointers back to this object; clearing them keeps it from asking a destroyed
    // screen for rows.
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDataSource(nullptr);
    }
}

void StopwatchController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", nib.rootView);
    b.outlet("picker", picker);
    b.outlet("modeControl", modeControl);
    b.outlet("startButton", startButton);
    b.outlet("resetButton", resetButton);
    b.outlet("pregressLabel", pregressLabel);
    b.outlet("progressBar", progressBar);
    b.outlet("bg", bg);
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(sender); });
    b.action("segmentedControlChanged",
             [this](platform::Control& sender) { segmentedControlChanged(sender); });
}

void StopwatchController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The set-up runs only on an appearance that loads the interface, so returning to a loaded
    // screen does not add a second observer. A failed load is tried again at the next appearance.
    if (!nib.isLoaded() && nib.load("raz_Stopwatch", *this, *this)) {
        if (config->doUseNewTheme && bg)
            bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
        if (modeControl) {
            modeControl->setTitle(meterText("alarm__ Activity"), 2);
            modeControl->setTitle(meterText("alarm__ Distance"), 1);
            modeControl->setTitle(meterText("alarm__ Calories_Stopwatch"), 0);
        }
        if (resetButton)
            resetButton->setTitle(meterText("alarm__ Reset"));
        setTitle(meterText("more__ Alarm"));
        m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            this, note::statsUpdated, [this](auto&) { updateStats(); }));
    }
    // Needed on each appearance, not just the first: the unit or the alarm's state may have
    // changed while the screen was away.
    refresh();
}

// Clears the given mode's progress if it already meets the target, and tells whether it did.
// Without this a running alarm would go off at the next tick: 300 Cal burned against a target just
// lowered to 200. The caller decides whether the alarm also stops.
bool StopwatchController::zeroMetProgress(uint32_t kind) {
    // Ordered comparisons: a NaN never meets the target.
    switch (kind) {
    case kCalories:
        if (!(config->stopWatchCaloriesBurned >= config->stopWatchCaloriesRequired))
            return false;
        config->stopWatchCaloriesBurned = 0.0f;
        return true;
    case kDistance:
        if (!(config->stopWatchMetersPassed >= config->stopWatchMetersRequired))
            return false;
        config->stopWatchMetersPassed = 0.0f;
        return true;
    case kActiveTime:
        if (!(config->stopWatchActiveTimeSpent / 60.0f >= config->stopWatchActiveTimeRequired))
            return false;
        config->stopWatchActiveTimeSpent = 0.0f;
        return true;
    default:
        return false;
    }
}

void StopwatchController::didSelectRow(platform::PickerView& pickerView, int, int) {
    auto r0 = static_cast<float>(std::max(pickerView.selectedRowInComponent(0), 0));
    auto r1 = static_cast<float>(std::max(pickerView.selectedRowInComponent(1), 0));
    uint32_t kind = config->stopWatchMode;
    switch (kind) {
    case kCalories:
        // Row 24 gives 250 Cal. titleForRow uses the same formula and selectTargetRows its
        // inverse, so the three have to change together.
        config->stopWatchCaloriesRequired = 10.0f * r0 + 10.0f;
        break;
    case kDistance:
        // The target is stored in metres in either unit: rows 5 and 3 give 5300 m, or for 5.3
        // miles about 8530 m.
        config->stopWatchMetersRequired =
            config->isMetric() ? (r0 + r1 * 0.1f) * 1000.0f
                               : (Converter::milesToKms(r0) + Converter::milesToKms(r1 / 10.0f)) * 1000.0f;
        break;
    case kActiveTime:
        config->stopWatchActiveTimeRequired = r0 * 5.0f + 10.0f;
        break;
    default:
        return;
    }
    // A target that is already met stops the alarm instead of completing it. A distance of 0 is
    // met even by zero progress, so choosing it stops the alarm too.
    if (zeroMetProgress(kind))
        config->stopWatchState = 0;
    platform::post(note::stopwatchSettingsUpdated);
    refresh();
}

void StopwatchController::segmentedControlChanged(platform::Control& sender) {
    platform::post(note::playClick);
    if (&sender != modeControl)
        return;
    // A negative index, meaning no segment is selected, becomes mode 0 instead of wrapping to a
    // huge unsigned number.
    config->stopWatchMode = static_cast<uint32_t>(std::max(modeControl->selectedSegmentIndex(), 0));
    if (config->stopWatchState == 1) {
        // Unlike a new target, a new mode leaves the alarm running, from zero if that mode's
        // target was already met. The exception is a distance under one metre, which clearing
        // cannot help: a target of 0 would be met again at the next tick.
        zeroMetProgress(config->stopWatchMode);
        if (config->stopWatchMode == kDistance && config->stopWatchMetersRequired < 1.0f)
            config->stopWatchState = 0;
    }
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDelegate(this);
        // Distance has two components and the other modes one, so the wheel has to ask for its
        // layout again.
        picker->reloadAllComponents();
    }
    platform::post(note::stopwatchSettingsUpdated);
    refresh();
}

void StopwatchController::buttonPressed(platform::Control& sender) {
    if (&sender == startButton) {
        switch (config->stopWatchState) {
        case 0:
        case 2:
            // A start, and a restart after completion, always begin from zero.
            config->stopWatchCaloriesBurned = 0.0f;
            config->stopWatchMetersPassed = 0.0f;
            config->stopWatchActiveTimeSpent = 0.0f;
            config->stopWatchState = 1;
            break;
        case 1:
            config->stopWatchState = 0;
            break;
        default:
            // Only an edited settings file holds another state: the progress it has is kept.
            break;
        }
        // A distance target under one metre cannot be started.
        if (config->stopWatchState == 1 && config->stopWatchMode == kDistance &&
            config->stopWatchMetersRequired < 1.0f)
            config->stopWatchState = 0;
    } else if (&sender == resetButton) {
        // Clears the progress of all three modes but leaves a running alarm running. A completed
        // one returns to 0, which hides its label and bar in refresh.
        config->stopWatchCaloriesBurned = 0.0f;
        config->stopWatchMetersPassed = 0.0f;
        config->stopWatchActiveTimeSpent = 0.0f;
        if (config->stopWatchState == 2)
            config->stopWatchState = 0;
    }
    platform::post(note::playClick);
    // Stopwatch hears this and starts its timer if the state is now 1; a state of 0 it notices at
    // its next tick.
    platform::post(note::stopwatchSettingsUpdated);
    refresh();
}

// Turns the stored target back into wheel rows, the inverse of didSelectRow.
void StopwatchController::selectTargetRows() {
    if (!picker)
        return;
    // The unit setting may have changed since the wheel last asked for its rows.
    picker->reloadAllComponents();
    switch (config->stopWatchMode) {
    case kCalories:
        // 250 Cal gives (250 - 10) / 10 = row 24; a stored 0 gives row -1, which ends up on the
        // first row.
        picker->selectRow(row((config->stopWatchCaloriesRequired - 10.0f) / 10.0f), 0, false);
        break;
    case kDistance: {
        float k = config->stopWatchMetersRequired / 1000.0f;
        if (!config->isMetric())
            k = Converter::kmsToMiles(k);
        int whole = row(k);
        // row() cuts off decimals, so the fraction is rounded to a tenth first: 0.29999 would
        // otherwise land on tenth row 2 instead of 3.
        int tenth = row(Converter::roundUp(std::fmod(k, 1.0f), 1) * 10.0f);
        // A tenth that rounds up to 10 carries into the whole unit, in miles and in kilometres
        // alike, or the wheel would stand a unit short (a wrong figure) or on a tenth row past
        // its last: a whole number of miles comes back from metres just under it (7 mi as
        // 6.9999995), and a 0.6-mile target (965.6 m) read in kilometres is 0.97, tenth 10.
        // On the last whole row the wheel keeps its nearest end.
        const int wholeRows = config->isMetric() ? kKilometreRows : mileRows();
        if (tenth >= kTenthRows && whole < wholeRows - 1) {
            ++whole;
            tenth = 0;
        }
        picker->selectRow(whole, 0, false);
        picker->selectRow(tenth, 1, false);
        break;
    }
    case kActiveTime:
        picker->selectRow(row((config->stopWatchActiveTimeRequired - 10.0f) / 5.0f), 0, false);
        break;
    default:
        break;
    }
}

void StopwatchController::refresh() {
    if (!nib.isLoaded())
        return;
    // The cap keeps a huge stored mode from turning into a negative index in the cast to int.
    if (modeControl)
        modeControl->setSelectedSegmentIndex(static_cast<int>(std::min(config->stopWatchMode, 1000u)));
    selectTargetRows();
    if (startButton)
        startButton->setTitle(meterText(config->stopWatchState == 1 ? "alarm__ Pause" : "alarm__ Start"));
    bool stopped = config->stopWatchState == 0;
    if (pregressLabel)
        pregressLabel->setHidden(stopped);
    if (progressBar)
        progressBar->setHidden(stopped);
    updateStats();
}

// Runs on each statsUpdated as well as from refresh, so it leaves the wheel alone: selecting rows
// here would pull it back to the stored target while the user turns it.
void StopwatchController::updateStats() {
    if (!nib.isLoaded())
        return;
    // A completed alarm shows a full bar and fixed text whatever the counters hold, so the figures
    // below are skipped.
    if (config->stopWatchState == 2) {
        if (pregressLabel) {
            pregressLabel->setText(meterText("alarm__ Completed!"));
            pregressLabel->setTextColor(platform::Color::redColor());
        }
        if (progressBar)
            progressBar->setProgress(1.0f);
        if (resetButton)
            resetButton->setEnabled(true);
        return;
    }
    std::string text = meterText("alarm__ Current progress: ");
    float done = 0.0f;
    float target = 0.0f;
    bool metric = config->isMetric();
    switch (config->stopWatchMode) {
    case kCalories:
        done = config->stopWatchCaloriesBurned;
        target = config->stopWatchCaloriesRequired;
        text += platform::localizedFormat(meterText("alarm__ %.0f of %.0f Calories"), done, target);
        break;
    case kDistance: {
        done = config->stopWatchMetersPassed / 1000.0f;
        target = config->stopWatchMetersRequired / 1000.0f;
        // Only the text is converted to miles. The bar divides kilometres by kilometres, and that
        // ratio is the same in either unit.
        float shownDone = metric ? done : Converter::kmsToMiles(done);
        float shownTarget = metric ? target : Converter::kmsToMiles(target);
        text += platform::localizedFormat(
            meterText(metric ? "alarm__ %.1f of %.1f km" : "alarm__ %.1f of %.1f ml"), shownDone,
            shownTarget);
        break;
    }
    case kActiveTime:
        done = config->stopWatchActiveTimeSpent / 60.0f;
        target = config->stopWatchActiveTimeRequired;
        text += platform::localizedFormat(meterText("alarm__ %.0f of %.0f min"), done, target);
        break;
    default:
        // A negative target marks an unknown mode, and the test below then leaves the bar as it
        // was.
        target = -1.0f;
        break;
    }
    // A distance target can be 0, which would divide by zero; the bar then stays empty.
    if (progressBar && target >= 0.0f)
        progressBar->setProgress(target == 0.0f ? 0.0f : done / target);
    if (pregressLabel) {
        pregressLabel->setText(text);
        pregressLabel->setTextColor(platform::Color::greenColor());
    }
}

int StopwatchController::numberOfComponentsInPickerView(platform::PickerView&) {
    switch (config->stopWatchMode) {
    case kCalories:
    case kActiveTime:
        return 1;
    case kDistance:
        return 2;
    default:
        // An unknown stored mode gets an empty wheel, and didSelectRow ignores it in the same way.
        return 0;
    }
}

int StopwatchController::numberOfRowsInComponent(platform::PickerView&, int component) {
    switch (config->stopWatchMode) {
    case kCalories:
        return component == 0 ? kCalorieRows : 0;
    case kDistance:
        // The unit decides the number of whole rows, 101 for kilometres or mileRows() for miles,
        // so a unit change needs a reload before rows are selected.
        if (component == 0)
            return config->isMetric() ? kKilometreRows : mileRows();
        return component == 1 ? kTenthRows : 0;
    case kActiveTime:
        return component == 0 ? kMinuteRows : 0;
    default:
        return 0;
    }
}

std::string StopwatchController::titleForRow(platform::PickerView&, int r, int component) {
    auto value = static_cast<uint32_t>(std::max(r, 0));
    bool metric = config->isMetric();
    switch (config->stopWatchMode) {
    case kCalories:
        return platform::localizedFormat(meterText("alarm__ %u Cal"), 10 * value + 10);
    case kDistance:
        if (component == 0)
            return platform::localizedFormat(meterText(metric ? "alarm__ %u km" : "alarm__ %u ml"), value);
        // Tenths read as metres in metric, row 3 as "300 m", and as a decimal of a mile otherwise,
        // ".3".
        return metric ? platform::localizedFormat(meterText("alarm__ %u m"), 100 * value)
                      : platform::localizedFormat(".%u", value);
    case kActiveTime:
        return platform::localizedFormat(meterText("alarm__ %u min"), 5 * value + 10);
    default:
        return {};
    }
}

double StopwatchController::widthForComponent(platform::PickerView&, int component) {
    switch (config->stopWatchMode) {
    case kCalories:
        return 120.0;
    case kDistance:
        // The metric tenths, such as "300 m", need the full width; the short ".3" of miles fits a
        // narrower column.
        return component == 0 || config->isMetric() ? 80.0 : 60.0;
    case kActiveTime:
        return 100.0;
    default:
        return 0.0;
    }
}
