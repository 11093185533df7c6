/*
 * Runs the navigation stack of the "More" tab: a root menu, a profile menu, a settings menu and
 * the pages they open. The screens come from three interface files loaded late: a tap or the first
 * appearance posts a busy notice, a delayed call loads the file, and the profile and settings
 * loaders then call their opening method again to push the screen. m_loading must name the file
 * before any load or release, because bindOutlets picks its list of outlets by it. The table
 * methods tell the three tables apart by address, and their section and row numbers have to agree
 * with one another. What a menu shows depends on config.mode, the edition number, and on whether
 * GPS is allowed and supported.
 */
#include "screens/more/MoreController.h"

#include "model/BMICalc.h"
#include "model/Config.h"
#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/OutletBinder.h"
#include "platform/web/WebView.h"
#include "screens/more/BundledPage.h"
#include "screens/more/EditionAddresses.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "screens/more/MoreSettingRows.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "sharing/RAZReportsAndExport.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::Color;
using platform::Rect;

// The divisions are done in doubles, so 74/255 gives about 0.29, a dark grey; with integer
// operands it would be 0 and the cells would be black.
constexpr Color kCellBackground{74.0 / 255.0, 74.0 / 255.0, 74.0 / 255.0, 1.0};
constexpr Color kHeaderText{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};

// Some looked-up strings are used as format strings, such as "more__ %.2f kg". A translation of
// those has to keep the same conversion, or the number passed along with it will not match.
std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// These editions do without the "Today's goal" row of the profile table and the pacer and
// heart-rate sound switches. The row count, the tap handler and loadSettingsNib rely on this one
// test, so a new edition number has to be sorted here.
bool isLiteMode(int32_t mode) {
    return mode == 0 || mode == 3 || mode == 7;
}

// "Other great apps" names the maker's other application: the running tracker's editions the
// pedometer, the pedometer's editions the running tracker. Its store page is a setting.
const char* otherAppTitleKey(int32_t mode) {
    // Editions 2, 3, 4 and 6 get the pedometer's name. The rest, 0, 1, 5 and 7 as well as a number
    // outside that range, fall to the running tracker.
    const bool runningTracker = mode == 2 || mode == 3 || mode == 4 || mode == 6;
    return runningTracker ? "more__ Zirezudiz Pedometer" : "more__ Stridebar GPS";
}

// Root menu sections by edition: 0 migration, 1 profile, 2 settings, 3 other apps, 4 about.
int rootSections(int32_t mode) {
    // Sections are dropped from the end, so the ones that stay keep their numbers: edition 5 loses
    // section 4 and edition 6 loses 3 and 4. The cell and tap code can therefore use fixed section
    // numbers in every edition.
    if (mode == 5)
        return 4;
    if (mode == 6)
        return 3;
    // An edition number outside 0 to 7 gives a menu with no sections at all, so no row is asked
    // for.
    return mode >= 0 && mode <= 7 ? 5 : 0;
}

} // namespace

// The root screen is pushed without animation and still empty, so the stack has a bottom before
// the first interface file is loaded. The observer's callback captures this; its registration is
// held in m_socialObserver, which deInit resets.
MoreController::MoreController(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor) {
    buildRoot();
    pushViewController(*moreController, false);
    setDelegate(this);
    m_socialObserver = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::needUpdateSocialSettings, [this](auto&) { needUpdateSocialSettings(); });
}

// unloadNib runs first, while the members it empties are still alive. Clearing the delegate undoes
// the setDelegate(this) of the constructor, so the base class is not left with a pointer to an
// object being destroyed.
MoreController::~MoreController() {
    unloadNib();
    setDelegate(nullptr);
}

// The shell calls this before letting the tab go: nothing posted afterwards reaches it.
void MoreController::deInit() {
    m_socialObserver.reset();
    m_busyCancelledObserver.reset();
}

// navTitle points into the controller made here, so it stays valid as long as moreController does.
// Its text is filled in by loadNibBackground, not here.
void MoreController::buildRoot() {
    // The menu's table comes with "raz_More" on the tab's first appearance.
    moreController = std::make_unique<platform::ViewController>();
    navTitle = &moreController->navigationItem();
}

// Pushes a screen unless it is already somewhere on the stack, in which case it returns false and
// leaves the stack as it is. A second quick tap on a row therefore cannot put the same screen on
// twice. It does not go back to a screen lying deeper in the stack.
bool MoreController::pushOnce(platform::ViewController& screen) {
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), &screen) != stack.end())
        return false;
    pushViewController(screen, true);
    return true;
}

// The adverts screen is made on first use by a factory set from outside and kept in m_adverts for
// later calls. Without a factory, or when it returns null, the call does nothing.
void MoreController::showAdsController() {
    if (!m_adverts && makeAdvertController)
        m_adverts = makeAdvertController();
    if (m_adverts)
        pushOnce(*m_adverts);
}

// ---- the three tables ----

int MoreController::numberOfSectionsInTableView(platform::TableView& table) {
    // The tables are recognised by address. While an interface file is not loaded its table
    // pointer is null, which no reference can match, so a table not yet known falls through to the
    // zero at the end.
    if (&table == mainView)
        return rootSections(config.mode);
    if (&table == myProfileTable)
        return 2;
    if (&table == settingsTable)
        return 3;
    return 0;
}

// Has to give the same layout that cellForRowAtIndexPath fills and didSelectRowAtIndexPath
// answers. In the profile table, section 1 has weight and sizes, plus today's goal outside the
// lite editions. In the settings table, section 1 has accelerometer and heart rate, with GPS
// between them when it is both allowed and supported: 3 rows instead of 2.
int MoreController::numberOfRowsInSection(platform::TableView& table, int section) {
    if (&table == mainView)
        return section == 3 || section == 4 ? 2 : 1;
    if (&table == myProfileTable)
        return section == 0 ? 1 : (isLiteMode(config.mode) ? 2 : 3);
    if (&table == settingsTable) {
        if (section == 0)
            return 4;
        if (section == 1)
            return config.allowedToUseGPS() && config.doesSupportGPS() ? 3 : 2;
        return 1;
    }
    return 0;
}

// Starts with no key and returns null if none is chosen, which leaves that section without a
// header. That is the case for section 4 of the root menu and for sections 0 and 2 of the settings
// table.
std::unique_ptr<platform::Label> MoreController::viewForHeaderInSection(platform::TableView& table,
                                                                        int section) {
    const char* key = nullptr;
    if (&table == mainView) {
        static constexpr const char* kRootHeaders[] = {"more__ Free migration", "more__ Profile",
                                                       "more__ Settings", "more__ Other great apps"};
        // The root menu can have five sections but the array holds four headers, so the range
        // check is what keeps section 4 from reading past its end.
        key = section >= 0 && section < 4 ? kRootHeaders[section] : nullptr;
    } else if (&table == myProfileTable) {
        key = section == 0 ? "more__ Body" : "more__ Goals";
    } else if (&table == settingsTable && section == 1) {
        key = "more__ Sensors";
    }
    if (!key)
        return nullptr;
    auto label = std::make_unique<platform::Label>();
    label->setText(text(key));
    label->setTextColor(kHeaderText);
    label->setBackgroundColor(Color::blackColor());
    label->setFont(platform::Font::boldSystemFontOfSize(18.0));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

// Takes a used cell if the table has one to spare and makes a new one otherwise. A used cell still
// carries the look and text of its former row, so the caller has to set everything it cares about
// again.
std::unique_ptr<platform::TableViewCell> MoreController::reuseCell(platform::TableView& table) {
    if (auto cell = table.dequeueReusableCellWithIdentifier("SettingsTableIdentifier"))
        return cell;
    return std::make_unique<platform::TableViewCell>(platform::TableViewCell::Style::Default,
                                                     "SettingsTableIdentifier");
}

// Colours, selection style, arrow and caption are set on each call, since the cell may have served
// another row before. A position that matches none of the root menu's entries ends up with an
// empty caption rather than an old one.
std::unique_ptr<platform::TableViewCell>
MoreController::cellForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    auto cell = reuseCell(table);
    cell->textLabel().setTextColor(Color::whiteColor());
    cell->setBackgroundColor(kCellBackground);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
    cell->setAccessoryType(platform::TableViewCell::Accessory::DisclosureIndicator);
    std::string caption;
    const int section = indexPath.section;
    const int row = indexPath.row;
    if (&table == mainView) {
        // Built on each call instead of being static, because the first entry of section 3 depends
        // on the edition. Null stands for a row that does not exist: sections 0, 1 and 2 have a
        // single row, and the test below skips the second one.
        const char* const kRows[5][2] = {{"more__ Migrate to Summit", nullptr},
                                         {"more__ My Profile", nullptr},
                                         {"more__ Settings", nullptr},
                                         {otherAppTitleKey(config.mode), "main__ More"},
                                         {"more__ About", "more__ Loosing weight tips"}};
        if (section >= 0 && section < 5 && row >= 0 && row < 2 && kRows[section][row])
            caption = text(kRows[section][row]);
    } else if (&table == myProfileTable) {
        if (section == 0)
            caption = text("more__ Set parameters");
        else if (row == 0)
            caption = desiredWeightText();
        else if (row == 1)
            caption = desiredSizesText();
        else
            caption = todaysGoalText();
    } else if (&table == settingsTable) {
        static constexpr const char* kGeneral[] = {"more__ Sounds", "more__ Display", "more__ Social/Export",
                                                   "more__ Misc"};
        // The same condition as in the row count and the tap handler. With GPS the rows read
        // accelerometer, GPS, heart rate; without it row 1 is already heart rate. If one of the
        // three places changes alone, captions and opened pages drift apart.
        const bool withGPS = config.allowedToUseGPS() && config.doesSupportGPS();
        if (section == 0 && row < 4)
            caption = text(kGeneral[row]);
        else if (section == 1)
            caption = text(row == 0 ? "more__ Accelerometer"
                                    : (withGPS && row == 1 ? "more__ GPS" : "more__ Heartrate"));
        else
            caption = text("more__ Reset");
    }
    cell->textLabel().setText(caption);
    return cell;
}

// The stored weight is in kilograms and is converted for display alone. Writing the test as "not
// greater than zero" sends a NaN to the "not set" text as well, besides zero and negative values.
// For 70 kg, the metric text shows 70.00 and the other about 154.32 pounds.
std::string MoreController::desiredWeightText() const {
    if (!(config.idealWeight > 0.0f))
        return text("more__ Desired weight is not set");
    const bool metric = config.isMetric();
    return text("more__ Desired weight: ") +
           platform::localizedFormat(
               text(metric ? "more__ %.2f kg" : "more__ %.2f lb"),
               double(metric ? config.idealWeight : Converter::kgsToPounds(config.idealWeight)));
}

// Joins chest, waist and hips into one line, with dashes for a size that is switched off; if all
// three are off, a separate text is used. The sizes are stored in metres: with chest 1.02, waist
// off and hips 0.98, metric units give "102/--/98", and inches give "40/--/39".
std::string MoreController::desiredSizesText() const {
    if (!config.idealChestMode && !config.idealWaistMode && !config.idealHipsMode)
        return text("more__ Desired sizes are not set");
    const bool metric = config.isMetric();
    // Captures the unit choice once, so the three sizes in the line cannot differ in units. The
    // slash belongs to the format and to the dash text of the first two, which is why hips is
    // passed "%.0f" and "--" without it.
    auto size = [metric](bool on, float metres, const char* format, const std::string& off) {
        if (!on)
            return off;
        return platform::localizedFormat(
            format, double(metric ? metres * 100.0f : Converter::metersToInches(metres)));
    };
    return text("more__ Desired sizes: ") +
           size(config.idealChestMode, config.idealChest, "%.0f/", text("--/")) +
           size(config.idealWaistMode, config.idealWaist, "%.0f/", "--/") +
           size(config.idealHipsMode, config.idealHips, "%.0f", "--");
}

// The goal mode picks which of the three goal values is read; the other two are ignored. A mode
// outside 0 to 3 leaves the goal part empty, so the line then shows just its heading.
std::string MoreController::todaysGoalText() const {
    std::string goal;
    switch (config.goalMode) {
    case 0:
        goal = text("more__ Off");
        break;
    case 1:
        // The distance is stored in metres and divided by 1000 before any conversion: 5000 gives
        // 5.0 km, or 3.1 in miles.
        goal =
            config.isMetric()
                ? platform::localizedFormat(text("more__ Cover %.1f km"),
                                            double(config.goalMetersToPass / 1000.0f))
                : platform::localizedFormat(text("more__ Cover %.1f ml"),
                                            double(Converter::kmsToMiles(config.goalMetersToPass / 1000.0f)));
        break;
    case 2:
        // Converting a negative or too large float to unsigned is undefined in C++, so the value
        // is first held between 0 and 1e9, which fits in 32 bits. The cast then cuts off the
        // fraction, so 249.9 shows as 249. The minutes below are treated the same way.
        goal = platform::localizedFormat(text("more__ Burn %u Cal"),
                                         unsigned(std::clamp(config.goalCaloriesToBurn, 0.0f, 1.0e9f)));
        break;
    case 3:
        goal = platform::localizedFormat(text("more__ Be active for %u min"),
                                         unsigned(std::clamp(config.goalMinutesToAct, 0.0f, 1.0e9f)));
        break;
    default:
        break;
    }
    return text("more__ Today's goal: ") + goal;
}

// The click notice is posted before the row is looked at, so a tap sounds even when the screen
// behind it is missing. Screens owned by an interface file are tested for null; those made in code
// are created on the first tap and reused until unloadNib drops them.
void MoreController::didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    platform::post(note::playClick);
    const int section = indexPath.section;
    const int row = indexPath.row;
    if (&table == mainView) {
        if (section == 0) {
            if (!migrationController) {
                // The picker factory is handed over right after construction, before the screen is
                // pushed, so the screen has it from its first appearance.
                migrationController = std::make_unique<RAZReportsAndExport>(config);
                migrationController->makeDateRangePicker = makeExportRangePicker;
            }
            pushOnce(*migrationController);
        } else if (section == 1)
            loadProfileNib();
        else if (section == 2)
            loadSettingsNib();
        else if (section == 3 && row == 0) {
            // This row opens an address instead of pushing a screen, so the menu remains the top
            // screen; its table is refreshed before the address is opened.
            mainView->reloadData();
            openURL(edition::otherApplicationAddress(config.mode));
        } else if (section == 3 && row == 1)
            showAdsController();
        else if (section == 4 && row == 0)
            popToAbout();
        else if (section == 4 && row == 1)
            showLoosingWeightTips();
        return;
    }
    if (&table == myProfileTable) {
        if (section == 0) {
            if (mineSettingsController)
                pushOnce(*mineSettingsController);
        } else if (row == 0) {
            if (idealWeightSettingsController)
                pushOnce(*idealWeightSettingsController);
        } else if (row == 1) {
            if (idealSizesSettingsController)
                pushOnce(*idealSizesSettingsController);
        } else if (row == 2 && !isLiteMode(config.mode)) {
            // The lite test repeats the one in numberOfRowsInSection, where row 2 is absent for
            // those editions. The screen comes from an outside factory, so there may be none, and
            // then the tap has no further effect.
            if (!todaysGoalController && makeTodaysGoalController)
                todaysGoalController = makeTodaysGoalController();
            if (todaysGoalController)
                pushOnce(*todaysGoalController);
        }
        return;
    }
    if (&table == settingsTable) {
        const bool withGPS = config.allowedToUseGPS() && config.doesSupportGPS();
        if (section == 0) {
            // The order must match kGeneral in cellForRowAtIndexPath: sounds, display, social,
            // misc. The list is put together at each tap because the pointers are outlets, filled
            // when the settings file is loaded and emptied by unloadNib.
            platform::ViewController* pages[] = {soundSettingsController, displaySettingsController,
                                                 socialController, startStopSettingsController};
            if (row >= 0 && row < 4 && pages[row])
                pushOnce(*pages[row]);
        } else if (section == 1 && row == 0) {
            if (!accelController)
                accelController = std::make_unique<RAZAccelSettingsController>(config);
            pushOnce(*accelController);
        } else if (section == 1 && row == 1 && withGPS) {
            if (!gpsController)
                gpsController = std::make_unique<GMPGPSSettingsController>(config);
            pushOnce(*gpsController);
        } else if (section == 1 && row == (withGPS ? 2 : 1)) {
            if (!heartrateMonitorSettingController && makeHeartrateController)
                heartrateMonitorSettingController = makeHeartrateController();
            if (heartrateMonitorSettingController)
                pushOnce(*heartrateMonitorSettingController);
        } else if (section == 2) {
            if (resetSettingsController)
                pushOnce(*resetSettingsController);
        }
    }
}

// ---- the three interface files ----

void MoreController::viewWillAppear(bool animated) {
    // Starts the load of the menu at the first appearance. If the tab goes away and returns before
    // the delay has run out, the pending call is found and no second one is queued. The delay
    // gives the busy indicator a chance to be drawn before the load occupies the thread.
    platform::NavigationController::viewWillAppear(animated);
    if (isNibLoaded || m_rootLoad.pendingCount() > 0)
        return;
    platform::post(note::showBusyIndicator);
    m_rootLoad.performAfterDelay(kNibLoadDelay, [this] { loadNibBackground(); });
}

void MoreController::viewDidAppear(bool animated) {
    platform::NavigationController::viewDidAppear(animated);
    isViewVisible = true;
}

void MoreController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    platform::NavigationController::viewWillDisappear(animated);
}

// Loads "raz_More" at most once and reports whether it is there. Both the menu and showHelpPage
// call it, so either may come first. After a failed load m_moreNib stays empty, and the next call
// tries again.
bool MoreController::loadMoreInterface() {
    if (m_moreNib)
        return true;
    // Comes ahead of the load because the file holds web views, which the loader has to be able to
    // make.
    platform::WebView::registerInInterfaces();
    // Set before the load, since the loader binds through bindOutlets on this object and that
    // method chooses its list by this name. A name left over from another file would bind the
    // wrong outlets.
    m_loading = "raz_More";
    auto loaded = platform::InterfaceLoader::load(m_loading, *this);
    if (!loaded)
        return false;
    m_moreNib = std::move(*loaded);
    struct {
        platform::ViewController* page;
        const char* titleKey;
    } const pages[] = {{loosingWeightTipsController, "more__ Loosing weight tips"},
                       {userManualController, "more__ User manual"},
                       {devicePlacementTipsController, "more__ Device placement tips"},
                       {faqController, "more__ Frequently Asked Questions"}};
    for (const auto& p : pages)
        if (p.page)
            p.page->setTitle(text(p.titleKey));
    return true;
}

// Second half of the first appearance, run after the delay. It marks the menu as loaded and hides
// the busy indicator whatever the load returned, so the indicator does not stay up, and
// viewWillAppear will not queue the work again until unloadNib clears the flag.
void MoreController::loadNibBackground() {
    if (isNibLoaded)
        return;
    loadMoreInterface();
    isNibLoaded = true;
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    platform::post(note::hideBusyIndicator);

    if (navTitle)
        navTitle->title = text("more__ More_Title");

    // The file's table becomes the menu; the device script knows it as "moreTable".
    if (mainView && m_moreNib) {
        // The loaded file owns its top-level views, while mainView is just a pointer to one of
        // them. The owner is found by address and moved out before the erase, since erasing it
        // first would destroy the table. The root screen's view then takes over ownership, and the
        // rows are reloaded once the table is in place.
        auto& views = m_moreNib->views;
        auto it = std::find_if(views.begin(), views.end(), [this](auto& v) { return v.get() == mainView; });
        if (it != views.end()) {
            std::unique_ptr<platform::View> table = std::move(*it);
            views.erase(it);
            mainView->setAccessibilityIdentifier("moreTable");
            moreController->view().addSubview(std::move(table));
            mainView->reloadData();
        }
    }
    fillAboutPage();
    // A request for the about page can be noted before the menu exists and is carried out here,
    // after fillAboutPage has run. The flag is cleared first so that one request is served once.
    if (doPopToAbout) {
        doPopToAbout = false;
        popToAbout();
    }
}

// Takes down what the three files and the tap handler created, so that a later appearance can load
// it afresh. The order matters: screens made in code go first, then the outlets are emptied, and
// after that the loaded files that own the objects are released. Reversed, the outlets would for a
// while point at destroyed objects.
void MoreController::unloadNib() {
    migrationController.reset();
    gpsController.reset();
    accelController.reset();
    // After loadNibBackground the table belongs to the root screen's view and no longer to
    // m_moreNib, so releasing the file would not take it away. It has to be removed here, while
    // mainView still points to it.
    if (mainView)
        (void)mainView->removeFromSuperview();
    // Walks the same lists that were used for loading, this time with a releasing binder.
    // m_loading has to change along with the file, as bindOutlets handles one list per call. An
    // outlet added to a list there is thus covered here without further work.
    for (const char* file : {"raz_More", "raz_MoreProfile", "raz_MoreSettings"}) {
        m_loading = file;
        auto binder = platform::OutletBinder::releasing(file);
        bindOutlets(binder);
    }
    m_loading.clear();
    newThemeConfirm.reset();
    m_moreNib.reset();
    m_profileNib.reset();
    m_settingsNib.reset();
    todaysGoalController.reset();
    dateRangePicker.reset();
    weightPicker.reset();
    lenghtPicker.reset();
    agePicker.reset();
    // With the three flags down, the next appearance or tap goes through the delayed load again
    // instead of using the emptied outlets.
    isNibLoaded = false;
    isNibLoadedProfile = false;
    isNibLoadedSettings = false;
}

// Called twice for the first opening. The tap finds the flag down, queues the load and returns;
// loadProfileNibBackground raises the flag and calls again, and this time the texts are set and
// the screen is pushed. Later taps go straight to the second part.
void MoreController::loadProfileNib() {
    if (!isNibLoadedProfile) {
        // A second tap during the delay ends here, so the file is not loaded twice and the busy
        // notice is not posted again.
        if (m_profileLoad.pendingCount() > 0)
            return;
        platform::post(note::showBusyIndicator);
        m_profileLoad.performAfterDelay(kNibLoadDelay, [this] { loadProfileNibBackground(); });
        return;
    }
    // Null if the file could not be loaded. The flag is up by then, so without this test the push
    // at the end would follow a null pointer.
    if (!myProfileController)
        return;
    if (myProfileTitle)
        myProfileTitle->title = text("more__ My Profile");
    struct {
        platform::SegmentedControl* control;
        std::initializer_list<const char*> keys;
    } const segments[] = {
        {idealWeightModeSwitch, {"more__ Auto*", "more__ Auto PC**", "more__ Manual", "more__ Off"}},
        {isMenSwitch, {"more__ Woman", "more__ Men"}},
        {strideCalcModeSwitch, {"more__ Height-based", "more__ Manually"}},
    };
    // Titles go to segments by position, so the order of the keys is the order of the segments:
    // for the second control, 0 is "Woman" and 1 is "Men". A control missing from the file is
    // skipped with its whole list.
    for (const auto& s : segments) {
        int index = 0;
        for (const char* key : s.keys)
            if (s.control)
                s.control->setTitle(text(key), index++);
    }
    struct {
        platform::Label* label;
        const char* key;
    } const labels[] = {
        {idealChestSwitchLabel, "more__ Ideal chest mark:"},
        {idealWaistSwitchLabel, "more__ Ideal waist mark:"},
        {idealHipsSwitchLabel, "more__ Ideal hips mark:"},
        {strideDescLabel, "more__ Step lenght"},
    };
    for (const auto& l : labels)
        if (l.label)
            l.label->setText(text(l.key));
    struct {
        platform::NavigationItem* item;
        const char* key;
    } const titles[] = {
        {idealWeightSettingsTitle, "more__ Desired weight"},
        {idealSizesSettingsTitle, "more__ Desired sizes"},
        {mineSettingsTitle, "more__ Me"},
    };
    for (const auto& item : titles)
        if (item.item)
            item.item->title = text(item.key);
    pushOnce(*myProfileController);
}

// Does the work needed once per load: binding, the table's identifier and the button titles. The
// labels and titles set in loadProfileNib are written again at each opening instead.
void MoreController::loadProfileNibBackground() {
    if (!isNibLoadedProfile) {
        m_loading = "raz_MoreProfile";
        auto loaded = platform::InterfaceLoader::load(m_loading, *this);
        if (loaded)
            m_profileNib = std::move(*loaded);
        if (myProfileTable)
            myProfileTable->setAccessibilityIdentifier("profileTable");
        struct {
            platform::Button* button;
            const char* key;
        } const pickerButtons[] = {
            {setMyAgeButton, "more__ My age"},
            {setMyHeightButton, "more__ My height"},
            {setWalkStrideButton, "more__ Walk step"},
            {setJogStrideButton, "more__ Jog step"},
            {setRunStrideButton, "more__ Run step"},
            {setCurrentWeightButton, "more__ Choose your current weight"},
            {setIdealWeightButton, "more__ Choose your desired weight"},
            {setChestButton, "more__ Desired chest"},
            {setWaistButton, "more__ Desired waist"},
            {setHipsButton, "more__ Desired hips"},
        };
        for (const auto& b : pickerButtons)
            if (b.button)
                b.button->setTitle(text(b.key));
        if (isMenLabel)
            isMenLabel->setText(text("more__ Sex:"));
        platform::post(note::hideBusyIndicator);
        // Must be set before the call below. With the flag still down, loadProfileNib would queue
        // another load and return, and the two would keep calling each other without ever showing
        // the screen.
        isNibLoadedProfile = true;
    }
    loadProfileNib();
}

// Works in the same two passes as loadProfileNib: the first tap queues the load, and
// loadSettingsNibBackground calls back here to fill in the texts and push the screen. Outlets are
// tested for null throughout, because the load may have failed or some display rows may have been
// taken out.
void MoreController::loadSettingsNib() {
    if (!isNibLoadedSettings) {
        if (m_settingsLoad.pendingCount() > 0)
            return;
        platform::post(note::showBusyIndicator);
        m_settingsLoad.performAfterDelay(kNibLoadDelay, [this] { loadSettingsNibBackground(); });
        return;
    }
    if (!settingsController)
        return;
    // The pacer and the heart-rate meter are not in the walk-only editions.
    const bool lite = isLiteMode(config.mode);
    // These rows are hidden and keep their place, unlike the display rows that
    // loadSettingsNibBackground removes through dropRow. For the lite editions the two label texts
    // below are then left unset.
    for (platform::View* row : std::initializer_list<platform::View*>{pulseMeterSoundSwith, pacerSoundSwith,
                                                                      pulseMeterSoundLabel, pacerSoundLabel})
        if (row && lite)
            row->setHidden(true);
    if (!lite && pacerSoundLabel)
        pacerSoundLabel->setText(text("more__ Pacer sound:"));
    if (!lite && pulseMeterSoundLabel)
        pulseMeterSoundLabel->setText(text("more__ Heartrate meter sound:"));
    if (settingsTitle)
        settingsTitle->title = text("more__ Settings");
    struct {
        platform::Label* label;
        const char* key;
    } const labels[] = {
        {soundLabel, "more__ Step sounds:"},
        {buttonClicksLabel, "more__ Button clicks:"},
        {lockSoundLabel, "more__ Lock/Unlock sound:"},
        {countStartLabel, "more__ Counting start sound:"},
        {playCountdownLabel, "more__ Countdown ticks:"},
        {startOnLockLabel, "more__ Autostart on manual lock:"},
        {pauseOnUnlockLabel, "more__ Set pause on unlock:"},
        {useAutoLockLable, "more__ Use internal autolock:"},
        {showPaceLabel, "more__ Show pace instead of speed:"},
        {showBMILabel, "more__ Show BMI on Body screen:"},
        {powerSaverLabel, "more__ Blank screen in pocket:"},
        {useNewThemeLabel, "more__ Use new theme:"},
        {unitsLabel, "more__ Units:"},
        {shareEmailLabel, "more__ Share to:"},
        {exportEmailLabel, "more__ Export to:"},
    };
    for (const auto& l : labels)
        if (l.label)
            l.label->setText(text(l.key));
    if (soundSettingsTitle)
        soundSettingsTitle->title = text("more__ Sounds");
    if (startStopSettingsTitle)
        startStopSettingsTitle->title = text("more__ Misc");
    if (displaySettingsTitle)
        displaySettingsTitle->title = text("more__ Display");
    if (socialTitle)
        socialTitle->title = text("more__ Social/Export");
    for (platform::TextField* field : {shareEmailField, exportEmailField})
        if (field)
            field->setPlaceholder(text("more__ Email address"));
    if (metricModeSwitch) {
        // The position in this array is the segment number: 0 automatic, 1 English, 2 metric.
        // Reordering the names would change what a segment says but not the number it reports.
        static constexpr const char* kUnits[] = {"more__ Auto", "more__ English", "more__ Metric"};
        for (int i = 0; i < 3; ++i)
            metricModeSwitch->setTitle(text(kUnits[i]), i);
    }
    pushOnce(*settingsController);
}

// One-time set-up after the settings file is loaded. The flag goes up before the final call for
// the same reason as with the profile file: otherwise loadSettingsNib would queue the load again.
void MoreController::loadSettingsNibBackground() {
    if (!isNibLoadedSettings) {
        m_loading = "raz_MoreSettings";
        auto loaded = platform::InterfaceLoader::load(m_loading, *this);
        if (loaded)
            m_settingsNib = std::move(*loaded);
        if (settingsTable)
            settingsTable->setAccessibilityIdentifier("settingsTable");
        platform::post(note::hideBusyIndicator);
        isNibLoadedSettings = true;
        fillResetPage();
        if (soundSettingsController)
            adoptSwitchRows(soundSettingsController->view(), MoreSettingRows::kSounds);
        if (startStopSettingsController)
            adoptSwitchRows(startStopSettingsController->view(), MoreSettingRows::kMisc);
        if (displaySettingsController) {
            platform::View& display = displaySettingsController->view();
            // Only the full pedometer editions have a second theme, and only a phone with a
            // proximity sensor can blank the screen; neither changes in a run. The rows are taken
            // out rather than hidden, so that the rows below close up and leave no empty gap: the
            // page's layout is ours to make.
            if (config.mode != 1 && config.mode != 2) {
                // Rows are dropped before adoptSwitchRows runs on this page, so a removed switch
                // never gets into m_switches. The pointers are then cleared because the views have
                // left the page, and loadSettingsNib, which runs next, tests them for null before
                // setting text.
                dropRow(display, {useNewThemeLabel, useNewThemeSwitch});
                useNewThemeLabel = nullptr;
                useNewThemeSwitch = nullptr;
            }
            if (!config.doesSupportProximitySensor()) {
                // The second label belongs to the same row and goes with it; left behind, it would
                // stay on the page with no switch beside it. If the theme row was dropped just
                // before, the frames read now are the ones already moved up.
                dropRow(display, {powerSaverLabel, powerSaverSwitch, usePowerSaverLabel});
                powerSaverLabel = nullptr;
                powerSaverSwitch = nullptr;
                usePowerSaverLabel = nullptr;
            }
            adoptSwitchRows(display, MoreSettingRows::kDisplay);
        }
        if (showHeartrateLabel)
            showHeartrateLabel->setText(text("more__ Heartrate instead of avg. speed*:"));
        if (showHeartrateDescLabel)
            showHeartrateDescLabel->setText(text("more__ * requires supported external heartrate monitor"));
        struct {
            platform::Button* button;
            const char* key;
        } const accountButtons[] = {
            {twitterAddButton, "more__ Sign in to Twitter"},
            {faceBookAddButton, "more__ Sign in to Facebook"},
        };
        for (const auto& b : accountButtons)
            if (b.button)
                b.button->setTitle(text(b.key));
        // The addresses are kept as they are typed, not only when the editing ends.
        for (platform::TextField* field : {shareEmailField, exportEmailField})
            if (field)
                field->setDelegate(this);
        // The cast in the callback is valid because the target is added to these two text fields
        // and to no other kind of control.
        for (platform::TextField* field : {shareEmailField, exportEmailField})
            if (field)
                field->addTarget(
                    this,
                    [this](platform::Control& c) { textFieldChanged(static_cast<platform::TextField&>(c)); },
                    platform::ControlEvent::EditingChanged);
        auto& center = platform::NotificationCenter::defaultCenter();
        for (platform::NotificationName name : {platform::Keyboard::kWillShow, platform::Keyboard::kWillHide})
            m_keyboardObservers.push_back(
                center.addObserver(this, name, [this](auto&) { placeAddressesClearOfKeyboard(); }));
    }
    loadSettingsNib();
}

// Links the switches found on a page to their entries in MoreSettingRows, storing the switch with
// the entry's index. A switch whose identifier matches the entry at index 4 is kept as the pair
// (switch, 4), so the index is meaningful only against the same order of rows. Just the direct
// children of the page are looked at, and a switch without an entry is passed over.
void MoreController::adoptSwitchRows(platform::View& pageView, int pageId) {
    const auto rows = MoreSettingRows::rows();
    for (platform::View* child : pageView.subviews()) {
        auto* sw = dynamic_cast<platform::Switch*>(child);
        if (!sw)
            continue;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].page == pageId && sw->accessibilityIdentifier() == rows[i].identifier)
                m_switches.emplace_back(sw, int(i));
    }
}

// Removes the views of one row and moves what lies below up into its place. Say a label spans 100
// to 120 and its switch 96 to 123: top is 96 and bottom 123. If the next view starts at 140,
// everything from there down moves up by 44, so 140 becomes 96 and 184 becomes 140.
void MoreController::dropRow(platform::View& pageView, std::initializer_list<platform::View*> row) {
    double top = 0.0, bottom = 0.0;
    bool first = true;
    for (platform::View* view : row) {
        // Skips null outlets and views that are not direct children of the page: their frames are
        // measured in another parent's coordinates and would spoil top and bottom.
        if (!view || view->superview() != &pageView)
            continue;
        // Read before the view is removed, since afterwards the view may no longer exist. The
        // first view sets both limits, and the following ones widen them, so the row may mix views
        // of different heights.
        const platform::Rect frame = view->frame();
        top = first ? frame.y() : std::min(top, frame.y());
        bottom = first ? frame.y() + frame.height() : std::max(bottom, frame.y() + frame.height());
        first = false;
        view->removeFromSuperview();
    }
    // Nothing was removed, so top and bottom hold no real limits and no other view may be moved.
    if (first)
        return;
    // The rows below start where the dropped one started.
    double next = -1.0;
    // Looks for the smallest top edge at or below the removed row. The negative start value means
    // "none found yet"; if it is still there afterwards, the row was the last one and there is no
    // gap to close.
    for (platform::View* view : pageView.subviews())
        if (view->frame().y() >= bottom && (next < 0.0 || view->frame().y() < next))
            next = view->frame().y();
    if (next < 0.0)
        return;
    // The views below move by one common amount, so the distances between them are kept. A view
    // that starts above the next row, such as a background starting at the top of the page, stays
    // where it is.
    for (platform::View* view : pageView.subviews()) {
        platform::Rect frame = view->frame();
        if (frame.y() >= next) {
            frame.origin.y -= next - top;
            view->setFrame(frame);
        }
    }
}

// Connects names in an interface file to members and handlers. It serves both directions: the
// loader calls it to fill the outlets, and unloadNib calls it with a releasing binder to empty
// them. A new outlet has to go into the list of the file that contains it.
void MoreController::bindOutlets(platform::OutletBinder& b) {
    // Each file binds only its own outlets: binding a name the file lacks would empty the member
    // another file filled.
    if (m_loading == "raz_MoreProfile") {
        b.outlet("myProfileController", myProfileController);
        b.outlet("myProfileTitle", myProfileTitle);
        b.outlet("myProfileTable", myProfileTable);
        b.outlet("mineSettingsController", mineSettingsController);
        b.outlet("mineSettingsTitle", mineSettingsTitle);
        b.outlet("isMenLabel", isMenLabel);
        b.outlet("isMenSwitch", isMenSwitch);
        b.outlet("myAgeLabel", myAgeLabel);
        b.outlet("setMyAgeButton", setMyAgeButton);
        b.outlet("myHeightLabel", myHeightLabel);
        b.outlet("setMyHeightButton", setMyHeightButton);
        b.outlet("strideDescLabel", strideDescLabel);
        b.outlet("strideCalcModeSwitch", strideCalcModeSwitch);
        b.outlet("walkStrideLabel", walkStrideLabel);
        b.outlet("jogStrideLabel", jogStrideLabel);
        b.outlet("runStrideLabel", runStrideLabel);
        b.outlet("setWalkStrideButton", setWalkStrideButton);
        b.outlet("setJogStrideButton", setJogStrideButton);
        b.outlet("setRunStrideButton", setRunStrideButton);
        b.outlet("idealWeightSettingsController", idealWeightSettingsController);
        b.outlet("idealWeightSettingsTitle", idealWeightSettingsTitle);
        b.outlet("idealWeightModeSwitch", idealWeightModeSwitch);
        b.outlet("currentWeightLabel", currentWeightLabel);
        b.outlet("setCurrentWeightButton", setCurrentWeightButton);
        b.outlet("bmiLabel", bmiLabel);
        b.outlet("idealPCBMILabel", idealPCBMILabel);
        b.outlet("idealAutoWeightLabel", idealAutoWeightLabel);
        b.outlet("idealPCWeightLabel", idealPCWeightLabel);
        b.outlet("idealWeightLabel", idealWeightLabel);
        b.outlet("setIdealWeightButton", setIdealWeightButton);
        b.outlet("idealSizesSettingsController", idealSizesSettingsController);
        b.outlet("idealSizesSettingsTitle", idealSizesSettingsTitle);
        b.outlet("idealChestSwitchLabel", idealChestSwitchLabel);
        b.outlet("idealChestModeSwitch", idealChestModeSwitch);
        b.outlet("idealChestLabel", idealChestLabel);
        b.outlet("setChestButton", setChestButton);
        b.outlet("idealWaistSwitchLabel", idealWaistSwitchLabel);
        b.outlet("idealWaistModeSwitch", idealWaistModeSwitch);
        b.outlet("idealWaistLabel", idealWaistLabel);
        b.outlet("setWaistButton", setWaistButton);
        b.outlet("idealHipsSwitchLabel", idealHipsSwitchLabel);
        b.outlet("idealHipsModeSwitch", idealHipsModeSwitch);
        b.outlet("idealHipsLabel", idealHipsLabel);
        b.outlet("setHipsButton", setHipsButton);
        // The casts in these handlers are unchecked, so the file may connect an action only to the
        // kind of control named in its cast. The same action names occur in more than one list and
        // lead to the same method, which gets the sender to tell the controls apart.
        b.action("segmentedControlChanged", [this](platform::Control& c) {
            segmentedControlChanged(static_cast<platform::SegmentedControl&>(c));
        });
        b.action("buttonPressed",
                 [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); });
        // One handler serves the three size switches and tells them apart by address. The choice
        // goes into config before the page is filled again, so the page is drawn from the new
        // value.
        b.action("idealSizeSwitchChanged", [this](platform::Control& c) {
            auto& sender = static_cast<platform::Switch&>(c);
            if (&sender == idealChestModeSwitch)
                config.idealChestMode = sender.isOn();
            else if (&sender == idealWaistModeSwitch)
                config.idealWaistMode = sender.isOn();
            else if (&sender == idealHipsModeSwitch)
                config.idealHipsMode = sender.isOn();
            fillDesiredSizesPage();
        });
        return;
    }
    // Both named lists end with a return, so that the names of "raz_More" further down are not
    // bound as well. Without it, loading the settings would empty mainView and the about and help
    // outlets.
    if (m_loading == "raz_MoreSettings") {
        b.outlet("settingsController", settingsController);
        b.outlet("settingsTitle", settingsTitle);
        b.outlet("settingsTable", settingsTable);
        b.outlet("resetSettingsController", resetSettingsController);
        b.outlet("resetSettingsTitle", resetSettingsTitle);
        b.outlet("resetChestHistoryButton", resetChestHistoryButton);
        b.outlet("resetWaistHistoryButton", resetWaistHistoryButton);
        b.outlet("resetHipsHistoryButton", resetHipsHistoryButton);
        b.outlet("resetWeightHistoryButton", resetWeightHistoryButton);
        b.outlet("resetAllSettingsButton", resetAllSettingsButton);
        b.outlet("resetCollectedDataButton", resetCollectedDataButton);
        b.outlet("resetResultLabel", resetResultLabel);
        b.outlet("resetChestHistoryLabel", resetChestHistoryLabel);
        b.outlet("resetWaistHistoryLabel", resetWaistHistoryLabel);
        b.outlet("resetHipsHistoryLabel", resetHipsHistoryLabel);
        b.outlet("resetWeightHistoryLabel", resetWeightHistoryLabel);
        b.outlet("resetAllSettingsLabel", resetAllSettingsLabel);
        b.outlet("resetCollectedDataLabel", resetCollectedDataLabel);
        b.outlet("soundSettingsController", soundSettingsController);
        b.outlet("soundSettingsTitle", soundSettingsTitle);
        b.outlet("soundLabel", soundLabel);
        b.outlet("buttonClicksLabel", buttonClicksLabel);
        b.outlet("lockSoundLabel", lockSoundLabel);
        b.outlet("countStartLabel", countStartLabel);
        b.outlet("playCountdownLabel", playCountdownLabel);
        b.outlet("pacerSoundLabel", pacerSoundLabel);
        b.outlet("pulseMeterSoundLabel", pulseMeterSoundLabel);
        b.outlet("soundSwitch", soundSwitch);
        b.outlet("buttonClicksSwitch", buttonClicksSwitch);
        b.outlet("lockSoundSwitch", lockSoundSwitch);
        b.outlet("countStartSwitch", countStartSwitch);
        b.outlet("playCountdownSwitch", playCountdownSwitch);
        b.outlet("pacerSoundSwith", pacerSoundSwith);
        b.outlet("pulseMeterSoundSwith", pulseMeterSoundSwith);
        b.outlet("startStopSettingsController", startStopSettingsController);
        b.outlet("startStopSettingsTitle", startStopSettingsTitle);
        b.outlet("startOnLockLabel", startOnLockLabel);
        b.outlet("pauseOnUnlockLabel", pauseOnUnlockLabel);
        b.outlet("useAutoLockLable", useAutoLockLable);
        b.outlet("startOnLockSwitch", startOnLockSwitch);
        b.outlet("pauseOnUnlockSwitch", pauseOnUnlockSwitch);
        b.outlet("autoLockSwitch", autoLockSwitch);
        b.outlet("autoLockValueLabel", autoLockValueLabel);
        b.outlet("autolockValueSlider", autolockValueSlider);
        b.outlet("displaySettingsController", displaySettingsController);
        b.outlet("displaySettingsTitle", displaySettingsTitle);
        b.outlet("showPaceLabel", showPaceLabel);
        b.outlet("showBMILabel", showBMILabel);
        b.outlet("showHeartrateLabel", showHeartrateLabel);
        b.outlet("showHeartrateDescLabel", showHeartrateDescLabel);
        b.outlet("powerSaverLabel", powerSaverLabel);
        b.outlet("useNewThemeLabel", useNewThemeLabel);
        b.outlet("unitsLabel", unitsLabel);
        b.outlet("showPaceSwitch", showPaceSwitch);
        b.outlet("showBMISwitch", showBMISwitch);
        b.outlet("showHeartrateSwitch", showHeartrateSwitch);
        b.outlet("powerSaverSwitch", powerSaverSwitch);
        b.outlet("useNewThemeSwitch", useNewThemeSwitch);
        b.outlet("bigModeLabel", bigModeLabel);
        b.outlet("bigModeButton", bigModeButton);
        b.outlet("usePowerSaverLabel", usePowerSaverLabel);
        b.outlet("metricModeSwitch", metricModeSwitch);
        b.outlet("socialController", socialController);
        b.outlet("socialTitle", socialTitle);
        b.outlet("twitterStatusLabel", twitterStatusLabel);
        b.outlet("twitterAddButton", twitterAddButton);
        b.outlet("twitterResetButton", twitterResetButton);
        b.outlet("faceBookStatusLabel", faceBookStatusLabel);
        b.outlet("faceBookAddButton", faceBookAddButton);
        b.outlet("faceBookResetButton", faceBookResetButton);
        b.outlet("shareEmailLabel", shareEmailLabel);
        b.outlet("exportEmailLabel", exportEmailLabel);
        b.outlet("shareEmailField", shareEmailField);
        b.outlet("exportEmailField", exportEmailField);
        b.action("themeSwitchChanged", [this](platform::Control&) { themeSwitchChanged(); });
        b.action("segmentedControlChanged", [this](platform::Control& c) {
            segmentedControlChanged(static_cast<platform::SegmentedControl&>(c));
        });
        b.action("sliderChanged",
                 [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); });
        b.action("switchChanged",
                 [this](platform::Control& c) { switchChanged(static_cast<platform::Switch&>(c)); });
        b.action("buttonPressed",
                 [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); });
        return;
    }
    // Reached for "raz_More" and for any name not tested above, so a further interface file needs
    // its own branch before this point.
    b.outlet("mainView", mainView);
    b.outlet("aboutController", aboutController);
    b.outlet("aboutTitle", aboutTitle);
    b.outlet("aboutBg", aboutBg);
    b.outlet("appTitleLabel", appTitleLabel);
    b.outlet("versionLabel", versionLabel);
    b.outlet("rateDescLabel", rateDescLabel);
    b.outlet("rateLabel", rateLabel);
    b.outlet("rateButton", rateButton);
    b.outlet("shareRecommendButton", shareRecommendButton);
    b.outlet("aboutEmailButton", aboutEmailButton);
    b.outlet("aboutWebButton", aboutWebButton);
    b.outlet("appEmailLabel", appEmailLabel);
    b.outlet("appWebLabel", appWebLabel);
    b.outlet("suggestionsLabel", suggestionsLabel);
    b.action("buttonPressed",
             [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); });
    b.outlet("loosingWeightTipsController", loosingWeightTipsController);
    b.outlet("loosingWeightTipsTitle", loosingWeightTipsTitle);
    b.outlet("loosingWeightTipsWebView", loosingWeightTipsWebView);
    b.outlet("userManualController", userManualController);
    b.outlet("userManualTitle", userManualTitle);
    b.outlet("userManualWebView", userManualWebView);
    b.outlet("devicePlacementTipsController", devicePlacementTipsController);
    b.outlet("devicePlacementTipsTitle", devicePlacementTipsTitle);
    b.outlet("devicePlacementTipsWebView", devicePlacementTipsWebView);
    b.outlet("faqController", faqController);
    b.outlet("faqTitle", faqTitle);
    b.outlet("faqWebView", faqWebView);
}

// Opens one of the four help pages from "raz_More". It loads the file itself if needed, so it
// works even before the menu has appeared; the menu's table then waits in m_moreNib until
// loadNibBackground moves it. If the load fails, nothing is pushed.
void MoreController::showHelpPage(HelpPage which) {
    if (!loadMoreInterface())
        return;
    struct Page {
        platform::ViewController* page;
        platform::WebView* web;
        const char* fileNameKey;
    };
    // The last branch has no test of its own, so any value other than the first three opens the
    // FAQ. A new help page needs its own branch before it.
    const Page page =
        which == HelpPage::LoosingWeightTips
            ? Page{loosingWeightTipsController, loosingWeightTipsWebView, "more__ loosing_weight_tips"}
        : which == HelpPage::UserManual ? Page{userManualController, userManualWebView, "more__ user_manual"}
        : which == HelpPage::DevicePlacementTips
            ? Page{devicePlacementTipsController, devicePlacementTipsWebView, "more__ device_placement_tips"}
            : Page{faqController, faqWebView, "more__ faq"};
    // Both the screen and its web view are required: the content is asked for first and the screen
    // pushed after it, so a page with no web view is not shown blank.
    if (!page.page || !page.web)
        return;
    bundledpage::loadOnce(*page.web, page.fileNameKey);
    pushOnce(*page.page);
}
