/*
 * Checks what the shell puts in front of the user, from start-up tabs, tips and alerts to badges,
 * indicators and service messages, and how it handles opened URLs. Each test boots an edition,
 * changes config() or the clock, then posts a notification or calls the shell. Start-up prompts
 * come once per foreground period, so a test that wants another must pass through the background
 * or clear the flag by hand.
 */
#include "ads/inhouse/RTMessageObject.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/TabBar.h"
#include "screens/body/DareRadovur.h"
#include "screens/more/BuyController.h"
#include "screens/more/MoreController.h"
#include "screens/more/Player.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/MeterController.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/shell/ShellTest.h"
#include "tests/screens/more/ChangedSettings.h"

namespace {

// Searches from the back of the list, where the latest panel is expected, and passes over panels
// that are not alerts. Gives null when no alert is visible, so tests assert on the result before
// using it.
platform::AlertView* frontAlert() {
    const auto& panels = platform::ChoicePanel::visiblePanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (auto* alert = dynamic_cast<platform::AlertView*>(*it))
            return alert;
    return nullptr;
}

// Leaves boot to each test, because the stored settings have to be in place first and the edition
// differs.
class PromptsTest : public ShellTest {
protected:
    // A later start of the application on the given day: back from the background, meter shown.
    void startOn(int day) {
        // The clock moves before the events are sent, so their handlers already see the new day.
        // Passing through the background leaves isStartUpNotificationsShown false; with it still
        // set, the request at the end would be ignored as a repeat.
        m_clock.setNow(platform::Calendar::localDate(2012, 3, day, 9, 0));
        auto& app = platform::Application::shared();
        app.enterBackground();
        app.enterForeground();
        app.becomeActive();
        shell->rootController->setSelectedViewController(*shell->meterController);
        post(note::showStartUpNotifications);
    }
};

TEST_F(PromptsTest, upgradeTabOpensOnTenDaysThenTheBodyTracker) {
    storeSettings([](Config& c) { c.isFirstTimeTipsShown = true; });
    boot(0);
    std::vector<std::string> selected;
    // Twelve starts, one a day: days 6 to 15 open Upgrade and bring its counter to 10, and on days
    // 16 and 17 the body tracker takes its place.
    for (int day = 6; day <= 17; ++day) {
        startOn(day);
        selected.push_back(shell->rootController->selectedViewController()->tabBarItem().title);
        // A second start the same day selects nothing.
        shell->rootController->setSelectedViewController(*shell->meterController);
        // Same date and hour again: a new foreground period alone does not bring the tab back, the
        // day has to change.
        startOn(day);
        EXPECT_EQ(shell->rootController->selectedViewController(), shell->meterController.get()) << day;
    }
    const std::vector<std::string> expected{"Upgrade", "Upgrade", "Upgrade",      "Upgrade",
                                            "Upgrade", "Upgrade", "Upgrade",      "Upgrade",
                                            "Upgrade", "Upgrade", "Body tracker", "Body tracker"};
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(config().numberOfTimesUpgradeShown, 10u);
}

TEST_F(PromptsTest, editionFourNeverOpensTheUpgradeTabNorTouchesTheLastRun) {
    storeSettings([](Config& c) { c.isFirstTimeTipsShown = true; });
    boot(4);
    const platform::Date lastRun = config().lastRun;
    startOn(6);
    EXPECT_EQ(config().lastRun, lastRun);
    EXPECT_EQ(shell->rootController->selectedViewController(), shell->meterController.get());
}

TEST_F(PromptsTest, tipsRatingAndLostLocationFollowTheirConditions) {
    platform::Device::current().multitaskingSupported = false;
    // isFirstTimeTipsShown is not stored, as the tips are meant to appear here. Being paused with
    // 2 hours covered is the state in which the rating request is expected.
    storeSettings([](Config& c) {
        c.isPaused = true;
        c.hoursCovered = 2.0f;
    });
    boot(4);
    config().gpsWasLost = true;
    post(note::showStartUpNotifications);
    // First-run tips, then the rating request; the lost-location notice waits.
    EXPECT_EQ(shell->rootController->modalViewController(), shell->firstTimeTipsController.get());
    // Asks a newly built Config rather than config(), so the flag must have got beyond the running
    // shell's own copy.
    EXPECT_TRUE(Config(true).isFirstTimeTipsShown);
    ASSERT_NE(frontAlert(), nullptr);
    EXPECT_EQ(frontAlert()->title(), "Application rating");
    EXPECT_TRUE(config().gpsWasLost);
    // A second request in the same foreground period does nothing.
    post(note::showStartUpNotifications);
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);

    // "Rate" opens the review page of the edition.
    frontAlert()->answer(1);
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_NE(platform::Application::shared().openedURLs()[0].find("id=442426376"), std::string::npos);
    shell->rootController->dismissModalViewControllerAnimated(false);

    // The rating request took the first foreground period, so the lost-location notice comes in
    // this one. Showing it clears gpsWasLost, which keeps it from being repeated.
    startOn(6);
    ASSERT_NE(frontAlert(), nullptr);
    EXPECT_EQ(frontAlert()->title(), "GPS");
    EXPECT_FALSE(config().gpsWasLost);
}

// The rating prompt and More > Rate open one page per application, the one its setting holds, in
// every edition: the prompt once opened another application's page than the More tab did.
TEST_F(PromptsTest, theRatingPromptOpensThePageMoreRateOpens) {
    // The setting that holds each edition's page; none where the edition offers no rating.
    static constexpr const char* kReviewSetting[] = {"ZZReviewAddressPedometerFree",
                                                     "ZZReviewAddressPedometer",
                                                     "ZZReviewAddressPedometer",
                                                     "ZZReviewAddressStridebarFree",
                                                     "ZZReviewAddressStridebar",
                                                     nullptr,
                                                     nullptr,
                                                     "ZZReviewAddressPartnerEdition"};
    // Two editions share a setting and two have none, so eight entries give five addresses. Each
    // ends in its setting's name, which exposes a page taken from the wrong setting.
    std::map<std::string, std::string> changed;
    for (const char* setting : kReviewSetting)
        if (setting)
            changed[setting] = std::string("https://changed.example.invalid/") + setting;
    // Tells whether a page was opened since the caller took the count. Without the size check, an
    // edition that offers no rating would be credited with the page of the edition before it.
    const auto opened = [](size_t before) {
        const auto& urls = platform::Application::shared().openedURLs();
        return urls.size() > before ? std::optional<std::string>(urls.back()) : std::nullopt;
    };
    for (const bool changeSettings : {false, true}) {
        SCOPED_TRACE(changeSettings ? "changed settings" : "shipped settings");
        ChangedSettings settings;
        if (changeSettings)
            settings.use(changed);
        storeSettings([](Config& c) {
            c.isPaused = true;
            c.hoursCovered = 2.0f;
            c.isFirstTimeTipsShown = true;
        });
        boot(4);
        shell->rootController->setSelectedViewController(*shell->moreController);
        run(0.3);
        // One shell serves all eight editions: it was booted as 4 and only config().mode changes,
        // so the page has to be looked up from the current mode at each request.
        for (int32_t mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(mode);
            config().mode = mode;
            // Either flag, left set by the round before, would hold the prompt back.
            config().isRateMeOnStartShown = false;
            shell->isStartUpNotificationsShown = false;
            size_t before = platform::Application::shared().openedURLs().size();
            post(note::showStartUpNotifications);
            if (platform::AlertView* prompt = frontAlert(); prompt && prompt->title() == "Application rating")
                prompt->answer(1);
            const std::optional<std::string> prompted = opened(before);

            before = platform::Application::shared().openedURLs().size();
            shell->moreController->popToAbout();
            shell->moreController->rateButton->sendActionsForControlEvents(
                platform::ControlEvent::TouchUpInside);
            if (!platform::ChoicePanel::visiblePanels().empty())
                platform::ChoicePanel::visiblePanels().back()->answer(0);
            const std::optional<std::string> rated = opened(before);

            // Two empty results are equal too, so agreement is not enough: the checks below
            // require no page where the table has no setting, and a page everywhere else.
            EXPECT_EQ(prompted, rated);
            const char* setting = kReviewSetting[mode];
            if (!setting) {
                EXPECT_EQ(rated, std::nullopt);
                continue;
            }
            ASSERT_TRUE(rated.has_value());
            if (changeSettings)
                EXPECT_EQ(*rated, changed[setting]);
            else
                EXPECT_TRUE(rated->starts_with("https://itunes.apple.com/")) << *rated;
        }
        // The shell goes before the window, and the process state last, so the next pass boots
        // afresh.
        shell.reset();
        window.reset();
        resetProcess();
    }
}

TEST_F(PromptsTest, badgesShowCountingAndTheMusicPlayer) {
    struct Case {
        bool paused;
        int32_t playback;
        std::optional<std::string> meterBadge;
        std::optional<std::string> musicBadge;
        int icon;
    };
    // Each row changes one input from the row before: playback starts, counting pauses, playback
    // stops. A single space is a badge without text, while no value means no badge. The icon
    // follows counting alone, so music playing while paused leaves it at 0.
    const Case cases[] = {
        {false, 0, " ", std::nullopt, 1},
        {false, 1, " ", " ", 1},
        {true, 1, std::nullopt, " ", 0},
        {true, 0, std::nullopt, std::nullopt, 0},
    };
    boot(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << c.playback);
        config().isPaused = c.paused;
        config().playerPlaybackState = c.playback;
        post(note::updateBadges);
        EXPECT_EQ(shell->meterController->tabBarItem().badgeValue, c.meterBadge);
        EXPECT_EQ(shell->playerController->tabBarItem().badgeValue, c.musicBadge);
        EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), c.icon);
    }
}

TEST_F(PromptsTest, networkIndicatorCountsItsUsers) {
    boot(4);
    auto& app = platform::Application::shared();
    // The first pop leaves one user, so the indicator stays on. The pop at 0 must leave the count
    // at 0: a plain decrement of the unsigned value would wrap to 4294967295, and the last push
    // would then not give 1.
    const struct {
        platform::NotificationName name;
        uint32_t stack;
        bool visible;
    } steps[] = {
        {note::pushNetworkIndicatorStack, 1, true}, {note::pushNetworkIndicatorStack, 2, true},
        {note::popNetworkIndicatorStack, 1, true},  {note::popNetworkIndicatorStack, 0, false},
        {note::popNetworkIndicatorStack, 0, false}, {note::pushNetworkIndicatorStack, 1, true},
    };
    for (const auto& step : steps) {
        post(step.name);
        EXPECT_EQ(shell->networkIndicatorStack, step.stack);
        EXPECT_EQ(app.isNetworkActivityIndicatorVisible(), step.visible);
    }
}

TEST_F(PromptsTest, busyIndicatorShowsItsTextsAndItsCancelButton) {
    boot(4);
    config().busyLabelTop = "Sending";
    config().busyLabelBottom = "to Twitter";
    config().busyLabelButton = "Cancel";
    int cancelled = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::busyCancelled, [&cancelled](auto&) { ++cancelled; });
    post(note::showBusyIndicatorAndHideTabBar);
    EXPECT_TRUE(shell->rootController->tabBar().isHidden());
    EXPECT_FALSE(shell->busyCancelButton->isHidden());
    shell->buttonPressed(*shell->busyCancelButton);
    EXPECT_EQ(cancelled, 1);
    // Hiding also brings back the tab bar and clears the button title, so the next indicator has
    // no cancel button unless a new title is set.
    post(note::hideBusyIndicator);
    EXPECT_FALSE(shell->rootController->tabBar().isHidden());
    EXPECT_EQ(shell->busyIndicatorView->superview(), nullptr);
    EXPECT_FALSE(config().busyLabelButton);
    post(note::showBusyIndicator);
    EXPECT_TRUE(shell->busyCancelButton->isHidden());
    // Only a missing title hides the button; an empty one is still a button.
    post(note::hideBusyIndicator);
    config().busyLabelButton = "";
    post(note::showBusyIndicator);
    EXPECT_FALSE(shell->busyCancelButton->isHidden());
}

TEST_F(PromptsTest, busyIndicatorComesToTheFrontWhenShownAgain) {
    boot(4);
    platform::View& root = shell->rootController->view();
    post(note::showBusyIndicator);
    ASSERT_EQ(shell->busyIndicatorView->superview(), &root);
    // A local view in a root that outlives it, hence its removal at the end of the test.
    platform::View later;
    root.addHostedSubview(later);
    // The indicator is already in the root, beneath the later view. Showing it again must move it
    // to the end of the subviews, which is the front, or the later view would cover it.
    post(note::showBusyIndicator);
    EXPECT_EQ(root.subviews().back(), shell->busyIndicatorView);
    (void)later.removeFromSuperview();
}

TEST_F(PromptsTest, serviceMessagesAreCheckedOnceADayAndShownWhilePaused) {
    storeSettings([](Config& c) { c.isPaused = true; });
    boot(4);
    auto& app = platform::Application::shared();
    app.resignActive();
    app.becomeActive();
    EXPECT_EQ(RTAdvertService::checksStarted(), 1);
    // The flag goes up when a check starts and down when the answer arrives, so one left standing
    // marks a check that never finished.
    EXPECT_TRUE(config().didPrevAdMessagesCheckCrashed);
    // The unreachable service answers with no message on the run loop, which clears the flag.
    RTAdvertService::waitForWorkers();
    // Turns the run loop without moving the clock. It follows waitForWorkers, since the answer has
    // to be queued before the loop can deliver it.
    run(0.0);
    EXPECT_FALSE(config().didPrevAdMessagesCheckCrashed);
    app.resignActive();
    app.becomeActive();
    EXPECT_EQ(RTAdvertService::checksStarted(), 1);
    m_clock.advance(86401.0);
    app.resignActive();
    app.becomeActive();
    EXPECT_EQ(RTAdvertService::checksStarted(), 2);

    // A check that never finished holds further checks back for 14 days.
    config().didPrevAdMessagesCheckCrashed = true;
    // Two days are past the daily limit but short of the 14, so it is the flag that holds this
    // check back.
    m_clock.advance(2 * 86400.0);
    shell->checkNewAdvertMessages();
    EXPECT_EQ(RTAdvertService::checksStarted(), 2);

    RTMessageObject message{.messageHeader = "News",
                            .messageText = "{CATEGORY}:news Hello there",
                            .okUrl = "http://example.com/",
                            .okText = "",
                            .cancelText = ""};
    shell->didFinishRequestingMessageObject(&message);
    ASSERT_TRUE(config().remoteMessages);
    // A message is kept as a row of strings, with the text ahead of the header. The first string
    // is compared with itself, so its value is left open.
    EXPECT_EQ(config().remoteMessages->back(),
              (std::vector<std::string>{config().remoteMessages->back()[0], "{CATEGORY}:news Hello there",
                                        "News", "http://example.com/", ""}));
    // Showing the message drops the category prefix from its text and empties remoteMessages, so
    // it is not shown again.
    shell->showRemoteMessage();
    ASSERT_NE(frontAlert(), nullptr);
    EXPECT_EQ(frontAlert()->title(), "News");
    EXPECT_EQ(frontAlert()->message(), "Hello there");
    EXPECT_FALSE(config().remoteMessages);
}

TEST_F(PromptsTest, openedUrlsReachTheShareObjectOnlyFromOurOwnReturns) {
    boot(4);
    struct Case {
        const char* url;
        bool twitter;
        bool facebook;
    };
    // The scheme is matched without regard to case, but scheme and host must match in full: the
    // same query under http, with a longer host name or with a user part before the host is
    // refused. One letter after the digits of the fb scheme is enough to refuse it.
    const Case cases[] = {
        {"kzstepcounter://twitter?oauth_token=tok&oauth_verifier=ver", true, false},
        {"KZStepCounter://twitter?oauth_token=tok&oauth_verifier=ver", true, false},
        {"http://twitter?oauth_token=tok&oauth_verifier=ver", false, false},
        {"kzstepcounter://twitter.example.com/?oauth_token=tok&oauth_verifier=ver", false, false},
        {"kzstepcounter://evil@twitter?oauth_token=tok&oauth_verifier=ver", false, false},
        {"fb183719205028361://authorize#access_token=abc", false, true},
        {"fbevil://authorize#access_token=abc", false, false},
        {"fb183719205028361x://authorize", false, false},
        {"mailto:someone@example.com", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TwitMessage& share = *shell->twitProcessor;
        // The counters run on through the whole table, so each case looks at its own increase: 1
        // for an accepted return, 0 otherwise.
        const size_t tokens = share.twitterReturnsReceived;
        const size_t returns = share.facebookReturnsReceived;
        const bool handled = shell->openURL(c.url, {}, nullptr);
        EXPECT_EQ(handled, c.twitter || c.facebook);
        EXPECT_EQ(share.twitterReturnsReceived - tokens, c.twitter ? 1u : 0u);
        EXPECT_EQ(share.facebookReturnsReceived - returns, c.facebook ? 1u : 0u);
    }
    // No sign-in waits in the browser, so none of these returns may start an access-token step.
    EXPECT_EQ(shell->twitProcessor->twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
}

} // namespace
