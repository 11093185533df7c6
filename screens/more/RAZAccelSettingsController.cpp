/*
 * Runs the accelerometer settings table, the calibration page pushed from it and the tips page
 * behind that. The controls are built once, shortly after the first appearance, and then refilled
 * from the shared Config, which holds the actual settings. A user's change goes from the control
 * into Config; switches also post a notification that comes back to the constructor's observer and
 * rebuilds the table, while sliders update only their own value. Raw samples arrive as
 * notifications and are drawn on the calibration graph. The control fields are plain pointers into
 * views owned elsewhere, so they are valid only between loading and unloading.
 */
#include "screens/more/RAZAccelSettingsController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/web/WebView.h"
#include "screens/more/BundledPage.h"
#include "screens/more/GraphView.h"
#include "screens/more/SettingsSections.h"

#include <algorithm>

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// Modes 0, 3 and 7 tune walking alone: the jog and run sliders, the kind selector and the tips
// button are hidden for them.
bool isLiteMode(int32_t mode) {
    return mode == 0 || mode == 3 || mode == 7;
}

// The delay before the controls are built, in seconds, and the values a switch sets when its
// feature is turned on.
constexpr double kNibLoadDelay = 0.2;
constexpr float kWarningMinutes = 2.0f;
constexpr float kIdleHours = 2.0f;

} // namespace

// The slider shows sensitivity, which runs against the threshold: further right means a lower
// threshold. With the range 0.2 to 3.0, the right end gives (3.0 - 3.0 + 0.2) / 2 = 0.1 and the
// left end gives 1.5.
float RAZAccelSettingsController::thresholdForSlider(float value, float minimum, float maximum) {
    return ((maximum - value) + minimum) / 2.0f;
}

// The exact inverse of thresholdForSlider for the same range, apart from rounding; change the two
// together, or a slider will jump when it is refilled. With 0.2 to 3.0, a threshold of 0.3 puts
// the slider at 3.0 - 0.6 + 0.2 = 2.6.
float RAZAccelSettingsController::sliderForThreshold(float threshold, float minimum, float maximum) {
    return (maximum + (-2.0f * threshold)) + minimum;
}

// The observers live as long as the controller, not its controls, so they can fire before the
// controls exist or after they are unloaded. That is why updateControls and updateAccelStatus
// check for this first.
RAZAccelSettingsController::RAZAccelSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(this, note::accelSettingsChanged, [this](auto&) { updateControls(); }));
    m_observers.push_back(
        center.addObserver(this, note::accelStatusUpdated, [this](auto&) { updateAccelStatus(); }));
    // A memory warning and a move to the background are handled alike.
    for (auto name : {platform::ApplicationNotifications::kDidReceiveMemoryWarning,
                      platform::ApplicationNotifications::kDidEnterBackground})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { releaseMemory(); }));
}

// The pages and controls go with the members.
RAZAccelSettingsController::~RAZAccelSettingsController() {
    deInit();
}

// The callbacks capture this, so they are dropped before the members they use are destroyed.
// Calling it again does no harm, as the list and the raw data observer are then already empty.
void RAZAccelSettingsController::deInit() {
    m_observers.clear();
    m_rawData.reset();
}

// Undoes loadNibBackground, so that the next appearance builds everything again. Raw samples are
// cut off and isNibLoaded is cleared first, which keeps the update methods away from controls that
// are about to go.
void RAZAccelSettingsController::unloadNib() {
    m_rawData.reset();
    isNibLoaded = false;
    // The button is a member and outlives the page, so it is detached here and its action, which
    // captures this, is cleared.
    navigationItem().rightBarButtonItem = nullptr;
    calibrateButton.setAction(nullptr);
    calibrationResetButton.setAction(nullptr);
    resetCalibrationConfirm.reset();
    // These pointers own nothing. They are cleared because the cells and controls behind them go
    // with the table view and the calibration page; accelStatusLabel also serves as the loaded
    // check in updateAccelStatus.
    statusCell = pauseBeforeStartCell = lockWarningCell = idleShutdownCell = accelNotificationsCell = nullptr;
    accelStatusLabel = do5SecPauseDescLabel = deviceLockWarningDescLabel = deviceLockTimeoutLabel = nullptr;
    calibrationGraph = nullptr;
    idleTimeoutDescLabel = idleTimeoutValueLabel = notifyOnQuitDescLabel = nullptr;
    do5SecPauseSwitch = deviceLockWarningSwitch = idleTimeoutSwitch = notifyOnQuitSwitch = nullptr;
    soundCalibrationSwitch = nullptr;
    deviceLockTimeoutSlider = idleTimeoutSlider = nullptr;
    calibrationTypeControl = nullptr;
    sliderWalkSensitivity = sliderJogSensitivity = sliderRunSensitivity = nullptr;
    tresHoldLabel = accelValueLabel = nullptr;
    calibrationHelpButton = nullptr;
    calibrationDescLabel = nullptr;
    sliderWalkSensitivityLabel = sliderJogSensitivityLabel = sliderRunSensitivityLabel = nullptr;
    calibrationController.reset();
    // The tips page's outlets go with it.
    calibrationTipsController = nullptr;
    // The outlets point into the objects held by m_tipsPage, so they are cleared before it is
    // released. An empty m_tipsPage also makes the next opening load the interface again.
    calibrationTipsTitle = nullptr;
    calibrationTipsWebView = nullptr;
    m_tipsPage.reset();
    // The table's data source is the view itself: it goes with the view.
    if (isViewLoaded())
        setView(nullptr);
}

void RAZAccelSettingsController::loadView() {
    setView(std::make_unique<SettingsSections>());
}

// The cast holds only because loadView installs a SettingsSections; a different root view there
// would make it invalid.
SettingsSections& RAZAccelSettingsController::sections() {
    return static_cast<SettingsSections&>(view());
}

// The delayed half of the first appearance. Rows and calibration page must both exist before
// isNibLoaded is set, because updateControls uses controls of both without checking them one by
// one.
void RAZAccelSettingsController::loadNibBackground() {
    if (isNibLoaded)
        return;
    setTitle(text("meter__ Accelerometer"));
    sections().background().setImage(platform::Image::imageNamed("raz_stridebar_body_background.png"));
    loadSettingsRows();
    calibrateButton.setTitle(text("more__ Calibrate"));
    calibrateButton.setAccessibilityIdentifier("calibrateButton");
    calibrateButton.setAction([this](platform::BarButtonItem&) { openCalibration(); });
    navigationItem().rightBarButtonItem = &calibrateButton;
    loadCalibrationPage();
    // Registered once, with the pages: a second appearance must not draw every sample twice.
    m_rawData = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::newRawAccelData, [this](auto&) { updateCalibrationGraph(); });
    // Set before the call to updateControls, which returns at once while this is false and would
    // leave the new controls unfilled.
    isNibLoaded = true;
    platform::post(note::hideBusyIndicator);
    updateControls();
}

// Creates the cells and their controls but puts none of them in the table; buildSections decides
// which rows appear and how tall they are.
void RAZAccelSettingsController::loadSettingsRows() {
    using S = SettingsSections;
    SettingsSections& body = sections();
    // The casts rely on each handler being attached only to controls of its own class.
    auto onSwitch = [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); };
    auto onSlider = [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); };
    // A description on the left, its switch on the right, both in the row's first 53 points, so
    // that a row without its slider keeps them whole.
    auto addSwitchRow = [&](platform::TableViewCell& cell, const char* key, const char* identifier,
                            platform::Label*& desc, double height) {
        // desc is a reference to one of the controller's pointer fields, so the new label is
        // stored there directly.
        desc = S::addLabel(cell, {10, 2, 216, height}, 13, text(key));
        // The switch is centred on its description: for a height of 50 its top is 2 + (50 - 28) /
        // 2 = 13, and for 61 it is 18.5.
        auto* sw = S::addControl(cell, std::make_unique<platform::Switch>(),
                                 {232, 2 + (height - 28) / 2, 76, 28}, identifier);
        sw->addTarget(this, onSwitch, platform::ControlEvent::ValueChanged);
        return sw;
    };
    auto addSlider = [&](platform::TableViewCell& cell, const char* identifier, float minimum,
                         float maximum) {
        // Placed at 58, below the 53 points of a collapsed row, and so needs the row's 96 point
        // height to fit.
        auto* slider =
            S::addControl(cell, std::make_unique<platform::Slider>(), {112, 58, 196, 28}, identifier);
        slider->setMinimumValue(minimum);
        slider->setMaximumValue(maximum);
        slider->addTarget(this, onSlider, platform::ControlEvent::ValueChanged);
        return slider;
    };

    statusCell = &body.makeCell("statusCell");
    accelStatusLabel = S::addLabel(*statusCell, {10, 10, 300, 50}, 22);
    accelStatusLabel->setFont(platform::Font::boldSystemFontOfSize(22));
    accelStatusLabel->setTextAlignment(platform::TextAlignment::Center);

    pauseBeforeStartCell = &body.makeCell("pauseBeforeStartCell");
    do5SecPauseSwitch = addSwitchRow(*pauseBeforeStartCell, "meter__ Do 5 seconds countdown",
                                     "do5SecPauseSwitch", do5SecPauseDescLabel, 50);

    // A switch row with a delay under it: the value on the left of its slider.
    struct DelayRow {
        // The references let one loop fill the controller's own fields. They still write through
        // although the table of rows is const.
        platform::TableViewCell*& cell;
        const char* name;
        const char* key;
        const char* switchId;
        platform::Switch*& sw;
        platform::Label*& desc;
        platform::Label*& value;
        platform::Slider*& slider;
        const char* sliderId;
        float minimum, maximum;
    };
    // The ranges are in the units of the settings, minutes for the lock warning and hours for the
    // idle shutdown. Both start above zero, since zero stands for off and is set by the switch.
    const DelayRow delays[] = {
        {lockWarningCell, "lockWarningCell", "meter__ Detect and alert if accelerometer is blocked",
         "deviceLockWarningSwitch", deviceLockWarningSwitch, deviceLockWarningDescLabel,
         deviceLockTimeoutLabel, deviceLockTimeoutSlider, "deviceLockTimeoutSlider", 1.0f, 30.0f},
        {idleShutdownCell, "idleShutdownCell", "meter__ Meter will be paused if no steps\nwere detected",
         "idleTimeoutSwitch", idleTimeoutSwitch, idleTimeoutDescLabel, idleTimeoutValueLabel,
         idleTimeoutSlider, "idleTimeoutSlider", 0.25f, 8.0f},
    };
    for (const DelayRow& row : delays) {
        // The cell must be stored first, as the calls below add their views to it.
        row.cell = &body.makeCell(row.name);
        row.sw = addSwitchRow(*row.cell, row.key, row.switchId, row.desc, 49);
        row.value = S::addLabel(*row.cell, {10, 58, 98, 28}, 15);
        row.slider = addSlider(*row.cell, row.sliderId, row.minimum, row.maximum);
    }

    accelNotificationsCell = &body.makeCell("accelNotificationsCell");
    notifyOnQuitSwitch =
        addSwitchRow(*accelNotificationsCell, "more__ Immediately alert when quit\napplication",
                     "notifyOnQuitSwitch", notifyOnQuitDescLabel, 61);
}

// Builds the calibration page from top to bottom, with calibration.y as the running position. The
// page is owned by calibrationController, while the control fields only point into it.
void RAZAccelSettingsController::loadCalibrationPage() {
    auto onSwitch = [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); };
    auto onSlider = [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); };
    calibrationController = std::make_unique<MorePage>();
    MorePage& calibration = *calibrationController;
    calibration.setTitle(text("more__ Calibration"));
    calibration.view().setBackgroundColor(platform::Color::blackColor());
    // Everything fits above the tab bar (367 points under the navigation bar), the tips button
    // included: each slider shares its row with its caption.
    calibrationGraph =
        calibration.view().addSubview(std::make_unique<GraphView>(platform::Rect{{0, 0}, {320, 120}}));
    calibrationGraph->setAccessibilityIdentifier("calibrationGraph");
    calibrationGraph->setIsAccessibilityElement(true);
    calibrationGraph->setAccessibilityLabel(text("more__ calibrationGraph"));
    // The legend of the graph's two lines, in their colours.
    auto legend = [&](double x, const char* key, platform::Color colour) {
        auto label = std::make_unique<platform::Label>(platform::Rect{{x, 122}, {150, 18}});
        label->setText(text(key));
        label->setTextColor(colour);
        label->setFont(platform::Font::systemFontOfSize(13));
        return calibration.view().addSubview(std::move(label));
    };
    // Channel 0 is the threshold and channel 1 the measured value, in the order
    // updateCalibrationGraph passes them; swapping either side would make the legend wrong.
    tresHoldLabel = legend(12, "meter__ Treshold value", GraphView::channelColour(0));
    accelValueLabel = legend(160, "meter__ Accelerometer value", GraphView::channelColour(1));
    // The legend ends at 122 + 18 = 140, so the controls start just below it.
    calibration.y = 144.0;
    calibrationTypeControl = calibration.addControl(
        std::make_unique<platform::SegmentedControl>(
            platform::Rect{},
            std::vector<std::string>{text("more__ Walk"), text("more__ Jog"), text("more__ Run")}),
        "calibrationTypeControl", 28.0);
    // Walk is selected at the start, which matches the walk slider being the only one enabled
    // below.
    calibrationTypeControl->setSelectedSegmentIndex(0);
    calibrationTypeControl->addTarget(
        this,
        [this](platform::Control& c) {
            segmentedControlChanged(static_cast<platform::SegmentedControl&>(c));
        },
        platform::ControlEvent::ValueChanged);
    // Read once while the page is built: a later change of mode does not show or hide the selector
    // and sliders until the page is built again.
    const bool lite = isLiteMode(config->mode);
    calibrationTypeControl->setHidden(lite);
    // Pointers to the fields, so that the loop can both store the new views and compare them with
    // the walk slider afterwards.
    struct {
        const char* key;
        const char* id;
        platform::Slider** field;
        platform::Label** caption;
    } sliders[] = {
        {"more__ Walk sensitivity", "sliderWalkSensitivity", &sliderWalkSensitivity,
         &sliderWalkSensitivityLabel},
        {"more__ Jog sensitivity", "sliderJogSensitivity", &sliderJogSensitivity, &sliderJogSensitivityLabel},
        {"more__ Run sensitivity", "sliderRunSensitivity", &sliderRunSensitivity,
         &sliderRunSensitivityLabel}};
    for (auto& s : sliders) {
        auto label = std::make_unique<platform::Label>(platform::Rect{{12, calibration.y}, {124, 24}});
        label->setText(text(s.key));
        label->setTextColor(platform::Color::whiteColor());
        label->setFont(platform::Font::systemFontOfSize(13));
        // Beside its slider; and a "J" that hangs left of its first letter stays whole.
        label->setTextAlignment(platform::TextAlignment::Right);
        *s.caption = calibration.view().addSubview(std::move(label));
        auto slider = std::make_unique<platform::Slider>(platform::Rect{{140, calibration.y}, {168, 24}});
        slider->setAccessibilityIdentifier(s.id);
        *s.field = calibration.view().addSubview(std::move(slider));
        // Advances for hidden rows too, so the controls below keep the same place in every mode.
        calibration.y += 28.0;
        (*s.field)->setMinimumValue(0.2f);
        (*s.field)->setMaximumValue(3.0f);
        (*s.field)->addTarget(this, onSlider, platform::ControlEvent::ValueChanged);
        if (lite && *s.field != sliderWalkSensitivity) {
            (*s.caption)->setHidden(true);
            (*s.field)->setHidden(true);
        }
    }
    // The walk pair is the one the first segment tunes.
    for (auto& s : sliders) {
        (*s.field)->setEnabled(*s.field == sliderWalkSensitivity);
        (*s.caption)->setEnabled(*s.field == sliderWalkSensitivity);
    }
    soundCalibrationSwitch = calibration.addSwitchRow(text("more__ Steps sound"), "soundCalibrationSwitch");
    soundCalibrationSwitch->addTarget(this, onSwitch, platform::ControlEvent::ValueChanged);
    calibrationHelpButton =
        calibration.addButton(text("RAZAccelSettingsController Information"), "calibrationHelpButton", 28.0);
    calibrationHelpButton->addTarget(
        this, [this](platform::Control&) { openCalibrationTips(); }, platform::ControlEvent::TouchUpInside);
    // The page's own description, under everything else, in the space left above the tab bar.
    calibrationDescLabel = calibration.addLabel("Set the red line just under each step's peak.", 16.0);
    calibrationDescLabel->setFont(platform::Font::systemFontOfSize(12));
    calibrationResetButton.setTitle(text("more__ Reset"));
    calibrationResetButton.setAccessibilityIdentifier("calibrationResetButton");
    // Asks before resetting: the thresholds change only in didDismissWithButtonIndex, once the
    // sheet reports its first button.
    calibrationResetButton.setAction([this](platform::BarButtonItem&) {
        platform::post(note::playClick);
        // Kept in a member so that the sheet outlives this callback and can be recognised when it
        // is dismissed.
        resetCalibrationConfirm =
            std::make_unique<platform::ActionSheet>(text("more__ Reset calibration settings?"), this);
        // Must be added first: index 0 is written out both in the next line and in
        // didDismissWithButtonIndex as the reset button.
        resetCalibrationConfirm->addButtonWithTitle(text("more__ Reset"));
        resetCalibrationConfirm->setDestructiveButtonIndex(0);
        resetCalibrationConfirm->setCancelButtonIndex(
            resetCalibrationConfirm->addButtonWithTitle(text("more__ Cancel")));
        // Shown over the controller held in modalHook if there is one, otherwise over this
        // screen's own view.
        auto* host = config->modalHook.as<platform::ViewController>();
        resetCalibrationConfirm->showInView(host ? host->view() : view());
    });
    calibration.navigationItem().rightBarButtonItem = &calibrationResetButton;
}

// The first appearance shows the busy indicator and puts off the building by 0.2 seconds;
// loadNibBackground hides the indicator when it is done. Later appearances only refill the
// controls from Config.
void RAZAccelSettingsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!isNibLoaded) {
        // A load is already waiting, so a second appearance within the delay neither queues
        // another nor shows the indicator again.
        if (m_nibLoad.pendingCount() > 0)
            return;
        platform::post(note::showBusyIndicator);
        m_nibLoad.performAfterDelay(kNibLoadDelay, [this] { loadNibBackground(); });
        return;
    }
    updateControls();
    platform::post(note::accelSettingsChanged);
}

// Ends what openCalibration started: back on the settings table, raw samples are no longer needed
// and the step sound is turned off.
void RAZAccelSettingsController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    platform::post(note::stopRawAccelerometer);
    config->playCalibrationSound = false;
    isViewVisible = true;
}

void RAZAccelSettingsController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    ViewController::viewWillDisappear(animated);
}

// Starts the raw samples that feed the graph, then shows the page. Without the built page there is
// nothing to push, so it returns before starting them.
void RAZAccelSettingsController::openCalibration() {
    if (!isNibLoaded)
        return;
    platform::post(note::startRawAccelerometer);
    if (auto* stack = navigationController()) {
        const auto& shown = stack->viewControllers();
        // A page already on the stack is not pushed a second time, as a quick double tap would
        // otherwise do.
        if (std::find(shown.begin(), shown.end(), calibrationController.get()) == shown.end())
            stack->pushViewController(*calibrationController, true);
    }
}

// Ties the names used in the interface file to the fields, so a renamed outlet must be changed in
// both places.
void RAZAccelSettingsController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("calibrationTipsController", calibrationTipsController);
    b.outlet("calibrationTipsTitle", calibrationTipsTitle);
    b.outlet("calibrationTipsWebView", calibrationTipsWebView);
}

// Loads the tips interface on first use and keeps it in m_tipsPage for later openings. If loading
// fails, m_tipsPage stays empty and the next tap tries again.
void RAZAccelSettingsController::openCalibrationTips() {
    if (!m_tipsPage) {
        // The custom view classes are registered before the interface that may name them is
        // loaded.
        platform::WebView::registerInInterfaces();
        GraphView::registerInInterfaces();
        auto loaded = platform::InterfaceLoader::load("raz_AccelSettings", *this);
        if (!loaded)
            return;
        m_tipsPage = std::move(*loaded);
        if (calibrationTipsController)
            calibrationTipsController->setTitle(text("more__ Calibration tips"));
    }
    // An interface can load without supplying these outlets, so they are checked on each opening
    // before use.
    if (!calibrationTipsController || !calibrationTipsWebView)
        return;
    bundledpage::loadOnce(*calibrationTipsWebView, "more__ calibration_tips");
    if (auto* stack = navigationController()) {
        const auto& shown = stack->viewControllers();
        if (std::find(shown.begin(), shown.end(), calibrationTipsController) == shown.end())
            stack->pushViewController(*calibrationTipsController, true);
    }
}

// Copies Config into the controls and rebuilds the table. It is safe to call at any time, since it
// does nothing until the controls are built.
void RAZAccelSettingsController::updateControls() {
    if (!isNibLoaded)
        return;
    const Config& c = *config;
    buildSections();
    soundCalibrationSwitch->setOn(c.playCalibrationSound);
    // Uses the slider's own range, as sliderChanged does, so that a threshold survives the way to
    // the slider and back.
    auto place = [](platform::Slider* slider, float threshold) {
        slider->setValue(sliderForThreshold(threshold, slider->minimumValue(), slider->maximumValue()));
    };
    place(sliderWalkSensitivity, c.avg_thresh);
    // The editions that detect walking only have no other kinds to tune, nor tips for them.
    calibrationHelpButton->setHidden(isLiteMode(c.mode));
    if (!isLiteMode(c.mode)) {
        place(sliderJogSensitivity, c.avg_threshJog);
        place(sliderRunSensitivity, c.avg_threshRun);
    }
    updateAccelStatus();
}

// Refills the table from Config. Clearing it drops the arrangement, not the cells, which are
// appended again with heights that fit the current settings.
void RAZAccelSettingsController::buildSections() {
    const Config& c = *config;
    SettingsSections& body = sections();
    body.clear();
    // The status row is left out for gpsStatus 0 and 1; its label still exists and can be updated
    // while the row is absent.
    if (c.gpsStatus != 0 && c.gpsStatus != 1)
        body.append(*statusCell, text("meter__ Accelerometer status"), 70);
    body.append(*pauseBeforeStartCell, text("meter__ Pause before start"), 54);
    do5SecPauseSwitch->setOn(c.doPauseBeforeStart);
    // The timeout doubles as the on/off state: 0 is off, any other value is on and is the number
    // of minutes.
    const bool warning = c.lockDetectorTimeout != 0;
    body.append(*lockWarningCell, text("more__ Device lock warning"), warning ? 96 : 53);
    deviceLockWarningSwitch->setOn(warning);
    // In the collapsed row of 53 points the slider and label, placed at 58, would lie outside it,
    // so they are hidden as well.
    deviceLockTimeoutSlider->setHidden(!warning);
    deviceLockTimeoutLabel->setHidden(!warning);
    if (warning) {
        deviceLockTimeoutSlider->setValue(float(c.lockDetectorTimeout));
        deviceLockTimeoutLabel->setText(
            platform::localizedFormat(text("meter__ %u min"), unsigned(c.lockDetectorTimeout)));
    }
    // Zero, negative or not a number: off.
    const bool idle = c.idleTimeout > 0.0f;
    body.append(*idleShutdownCell, text("meter__ Idle shutdown"), idle ? 96 : 53);
    idleTimeoutSwitch->setOn(idle);
    idleTimeoutSlider->setHidden(!idle);
    idleTimeoutValueLabel->setHidden(!idle);
    if (idle) {
        idleTimeoutSlider->setValue(c.idleTimeout);
        idleTimeoutValueLabel->setText(
            platform::localizedFormat(text("meter__ %.2f hours"), double(c.idleTimeout)));
    }
    // Location in full use keeps the application running in the background: nothing to alert.
    const bool quitRow = !(c.doesSupportGPS() && c.backgroundSupported && c.allowedToUseGPS() && c.doUseGPS);
    // When the row is left out, the stored notifyOnQuit keeps its value and the row shows it again
    // once it returns.
    if (quitRow) {
        body.append(*accelNotificationsCell, text("meter__ Notifications"), 65);
        notifyOnQuitSwitch->setOn(c.notifyOnQuit);
    }
    // Last, so that the table is drawn from the complete set of rows.
    body.reloadData();
}

// Called on its own for each status change, so that the label changes without rebuilding the
// table.
void RAZAccelSettingsController::updateAccelStatus() {
    if (!accelStatusLabel)
        return;
    struct Status {
        platform::Color colour;
        const char* key;
    };
    static const Status kStatuses[] = {
        {platform::Color::whiteColor(), "meter__ Paused"},
        {platform::Color::whiteColor(), "meter__ Online"},
        {platform::Color::greenColor(), "meter__ Online"},
        {platform::Color::redColor(), "meter__ Offline"},
        {platform::Color{1.0, 1.0, 0.0, 1.0}, "meter__ Overriden by GPS"},
    };
    // Statuses count from 1 and the table from 0: status 3 takes entry 2, a green "Online". Zero
    // or anything above 5 leaves the previous text and colour in place.
    const uint32_t status = config->accelStatus;
    if (status < 1 || status > 5)
        return;
    accelStatusLabel->setTextColor(kStatuses[status - 1].colour);
    accelStatusLabel->setText(text(kStatuses[status - 1].key));
}

void RAZAccelSettingsController::updateCalibrationGraph() {
    if (!isNibLoaded)
        return;
    // The first segment is walk and the second jog; any other index falls to run, as in
    // segmentedControlChanged.
    const int kind = calibrationTypeControl->selectedSegmentIndex() + 1;
    const float threshold =
        kind == 2 ? config->avg_threshJog : (kind == 1 ? config->avg_thresh : config->avg_threshRun);
    const float raw = config->acclRaw;
    // Both values go through the same mapping, 2v - 3, so the two lines can be compared directly.
    // A value of 1.5 lands on 0, and the walk default of 0.3 on -2.4.
    const float x = (threshold + threshold) - 3.0f;
    const float y = (raw + raw) - 3.0f;
    calibrationGraph->addX(double(x), double(y), 5.0, 5.0, 5.0);
}

// Writes a moved slider straight into Config. No notification is posted, so the table is not
// rebuilt under the finger during a drag, and the value labels are updated here instead.
void RAZAccelSettingsController::sliderChanged(platform::Slider& sender) {
    const float value = sender.value();
    if (&sender == sliderWalkSensitivity)
        config->avg_thresh = thresholdForSlider(value, sender.minimumValue(), sender.maximumValue());
    else if (&sender == sliderJogSensitivity)
        config->avg_threshJog = thresholdForSlider(value, sender.minimumValue(), sender.maximumValue());
    else if (&sender == sliderRunSensitivity)
        config->avg_threshRun = thresholdForSlider(value, sender.minimumValue(), sender.maximumValue());
    else if (&sender == deviceLockTimeoutSlider) {
        // Whole minutes, truncated toward zero; NaN, negatives and values past the largest
        // unsigned become 0 or the largest, where a plain cast is undefined.
        config->lockDetectorTimeout = truncateToUInt32(double(value));
        deviceLockTimeoutLabel->setText(
            platform::localizedFormat(text("meter__ %u min"), unsigned(config->lockDetectorTimeout)));
    } else if (&sender == idleTimeoutSlider) {
        // Kept as a fraction of hours, unlike the lock warning: a slider at 5.9 there stores 5
        // minutes.
        config->idleTimeout = value;
        idleTimeoutValueLabel->setText(
            platform::localizedFormat(text("meter__ %.2f hours"), double(config->idleTimeout)));
    }
}

// Stores the new state, then posts the change, which reaches updateControls through the
// constructor's observer. This is what makes a delay row grow or shrink when its switch is
// flipped.
void RAZAccelSettingsController::switchChanged(platform::Switch& sender) {
    platform::post(note::playClick);
    const bool on = sender.isOn();
    if (&sender == notifyOnQuitSwitch)
        config->notifyOnQuit = on;
    else if (&sender == soundCalibrationSwitch)
        config->playCalibrationSound = on;
    else if (&sender == do5SecPauseSwitch)
        config->doPauseBeforeStart = on;
    else if (&sender == deviceLockWarningSwitch)
        config->lockDetectorTimeout = on ? uint32_t(kWarningMinutes) : 0u;
    else if (&sender == idleTimeoutSwitch)
        config->idleTimeout = on ? kIdleHours : 0.0f;
    platform::post(note::accelSettingsChanged);
}

// Enables only the slider and caption of the chosen kind. The graph needs no call here, as it
// reads the selected segment with each new sample.
void RAZAccelSettingsController::segmentedControlChanged(platform::SegmentedControl& sender) {
    platform::post(note::playClick);
    if (&sender != calibrationTypeControl)
        return;
    const int kind = sender.selectedSegmentIndex() + 1;
    sliderWalkSensitivity->setEnabled(kind == 1);
    sliderWalkSensitivityLabel->setEnabled(kind == 1);
    sliderJogSensitivity->setEnabled(kind == 2);
    sliderJogSensitivityLabel->setEnabled(kind == 2);
    sliderRunSensitivity->setEnabled(kind != 1 && kind != 2);
    sliderRunSensitivityLabel->setEnabled(kind != 1 && kind != 2);
}

void RAZAccelSettingsController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    // Only the first button of the current sheet resets; cancelling, or the end of some other
    // sheet, changes nothing.
    if (&sheet != resetCalibrationConfirm.get() || buttonIndex != 0)
        return;
    // The default thresholds; on the 0.2 to 3.0 sliders they show as 2.6, 1.4 and 0.4, which
    // updateControls sets below.
    config->avg_thresh = 0.3f;
    config->avg_threshJog = 0.9f;
    config->avg_threshRun = 1.4f;
    updateControls();
}
