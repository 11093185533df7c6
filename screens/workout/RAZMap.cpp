/*
 * Keeps the map view, the panels over it and the track in step with the chosen lap. setData picks
 * the lap and the paging list without touching the views; loadNibBackground binds the views, and
 * refresh then settles which panels show before it updates values and annotations. Notifications
 * feed the same update calls while the lap runs. unloadNib drops the views but keeps day, lap and
 * list, so the next appearance loads the interface again and shows the same choice.
 */
#include "screens/workout/RAZMap.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZMapRouteLayerView.h"

namespace {

// Interface files name the map view by its class.
void registerMapClass() {
    // The static initialiser runs once per process, at the first map built. The constructor calls
    // this ahead of any load, since the loader must know the class before it reads raz_Map.
    static const bool registered = [] {
        platform::InterfaceLoader::registerClass("MapView",
                                                 [] { return std::make_unique<platform::MapView>(); });
        return true;
    }();
    (void)registered;
}

} // namespace

RAZMap::RAZMap(Config& config_, std::shared_ptr<Day> day_, std::shared_ptr<Lap> lap_) : config(&config_) {
    registerMapClass();
    setData(std::move(day_), std::move(lap_));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name :
         {platform::Application::kDidReceiveMemoryWarning, platform::Application::kDidEnterBackground})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { releaseMemory(); }));
    // New fixes belong to the running lap, so a map on a stored lap ignores them.
    m_observers.push_back(center.addObserver(this, note::newGPSLocationAdded, [this](auto&) {
        if (isCurrentLap)
            refreshAnnotations();
    }));
    // The map stays on the lap that has just ended. Clearing isCurrentLap stops later fixes from
    // refreshing it, until setData works the flag out again.
    m_observers.push_back(center.addObserver(this, note::newLapStarted, [this](auto&) {
        if (!isCurrentLap)
            return;
        showPanel(indicatorsView, false);
        isCurrentLap = false;
    }));
    m_observers.push_back(center.addObserver(this, note::resetCurrentLapStats, [this](auto&) {
        if (isCurrentLap)
            refreshAnnotations();
    }));
    for (auto name : {note::stepsUpdated, note::averageStatsUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { updateValues(); }));
}

// Observers and the pending load go first, because both call back into this object.
RAZMap::~RAZMap() {
    deInit();
    unloadNib();
}

void RAZMap::deInit() {
    m_observers.clear();
    m_later.cancelPreviousPerformRequests();
}

void RAZMap::setData(std::shared_ptr<Day> day_, std::shared_ptr<Lap> lap_) {
    day = std::move(day_);
    // A single lap leaves the day's list as it was; nothing pages through it while no list shows.
    if (lap_) {
        lap = std::move(lap_);
        // -1 stands for no paging list: refresh then takes the lap panel down, and both paging
        // methods leave the lap alone.
        currentLap = -1;
    } else {
        // The index is 0 even when no lap of the day has a track. The lap panel still shows then,
        // with a null lap and both paging buttons disabled.
        currentLap = 0;
        laps.clear();
        lap = nullptr;
        if (day)
            for (const auto& each : day->laps)
                if (RAZLocation::checkForGPSData(each->locations)) {
                    laps.push_back(each);
                    if (!lap)
                        lap = each;
                }
    }
    // Compares identity, not contents: the day must be the very record Config holds and the lap
    // the very object that day calls current. The last lap of an earlier day therefore does not
    // count as running. The tests before getCurrentLap() also guard against a null day.
    isCurrentLap = day && day == config->day && lap && lap.get() == &day->getCurrentLap();
}

void RAZMap::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_nib.rootView);
    b.outlet("map", map);
    b.outlet("actionButton", actionButton);
    b.outlet("indicatorsView", indicatorsView);
    b.outlet("progressView", progressView);
    b.outlet("lapsListView", lapsListView);
    b.outlet("prevLapButton", prevLapButton);
    b.outlet("nextLapButton", nextLapButton);
    b.outlet("lapLabel", lapLabel);
    b.outlet("lapLabel2", lapLabel2);
    b.outlet("stepsLabel", stepsLabel);
    b.outlet("stepsDescLabel", stepsDescLabel);
    b.outlet("distanceLabel", distanceLabel);
    b.outlet("distanceDescLabel", distanceDescLabel);
    b.outlet("speedLabel", speedLabel);
    b.outlet("speedDescLabel", speedDescLabel);
    b.outlet("averageSpeedLabel", averageSpeedLabel);
    b.outlet("averageSpeedDescLabel", averageSpeedDescLabel);
    b.outlet("totalTimeLabel", totalTimeLabel);
    b.outlet("totalTimeDescLabel", totalTimeDescLabel);
    b.outlet("caloriesTotalLabel", caloriesTotalLabel);
    b.outlet("caloriesTotalDescLabel", caloriesTotalDescLabel);
    b.outlet("lapStepsLabel", lapStepsLabel);
    b.outlet("lapStepsDescLabel", lapStepsDescLabel);
    b.outlet("lapDistanceLabel", lapDistanceLabel);
    b.outlet("lapDistanceDescLabel", lapDistanceDescLabel);
    b.outlet("lapAverageSpeedLabel", lapAverageSpeedLabel);
    b.outlet("lapAverageSpeedDescLabel", lapAverageSpeedDescLabel);
    b.outlet("lapTotalTimeLabel", lapTotalTimeLabel);
    b.outlet("lapTotalTimeDescLabel", lapTotalTimeDescLabel);
    b.outlet("lapCaloriesTotalLabel", lapCaloriesTotalLabel);
    b.outlet("lapCaloriesTotalDescLabel", lapCaloriesTotalDescLabel);
    b.outlet("lapCaloriesRateLabel", lapCaloriesRateLabel);
    b.outlet("lapCaloriesRateDescLabel", lapCaloriesRateDescLabel);
    b.outlet("goalDescLabel", goalDescLabel);
    b.outlet("goalProgressLabel", goalProgressLabel);
    b.outlet("goalFinishLabel", goalFinishLabel);
    b.outlet("progressLeft", progressLeft);
    b.outlet("progressCenter", progressCenter);
    b.outlet("progressRight", progressRight);
    b.outlet("progressCenterBg", progressCenterBg);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    b.action("prevLap", [this](platform::Control&) { prevLap(); });
    b.action("nextLap", [this](platform::Control&) { nextLap(); });
}

void RAZMap::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (isNibLoaded) {
        refresh();
        return;
    }
    // The indicator stays up until loadNibBackground hides it, which that method does on failure
    // as well as on success.
    platform::post(note::showBusyIndicator);
    // One load however often the screen appears before it runs: a second one would replace the
    // map and every outlet while the first interface's views are on show.
    m_later.cancelPreviousPerformRequests();
    m_later.performAfterDelay(0.2, [this] { loadNibBackground(); });
}

void RAZMap::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
}

void RAZMap::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    isViewVisible = false;
}

void RAZMap::loadNibBackground() {
    if (isNibLoaded)
        return;
    // An interface without a map outlet counts as a failed load. isNibLoaded stays false, so the
    // next appearance tries again.
    if (!m_nib.load("raz_Map", *this, *this) || !map) {
        platform::post(note::hideBusyIndicator);
        return;
    }
    map->setDelegate(this);
    setTitle(meterText("map__ Map"));
    if (prevLapButton)
        prevLapButton->setTitle(meterText("map__ Previous"));
    if (nextLapButton)
        nextLapButton->setTitle(meterText("map__ Next"));
    setMeterText(goalDescLabel, "meter__ Daily goal:");
    // Lays the goal strip along the map's lower edge: with a map 400 high and a strip 40 high, its
    // top is at 360.
    if (progressView) {
        platform::Rect strip = progressView->frame();
        progressView->setFrame(
            platform::Rect(0, map->frame().height() - strip.height(), strip.width(), strip.height()));
    }
    navigationItem().rightBarButtonItem = actionButton;
    // Must be set before the refresh below, which returns at once while it is false.
    isNibLoaded = true;
    platform::post(note::hideBusyIndicator);
    refreshAnnotations();
    // A stored mode that names no map type (an edited settings file) opens the standard map.
    map->setMapType(static_cast<platform::MapType>(config->mapMode <= 2 ? config->mapMode : 0));
    refresh();
}

// The track is cleared and the delegate taken off while the map still exists; m_nib.unload() comes
// after both.
void RAZMap::unloadNib() {
    clearTrack();
    if (map)
        map->setDelegate(nullptr);
    navigationItem().rightBarButtonItem = nullptr;
    map = nullptr;
    actionButton = nullptr;
    prevLapButton = nextLapButton = nullptr;
    indicatorsView = progressView = lapsListView = nullptr;
    m_nib.unload();
    isNibLoaded = false;
}

// Also runs when the app enters the background. A map on screen at that moment keeps its
// interface, because isViewVisible is still true.
void RAZMap::releaseMemory() {
    if (!isViewVisible && isNibLoaded)
        unloadNib();
}

// A panel counts as shown when it is a direct child of the root view. There is no separate flag to
// keep in step.
bool RAZMap::isShownInView(const platform::View* panel) const {
    return panel && m_nib.rootView && panel->superview() == m_nib.rootView;
}

// Does nothing when the panel is already in the wanted state, so refresh can call it freely
// without adding a panel twice. Hiding detaches the panel but keeps its pointer, ready to be added
// again.
void RAZMap::showPanel(platform::View* panel, bool shown) {
    if (!panel || !m_nib.rootView || isShownInView(panel) == shown)
        return;
    if (shown)
        m_nib.rootView->addHostedSubview(*panel);
    else
        panel->removeFromSuperview();
}

// In these modes refresh does not add the goal strip, whatever goalMode says.
bool RAZMap::isFreeEdition() const {
    return config->mode == 0 || config->mode == 3 || config->mode == 7;
}

void RAZMap::refresh() {
    if (!isNibLoaded)
        return;
    // Both flags are needed: isLiveLap is the owner's choice of use, while isCurrentLap turns
    // false as soon as another lap starts, which takes the live panels down at the next refresh.
    if (isCurrentLap && isLiveLap) {
        setPanelCaptions(false);
        showPanel(indicatorsView, true);
        if (!isShownInView(progressView) && !isFreeEdition() && config->goalMode != 0)
            showPanel(progressView, true);
        if (config->goalMode == 0)
            showPanel(progressView, false);
    } else {
        showPanel(indicatorsView, false);
        showPanel(progressView, false);
    }
    if (currentLap != -1) {
        setPanelCaptions(true);
        updateLapsButtons();
    } else {
        showPanel(lapsListView, false);
    }
    // This map draws a scale bar at its lower edge; it rises above the goal strip laid there.
    if (map)
        map->setScaleBarBottomInset(isShownInView(progressView) ? progressView->frame().height() : 0.0);
    // Values and annotations come last, once the panels and the scale bar's inset are settled.
    updateValues();
    refreshAnnotations();
}

void RAZMap::updateLapsButtons() {
    // Signed, to compare cleanly with currentLap. With three laps, index 0 enables just Next (1 <
    // 3) and index 2 just Previous (3 < 3 fails). An empty list disables both.
    auto count = static_cast<int32_t>(laps.size());
    if (prevLapButton)
        prevLapButton->setEnabled(currentLap >= 1);
    if (nextLapButton)
        nextLapButton->setEnabled(currentLap + 1 < count);
    showPanel(lapsListView, true);
}

void RAZMap::prevLap() {
    // Repeats the button's own condition, so a call at the first lap or without a list changes no
    // lap and cannot index below 0.
    if (currentLap >= 1) {
        --currentLap;
        lap = laps[static_cast<size_t>(currentLap)];
    }
    updateLapsButtons();
    refreshAnnotations();
}

void RAZMap::nextLap() {
    // The test for -1 must come first. Cast to size_t, -1 plus 1 wraps to 0, which would pass the
    // size test whenever setData left an old day's list in place, and the map would jump to that
    // list's first or second entry.
    if (currentLap >= 0 && static_cast<size_t>(currentLap) + 1 < laps.size()) {
        ++currentLap;
        lap = laps[static_cast<size_t>(currentLap)];
    }
    updateLapsButtons();
    refreshAnnotations();
}

void RAZMap::buttonPressed(platform::BarButtonItem& sender) {
    platform::post(note::playClick);
    // The menu acts on the map, so it opens just for this screen's own button and with the
    // interface loaded.
    if (!isNibLoaded || &sender != actionButton)
        return;
    actionSheet = std::make_unique<platform::ActionSheet>(meterText("map__ Menu"), this);
    // The order matters: didDismissWithButtonIndex casts indexes 0 to 2 straight to a map type and
    // takes 3 as the zoom. Cancel, added last, gets 4 and matches neither.
    for (const char* key : {"map__ Map", "map__ Satellite", "map__ Hybrid", "map__ Zoom to fit"})
        actionSheet->addButtonWithTitle(meterText(key));
    actionSheet->setCancelButtonIndex(actionSheet->addButtonWithTitle(meterText("map__ Cancel")));
    actionSheet->setActionSheetStyle(platform::ActionSheet::Style::Default);
    if (auto* host = config->modalHook.as<platform::ViewController>())
        actionSheet->showInView(host->view());
}

void RAZMap::didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
    platform::post(note::playClick);
    // Ignores a sheet that a newer one has replaced, and a choice that arrives after the interface
    // was dropped.
    if (&sheet != actionSheet.get() || !map)
        return;
    if (index >= 0 && index <= 2)
        map->setMapType(static_cast<platform::MapType>(index));
    else if (index == 3)
        fixZoom();
    // Reads the type back from the map, so zooming or cancelling stores the type already showing.
    // loadNibBackground applies it at the next load.
    config->mapMode = static_cast<uint32_t>(map->mapType());
}

// The route is hidden while the map moves, since its layer is redrawn for the new region just once
// the move ends, in regionDidChange.
void RAZMap::regionWillChange(platform::MapView&, bool) {
    if (routeLayer)
        routeLayer->setAlpha(0.0);
}

void RAZMap::regionDidChange(platform::MapView&, bool) {
    if (!routeLayer)
        return;
    // Visible again, the layer also needs a redraw: its old drawing fits the region before the
    // move.
    routeLayer->setAlpha(1.0);
    routeLayer->setNeedsDisplay();
}
