/*
 * Runs the GPS settings screen: it builds the rows shortly after the first appearance and then
 * mirrors the Config in them. The handlers of the controls and sheets write to the Config, and
 * nearly all finish in updateControls, which refreshes the texts and has buildSections choose the
 * rows anew; GPS notifications take the same path. Turning GPS off, turning the idle timeout off
 * and turning the accelerometer override on wait for a confirmation. The cell and control pointers
 * hold only while isNibLoaded is true, so updateControls and the keyboard functions test it first.
 */
#include "screens/more/GMPGPSSettingsController.h"

#include "model/BaseAltitude.h"
#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "screens/more/SettingsSections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

constexpr platform::Color kYellow{1.0, 1.0, 0.0, 1.0};
constexpr double kNibLoadDelay = 0.2;

// A description on the left of a row, its switch on the right.
constexpr double kDescWidth = 216.0;
// Descriptions start at x 10 and end at 226, which leaves 6 points before the switch. y is
// relative to the cell.
platform::Rect switchFrame(double y) {
    return {232, y, 76, 28};
}

// A base altitude typed in the unit shown, in metres as stored: whatever is typed, within what the
// settings file holds, so that the next launch does not take it for damage.
float baseAltitudeOfTyped(float typed, bool metric) {
    // The limit is applied after the conversion, so it is the same altitude in either unit.
    const float metres = metric ? typed : Converter::feetsToMeters(typed);
    return std::clamp(metres, -kBaseAltitudeLimit, kBaseAltitudeLimit);
}

} // namespace

// The observers are registered before there are any rows, so a location update or a keyboard can
// arrive while the screen is unbuilt or unloaded. Their handlers then return early on isNibLoaded.
GMPGPSSettingsController::GMPGPSSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {note::gpsUpdated, note::gpsStatusUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { updateControls(); }));
    for (auto name : {platform::ApplicationNotifications::kDidReceiveMemoryWarning,
                      platform::ApplicationNotifications::kDidEnterBackground})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { releaseMemory(); }));
    // The field reports no start of editing; the keyboard it brings up names it.
    m_observers.push_back(center.addObserver(this, platform::Keyboard::kWillShow, [this](auto&) {
        // The room comes before the scroll: without the larger bottom inset a row near the end of
        // the table could not be brought to the top.
        makeRoomForKeyboard(true);
        if (platform::TextField* field = platform::Keyboard::shared().field())
            textFieldDidBeginEditing(*field);
    }));
    m_observers.push_back(center.addObserver(this, platform::Keyboard::kWillHide,
                                             [this](auto&) { makeRoomForKeyboard(false); }));
}

// The observers go before the rows, so that notifications do not arrive while the view is being
// taken down.
GMPGPSSettingsController::~GMPGPSSettingsController() {
    deInit();
    unloadNib();
}

void GMPGPSSettingsController::deInit() {
    m_observers.clear();
}

// Returns the screen to its unbuilt state; the next viewWillAppear schedules a fresh build. Every
// pointer into the view is cleared before the view itself goes, and a new cell or control needs
// its line here as well.
void GMPGPSSettingsController::unloadNib() {
    // First, so that the keyboard leaving with the altitude field finds no rows to make room in.
    isNibLoaded = false;
    m_editingAltitude = false;
    m_keyboardRoom = 0.0;
    navigationItem().rightBarButtonItem = nullptr;
    // The button is a member and outlives the view, so its action is removed by hand;
    // loadNibBackground sets it again.
    resetButton.setAction(nullptr);
    gpsStatusCell = minimalRouteCell = useGPSCell = idleShutDownCell = showAltitudeCell = nullptr;
    baseAltitudeCell = overrideAccelCell = notificationsCell = gpsNoteCell = nullptr;
    gpsStatusLabel = hAccuracyLabel = minimalDiameterValueLabel = minimalDiameterDescLabel = nullptr;
    useGPSDescLabel = idleTimeoutDescLabel = idleTimeoutValueLabel = showAltitudeDescLabel = nullptr;
    commonAltitudeDescLabel = commonAltitudeUnitsLabel = altitudeLabel = calculatedAltitudeLabel = nullptr;
    gpsOverridesAccelDescLabel = notifyOnGPSLostDescLabel = notifyOnBadGPSDescLabel = gpsNoteLabel = nullptr;
    useGPSSwitch = idleTimeoutSwitch = showAltitudeSwitch = gpsOverridesAccelSwitch = nullptr;
    notifyOnGPSLostSwitch = notifyOnBadGPSSwitch = nullptr;
    idleTimeoutSlider = nullptr;
    commonAltitudeTextField = nullptr;
    // The table, its cells and the three section lists are the view's.
    if (isViewLoaded())
        setView(nullptr);
}

// Estimates a route diameter in metres from legs in kilometres: the mean leg, divided by 0.618034,
// doubled and multiplied by 1000. Legs averaging 0.01 km give about 32 m. An empty list gives 0
// and avoids dividing by a count of zero.
float GMPGPSSettingsController::minimalRouteDiameter(const std::vector<float>& legKilometres) {
    if (legKilometres.empty())
        return 0.0f;
    const float mean =
        std::accumulate(legKilometres.begin(), legKilometres.end(), 0.0f) / float(legKilometres.size());
    return (mean / 0.618034f) * 2.0f * 1000.0f;
}

void GMPGPSSettingsController::loadView() {
    setView(std::make_unique<SettingsSections>());
}

SettingsSections& GMPGPSSettingsController::sections() {
    // The cast holds because loadView makes the view a SettingsSections; a view of another type
    // would break every use of this function.
    return static_cast<SettingsSections&>(view());
}

// Creates each cell with its controls once, whether or not its row will be shown. The cells are
// not listed here: buildSections does that on every refresh and reuses them.
void GMPGPSSettingsController::loadNibBackground() {
    if (isNibLoaded)
        return;
    SettingsSections& body = sections();
    setTitle(text("meter__ GPS"));
    if (config->doUseNewTheme || config->mode == 0)
        body.background().setImage(platform::Image::imageNamed("raz_stridebar_body_background.png"));
    // The height passed to append is that of the full row; this callback lets rowHeight answer
    // with less while part of the row is hidden.
    body.rowHeight = [this](const platform::TableViewCell& cell, int height) {
        return rowHeight(cell, height);
    };
    // One handler serves all the switches and tells them apart by address. It captures just this
    // and can be stored with them, while addSwitch captures locals by reference and must stay
    // within this function.
    auto onSwitch = [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); };
    auto addSwitch = [&](platform::TableViewCell& cell, double y, const char* identifier) {
        auto* sw = SettingsSections::addControl(cell, std::make_unique<platform::Switch>(), switchFrame(y),
                                                identifier);
        sw->addTarget(this, onSwitch, platform::ControlEvent::ValueChanged);
        return sw;
    };
    using S = SettingsSections;

    gpsStatusCell = &body.makeCell("gpsStatusCell");
    gpsStatusLabel = S::addLabel(*gpsStatusCell, {10, 0, 300, 44}, 16);
    gpsStatusLabel->setFont(platform::Font::boldSystemFontOfSize(16));
    hAccuracyLabel = S::addLabel(*gpsStatusCell, {10, 48, 300, 30}, 15);

    minimalRouteCell = &body.makeCell("minimalRouteCell");
    minimalDiameterValueLabel = S::addLabel(*minimalRouteCell, {10, 4, 300, 28}, 20);
    minimalDiameterValueLabel->setFont(platform::Font::boldSystemFontOfSize(20));
    minimalDiameterDescLabel = S::addLabel(*minimalRouteCell, {10, 34, 300, 34}, 13,
                                           text("meter__ Estimated to get best measurements accuracy"));

    useGPSCell = &body.makeCell("useGPSCell");
    useGPSDescLabel = S::addLabel(*useGPSCell, {10, 4, kDescWidth, 62}, 13,
                                  text("meter__ High power, support mutlitasking and maps"));
    useGPSSwitch = addSwitch(*useGPSCell, 21, "useGPSSwitch");

    idleShutDownCell = &body.makeCell("idleShutDownCell");
    idleTimeoutDescLabel = S::addLabel(*idleShutDownCell, {10, 0, kDescWidth, 44}, 13,
                                       text("meter__ Meter will be paused if no steps\nwere detected"));
    idleTimeoutSwitch = addSwitch(*idleShutDownCell, 8, "gpsIdleTimeoutSwitch");
    idleTimeoutValueLabel = S::addLabel(*idleShutDownCell, {10, 46, 300, 24}, 15);
    idleTimeoutSlider = S::addControl(*idleShutDownCell, std::make_unique<platform::Slider>(),
                                      {10, 72, 300, 28}, "gpsIdleTimeoutSlider");
    // The range stays above 0, the value that means the timeout is off. Dragging the slider
    // therefore cannot switch the timeout off past the confirmation.
    idleTimeoutSlider->setMinimumValue(0.25f);
    idleTimeoutSlider->setMaximumValue(8.0f);
    idleTimeoutSlider->addTarget(
        this, [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); },
        platform::ControlEvent::ValueChanged);

    showAltitudeCell = &body.makeCell("showAltitudeCell");
    showAltitudeDescLabel = S::addLabel(*showAltitudeCell, {10, 4, kDescWidth, 64}, 13,
                                        text("meter__ Instead of current speed\nshow altitude"));
    showAltitudeSwitch = addSwitch(*showAltitudeCell, 22, "showAltitudeSwitch");

    // The field shares the first line with its description: a row shrunk to that line keeps it.
    baseAltitudeCell = &body.makeCell("baseAltitudeCell");
    commonAltitudeDescLabel =
        S::addLabel(*baseAltitudeCell, {10, 0, 150, 44}, 12,
                    text("meter__ This value will be substructed from altitude\nmeasured by GPS"));
    commonAltitudeTextField = S::addControl(*baseAltitudeCell, std::make_unique<platform::TextField>(),
                                            {164, 8, 100, 28}, "commonAltitudeTextField");
    commonAltitudeTextField->setBackgroundColor(platform::Color::whiteColor());
    commonAltitudeTextField->setPlaceholder(text("meter__ Altitude"));
    commonAltitudeTextField->setDelegate(this);
    // Each keystroke is stored at once; the end of editing then stores the whole number and
    // refreshes the screen.
    commonAltitudeTextField->addTarget(
        this, [this](platform::Control& c) { textFieldChanged(static_cast<platform::TextField&>(c)); },
        platform::ControlEvent::EditingChanged);
    commonAltitudeTextField->addTarget(
        this, [this](platform::Control& c) { textFieldDidEndEditing(static_cast<platform::TextField&>(c)); },
        platform::ControlEvent::EditingDidEnd);
    // The unit follows the settings at the next load only, as the description does.
    commonAltitudeUnitsLabel = S::addLabel(*baseAltitudeCell, {270, 8, 40, 28}, 15,
                                           text(config->isMetric() ? "meter__ m" : "meter__ f"));
    altitudeLabel = S::addLabel(*baseAltitudeCell, {10, 48, 300, 26}, 13);
    calculatedAltitudeLabel = S::addLabel(*baseAltitudeCell, {10, 76, 300, 26}, 13);

    overrideAccelCell = &body.makeCell("overrideAccelCell");
    gpsOverridesAccelDescLabel =
        S::addLabel(*overrideAccelCell, {10, 4, kDescWidth, 62}, 13,
                    text("meter__ GPS data overrides accelerometer\nbetter for running"));
    gpsOverridesAccelSwitch = addSwitch(*overrideAccelCell, 21, "gpsOverridesAccelSwitch");

    notificationsCell = &body.makeCell("notificationsCell");
    notifyOnGPSLostDescLabel =
        S::addLabel(*notificationsCell, {10, 4, kDescWidth, 66}, 13,
                    text("meter__ Alert when GPS was lost during\nbackground execution"));
    notifyOnGPSLostSwitch = addSwitch(*notificationsCell, 23, "notifyOnGPSLostSwitch");
    notifyOnBadGPSDescLabel =
        S::addLabel(*notificationsCell, {10, 78, kDescWidth, 66}, 13,
                    text("meter__ Immediately alert when entering\nthe background with bad GPS\nsignal"));
    notifyOnBadGPSSwitch = addSwitch(*notificationsCell, 97, "notifyOnBadGPSSwitch");

    gpsNoteCell = &body.makeCell("gpsNoteCell");
    gpsNoteLabel = S::addLabel(*gpsNoteCell, {10, 4, 300, 90}, 12, text("meter__ GPS_NOTE"));

    // The button is prepared here, but buildSections decides whether the navigation bar shows it.
    resetButton.setTitle(text("meter__ Reset"));
    resetButton.setAccessibilityIdentifier("gpsResetButton");
    resetButton.setAction([this](platform::BarButtonItem&) { resetPressed(); });
    // Ends the busy indicator that viewWillAppear put up before scheduling this build.
    platform::post(note::hideBusyIndicator);
    // Must precede updateControls, which does nothing while the flag is false; the rows would stay
    // empty until the next refresh.
    isNibLoaded = true;
    updateControls();
}

// The first appearance shows the busy indicator and schedules the build; later ones just refresh
// the rows.
void GMPGPSSettingsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (isNibLoaded) {
        updateControls();
        return;
    }
    // Coming back within the delay finds the build still pending. Returning here keeps one
    // indicator and one build, not two of each.
    if (m_nibLoad.pendingCount() > 0)
        return;
    platform::post(note::showBusyIndicator);
    m_nibLoad.performAfterDelay(kNibLoadDelay, [this] { loadNibBackground(); });
}

void GMPGPSSettingsController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
}

void GMPGPSSettingsController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    ViewController::viewWillDisappear(animated);
}

// Shrinks a row to its first line while updateControls hides the lines below it: the status row
// goes from 88 to 44, the idle and base altitude rows from 108 to 44. The conditions repeat those
// in updateControls and must change together with them, or a row would cut off visible labels or
// leave a gap.
double GMPGPSSettingsController::rowHeight(const platform::TableViewCell& cell, int height) const {
    const Config& c = *config;
    const bool signal = c.gpsSignalStrength >= 1;
    if (&cell == gpsStatusCell && !signal)
        return gpsStatusLabel->frame().height();
    if (&cell == idleShutDownCell && c.gpsIdleTimeout == 0.0f)
        return idleTimeoutDescLabel->frame().height();
    // A vertical accuracy of -1 counts as having no altitude, even with a signal.
    if (&cell == baseAltitudeCell && (!signal || c.gpsVAccuracy == -1.0f))
        return commonAltitudeDescLabel->frame().height();
    return double(height);
}

void GMPGPSSettingsController::updateIdleTimeoutValue() {
    idleTimeoutValueLabel->setText(
        platform::localizedFormat(text("meter__ %.2f hours"), double(config->gpsIdleTimeout)));
}

// Brings the rows in line with the Config without writing to it, so handlers store their change
// first and call this last. It returns at once while there are no rows, which lets notifications
// call it at any time.
void GMPGPSSettingsController::updateControls() {
    if (!isNibLoaded)
        return;
    const Config& c = *config;
    const bool metric = c.isMetric();
    const bool signal = c.gpsSignalStrength >= 1;
    hAccuracyLabel->setHidden(!signal);
    if (signal)
        hAccuracyLabel->setText(
            metric ? platform::localizedFormat(text("meter__ Accuracy: %.0f m"), double(c.gpsHAccuracy))
                   : platform::localizedFormat(text("meter__ Accuracy: %.0f feets"),
                                               double(Converter::metersToFeets(c.gpsHAccuracy))));
    const bool idle = c.gpsIdleTimeout != 0.0f;
    idleTimeoutSlider->setHidden(!idle);
    idleTimeoutValueLabel->setHidden(!idle);
    const bool altitude = signal && c.gpsVAccuracy != -1.0f;
    altitudeLabel->setHidden(!altitude);
    calculatedAltitudeLabel->setHidden(!altitude);
    // With 120 m measured and a base altitude of 20 m, the second label shows 100 m.
    if (altitude) {
        // The difference is taken in metres, then shown in the display unit.
        const float stored = c.gpsAltitude - c.gpsAltitudeToSubstruct;
        if (metric) {
            altitudeLabel->setText(
                platform::localizedFormat(text("meter__ Current altitude: %.0f m (+/- %.0f m)"),
                                          double(c.gpsAltitude), double(c.gpsVAccuracy)));
            calculatedAltitudeLabel->setText(
                platform::localizedFormat(text("meter__ Altitude to store: %0.0f m"), double(stored)));
        } else {
            altitudeLabel->setText(
                platform::localizedFormat(text("meter__ Current altitude: %.0f feets (+/- %.0f feets)"),
                                          double(Converter::metersToFeets(c.gpsAltitude)),
                                          double(Converter::metersToFeets(c.gpsVAccuracy))));
            calculatedAltitudeLabel->setText(platform::localizedFormat(
                text("meter__ Altitude to store: %0.0f feets"), double(Converter::metersToFeets(stored))));
        }
    }
    updateIdleTimeoutValue();
    idleTimeoutSlider->setValue(c.gpsIdleTimeout);
    // Set here and not with the other switches in buildSections, because this row is listed both
    // while GPS is on and while it is off.
    useGPSSwitch->setOn(c.doUseGPS);
    buildSections();
    struct Status {
        const char* key;
        platform::Color colour;
    };
    // Indexed by gpsStatus, so the order is fixed. buildSections relies on it too: entries 0 and 1
    // are the states in which the settings are not offered.
    static const Status kStatuses[] = {
        {"meter__ GPS is not supported\nby your device", platform::Color::redColor()},
        {"meter__ GPS is disabled by your\ndevice settings", platform::Color::redColor()},
        {"meter__ GPS is disabled", platform::Color::redColor()},
        {"meter__ GPS is paused", platform::Color::whiteColor()},
        {"meter__ Bad GPS signal", platform::Color::redColor()},
        {"meter__ GPS fixing\nstart position...", kYellow},
        {"meter__ GPS is online", platform::Color::greenColor()},
    };
    // A status above 6 would read past the table; the label then keeps its last text and colour.
    // Status 6 has a second text for when GPS overrides the accelerometer, in the same colour.
    if (c.gpsStatus <= 6) {
        const char* key = c.gpsStatus == 6 && c.gpsOverrideAccel
                              ? "meter__ GPS is online and\noverrides accelerometer"
                              : kStatuses[c.gpsStatus].key;
        gpsStatusLabel->setText(text(key));
        gpsStatusLabel->setTextColor(kStatuses[c.gpsStatus].colour);
    }
}

// Chooses the rows for the current state. The status row is always listed. Below status 2 nothing
// follows it; with GPS off only its switch does; with GPS on the settings follow, where the route
// diameter, the notifications and the note each depend on a condition of their own. The existing
// cells are listed again, so their controls survive.
void GMPGPSSettingsController::buildSections() {
    const Config& c = *config;
    SettingsSections& body = sections();
    body.clear();
    const bool available = c.gpsStatus >= 2;
    // Reset is offered under the same condition as the settings it changes.
    navigationItem().rightBarButtonItem = available ? &resetButton : nullptr;
    body.append(*gpsStatusCell, text("meter__ GPS Status"), 88);
    if (available && !c.doUseGPS)
        body.append(*useGPSCell, text("meter__ Use GPS"), 71);
    if (available && c.doUseGPS) {
        // What is being typed stays as typed: a location update must not take the field away.
        if (!m_editingAltitude) {
            // The Config holds metres; a base altitude of 100 m reads 328 in feet.
            const float shown =
                c.isMetric() ? c.gpsAltitudeToSubstruct : Converter::metersToFeets(c.gpsAltitudeToSubstruct);
            commonAltitudeTextField->setText(platform::localizedFormat("%.0f", double(shown)));
        }
        notifyOnGPSLostSwitch->setOn(c.notifyOnGPSLost);
        notifyOnBadGPSSwitch->setOn(c.notifyOnBadGPS);
        showAltitudeSwitch->setOn(c.doShowAltitude);
        gpsOverridesAccelSwitch->setOn(c.gpsOverrideAccel);
        idleTimeoutSwitch->setOn(c.gpsIdleTimeout > 0.0f);
        // The estimate appears once at least five distances have been collected; with fewer the
        // row is left out.
        if (c.lastGPSDistances.size() >= 5) {
            const float metres = minimalRouteDiameter(c.lastGPSDistances);
            minimalDiameterValueLabel->setText(
                c.isMetric() ? platform::localizedFormat(text("meter__ %.0f m"), double(metres))
                             : platform::localizedFormat(text("meter__ %.0f f"),
                                                         double(Converter::metersToFeets(metres))));
            body.append(*minimalRouteCell, text("meter__ Minimal route diameter"), 71);
        }
        body.append(*useGPSCell, text("meter__ Use GPS"), 71);
        body.append(*idleShutDownCell, text("meter__ Idle shutdown"), 108);
        body.append(*showAltitudeCell, text("meter__ Show altitude"), 73);
        body.append(*baseAltitudeCell, text("meter__ Base altitude"), 108);
        body.append(*overrideAccelCell, text("meter__ Accelerometer override"), 71);
        if (c.backgroundSupported)
            body.append(*notificationsCell, text("meter__ Notifications"), 149);
        if (!c.doesSupportAccurateGPS())
            body.append(*gpsNoteCell, text("meter__ Note"), 98);
    }
    body.reloadData();
}

// Puts a question before a change and leaves the Config alone. The sheet is kept in the given
// field, whose address tells didDismissWithButtonIndex which question was answered; asking again
// replaces the earlier sheet. The action is button 0 and Cancel comes after it.
void GMPGPSSettingsController::ask(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey,
                                   const char* actionKey) {
    field = std::make_unique<platform::ActionSheet>(text(titleKey), this);
    field->addButtonWithTitle(text(actionKey));
    field->setDestructiveButtonIndex(0);
    field->setCancelButtonIndex(field->addButtonWithTitle(text("meter__ Cancel")));
    auto* host = config->modalHook.as<platform::ViewController>();
    field->showInView(host ? host->view() : view());
}
// Stores a change at once, except for the three that go through ask. For those the Config still
// holds the old value when updateControls runs at the end, so the switch goes back to it and moves
// again only after a confirmation. Cancel thus has nothing to undo.
void GMPGPSSettingsController::switchChanged(platform::Switch& sender) {
    platform::post(note::playClick);
    const bool on = sender.isOn();
    if (&sender == notifyOnGPSLostSwitch) {
        config->notifyOnGPSLost = on;
    } else if (&sender == notifyOnBadGPSSwitch) {
        config->notifyOnBadGPS = on;
    } else if (&sender == showAltitudeSwitch) {
        config->doShowAltitude = on;
        platform::post(note::averageStatsUpdated);
    } else if (&sender == gpsOverridesAccelSwitch) {
        if (on)
            ask(enableGPSOverrideConfirm,
                "meter__ Are you sure?\n\nWhen accelerometer override is enabled, accelerometer data will "
                "not be "
                "considered if GPS is available. In case of bad GPS signal it may decrease measurements "
                "accuracy",
                "meter__ Enable");
        else
            config->gpsOverrideAccel = false;
    } else if (&sender == idleTimeoutSwitch) {
        // Switching on starts from the device's default, 2 hours or half an hour; a value set
        // earlier with the slider is not brought back.
        if (on)
            config->gpsIdleTimeout = config->doesSupportLowPowerGPS() ? 2.0f : 0.5f;
        else
            ask(disableGPSPowersaverConfirm,
                "meter__ Are you sure?\n\nDisabling GPS idle timeout may dramatically drain your battery if "
                "you "
                "forget to set pause",
                "meter__ Disable");
    } else if (&sender == useGPSSwitch) {
        if (on) {
            // The setting is stored before the notification goes out, so an observer that reads
            // the Config finds the new state. The confirmed switch-off keeps the same order.
            config->doUseGPS = true;
            platform::post(note::gpsTurnedOn);
        } else {
            ask(disableGPSConfirm,
                "meter__ Are you sure?\n\nDisabling GPS will also disable these features:\n1. Background "
                "mode\n2. "
                "Route map\n\nand may affect measurements accuracy",
                "meter__ Disable");
        }
    }
    updateControls();
}

// Updates the one label and not the whole screen: updateControls would reload the table at every
// movement, under the finger that is dragging.
void GMPGPSSettingsController::sliderChanged(platform::Slider& sender) {
    if (&sender != idleTimeoutSlider)
        return;
    config->gpsIdleTimeout = sender.value();
    idleTimeoutValueLabel->setText(
        platform::localizedFormat(text("meter__ %.2f hours"), double(config->gpsIdleTimeout)));
}

void GMPGPSSettingsController::textFieldChanged(platform::TextField& sender) {
    if (&sender != commonAltitudeTextField)
        return;
    // From here until the end of editing buildSections leaves the field's text alone.
    m_editingAltitude = true;
    // Text that does not start with a number gives 0, as an empty field does. strtof also accepts
    // words such as "inf" and "nan", which the finite test below turns into 0; a NaN would pass
    // through the clamp unchanged.
    const float typed = sender.text().empty() ? 0.0f : std::strtof(sender.text().c_str(), nullptr);
    config->gpsAltitudeToSubstruct =
        baseAltitudeOfTyped(std::isfinite(typed) ? typed : 0.0f, config->isMetric());
}

// Scrolls the altitude row to the top once the keyboard comes up. It is called from the keyboard's
// notification, so the field may be one of another screen, hence the test of the sender.
void GMPGPSSettingsController::textFieldDidBeginEditing(platform::TextField& sender) {
    if (!isNibLoaded || &sender != commonAltitudeTextField)
        return;
    SettingsSections& body = sections();
    // Each cell is a section with a single row, so the cell's place in the list is its section
    // number. The place shifts with the rows on show, for instance when the route diameter
    // appears, and has to be looked up each time.
    const auto& cells = body.sectionsList;
    const auto found = std::find(cells.begin(), cells.end(), baseAltitudeCell);
    if (found != cells.end())
        body.table().scrollToRowAtIndexPath({int(found - cells.begin()), 0},
                                            platform::TableView::ScrollPosition::Top, true);
}

// Widens the table's bottom inset by the height the keyboard covers, and takes it back when the
// keyboard leaves. A table ending at 480 under a keyboard starting at 264 gets 216 more.
void GMPGPSSettingsController::makeRoomForKeyboard(bool shown) {
    if (!isNibLoaded || !isViewLoaded())
        return;
    platform::TableView& table = sections().table();
    platform::ScrollView::Insets insets = table.contentInset();
    // m_keyboardRoom is the share of the inset added here. Taking it off first means that a second
    // call with the keyboard shown does not add it twice, and that the rest of the inset is kept.
    insets.bottom -= m_keyboardRoom;
    // A table shorter than the room above the keyboard could not bring its last rows up.
    m_keyboardRoom = shown && table.window()
                         ? std::max(0.0, table.frameInWindow().maxY() - platform::Keyboard::kFrame.y())
                         : 0.0;
    insets.bottom += m_keyboardRoom;
    table.setContentInset(insets);
    // The furthest offset the table may now have. With a content of 900, a height of 400 and no
    // bottom inset it is 500, so a table left at 600 is pulled back. The lower bound of
    // -insets.top covers a content shorter than the table.
    const double last =
        std::max(-insets.top, table.contentSize().height + insets.bottom - table.frame().height());
    if (table.contentOffset().y > last)
        table.setContentOffset({table.contentOffset().x, last});
}

void GMPGPSSettingsController::textFieldDidEndEditing(platform::TextField& sender) {
    if (&sender != commonAltitudeTextField)
        return;
    // Cleared before updateControls, so that the field is rewritten from the stored value: with
    // metric units "12.7" is stored as 12 and then reads 12.
    m_editingAltitude = false;
    // The whole number before any decimal point; anything else is 0.
    const long whole = std::strtol(sender.text().c_str(), nullptr, 10);
    // A number too large for a long comes back from strtol as the type's limit, and the clamp
    // brings it into range.
    config->gpsAltitudeToSubstruct = baseAltitudeOfTyped(float(whole), config->isMetric());
    updateControls();
}

bool GMPGPSSettingsController::textFieldShouldReturn(platform::TextField& field) {
    // Ending the editing raises the same event as leaving the field, so the value is stored in
    // textFieldDidEndEditing and not here.
    field.endEditing();
    return false;
}

// The reset returns six settings to their own defaults at once; location use keeps its value.
void GMPGPSSettingsController::resetPressed() {
    platform::post(note::playClick);
    config->doShowAltitude = false;
    config->notifyOnGPSLost = true;
    config->notifyOnBadGPS = true;
    config->gpsAltitudeToSubstruct = 0.0f;
    // This default and the next depend on the device. The timeout repeats the values used when its
    // switch is turned on, so the two places must be changed together.
    config->gpsOverrideAccel = config->doesSupportAccurateGPS();
    config->gpsIdleTimeout = config->doesSupportLowPowerGPS() ? 2.0f : 0.5f;
    updateControls();
}

// Completes what ask began: the sheet's address tells which question it was, and index 0 means
// yes. A cancelled sheet changes no setting and goes straight on to the refresh.
void GMPGPSSettingsController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    const bool confirmed = buttonIndex == 0;
    if (&sheet == disableGPSConfirm.get() && confirmed) {
        config->doUseGPS = false;
        platform::post(note::gpsTurnedOff);
    } else if (&sheet == disableGPSPowersaverConfirm.get() && confirmed) {
        config->gpsIdleTimeout = 0.0f;
    } else if (&sheet == enableGPSOverrideConfirm.get() && confirmed) {
        config->gpsOverrideAccel = true;
    }
    updateControls();
}
