#pragma once

// The lap map: one lap's track on a map view, with pins for the start and end of each stretch,
// a pin every 500 m (or half a mile), a dot for the live position and the route line. Three
// uses, chosen by what the owner gives it:
//   - live view (the meter: today's running lap, setIsLiveLap(true)): the map follows new fixes,
//     and the live values and the daily-goal strip lie over it;
//   - single-lap view (history: a stored lap);
//   - day view (history: a day and no lap): the day's laps with a track form a list to page
//     through with Previous and Next, with the selected lap's values over the map.
// The interface "raz_Map" loads 0.2 s after the first appearance behind the busy indicator and
// is dropped under memory pressure while the map is not on screen. A menu switches the map type
// (kept in Config's mapMode) and fits the view to the track again.
//
// The map keeps its day, lap and laps alive: a new day that replaces today's record leaves the
// map on the old day's laps, never on freed ones, until the owner gives it new data.
//
// Whenever the shown lap has no usable fix, or there is no lap, the map shows no track and the
// title says so: a new or reset lap never shows the previous lap's route.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/maps/MapView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "screens/workout/RAZLocation.h"
#include "screens/workout/ScreenNib.h"

#include <cstdint>
#include <memory>
#include <vector>

class Config;
class Day;
class Lap;
class RAZMapRouteLayerView;

class RAZMap : public platform::ViewController,
               public platform::InterfaceOwner,
               public platform::MapViewDelegate,
               public platform::ActionSheetDelegate {
public:
    RAZMap(Config& config, std::shared_ptr<Day> day, std::shared_ptr<Lap> lap);
    ~RAZMap() override;

    void setData(std::shared_ptr<Day> day, std::shared_ptr<Lap> lap);
    void setIsLiveLap(bool live) { isLiveLap = live; }
    void deInit();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    void unloadNib();
    void releaseMemory();

    void refresh();
    void refreshAnnotations();
    void fixZoom();
    void updateLapsButtons();
    void prevLap();
    void nextLap();
    void buttonPressed(platform::BarButtonItem& sender);

    // The live panel, the lap panel and the goal strip.
    void updateValues();
    void updateLapValues();
    void updateDailyGoalState();

    std::unique_ptr<platform::AnnotationView> viewForAnnotation(platform::MapView& map,
                                                                platform::MapAnnotation& annotation) override;
    void regionWillChange(platform::MapView& map, bool animated) override;
    void regionDidChange(platform::MapView& map, bool animated) override;
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    std::shared_ptr<Day> day;
    std::shared_ptr<Lap> lap;
    std::vector<std::shared_ptr<Lap>> laps;
    int32_t currentLap = -1;
    bool isCurrentLap = false;
    bool isLiveLap = false;
    std::vector<std::unique_ptr<RAZLocation>> annotations;
    std::unique_ptr<RAZMapRouteLayerView> routeLayer;
    std::unique_ptr<platform::ActionSheet> actionSheet;
    bool isNibLoaded = false;
    bool isViewVisible = false;

    platform::MapView* map = nullptr;
    platform::BarButtonItem* actionButton = nullptr;
    platform::View* indicatorsView = nullptr;
    platform::View* progressView = nullptr;
    platform::View* lapsListView = nullptr;
    // The day view's paging buttons, on the lap panel.
    platform::Button* prevLapButton = nullptr;
    platform::Button* nextLapButton = nullptr;
    platform::Label* lapLabel = nullptr;
    platform::Label* lapLabel2 = nullptr;

    platform::Label* stepsLabel = nullptr;
    platform::Label* stepsDescLabel = nullptr;
    platform::Label* distanceLabel = nullptr;
    platform::Label* distanceDescLabel = nullptr;
    platform::Label* speedLabel = nullptr;
    platform::Label* speedDescLabel = nullptr;
    platform::Label* averageSpeedLabel = nullptr;
    platform::Label* averageSpeedDescLabel = nullptr;
    platform::Label* totalTimeLabel = nullptr;
    platform::Label* totalTimeDescLabel = nullptr;
    platform::Label* caloriesTotalLabel = nullptr;
    platform::Label* caloriesTotalDescLabel = nullptr;

    platform::Label* lapStepsLabel = nullptr;
    platform::Label* lapStepsDescLabel = nullptr;
    platform::Label* lapDistanceLabel = nullptr;
    platform::Label* lapDistanceDescLabel = nullptr;
    platform::Label* lapAverageSpeedLabel = nullptr;
    platform::Label* lapAverageSpeedDescLabel = nullptr;
    platform::Label* lapTotalTimeLabel = nullptr;
    platform::Label* lapTotalTimeDescLabel = nullptr;
    platform::Label* lapCaloriesTotalLabel = nullptr;
    platform::Label* lapCaloriesTotalDescLabel = nullptr;
    platform::Label* lapCaloriesRateLabel = nullptr;
    platform::Label* lapCaloriesRateDescLabel = nullptr;

    platform::Label* goalDescLabel = nullptr;
    platform::Label* goalProgressLabel = nullptr;
    platform::Label* goalFinishLabel = nullptr;
    platform::ImageView* progressLeft = nullptr;
    platform::ImageView* progressCenter = nullptr;
    platform::ImageView* progressRight = nullptr;
    platform::ImageView* progressCenterBg = nullptr;

private:
    bool isShownInView(const platform::View* panel) const;
    void showPanel(platform::View* panel, bool shown);
    void setPanelCaptions(bool lapPanel);
    bool isProximityCovered() const;
    bool isFreeEdition() const;
    void clearTrack();
    void updateTitle();

    ScreenNib m_nib;
    platform::DelayedCalls m_later;
    std::vector<platform::ObserverToken> m_observers;
};
