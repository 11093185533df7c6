/*
 * Runs the settings screen of the pacer: a mode control, a wheel for the target, two check boxes
 * and a slider for the tolerated difference. Config holds the state; the handlers write the user's
 * choice there, and refresh() draws the controls from it again. The interface is loaded on the
 * first appearance, and refresh() does nothing until that has worked. Speed and pace are two views
 * of the same pacerSpeed, kept in km/h, so miles exist only on the way to and from the controls.
 * The wheel asks this class for its rows and titles, which depend on the mode and the units.
 */
#include "engine/pacer/PacerController.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

// These values are the segment indexes of the mode control and are stored in config->pacerMode as
// they are, so they must keep the order of the titles in loadInterface().
constexpr uint32_t kOff = 0;
constexpr uint32_t kSpeed = 1;
constexpr uint32_t kPace = 2;
constexpr uint32_t kRate = 3;

// With 271 rows the rate wheel runs from 30 to 300 steps a minute.
constexpr int kLowestRate = 30;
constexpr int kRateRows = 271;
constexpr int kLowestPace = 2;
constexpr int kLowestSpeed = 1;
constexpr int kTenthRows = 10;

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// Tenths of a figure, rounded: 4.8 stored as 4.7999 is still 48 tenths. -1 for a figure that
// has no tenths to show (negative, infinite, not a number).
long tenthsOf(float value) {
    // Written as a negation so that a NaN, which fails every comparison, is turned away too. The
    // upper limit also keeps the product within the range of a long.
    if (!(value >= 0.0f) || value > 1e6f)
        return -1;
    return std::lround(static_cast<double>(value) * 10.0);
}

// Tenths of a pace, cut as the wheel shows it: 11.76 min/km is 11.7. A thousandth of a tenth of
// slack keeps a picked pace whose speed was stored as a float (7.0 min/km is 8.5714 km/h, which
// reads back as 6.99999) on its own row.
long cutTenthsOf(float value) {
    if (!(value >= 0.0f) || value > 1e6f)
        return -1;
    return static_cast<long>(std::floor(static_cast<double>(value) * 10.0 + 1e-3));
}

// A view can be unhidden itself and still be out of sight through a hidden parent, so the whole
// chain of superviews is checked.
bool isShown(const platform::View& view) {
    for (const platform::View* v = &view; v; v = v->superview()) {
        if (v->isHidden())
            return false;
    }
    return true;
}

} // namespace

PacerController::PacerController(Config& config) : config(&config) {}

PacerController::~PacerController() {
    // The picker may outlive this screen's interface by nothing, but never call back into it.
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDataSource(nullptr);
    }
}

void PacerController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_rootView);
    b.outlet("mode", mode);
    b.outlet("picker", picker);
    b.outlet("turnOffOnStandingIcon", turnOffOnStandingIcon);
    b.outlet("turnOffOnStandingLabel", turnOffOnStandingLabel);
    b.outlet("onlyIfDiffersForIcon", onlyIfDiffersForIcon);
    b.outlet("onlyIfDiffersForLabel", onlyIfDiffersForLabel);
    b.outlet("onlyIfDiffersForSlider", onlyIfDiffersForSlider);
    b.outlet("onlyIfDiffersForValueLabel", onlyIfDiffersForValueLabel);
    b.outlet("bg", bg);
    b.action("segmentedControlChanged",
             [this](platform::Control& sender) { segmentedControlChanged(sender); });
    b.action("sliderChanged", [this](platform::Control& sender) { sliderChanged(sender); });
}

void PacerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A load that failed leaves isNibLoaded false, so the next appearance tries again.
    if (!isNibLoaded)
        loadInterface();
    refresh();
}

// Loads the interface and fills in what does not change afterwards: texts, segment titles and the
// tick image. Outlets are checked for null one by one, so an interface without some of them still
// works with the rest. isNibLoaded is set only after the load has succeeded, since refresh()
// relies on it.
void PacerController::loadInterface() {
    auto loaded = platform::InterfaceLoader::load("raz_Pacer", *this);
    if (!loaded) {
        platform::warn("PacerController: " + loaded.error().message);
        return;
    }
    m_interface = std::move(*loaded);
    if (m_rootView)
        setHostedView(m_rootView);
    if (config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    setTitle(text("pacer__ Pacer"));
    isNibLoaded = true;
    if (turnOffOnStandingLabel)
        turnOffOnStandingLabel->setText(text("pacer__ Turn off on standing:"));
    if (onlyIfDiffersForLabel)
        onlyIfDiffersForLabel->setText(text("pacer__ Only if differs for:"));
    if (mode) {
        const char* titles[] = {"pacer__ Off", "pacer__ Speed", "pacer__ Pace", "pacer__ Rate"};
        for (int i = 0; i < 4; ++i)
            mode->setTitle(text(titles[i]), i);
    }
    // The tick is the highlighted image of the icon, so refresh() checks or clears a box with
    // setHighlighted() alone.
    const auto checked = platform::Image::imageNamed("raz_checkbox_checked.png");
    for (platform::ImageView* icon : {turnOffOnStandingIcon, onlyIfDiffersForIcon}) {
        if (icon)
            icon->setHighlightedImage(checked);
    }
}

// Brings the controls in line with config and can be called at any time, also before the interface
// is loaded. Off hides everything but the mode control; in the other modes the slider and its
// value show only while the "differs" box is ticked.
void PacerController::refresh() {
    if (!isNibLoaded)
        return;
    const uint32_t pacerMode = config->pacerMode;
    if (mode)
        mode->setSelectedSegmentIndex(static_cast<int>(pacerMode));
    platform::View* all[] = {picker,
                             turnOffOnStandingLabel,
                             onlyIfDiffersForLabel,
                             onlyIfDiffersForValueLabel,
                             onlyIfDiffersForSlider,
                             turnOffOnStandingIcon,
                             onlyIfDiffersForIcon};
    if (pacerMode == kOff) {
        for (platform::View* view : all) {
            if (view)
                view->setHidden(true);
        }
        return;
    }
    for (platform::View* view : {static_cast<platform::View*>(turnOffOnStandingIcon),
                                 static_cast<platform::View*>(onlyIfDiffersForIcon),
                                 static_cast<platform::View*>(turnOffOnStandingLabel),
                                 static_cast<platform::View*>(onlyIfDiffersForLabel)}) {
        if (view)
            view->setHidden(false);
    }
    if (turnOffOnStandingIcon)
        turnOffOnStandingIcon->setHighlighted(config->pacerTurnOffOnStanding);
    const bool differs = config->pacerOnlyIfDiffersFor;
    if (onlyIfDiffersForSlider)
        onlyIfDiffersForSlider->setHidden(!differs);
    if (onlyIfDiffersForValueLabel)
        onlyIfDiffersForValueLabel->setHidden(!differs);
    if (onlyIfDiffersForIcon)
        onlyIfDiffersForIcon->setHighlighted(differs);
    if (differs)
        updateValueLabel();

    if (mode)
        mode->setSelectedSegmentIndex(static_cast<int>(pacerMode));
    if (!picker)
        return;
    picker->setHidden(false);
    // The delegate is taken off while the data source is set, so that it gets no calls in between.
    // The reload has to come before selectStoredTarget(), because the number of rows changes with
    // the mode and the units and the selection is clamped to it.
    picker->setDelegate(nullptr);
    picker->setDataSource(this);
    picker->setDelegate(this);
    picker->reloadAllComponents();
    selectStoredTarget();
}

// Selects the rows of the stored target. A target outside the wheel shows at its nearest end.
void PacerController::selectStoredTarget() {
    const uint32_t pacerMode = config->pacerMode;
    const bool metric = config->isMetric();
    const float speed = config->pacerSpeed;
    if (pacerMode == kRate) {
        // The cap keeps the conversion to int in range for a huge stored rate; the clamp then
        // shows it as the last row. A rate of 180 lands on row 150, a rate of 20 on row 0.
        const int rate = static_cast<int>(std::min<uint32_t>(config->pacerRate, 100000));
        selectClamped(rate - kLowestRate, 0);
        return;
    }
    if (pacerMode == kPace) {
        // From the speed as stored, not rounded to a tenth first: a picked pace of 7,0 min/km is
        // stored as 8.571 km/h, which rounded reads 8.6 and reopens as 6,9, a pace the user never
        // picked (a wrong figure). The tenth of the pace is cut, as written.
        const float v = metric ? speed : Converter::kmsToMiles(speed);
        // At 12 km/h the pace is 60 / 12 = 5.0, so 50 tenths select row 3 (the title 5) and row 0.
        // A speed of zero has no pace; the -1 then leads to the first row of both wheels, 2.0.
        const long tenths = v > 0.0f ? cutTenthsOf(60.0f / v) : -1;
        selectClamped(tenths < 0 ? -kLowestPace : static_cast<int>(tenths / 10) - kLowestPace, 0);
        selectClamped(tenths < 0 ? 0 : static_cast<int>(tenths % 10), 1);
        return;
    }
    if (pacerMode == kSpeed) {
        const float v =
            metric ? Converter::roundUp(speed, 1) : Converter::roundUp(Converter::kmsToMiles(speed), 1);
        const long tenths = tenthsOf(v);
        // 4.8 km/h gives 48 tenths: row 3, whose title is 4, and row 8 of the tenths.
        selectClamped(tenths < 0 ? 0 : static_cast<int>(tenths / 10) - kLowestSpeed, 0);
        selectClamped(tenths < 0 ? 0 : static_cast<int>(tenths % 10), 1);
    }
}

// Expects a picker, which refresh() has checked before it gets here. An empty component is left
// alone, as std::clamp needs an upper bound no lower than the 0 below it.
void PacerController::selectClamped(int row, int component) {
    const int rows = picker->numberOfRowsInComponent(component);
    if (rows <= 0)
        return;
    picker->selectRow(std::clamp(row, 0, rows - 1), component, false);
}

// No picker, or a negative row for no selection, counts as the first row.
int PacerController::selectedRow(int component) const {
    return picker ? std::max(0, picker->selectedRowInComponent(component)) : 0;
}

void PacerController::segmentedControlChanged(platform::Control&) {
    post(note::playClick);
    if (!mode || mode->selectedSegmentIndex() < 0)
        return;
    const auto selected = static_cast<uint32_t>(mode->selectedSegmentIndex());
    // Compares with the old mode, so it must run before pacerMode is overwritten. The processor is
    // started or stopped only on the way out of or into Off; a change from Speed to Pace sends
    // just pacerStateChanged.
    if (selected == kOff && config->pacerMode != kOff)
        post(note::stopPacerProcessor);
    else if (selected != kOff && config->pacerMode == kOff)
        post(note::startPacerProcessor);
    config->pacerMode = selected;
    post(note::pacerStateChanged);
    refresh();
}

void PacerController::sliderChanged(platform::Control&) {
    if (!onlyIfDiffersForSlider)
        return;
    const float value = onlyIfDiffersForSlider->value();
    // Rates are whole numbers: a slider at 12.7 is stored as 12, and updateValueLabel() then moves
    // the slider to 12. The bounds keep the conversion defined, since a negative, NaN or huge
    // float has no uint32_t value. In the other modes the difference is stored in km/h whatever
    // the units shown.
    if (config->pacerMode == kRate)
        config->pacerRateDifference = value > 0.0f ? static_cast<uint32_t>(std::min(value, 1e6f)) : 0u;
    else
        config->pacerDifference = value;
    updateValueLabel();
}

// Writes the tolerance in the unit of the mode and sets the slider to match. The slider has two
// scales, 10 to 100 for rates and 0.5 to 5 for speeds, so its limits are set before its value.
void PacerController::updateValueLabel() {
    if (!onlyIfDiffersForValueLabel || !onlyIfDiffersForSlider)
        return;
    const uint32_t pacerMode = config->pacerMode;
    const bool metric = config->isMetric();
    const float difference = config->pacerDifference;
    if (pacerMode == kSpeed) {
        const float shown = metric ? difference : Converter::kmsToMiles(difference);
        onlyIfDiffersForValueLabel->setText(
            platform::format(text(metric ? "pacer__ %.1f km/h" : "pacer__ %.1f mi/h"), shown));
    } else if (pacerMode == kPace) {
        // The tolerance is a speed, so in Pace it is shown as the minutes gained by going that
        // much faster: at 10 km/h with a tolerance of 2 it is 60 / 10 - 60 / 12 = 1.0 min/km. For
        // miles both speeds are converted before the division, because the difference of two paces
        // does not scale like a speed.
        float s = config->pacerSpeed;
        float faster = difference + s;
        if (!metric) {
            s = Converter::kmsToMiles(s);
            faster = Converter::kmsToMiles(faster);
        }
        // No tolerance, or no speed to take a pace of: no difference to show.
        const float minutes =
            difference == 0.0f || !(s > 0.0f) || !(faster > 0.0f) ? 0.0f : 60.0f / s - 60.0f / faster;
        onlyIfDiffersForValueLabel->setText(
            platform::format(text(metric ? "pacer__ %.1f min/km" : "pacer__ %.1f min/mi"), minutes));
    } else if (pacerMode == kRate) {
        onlyIfDiffersForValueLabel->setText(
            platform::format(text("pacer__ %u s/min"), config->pacerRateDifference.load()));
        onlyIfDiffersForSlider->setMinimumValue(10.0f);
        onlyIfDiffersForSlider->setMaximumValue(100.0f);
        onlyIfDiffersForSlider->setValue(static_cast<float>(config->pacerRateDifference.load()));
        return;
    } else {
        return;
    }
    onlyIfDiffersForSlider->setMinimumValue(0.5f);
    onlyIfDiffersForSlider->setMaximumValue(5.0f);
    onlyIfDiffersForSlider->setValue(difference);
}

// Rate is one wheel; speed and pace have a second one for the tenths. Off, or a stored mode
// outside the four, gives an empty picker.
int PacerController::numberOfComponentsInPickerView(platform::PickerView&) {
    switch (config->pacerMode) {
    case kRate:
        return 1;
    case kSpeed:
    case kPace:
        return 2;
    default:
        return 0;
    }
}

int PacerController::numberOfRowsInComponent(platform::PickerView&, int component) {
    const bool metric = config->isMetric();
    const uint32_t pacerMode = config->pacerMode;
    if (pacerMode == kRate)
        return component == 0 ? kRateRows : 0;
    if (pacerMode != kSpeed && pacerMode != kPace)
        return 0;
    if (component == 1)
        return kTenthRows;
    if (component != 0)
        return 0;
    // The wheels cover about the same span in both units: paces run from 2 to 61 min/km or 2 to 97
    // min/mi, speeds from 1 to 30 km/h or 1 to 18 mi/h. The casts cut the fraction, so 18.6 miles
    // make 18 rows.
    if (pacerMode == kPace)
        return metric ? 60 : static_cast<int>(60.0f / Converter::kmsToMiles(1.0f));
    return metric ? 30 : static_cast<int>(Converter::kmsToMiles(30.0f));
}

std::string PacerController::titleForRow(platform::PickerView&, int row, int component) {
    const bool metric = config->isMetric();
    // A negative row would wrap to a huge number as unsigned, so it is raised to 0 first.
    const auto r = static_cast<unsigned>(std::max(row, 0));
    switch (config->pacerMode) {
    case kRate:
        return component == 0 ? platform::format(text("pacer__ %u steps/min"), r + kLowestRate)
                              : std::string();
    case kPace:
        if (component == 0)
            return platform::format("%u", r + kLowestPace);
        // The tenths wheel carries the separator and the unit, so that the two titles read as one
        // figure, such as 4 and ,8 km/h.
        return platform::format(text(metric ? "pacer__ ,%u min/km" : "pacer__ .%u min/mi"), r);
    case kSpeed:
        if (component == 0)
            return platform::format("%u", r + kLowestSpeed);
        return platform::format(text(metric ? "pacer__ ,%u km/h" : "pacer__ .%u mi/h"), r);
    default:
        return {};
    }
}

double PacerController::widthForComponent(platform::PickerView&, int component) {
    switch (config->pacerMode) {
    case kRate:
        return component == 0 ? 170 : 0;
    case kPace:
        return component == 0 ? 45 : component == 1 ? 120 : 0;
    case kSpeed:
        return component == 0 ? 45 : component == 1 ? 100 : 0;
    default:
        return 0;
    }
}

// The row and component passed in are ignored: a target is made of both wheels, so both are read
// again. Rows 5 and 0 in Pace mean 7.0 minutes, stored as 60 / 7 = 8.5714 km/h, or converted from
// miles first. The lowest pace is 2.0, so the division never meets a zero. The row offsets must
// match those in titleForRow() and selectStoredTarget().
void PacerController::didSelectRow(platform::PickerView&, int, int) {
    const bool metric = config->isMetric();
    const int row0 = selectedRow(0);
    const int row1 = selectedRow(1);
    switch (config->pacerMode) {
    case kRate:
        config->pacerRate = static_cast<uint32_t>(row0 + kLowestRate);
        break;
    case kPace: {
        const double pace = row0 + 2.0 + row1 / 10.0;
        const auto speed = static_cast<float>(60.0 / pace);
        config->pacerSpeed = metric ? speed : Converter::milesToKms(speed);
        break;
    }
    case kSpeed: {
        const auto speed = static_cast<float>(row0 + 1.0 + row1 / 10.0);
        config->pacerSpeed = metric ? speed : Converter::milesToKms(speed);
        break;
    }
    default:
        break;
    }
}

// A tap on the icon or on its label flips the box. refresh() follows because the "differs" box
// also shows or hides the slider and its value.
void PacerController::touchesEnded(const platform::Touch& touch) {
    const auto on = [&](platform::View* icon, platform::View* label) {
        return (icon && checkTouchView(*icon, touch)) || (label && checkTouchView(*label, touch));
    };
    if (on(onlyIfDiffersForIcon, onlyIfDiffersForLabel)) {
        config->pacerOnlyIfDiffersFor = !config->pacerOnlyIfDiffersFor;
        post(note::playClick);
        refresh();
    }
    if (on(turnOffOnStandingIcon, turnOffOnStandingLabel)) {
        config->pacerTurnOffOnStanding = !config->pacerTurnOffOnStanding;
        post(note::playClick);
        refresh();
    }
}

bool PacerController::checkTouchView(const platform::View& view, const platform::Touch& touch) const {
    // A hidden check box is not there to be ticked: in Off a tap where one lies would flip a
    // setting the user cannot see, and click as if something had happened.
    if (!isShown(view))
        return false;
    // The point is relative to the view itself, so the test runs from 0 to its size, edges
    // included.
    const platform::Point p = touch.locationInView(view);
    const platform::Size size = view.bounds().size;
    return p.x >= 0 && p.x <= size.width && p.y >= 0 && p.y <= size.height;
}
