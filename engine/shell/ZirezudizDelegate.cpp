// Construction, the edition switch, the tabs and tear-down.

#include "engine/shell/ZirezudizDelegate.h"

#include "ads/inhouse/GMPRTAdvertController.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "engine/RAZStatsManager.h"
#include "engine/pacer/PacerThread.h"
#include "engine/shell/DSKKeepAlive.h"
#include "engine/shell/MorePickers.h"
#include "engine/shell/ShellInfo.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/body/DareRadovur.h"
#include "screens/history/HistoryController.h"
#include "screens/more/BuyController.h"
#include "screens/more/MoreController.h"
#include "screens/more/Player.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/LockWarning.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"
#include "screens/workout/Stopwatch.h"
#include "screens/workout/TodaysGoalController.h"
#include "sharing/TwitMessage.h"

#include <array>

namespace {

// One row of the edition switch: argument is the number handed to the constructor, mode the one
// stored in the settings and tested when the tabs are built. The two differ in places: 1 is stored
// as 2, and 5 as 6.
struct Edition {
    int32_t argument;
    int32_t mode;
    const char* titleKey;
    const char* image;
    bool strideCalcModeOne;
};

// Editions that set no theme keep the stored one; every listed edition but 0, 1 and 5 sets the
// new theme, exactly those with the runner or the "Zirezudiz" title.
constexpr std::array<Edition, 6> kEditions{{
    {0, 0, "main__ Meter", "raz_102-walk.png", false},
    {1, 2, "main__ Meter", "raz_102-walk.png", false},
    {3, 3, "main__ Stridebar", "raz_63-runner.png", true},
    {4, 4, "main__ Stridebar", "raz_63-runner.png", false},
    {5, 6, "main__ Meter", "raz_102-walk.png", false},
    {7, 7, "main__ Zirezudiz", "raz_102-walk.png", true},
}};

// Takes the constructor's argument, not the stored mode that hasHistory takes.
bool setsNewTheme(int32_t argument) {
    return argument == 3 || argument == 4 || argument == 7;
}

// Takes the stored mode. Modes 0, 3 and 7 get the upgrade tab in place of the history tab;
// argument 1, stored as mode 2, gets history.
bool hasHistory(int32_t mode) {
    return mode != 0 && mode != 3 && mode != 7;
}

std::string localized(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Every owned object has exactly one owner here; a slot that holds none reads 0.
void logCount(const char* stage, const char* name, bool held) {
    platform::log(std::string(stage) + ": " + name + " -> " + (held ? "1" : "0"));
}

} // namespace

namespace {

// The engine's pacer worker, started as soon as it is made.
class EnginePacerThread : public PacerThreadHandle {
public:
    // The worker starts in the constructor body, once m_thread is fully built on the settings. It
    // keeps using them, so the settings must outlive this object.
    explicit EnginePacerThread(Config& config) : m_thread(config) { m_thread.startPacerProcessor(); }
    void cancelAndWait() override { m_thread.stopPacerProcessor(); }

private:
    PacerThread m_thread;
};

PacerThreadFactory enginePacerFactory() {
    return [](Config& config) { return std::make_unique<EnginePacerThread>(config); };
}

} // namespace

// A local static is built on first use, so the factory is ready however early a caller asks for
// it. All shells share the one slot, and a change affects only pacers made afterwards.
PacerThreadFactory& ZirezudizDelegate::pacerFactory() {
    static PacerThreadFactory factory = enginePacerFactory();
    return factory;
}

// No maker given puts the engine's pacer back.
void ZirezudizDelegate::setPacerThreadFactory(PacerThreadFactory factory) {
    pacerFactory() = factory ? std::move(factory) : enginePacerFactory();
}

ZirezudizDelegate::ZirezudizDelegate(int32_t mode, std::optional<std::string> exitTitle,
                                     std::shared_ptr<const platform::Image> exitIcon,
                                     const platform::Dictionary& launchOptions) {
    // Sounds play through a playback session that mixes with other applications' audio; its
    // errors change nothing here.
    auto& session = platform::AudioSession::shared();
    // Mixing is an override on the category, so the category is set first; the session is active
    // before the keep-alive below starts to play.
    session.setCategory(platform::AudioSession::CategoryMediaPlayback);
    session.setProperty(platform::AudioSession::PropertyOverrideCategoryMixWithOthers, 1);
    session.setActive(true);

    keepAlive = std::make_unique<DSKKeepAlive>();
    keepAlive->startPreventSleep();
    networkIndicatorStack = 0;

    config = std::make_unique<Config>(true);
    config->day = DayRecords::of(Day::inProgress());

    // Needs the settings to exist, and must come before buildTabs, which reads the mode and copies
    // the meter tab item that this fills in.
    runEditionSwitch(mode);
    if (!config->isPaused)
        enableProximityMonitoring();

    statsManager = std::make_unique<RAZStatsManager>(*config);

    rootController = std::make_unique<platform::TabBarController>();
    rootController->setDelegate(this);
    // The settings get a handle made from a bare pointer while rootController stays the owner, so
    // the destructor clears the hook before it lets the controller go.
    config->modalHook = OpaqueHandle::of<platform::ViewController>(rootController.get());

    // Made before the tabs, because most of them are handed its bare pointer; for the same reason
    // it is released after them.
    twitProcessor = std::make_unique<TwitMessage>(*config);
    buildTabs(exitTitle, std::move(exitIcon));
    stopwatch = std::make_unique<Stopwatch>(*config);

    // The three callbacks hold a bare this; deInit invalidates the timers before it runs the
    // termination routine.
    autosaveTimer = platform::Timer::scheduled(60.0, true, [this] { autosaveProcessor(); });
    idleDetectorTimer = platform::Timer::scheduled(1.0, true, [this] { idleDetectorProcessor(); });
    disableIdleTimerTimer = platform::Timer::scheduled(30.0, true, [this] { disableIdleTimerProcessor(); });

    setupObservers();
    if (config->pacerMode != 0)
        startPacerProcessor();

    // Loading binds the busy indicator's outlets through bindOutlets on this object. If it fails,
    // m_busyInterface stays empty and construction goes on.
    if (auto loaded = platform::InterfaceLoader::load("raz_BusyIndicator", *this))
        m_busyInterface = std::move(*loaded);

    iRmDownloadTrack = std::make_unique<RMDownloadTrack>();
    iRmDownloadTrack->sendPingToRMServer();
    UsageAnalytics::startSession(shell::analyticsApplicationKey());

    applicationWillEnterForeground();

    // Newer systems hand the launch URL to the application delegate themselves.
    const bool newSystem = shell::systemVersionAtLeast("4.2");
    if (!newSystem) {
        // With system 4.1.3 the comparison with 4.2 gives -1, so the URL is opened here. An absent
        // or non-text entry is skipped. Although openURL is virtual, a call made during
        // construction runs this class's version, not an override in a derived class.
        auto url = launchOptions.find(platform::ApplicationDelegate::kLaunchOptionsURLKey);
        if (url != launchOptions.end() && url->second.isString())
            openURL(url->second.asString(), {}, nullptr);
    }
    if (newSystem)
        RTAdsTrack::track();
}

// Applies the first row whose argument matches. An argument with no row, such as 2, changes
// nothing: the stored mode stays and the meter tab item keeps its default title and image.
// Argument 5 stores mode 6, which gives the history and exit tabs further on.
void ZirezudizDelegate::runEditionSwitch(int32_t argument) {
    for (const Edition& edition : kEditions) {
        if (edition.argument != argument)
            continue;
        config->mode = edition.mode;
        m_meterItem.title = localized(edition.titleKey);
        m_meterItem.image = platform::Image::imageNamed(edition.image);
        // The flag and the theme are only ever switched on here. Argument 4 sets the theme but
        // leaves strideCalcMode as it was stored, and argument 0 leaves both alone.
        if (edition.strideCalcModeOne)
            config->strideCalcMode = 1;
        if (setsNewTheme(argument))
            config->doUseNewTheme = true;
        return;
    }
}

// Makes the tab screens and hands them to the tab bar in the order they are pushed. Mode 0 gives
// meter, music, body, upgrade and more; mode 6 gives meter, history, music, body, more and exit.
// Music is left out when no player is made.
void ZirezudizDelegate::buildTabs(const std::optional<std::string>& exitTitle,
                                  std::shared_ptr<const platform::Image> exitIcon) {
    using platform::NavigationBar;
    const int32_t mode = config->mode;
    // Bare pointers: the members own the screens, so each screen is stored in its member before it
    // is pushed, and the tab bar controller has to go before them.
    std::vector<platform::ViewController*> tabs;

    meterController = std::make_unique<MeterController>(*config, twitProcessor.get());
    meterController->tabBarItem() = m_meterItem;
    meterController->navigationBar().setBarStyle(NavigationBar::Style::Black);
    meterController->setNavigationBarHidden(true, false);
    tabs.push_back(meterController.get());
    // Brings the meter screen in line with the pause state kept in the settings, the same state
    // that decided on proximity monitoring.
    meterController->setPause(config->isPaused);

    auto item = [](platform::ViewController& controller, const char* titleKey, const char* image) {
        controller.tabBarItem().title = localized(titleKey);
        controller.tabBarItem().image = platform::Image::imageNamed(image);
    };

    if (hasHistory(mode)) {
        historyController = std::make_unique<HistoryController>(*config, twitProcessor.get());
        item(*historyController, "main__ History", "raz_83-calendar.png");
        historyController->navigationBar().setBarStyle(NavigationBar::Style::Black);
        tabs.push_back(historyController.get());
    }

    playerController = Player::create(*config, twitProcessor.get());
    // Player::create may return null; then there is no music tab, and later code has to test
    // playerController before using it.
    if (playerController) {
        item(*playerController, "main__ Music", "raz_65-note.png");
        playerController->navigationBar().setBarStyle(NavigationBar::Style::Black);
        tabs.push_back(playerController.get());
    }

    bodyController = std::make_unique<DareRadovur>(*config, twitProcessor.get());
    item(*bodyController, "main__ Body_tracker", "raz_16-line-chart.png");
    bodyController->navigationBar().setBarStyle(NavigationBar::Style::Black);
    tabs.push_back(bodyController.get());

    // The exact opposite of the history test above, so a tab bar has either the history or the
    // upgrade tab, not both and not neither.
    if (!hasHistory(mode)) {
        auto& bundle = platform::Bundle::main();
        upgradeController = std::make_unique<BuyController>(
            *config, localized("meter__ Stridebar_full_name"), localized("meter__ Upgrade_desc_stridebar"),
            platform::Image::imageNamed(
                bundle.localizedStringForKey("meter__ stridebar_upgrade_background", "")),
            localized("main__ Upgrade"), shell::siblingProductStoreAddress(), false);
        item(*upgradeController, "main__ Upgrade", "raz_80-shopping-cart.png");
        tabs.push_back(upgradeController.get());
    }

    moreController = std::make_unique<MoreController>(*config, twitProcessor.get());
    // These makers run later, when the More tab needs a screen, and read config and twitProcessor
    // through this at that moment. Both must therefore outlive moreController, which the
    // destructor's order ensures.
    moreController->makeAdvertController = [this] {
        return std::make_unique<GMPRTAdvertController>(*config);
    };
    // The workout screens the More tab opens live beside it: the shell makes them.
    moreController->makeTodaysGoalController = [this] {
        return std::make_unique<TodaysGoalController>(*config, twitProcessor.get());
    };
    moreController->makeHeartrateController = [this] {
        return std::make_unique<RAZHeartrateMonitorsSettingsController>(*config);
    };
    moreController->makeWeightPicker = [this] { return shell::makeMoreWeightPicker(*config); };
    moreController->makeLenghtPicker = [this] { return shell::makeMoreLenghtPicker(*config); };
    moreController->makeAgePicker = [this] { return shell::makeMoreAgePicker(*config); };
    moreController->makeDateRangePicker = [this] { return shell::makeMoreDateRangePicker(*config); };
    // Needs no capture: the function is stored as it is, and the settings are passed to it by
    // whoever calls it.
    moreController->makeExportRangePicker = shell::makeExportRangePicker;
    moreController->tabBarItem() =
        platform::TabBarItem::systemItem(platform::TabBarItem::SystemItem::More, 0);
    moreController->navigationBar().setBarStyle(NavigationBar::Style::Black);
    tabs.push_back(moreController.get());

    // The tab is a bare view controller with only a title and perhaps an icon. Argument 5 leads
    // here as mode 6; no row of the edition table yields mode 5. Without an exit title the tab's
    // title is empty.
    if (mode == 5 || mode == 6) {
        exitController = std::make_unique<platform::ViewController>();
        exitController->tabBarItem().title = exitTitle.value_or("");
        if (exitIcon)
            exitController->tabBarItem().image = std::move(exitIcon);
        tabs.push_back(exitController.get());
    }
    rootController->setViewControllers(std::move(tabs), false);
}

// The block holds the view by reference, so the view must still exist when the block runs. Being
// static, this works on a view of any screen and needs no shell.
void ZirezudizDelegate::fadeIn(platform::View& view, double duration, double delay) {
    platform::ViewAnimation::animate({.name = "Fade In", .duration = duration, .delay = delay},
                                     [&view] { view.setAlpha(1.0); });
}

// Only the alpha changes: the view stays in its parent at 0, and fadeIn can bring it back.
void ZirezudizDelegate::fadeOut(platform::View& view, double duration, double delay) {
    platform::ViewAnimation::animate({.name = "Fade Out", .duration = duration, .delay = delay},
                                     [&view] { view.setAlpha(0.0); });
}

// Quiets the shell but frees none of the owned screens or services; that is left to the
// destructor. The pacer and the timers stop first, so that they do not work on while the
// termination routine runs. The observers are dropped before that routine is called directly, so a
// termination notification arriving afterwards does not run it again.
void ZirezudizDelegate::deInit() {
    stopPacerProcessor();
    autosaveTimer.invalidate();
    idleDetectorTimer.invalidate();
    disableIdleTimerTimer.invalidate();
    autoLockTimer.invalidate();
    m_observers.clear();
    applicationWillTerminate();
    disableProximityMonitoring();
    enableIdleTimer();
    logRetainCounts("deInit", true);
}

// A screen the edition does not have reads 0 throughout, such as exitController in mode 0. The
// destructor leaves the services out here, because it logs each of them itself just before
// releasing it.
void ZirezudizDelegate::logRetainCounts(const char* stage, bool withServices) const {
    logCount(stage, "meterController", meterController != nullptr);
    logCount(stage, "historyController", historyController != nullptr);
    logCount(stage, "playerController", playerController != nullptr);
    logCount(stage, "bodyController", bodyController != nullptr);
    logCount(stage, "moreController", moreController != nullptr);
    logCount(stage, "exitController", exitController != nullptr);
    if (!withServices)
        return;
    logCount(stage, "config", config != nullptr);
    logCount(stage, "statsManager", statsManager != nullptr);
    logCount(stage, "twitProcessor", twitProcessor != nullptr);
    logCount(stage, "stopwatch", stopwatch != nullptr);
}

// Tears down in stages: cut the callbacks, release the tab bar, call deInit on the screens while
// all of them still exist, free the screens, then do the same for the services, with the settings
// last.
ZirezudizDelegate::~ZirezudizDelegate() {
    // Nothing may call back into a shell being torn down: the advert service, the observers, the
    // pacer thread and running animations let go of it first.
    RTAdvertService::removeDelegate(this);
    // Repeats what deInit does, because a shell can be destroyed without deInit having been
    // called.
    m_observers.clear();
    stopPacerProcessor();
    platform::ViewAnimation::cancelAnimations(this);
    // The settings outlive the tab bar controller, so the hook is emptied before the controller it
    // refers to is freed.
    if (config)
        config->modalHook = {};
    logCount("dealloc", "rootController", rootController != nullptr);
    // The controller was given bare pointers to the tab screens, so it goes while they are still
    // alive.
    rootController.reset();
    // No screen is freed until each of these has had its deInit, so one may still reach another,
    // the share object or the settings. The null tests cover tabs that this edition does not have.
    if (meterController)
        meterController->deInit();
    if (historyController)
        historyController->deInit();
    if (playerController)
        playerController->deInit();
    if (bodyController)
        bodyController->deInit();
    if (moreController)
        moreController->deInit();
    // Logged between deInit and the release, so a screen that was made still reads 1 here.
    logRetainCounts("dealloc", false);
    // The alerts and modal screens go before the screens they were shown over.
    m_alerts.clear();
    rateAlertView.reset();
    remoteMessageAlert.reset();
    lockWarningController.reset();
    firstTimeTipsController.reset();
    m_unlockerInterface.reset();
    m_busyInterface.reset();
    meterController.reset();
    historyController.reset();
    playerController.reset();
    bodyController.reset();
    upgradeController.reset();
    rotatingBanner.reset(); // it may sit on the More tab's first screen
    moreController.reset();
    exitController.reset();
    // The screens are gone by now, so none of them can use the stopwatch or the statistics engine.
    // Both get their deInit before either is freed.
    if (stopwatch)
        stopwatch->deInit();
    if (statsManager)
        statsManager->deInit();
    logCount("dealloc", "stopwatch", stopwatch != nullptr);
    logCount("dealloc", "statsManager", statsManager != nullptr);
    stopwatch.reset();
    statsManager.reset();
    // The share object was built on the settings, so its deInit comes before theirs.
    if (twitProcessor)
        twitProcessor->deInit();
    if (config)
        config->deInit();
    logCount("dealloc", "twitProcessor", twitProcessor != nullptr);
    logCount("dealloc", "config", config != nullptr);
    twitProcessor.reset();
    // Last of the services, because the statistics engine, the stopwatch, the share object and the
    // screens were all built with a reference to the settings. Members not reset here, such as the
    // keep-alive and the download track, are destroyed after this body, when config is already
    // null.
    config.reset();
}
