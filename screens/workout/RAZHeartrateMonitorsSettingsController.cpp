/*
 * Lets the user turn the heart-rate sensor on and off and see what it is doing. The setting in
 * Config drives the display: switch changes and the disclaimer's answer write it, and
 * updateControls() then shows or hides the status parts and rebuilds the table's single row.
 * Notifications and a one-second timer bring in changes made elsewhere. Since notifications are
 * followed from construction on but the controls exist only after the delayed load, the refreshing
 * methods test isNibLoaded or the control they need before touching anything.
 */
#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"

#include "model/Config.h"
#include "model/DeviceHardware.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/more/SettingsSections.h"
#include "screens/workout/MeterText.h"

#include <filesystem>

namespace {

// A first-generation iPod touch cannot read the sensor.
constexpr int32_t kUnsupportedPlatform = 3;

const platform::Color kYellow{1.0, 1.0, 0.0, 1.0};

// A page name from the strings table is used only as a plain file name inside the bundle.
bool isPlainName(const std::string& name) {
    // For example, "issues" passes, "a/b" fails on the slash, and "a..b" fails on the double dot
    // even though it has no separator.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace

RAZHeartrateMonitorsSettingsController::RAZHeartrateMonitorsSettingsController(Config& config_)
    : config(&config_) {
    // These run until deInit(), so either can arrive while no interface is loaded;
    // updateControls() and processHeartbeat() then return without doing anything.
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(this, note::heartSensorMonitorUpdated, [this](auto&) { updateControls(); }));
    m_observers.push_back(
        center.addObserver(this, note::heartBeatDetected, [this](auto&) { processHeartbeat(); }));
}

RAZHeartrateMonitorsSettingsController::~RAZHeartrateMonitorsSettingsController() {
    // Notifications and the pending load are stopped first, so neither can reach the controls that
    // unloadNib() is about to drop.
    deInit();
    unloadNib();
}

// The observers are added only in the constructor, so after this call the screen no longer follows
// sensor changes or beats, even if it appears again.
void RAZHeartrateMonitorsSettingsController::deInit() {
    m_observers.clear();
    m_nibLoad.cancel();
}

void RAZHeartrateMonitorsSettingsController::unloadNib() {
    updateTimer.invalidate();
    // The fade reaches heartIcon through this object, so it is cancelled while the pointer is
    // still set.
    platform::ViewAnimation::cancelAnimations(this);
    // The table shows the row from the interface file without owning it: it lets go first.
    if (isViewLoaded()) {
        sections().clear();
        sections().reloadData();
    }
    table = nullptr;
    // Once the sheet is gone, a late callback about it matches nothing in agreementSheet and
    // cannot count as an answer.
    agreementSheet.reset();
    useHeartSensorMonitorCell = nullptr;
    useHeartSensorMonitorLabel = heartSensorMonitorStatusLabel = useHeartSensorKnownIssuesLabel = nullptr;
    useHeartSensorMonitorSwitch = nullptr;
    useHeartSensorKnownIssuesButton = nullptr;
    heartIcon = nullptr;
    webViewController = nullptr;
    webView = nullptr;
    nib.unload();
    isNibLoaded = false;
}

void RAZHeartrateMonitorsSettingsController::loadView() {
    setView(std::make_unique<SettingsSections>());
}

SettingsSections& RAZHeartrateMonitorsSettingsController::sections() {
    // The cast relies on loadView(), which always makes the view a SettingsSections; giving the
    // controller another kind of view would break every caller.
    return static_cast<SettingsSections&>(view());
}

void RAZHeartrateMonitorsSettingsController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("useHeartSensorMonitorCell", useHeartSensorMonitorCell);
    b.outlet("useHeartSensorMonitorLabel", useHeartSensorMonitorLabel);
    b.outlet("useHeartSensorMonitorSwitch", useHeartSensorMonitorSwitch);
    b.outlet("heartSensorMonitorStatusLabel", heartSensorMonitorStatusLabel);
    b.outlet("useHeartSensorKnownIssuesLabel", useHeartSensorKnownIssuesLabel);
    b.outlet("useHeartSensorKnownIssuesButton", useHeartSensorKnownIssuesButton);
    b.outlet("heartIcon", heartIcon);
    b.outlet("webViewController", webViewController);
    b.outlet("webView", webView);
    b.action("switchChanged", [this](platform::Control& sender) { switchChanged(sender); });
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(sender); });
}

void RAZHeartrateMonitorsSettingsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The interface survives between appearances, so a later one only needs a refresh from the
    // settings, which may have changed meanwhile.
    if (isNibLoaded) {
        updateControls();
        return;
    }
    m_nibLoad.restart([this] { loadNibBackground(); });
}

void RAZHeartrateMonitorsSettingsController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Stopping the old timer first keeps a single one running even if two appearances come without
    // a disappearance between them.
    updateTimer.invalidate();
    updateTimer = platform::Timer::scheduled(1.0, true, [this] { updateStatuses(); });
}

void RAZHeartrateMonitorsSettingsController::viewWillDisappear(bool animated) {
    updateTimer.invalidate();
    ViewController::viewWillDisappear(animated);
}

void RAZHeartrateMonitorsSettingsController::loadNibBackground() {
    if (isNibLoaded)
        return;
    // The interface being loaded contains a web view, so the class is registered before the load
    // has to create one.
    platform::WebView::registerInInterfaces();
    // An interface without the row counts as a failed load, because updateControls() dereferences
    // the cell untested. unloadNib() clears whatever was bound by then, and as isNibLoaded stays
    // false the next appearance tries again.
    if (!nib.load("raz_HeartrateSettings", *this, *this) || !useHeartSensorMonitorCell) {
        unloadNib();
        platform::post(note::hideBusyIndicator);
        return;
    }
    SettingsSections& body = sections();
    table = &body.table();
    table->setBackgroundColor(platform::Color::blackColor());
    body.headerBackground = platform::Color::blackColor();
    // The setting is read at each call rather than captured, so after the switch changes the next
    // reload already gets the new height.
    body.rowHeight = [this](const platform::TableViewCell& cell, int height) {
        return !config->doUseHeartSensorMonitor && &cell == useHeartSensorMonitorCell ? kShortRowHeight
                                                                                      : double(height);
    };
    setTitle(meterText("RAZHeartrateMonitorsSettingsController HR monitor settings"));
    if (DeviceHardware().platformType() == kUnsupportedPlatform) {
        setMeterText(useHeartSensorMonitorLabel,
                     "RAZHeartrateMonitorsSettingsController Sorry, your device\nis not supported");
        if (useHeartSensorMonitorSwitch) {
            useHeartSensorMonitorSwitch->setEnabled(false);
            useHeartSensorMonitorSwitch->setOn(false);
        }
        // The stored setting is turned off as well, not just the switch: the code below and every
        // later refresh take their state from it.
        config->doUseHeartSensorMonitor = false;
    } else {
        setMeterText(useHeartSensorMonitorLabel,
                     "RAZHeartrateMonitorsSettingsController Use heartSensor heartrate monitor sensor");
    }
    setMeterText(useHeartSensorKnownIssuesLabel, "RAZHeartrateMonitorsSettingsController Known issues");
    platform::post(note::hideBusyIndicator);
    // Must come before updateControls(), which returns at once while this is false.
    isNibLoaded = true;
    if (config->doUseHeartSensorMonitor && heartSensorMonitorStatusLabel)
        heartSensorMonitorStatusLabel->setHidden(false);
    // updateControls() never moves the switch, so its starting position is set here from the
    // setting.
    if (useHeartSensorMonitorSwitch)
        useHeartSensorMonitorSwitch->setOn(config->doUseHeartSensorMonitor);
    updateControls();
}

void RAZHeartrateMonitorsSettingsController::updateControls() {
    if (!isNibLoaded)
        return;
    bool inUse = config->doUseHeartSensorMonitor;
    for (platform::View* view : std::initializer_list<platform::View*>{
             heartSensorMonitorStatusLabel, useHeartSensorKnownIssuesLabel, useHeartSensorKnownIssuesButton})
        if (view)
            view->setHidden(!inUse);
    // The hidden flags are settled above; this fills in the text and colour, which the timer also
    // refreshes without rebuilding the table.
    updateStatuses();
    if (webViewController)
        webViewController->setTitle(meterText("RAZHeartrateMonitorsSettingsController Known issues_title"));
    SettingsSections& body = sections();
    // Emptying the table before appending keeps it at one row; without this each refresh would add
    // the same cell again. The reload then applies the row height for the current setting.
    body.clear();
    body.append(*useHeartSensorMonitorCell,
                meterText("RAZHeartrateMonitorsSettingsController heartsensor.com monitor"), kRowHeight);
    body.reloadData();
}

void RAZHeartrateMonitorsSettingsController::updateStatuses() {
    if (!heartSensorMonitorStatusLabel)
        return;
    const char* key = nullptr;
    platform::Color colour;
    if (!config->doUseHeartSensorMonitor) {
        key = "RAZHeartrateMonitorsSettingsController Disabled";
        colour = platform::Color::redColor();
    } else {
        // The cast sends negative values to the default branch too: -1 becomes 4294967295. There
        // the label keeps its last text and colour.
        switch (static_cast<uint32_t>(config->heartSensorMonitorStatus)) {
        case 0:
            key = "RAZHeartrateMonitorsSettingsController Status Unknown";
            colour = platform::Color::whiteColor();
            break;
        case 1:
            key = "RAZHeartrateMonitorsSettingsController Paused";
            colour = kYellow;
            break;
        case 2:
            key = "RAZHeartrateMonitorsSettingsController No hardware connected";
            colour = platform::Color::redColor();
            break;
        case 3:
            key = "RAZHeartrateMonitorsSettingsController Monitoring";
            colour = platform::Color::greenColor();
            break;
        default:
            return;
        }
    }
    heartSensorMonitorStatusLabel->setText(meterText(key));
    heartSensorMonitorStatusLabel->setTextColor(colour);
}

void RAZHeartrateMonitorsSettingsController::switchChanged(platform::Control& sender) {
    platform::post(note::playClick);
    if (&sender != useHeartSensorMonitorSwitch)
        return;
    // Turning off takes effect at once, and turning on does so only if the disclaimer was accepted
    // earlier. Otherwise the setting stays false while the sheet asks, and
    // didDismissWithButtonIndex() decides.
    if (!useHeartSensorMonitorSwitch->isOn()) {
        config->doUseHeartSensorMonitor = false;
        platform::post(note::stopHeartSensorMonitor);
    } else if (config->isHeartSensorHeartrateMonitorAgreementAccepted) {
        startHeartSensor();
    } else {
        // The order of adding fixes the indexes: "Do not agree" becomes 0 and "Agree" becomes 1,
        // matching kDisagreeIndex and kAgreeIndex. Swapping the two calls would make a refusal
        // count as consent.
        agreementSheet = std::make_unique<platform::ActionSheet>(
            meterText("RAZHeartrateMonitorsSettingsController heartSensor_disclaimer"), this);
        agreementSheet->setDestructiveButtonIndex(agreementSheet->addButtonWithTitle(
            meterText("RAZHeartrateMonitorsSettingsController Do not agree")));
        agreementSheet->setCancelButtonIndex(
            agreementSheet->addButtonWithTitle(meterText("RAZHeartrateMonitorsSettingsController Agree")));
        // Cleared for each new sheet, so a tap on an earlier one cannot carry over.
        m_agreeTapped = false;
        agreementSheet->setActionSheetStyle(platform::ActionSheet::Style::Default);
        if (auto* host = config->modalHook.as<platform::ViewController>())
            agreementSheet->showInView(host->view());
    }
    // With the disclaimer still open the setting is false, so this keeps the short row and the
    // hidden status until startHeartSensor() runs.
    updateControls();
}

// Only notes which button was tapped; nothing starts until the sheet has gone. A later tap on
// another button overwrites the note.
void RAZHeartrateMonitorsSettingsController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
    if (&sheet == agreementSheet.get())
        m_agreeTapped = index == kAgreeIndex;
}

void RAZHeartrateMonitorsSettingsController::didDismissWithButtonIndex(platform::ActionSheet& sheet,
                                                                       int index) {
    platform::post(note::playClick);
    if (&sheet != agreementSheet.get())
        return;
    // Both tests are needed: index 1 with no tap recorded is a sheet that was taken away, and it
    // is handled as a refusal.
    if (index == kAgreeIndex && m_agreeTapped) {
        config->isHeartSensorHeartrateMonitorAgreementAccepted = true;
        startHeartSensor();
        return;
    }
    // The setting was never turned on while the sheet was open, so only the switch has to go back.
    if (useHeartSensorMonitorSwitch)
        useHeartSensorMonitorSwitch->setOn(false);
    updateControls();
}

void RAZHeartrateMonitorsSettingsController::startHeartSensor() {
    // Set before the notification goes out, so whoever answers it already finds the sensor marked
    // as in use.
    config->doUseHeartSensorMonitor = true;
    platform::post(note::startHeartSensorMonitor);
    updateControls();
}

void RAZHeartrateMonitorsSettingsController::processHeartbeat() {
    if (!isNibLoaded || !heartIcon)
        return;
    // A beat that comes during the previous fade ends it and starts again from full opacity, so
    // quick beats still show as separate flashes. The owner given to animate() is what lets this
    // call, and unloadNib(), find the fade.
    platform::ViewAnimation::cancelAnimations(this);
    heartIcon->setAlpha(1.0);
    platform::ViewAnimation::animate({.name = "heartbeat", .owner = this},
                                     [this] { heartIcon->setAlpha(0.0); });
}

void RAZHeartrateMonitorsSettingsController::buttonPressed(platform::Control& sender) {
    if (&sender != useHeartSensorKnownIssuesButton)
        return;
    // The page's name comes from the strings table, so each language can name its own page.
    std::string name = meterText("RAZHeartrateMonitorsSettingsController Known_issues_HTML_File");
    std::string path =
        isPlainName(name)
            ? platform::Bundle::main().pathForResource(name, "html", "raz_resources.bundle/html")
            : "";
    // A page the bundle lacks opens nothing rather than an empty or broken page.
    if (path.empty() || !std::filesystem::is_regular_file(path)) {
        platform::warn("RAZHeartrateMonitorsSettingsController: no known-issues page \"" + name + "\"");
        return;
    }
    if (!webViewController || !webView)
        return;
    // The page is loaded before the push, and its title was already set by updateControls().
    webView->loadFile(path);
    if (auto* navigation = navigationController())
        navigation->pushViewController(*webViewController, true);
}
