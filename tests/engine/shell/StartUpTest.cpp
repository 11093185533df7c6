/*
 * Checks what constructing the application controller sets up and what taking it down reports:
 * tabs, mode and theme for each edition argument, the timers and services it starts, and how
 * stored or damaged files shape the start. Special conditions, such as settings, the device's
 * model or version, or a pacer factory, are put in place before boot(), because the constructor
 * acts on them. Results are read from the controller's members and from process-wide singletons.
 * Tests that boot again first detach the window's root controller and drop the old shell, in the
 * order the fixture's tear-down uses. The last two tests go one layer up, through the application
 * delegate and the main loop.
 */
#include "ads/richmedia/RMDownloadTrack.h"
#include "engine/RAZStatsManager.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/NavigationBar.h"
#include "screens/workout/MeterController.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <limits>

namespace {

// Keeps the order of the tab bar, so comparing the result checks the position of each tab as well
// as its presence.
std::vector<std::string> tabTitles(platform::TabBarController& tabs) {
    std::vector<std::string> titles;
    for (auto* controller : tabs.viewControllers())
        titles.push_back(controller->tabBarItem().title);
    return titles;
}

class StartUpTest : public ShellTest {};

// The argument is not the mode: 1 gives mode 2 and 5 gives mode 6, while 0, 3, 4 and 7 keep their
// number. The arguments 2, 6, 8 and -1 fall back to mode 0 with an empty title on the first tab,
// where argument 0 gives the same mode with "Meter". The title therefore follows the argument and
// not the resulting mode.
TEST_F(StartUpTest, editionArgumentChoosesModeTabsTitleAndTheme) {
    struct Case {
        int32_t argument;
        int32_t mode;
        std::vector<std::string> tabs;
        // Becomes 1 for arguments 3 and 7 over the stored 0. Argument 4 also takes the new theme
        // but leaves this at 0, so the two do not go together.
        uint32_t strideCalcMode;
        bool newTheme;
    };
    // Stored defaults: strideCalcMode 0, old theme; the simulated phone has a music library.
    const Case cases[] = {
        {0, 0, {"Meter", "Music", "Body tracker", "Upgrade", "More"}, 0, false},
        {1, 2, {"Meter", "History", "Music", "Body tracker", "More"}, 0, false},
        {3, 3, {"Stridebar", "Music", "Body tracker", "Upgrade", "More"}, 1, true},
        {4, 4, {"Stridebar", "History", "Music", "Body tracker", "More"}, 0, true},
        {5, 6, {"Meter", "History", "Music", "Body tracker", "More", "Close"}, 0, false},
        {7, 7, {"Zirezudiz", "Music", "Body tracker", "Upgrade", "More"}, 1, true},
        {2, 0, {"", "Music", "Body tracker", "Upgrade", "More"}, 0, false},
        {6, 0, {"", "Music", "Body tracker", "Upgrade", "More"}, 0, false},
        {8, 0, {"", "Music", "Body tracker", "Upgrade", "More"}, 0, false},
        {-1, 0, {"", "Music", "Body tracker", "Upgrade", "More"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // The exit title goes to every edition, yet a "Close" tab is expected in mode 6 alone: a
        // title by itself adds no tab.
        boot(c.argument, std::string("Close"));
        EXPECT_EQ(config().mode, c.mode);
        EXPECT_EQ(tabTitles(*shell->rootController), c.tabs);
        EXPECT_EQ(config().strideCalcMode, c.strideCalcMode);
        EXPECT_EQ(config().doUseNewTheme, c.newTheme);
        EXPECT_EQ(shell->rootController->viewControllers().front(), shell->meterController.get());
        EXPECT_TRUE(shell->meterController->isNavigationBarHidden());
        EXPECT_EQ(shell->meterController->navigationBar().barStyle(), platform::NavigationBar::Style::Black);
        // The exit tab carries its title and, without an icon, no image.
        if (c.mode == 6) {
            EXPECT_EQ(shell->exitController->tabBarItem().image, nullptr);
        }
        // The window was given a bare pointer to the shell's root controller, so it lets go before
        // the shell is destroyed. The reset then keeps singletons such as the badge and the
        // started services from carrying over into the next row.
        window->setRootViewController(nullptr);
        shell.reset();
        resetProcess();
    }
}

// The model has to be set before boot(), as the tabs are chosen during construction. The player
// controller is then not made at all, rather than made and left out of the bar.
TEST_F(StartUpTest, theSimulatorHasNoMusicTab) {
    platform::Device::current().model = "i386";
    boot(4);
    EXPECT_EQ(tabTitles(*shell->rootController),
              (std::vector<std::string>{"Stridebar", "History", "Body tracker", "More"}));
    EXPECT_EQ(shell->playerController, nullptr);
}

TEST_F(StartUpTest, constructionBuildsInOrderAndEndsWithTheForegroundRoutine) {
    std::vector<platform::NotificationName> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::ObserverToken> tokens;
    // The observers are registered before boot() so that they hear what the constructor posts.
    // Each captures its name by value, since the loop variable is gone by the time a post arrives,
    // and all add to the one list by reference.
    for (platform::NotificationName name : {note::startCounting, note::stopCounting, note::playStart,
                                            note::disableIdleTimer, note::enableIdleTimer})
        tokens.push_back(center.addObserver(this, name, [&posted, name](auto&) { posted.push_back(name); }));

    boot(4);
    run(0.0);
    // The meter is put into the stored state (counting) right after it is made.
    ASSERT_FALSE(posted.empty());
    // This is the first among the five watched names, not the first notification posted at all.
    EXPECT_EQ(posted.front(), note::disableIdleTimer);
    EXPECT_NE(std::find(posted.begin(), posted.end(), note::startCounting), posted.end());
    // The engine exists before the tabs, so it heard the meter start counting.
    EXPECT_NE(platform::Accelerometer::shared().delegate, nullptr);

    // Settings and today's day are read before anything uses them; the modal host is the tab bar.
    ASSERT_NE(config().day, nullptr);
    EXPECT_EQ(config().modalHook.as<platform::ViewController>(), shell->rootController.get());
    EXPECT_EQ(&shell->twitProcessor->config, &config());
    // Three repeating timers, every 60, 1 and 30 s.
    EXPECT_EQ(shell->autosaveTimer.timeInterval(), 60.0);
    EXPECT_EQ(shell->idleDetectorTimer.timeInterval(), 1.0);
    EXPECT_EQ(shell->disableIdleTimerTimer.timeInterval(), 30.0);
    // The services of the last steps ran once, and the foreground routine ran at the end.
    ASSERT_TRUE(shell->iRmDownloadTrack->lastPing);
    EXPECT_TRUE(shell->iRmDownloadTrack->lastPing->firstStart);
    EXPECT_EQ(UsageAnalytics::sessionKey(), std::optional<std::string>("ZR7K2M4QX9WB3T8VN6PD"));
    EXPECT_EQ(RTAdsTrack::queriesStarted(), 1);
    // With no settings file stored beforehand the counter starts at 0, and this start makes it 1.
    EXPECT_EQ(config().runs, 1);
    // Counting keeps the screen awake and sets the badge to 1; a start with a stored pause gives
    // false and 0 instead.
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 1);
    // The keep-alive plays its silence at once.
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 1u);
    // The busy indicator's outlets are connected.
    EXPECT_NE(shell->busyIndicatorView, nullptr);
    EXPECT_NE(shell->busyCancelButton, nullptr);
}

// The tear-down names what each step still holds, in its order.
TEST_F(StartUpTest, tearDownLogsWhatItHoldsInOrder) {
    boot(4); // an edition without the exit tab: no exit controller
    // Keeps the lines of the two tear-down stages and drops the rest, so other log output cannot
    // upset the exact comparison.
    const auto tearDownLines = [](const platform::LogCapture& capture) {
        std::vector<std::string> kept;
        for (const std::string& line : capture.lines()) {
            if (line.rfind("deInit: ", 0) == 0 || line.rfind("dealloc: ", 0) == 0)
                kept.push_back(line);
        }
        return kept;
    };
    {
        platform::LogCapture capture;
        // Called by hand, ahead of the destructor. It reports its members but leaves them in
        // place: the destructor's list below gives the same 1 for each of them again, and 0 for
        // the exit controller, which this edition does not have.
        shell->deInit();
        const std::vector<std::string> expected = {
            "deInit: meterController -> 1", "deInit: historyController -> 1", "deInit: playerController -> 1",
            "deInit: bodyController -> 1",  "deInit: moreController -> 1",    "deInit: exitController -> 0",
            "deInit: config -> 1",          "deInit: statsManager -> 1",      "deInit: twitProcessor -> 1",
            "deInit: stopwatch -> 1"};
        EXPECT_EQ(tearDownLines(capture), expected);
    }
    // A fresh capture, made before the shell goes because the destructor writes these lines. As
    // the comparison is exact and the filter also lets "deInit: " lines through, it shows too that
    // the destructor does not log the first stage again.
    platform::LogCapture capture;
    window->setRootViewController(nullptr);
    shell.reset();
    const std::vector<std::string> expected = {
        "dealloc: rootController -> 1",   "dealloc: meterController -> 1", "dealloc: historyController -> 1",
        "dealloc: playerController -> 1", "dealloc: bodyController -> 1",  "dealloc: moreController -> 1",
        "dealloc: exitController -> 0",   "dealloc: stopwatch -> 1",       "dealloc: statsManager -> 1",
        "dealloc: twitProcessor -> 1",    "dealloc: config -> 1"};
    EXPECT_EQ(tearDownLines(capture), expected);
}

// Both halves store blankScreen as true, so the pause is the one difference between them: it keeps
// proximity monitoring off in the first, and without it monitoring comes on in the second.
TEST_F(StartUpTest, storedPauseKeepsProximityOffAndTheMeterPaused) {
    storeSettings([](Config& c) {
        c.isPaused = true;
        c.blankScreen = true;
    });
    boot(4);
    EXPECT_TRUE(config().isPaused);
    EXPECT_FALSE(platform::ProximitySensor::shared().isMonitoringEnabled());
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 0);

    window->setRootViewController(nullptr);
    // The old shell goes before the file is rewritten, since a living one autosaves its own
    // settings to the same file that the next boot() reads.
    shell.reset();
    storeSettings([](Config& c) {
        c.isPaused = false;
        c.blankScreen = true;
    });
    boot(4);
    EXPECT_TRUE(platform::ProximitySensor::shared().isMonitoringEnabled());
}

// Takes the place of a pacer thread without running one. The tally is held by reference because
// the shell owns and destroys the object, and the test still has to read the count afterwards.
class RecordingPacer : public PacerThreadHandle {
public:
    explicit RecordingPacer(int& cancels) : m_cancels(cancels) {}
    void cancelAndWait() override { ++m_cancels; }

private:
    int& m_cancels;
};

// In numbers: boot() makes none, the first post makes 1, the second cancels that one and makes
// another (2 made, 1 cancelled), and the stop cancels the second (2 cancelled) and empties
// pacerThread. A boot with a stored pacerMode then makes the third with no notification from the
// test.
TEST_F(StartUpTest, aPacerRunsFromStartOnlyWhenItsModeIsSet) {
    int made = 0;
    int cancels = 0;
    ZirezudizDelegate::setPacerThreadFactory([&](Config&) {
        ++made;
        return std::make_unique<RecordingPacer>(cancels);
    });
    boot(4);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(shell->pacerThread, nullptr);
    platform::NotificationCenter::defaultCenter().post(note::startPacerProcessor);
    platform::NotificationCenter::defaultCenter().post(note::startPacerProcessor);
    // A second start ends the first thread before making the next.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(cancels, 1);
    platform::NotificationCenter::defaultCenter().post(note::stopPacerProcessor);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(shell->pacerThread, nullptr);

    // There is no resetProcess() between the two boots, as it would clear the factory; the same
    // counter therefore goes on from 2 to 3.
    window->setRootViewController(nullptr);
    shell.reset();
    storeSettings([](Config& c) { c.pacerMode = 2; });
    boot(4);
    EXPECT_EQ(made, 3);
}

// The line runs between 4.1 and 4.2. On 4.1 the constructor passes the launch URL on and the
// twitProcessor counts one return; on 4.2 and 5.0 it counts none. The ad query goes the other way,
// with 0 started on 4.1 and 1 on the newer versions.
TEST_F(StartUpTest, launchUrlIsForwardedByTheShellOnlyOnOlderSystems) {
    platform::Dictionary options;
    options[platform::ApplicationDelegate::kLaunchOptionsURLKey] =
        std::string("kzstepcounter://twitter?oauth_token=t&oauth_verifier=v");
    for (const char* version : {"4.1", "4.2", "5.0"}) {
        SCOPED_TRACE(version);
        platform::Device::current().systemVersion = version;
        boot(4, std::nullopt, options);
        const bool older = std::string(version) == "4.1";
        EXPECT_EQ(shell->twitProcessor->twitterReturnsReceived, older ? 1u : 0u);
        EXPECT_EQ(RTAdsTrack::queriesStarted(), older ? 0 : 1);
        window->setRootViewController(nullptr);
        shell.reset();
        resetProcess();
    }
}

// The stored counter already holds the largest int32_t. One more would be signed overflow, which
// C++ leaves undefined, so the start has to leave the value as it is.
TEST_F(StartUpTest, theRunCounterStopsAtItsTopInsteadOfWrapping) {
    storeSettings([](Config& c) { c.runs = std::numeric_limits<int32_t>::max(); });
    boot(4);
    EXPECT_EQ(config().runs, std::numeric_limits<int32_t>::max());
}

// The two files are damaged differently: the settings are XML cut off inside a key, and the day
// file has the opening marker of a binary property list followed by junk. The start treats both as
// absent, which gives a day with 0 steps and a run counter that goes from 0 to 1.
TEST_F(StartUpTest, unreadableSettingsAndDayFilesDoNotStopTheStart) {
    std::filesystem::create_directories(documents());
    ASSERT_TRUE(platform::writeFileAtomically(documents() + "/Zirezudiz-Settings.plist",
                                              std::string_view("<plist><dict><key>runs"))
                    .ok());
    // The path is built from the virtual clock's date, so this is the file the start looks for as
    // today's. In the text, the \x01 escape ends before the g because g is no hexadecimal digit.
    ASSERT_TRUE(platform::writeFileAtomically(Day::getFilePath(CalendarDate::of(platform::now())),
                                              std::string_view("bplist00\xff\x01garbage"))
                    .ok());
    boot(4);
    ASSERT_NE(config().day, nullptr);
    EXPECT_EQ(config().day->getSteps(), 0u);
    EXPECT_EQ(tabTitles(*shell->rootController).size(), 5u);
    EXPECT_EQ(config().runs, 1);
    // The application saves over them as usual.
    run(60.0);
    // Sixty seconds is the period of the autosave timer, so a save has taken place. Reading the
    // file into a new Config shows that it can be parsed again, as a file still damaged would give
    // 0 runs.
    EXPECT_TRUE(Config(true).runs >= 1);
}

// Records what the application delegate hands on.
class OpenedURLShell : public ZirezudizDelegate {
public:
    using ZirezudizDelegate::ZirezudizDelegate;
    // Notes the arguments before passing them to the base class, so the real handling and its
    // answer stay the same. The annotation is kept as a bare pointer, which lets the test check
    // that the very same object arrived; that object has to live until the check.
    bool openURL(const std::string& url, const std::string& sourceApplication,
                 const platform::Value* annotation) override {
        opened.push_back({url, sourceApplication, annotation});
        return ZirezudizDelegate::openURL(url, sourceApplication, annotation);
    }
    struct Opened {
        std::string url, sourceApplication;
        const platform::Value* annotation;
    };
    std::vector<Opened> opened;
};

TEST_F(StartUpTest, openedURLsGoOnWithSourceAndAnnotationAndAreAnsweredYes) {
    AppDelegate app;
    auto owned = std::make_unique<OpenedURLShell>(4, std::nullopt, nullptr, platform::Dictionary{});
    // Taken before the move: the delegate owns the shell from then on, and this reference keeps
    // the recorded list within reach under the derived type.
    OpenedURLShell& opened = *owned;
    app.zirezudiz = std::move(owned);
    auto& application = platform::Application::shared();
    const platform::Value annotation(std::string("note"));

    // Ignored by the application controller, still answered yes.
    EXPECT_TRUE(app.openURL(application, "https://example.com/", "com.example.browser", &annotation));
    EXPECT_TRUE(
        app.openURL(application, "kzstepcounter://twitter?oauth_token=t", "com.example.browser", nullptr));
    // The older entry carries neither source nor annotation.
    EXPECT_TRUE(app.handleOpenURL(application, "mailto:someone@example.com"));
    // An empty URL is answered no and goes nowhere.
    EXPECT_FALSE(app.openURL(application, "", "com.example.browser", &annotation));

    // Four calls were made and three arrived, so the empty URL was stopped in the delegate and not
    // in the shell.
    ASSERT_EQ(opened.opened.size(), 3u);
    EXPECT_EQ(opened.opened[0].url, "https://example.com/");
    EXPECT_EQ(opened.opened[0].sourceApplication, "com.example.browser");
    EXPECT_EQ(opened.opened[0].annotation, &annotation);
    EXPECT_EQ(opened.opened[1].annotation, nullptr);
    EXPECT_EQ(opened.opened[2].url, "mailto:someone@example.com");
    EXPECT_EQ(opened.opened[2].sourceApplication, "");
    EXPECT_EQ(opened.opened[2].annotation, nullptr);
}

// The driver stands where the endless main loop would be: ApplicationMain launches the delegate,
// calls the driver and returns its result. The launched application is therefore inspected inside
// the driver, and the 3 that comes out shows that the value was passed through.
TEST_F(StartUpTest, theMainLoopLaunchesTheDelegateOfTheMainInterface) {
    // Optional, so that the assertion after the loop also proves that the driver ran.
    std::optional<double> alphaAtLaunch;
    double alphaAfterFade = 0.0;
    platform::setApplicationMainLoopDriver([&](platform::ApplicationDelegate& delegate) {
        // A cast to a reference throws when the type does not match, so a delegate of another
        // class fails the test here.
        auto& app = dynamic_cast<AppDelegate&>(delegate);
        platform::View& root = app.zirezudiz->rootController->view();
        // Read before the clock moves, while the fade-in has just begun. Half a second later the
        // same view has to be fully opaque, so the fade may take no longer than that.
        alphaAtLaunch = root.presentationAlpha();
        platform::RunLoop::main().runFor(0.5);
        alphaAfterFade = root.presentationAlpha();
        EXPECT_EQ(delegate.window->rootViewController(), app.zirezudiz->rootController.get());
        EXPECT_EQ(app.zirezudiz->config->mode, 4);
        // Every non-empty URL is answered yes, taken or ignored; an empty one is answered no.
        auto& application = platform::Application::shared();
        EXPECT_TRUE(
            application.openURLInApplication("kzstepcounter://twitter?oauth_token=t&oauth_verifier=v"));
        EXPECT_TRUE(application.openURLInApplication("https://example.com/twitter"));
        EXPECT_FALSE(application.openURLInApplication(""));
        return 3;
    });
    EXPECT_EQ(platform::ApplicationMain(0, nullptr, nullptr, nullptr), 3);
    // The driver refers to this test's local variables, so it is taken out once the loop has
    // returned.
    platform::setApplicationMainLoopDriver(nullptr);
    ASSERT_TRUE(alphaAtLaunch);
    EXPECT_LT(*alphaAtLaunch, 0.01);
    EXPECT_DOUBLE_EQ(alphaAfterFade, 1.0);
    ASSERT_TRUE(CRNotifier::started());
    EXPECT_EQ(CRNotifier::started()->apiKey, "5f9c38be5f9d4ce0c0f84cbf521f4048");
    EXPECT_EQ(CRNotifier::started()->environmentName, "Release");
    EXPECT_TRUE(CRNotifier::started()->useSSL);

    // Older systems run no crash notifier.
    resetProcess();
    platform::Device::current().systemVersion = "3.2";
    platform::setApplicationMainLoopDriver([](platform::ApplicationDelegate&) { return 0; });
    EXPECT_EQ(platform::ApplicationMain(0, nullptr, nullptr, nullptr), 0);
    platform::setApplicationMainLoopDriver(nullptr);
    EXPECT_FALSE(CRNotifier::started());
}

} // namespace
