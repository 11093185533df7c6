/*
 * Checks what an ad's page can bring about by a tap, a message address or an application link, and
 * what the click pings and opened screens do afterwards. Most cases load an ad with showAd(), let
 * the banner's web view navigate or tap, run the loop for a chosen time and then look at the
 * server's counts, the presented screens and the shared application. Whether a tap counts depends
 * on the time since the ad appeared, so the length of the run before it matters. Presented
 * screens, the application and the statistics are shared by the process, which is why cases clear
 * them and dismiss screens before the objects these point to go. The later tests drive pings,
 * openers and composers directly.
 */
#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNBrowserController.h"
#include "ads/adnet/ADNOpener.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "ads/adnet/ADNWebViewDelegate.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace {

// One message sent by the page and the traces it may leave: requests to the ping's path, things
// opened and clicks counted. All three are checked for each case, so a message that is refused
// must leave none of them.
struct MessageCase {
    const char* name;
    std::string url; // "SERVER" stands for the loopback server's address
    bool touched;
    double after; // seconds after the ad appeared
    const char* pingPath;
    size_t pings;
    size_t opened; // screens presented and addresses handed to the system
    int64_t clicks;
    bool movedOn = false; // the page has moved on by itself first: it is no longer the ad's own
};

// Replaces each "SERVER" in the text. The search goes on from where the replacement begins, so an
// address that itself contained the word would keep the loop going for ever.
std::string withServer(std::string text, const std::string& server) {
    for (size_t at = text.find("SERVER"); at != std::string::npos; at = text.find("SERVER", at))
        text.replace(at, 6, server);
    return text;
}

TEST_F(AdnLoaderTest, adPageMessagesActOnlyAsFarAsTheUserAllows) {
    const MessageCase cases[] = {
        {"click without a touch", "gmsg://x/click?u=SERVER%2Fclk", false, 1.0, "/clk", 0, 0, 0},
        {"click too soon after the ad", "gmsg://x/click?u=SERVER%2Fclk", true, 0.1, "/clk", 0, 0, 0},
        {"click after a touch", "gmsg://x/click?u=SERVER%2Fclk", true, 1.0, "/clk", 1, 0, 1},
        {"tracking ping needs no touch", "gmsg://x/httpTrack?u=SERVER%2Ft", false, 1.0, "/t", 1, 0, 0},
        {"ping into the home network", "gmsg://x/httpTrack?u=http%3A%2F%2F192.168.1.1%2Ft", false, 1.0, "/t",
         0, 0, 0},
        {"open without a touch", "gmsg://x/open?a=browser&u=http%3A%2F%2Flanding.example.com%2F", false, 1.0,
         "/c", 0, 0, 0},
        {"open after a touch", "gmsg://x/open?a=browser&u=http%3A%2F%2Flanding.example.com%2F", true, 1.0,
         "/c", 1, 1, 0},
        {"app link without a touch", "tel:123", false, 1.0, "/c", 0, 0, 0},
        {"app link after a touch", "tel:123", true, 1.0, "/c", 1, 1, 0},
        {"mail link without a touch", "mailto:a@example.com", false, 1.0, "/c", 0, 0, 0},
        {"probe of installed applications", "gmsg://x/canOpenURLs?urls=kindle%3A%2F%2Fhome", true, 1.0, "/c",
         0, 0, 0},
        {"script for the opener", "gmsg://x/evalInOpener?js=alert(1)", true, 1.0, "/c", 0, 0, 0},
        {"click from a page moved on to", "gmsg://x/click?u=SERVER%2Fclk", true, 1.0, "/clk", 0, 0, 0, true},
        {"tracking ping from a page moved on to", "gmsg://x/httpTrack?u=SERVER%2Ft", false, 1.0, "/t", 0, 0,
         0, true},
        {"open from a page moved on to", "gmsg://x/open?a=browser&u=http%3A%2F%2Flanding.example.com%2F",
         true, 1.0, "/c", 0, 0, 0, true},
    };
    m_server.reply("/next", {200, "<p>next</p>", "text/html", {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Screens go first, then the banner they were opened from, then the application's records,
        // so that each case starts with nothing presented and nothing opened.
        ADNViewController::relinquishAll();
        settle();
        m_banner.reset();
        platform::Application::shared().reset();
        ADNStatistics::sharedStatistics().parameters(); // clears the click count
        // The server's counts run on through all cases, so each case compares against the count it
        // found.
        size_t before = m_server.countFor(c.pingPath);
        // The header names the address to ping for a click. That is why an allowed "open" or
        // "tel:" shows up as one request to "/c", while the "click" message pings the address it
        // carries itself.
        m_server.reply(
            "/ad",
            {200, "<p>a</p>", "text/html", {{"X-Afma-Click-Tracking-Urls", m_server.address() + "/c"}}});
        showAd();
        ASSERT_EQ(loader().state(), 6);
        // The run before the message is what separates "too soon", 0.1 s, from a click that
        // counts, 1 s.
        runFor(c.after);
        ADNWebView& ad = *loader().webView();
        if (c.movedOn) {
            // Takes the page away from the ad's own address. From then on even the tracking ping,
            // which needs no touch, is refused, although the same message is granted from the
            // original page.
            ad.pageNavigates(m_server.address() + "/next");
            runFor(1.0);
            ASSERT_EQ(ad.currentURL(), m_server.address() + "/next");
        }
        // Set after the move, so that a refusal in the moved-on cases cannot come from a touch
        // that the navigation has cleared.
        ad.setTouched(c.touched);
        ad.pageNavigates(withServer(c.url, m_server.address()));
        runFor(1.0);
        EXPECT_EQ(m_server.countFor(c.pingPath) - before, c.pings);
        // Screens and addresses handed to the system are added up, as a landing page may end in
        // either; for a refused message the sum has to be 0.
        EXPECT_EQ(platform::Application::shared().openedURLs().size() + ADNViewController::presentedCount(),
                  c.opened);
        // Only the orientation, announced after the load: no page gets an answer or runs script.
        EXPECT_EQ(ad.evaluatedScripts().size(), countOf(ad.evaluatedScripts(), "orientationchange"));
        // The entry is absent when no click was counted, and at() would throw then, so a missing
        // one is read as 0.
        auto snapshot = ADNStatistics::sharedStatistics().parameters();
        EXPECT_EQ(snapshot.count("pcc") ? snapshot.at("pcc").integerValue() : 0, c.clicks);
    }
}

// The two operations behind the refused "evalInOpener" and "canOpenURLs" messages, called
// directly: the opener's page runs the script and the asking page hears the answer.
TEST_F(AdnLoaderTest, theOpenerScriptAndOpenableUrlOperationsAnswerTheAskingPage) {
    ADNWebView openerPage;
    openerPage.setScriptResult("document.title", "Pacer Plus");
    ADNWebView landingPage;
    ADNWebViewDelegate delegate;
    landingPage.navigationDelegate = &delegate;

    // The web view passed in is the one that asked. Without an opening web view there is no page
    // to run the script in, and the asking page is not told anything.
    delegate.evaluateJavaScriptInOpener({{"js", platform::Value("document.title")}}, landingPage);
    EXPECT_TRUE(landingPage.evaluatedScripts().empty()) << "no opening page, no answer";

    delegate.opener.openingWebView = &openerPage;
    delegate.evaluateJavaScriptInOpener({{"js", platform::Value("document.title")}}, landingPage);
    // The script runs in the opening page, and its result goes to the asking page as JSON inside a
    // function call, so each of the two pages evaluates exactly one script.
    EXPECT_EQ(openerPage.evaluatedScripts(), std::vector<std::string>{"document.title"});
    ASSERT_EQ(landingPage.evaluatedScripts().size(), 1u);
    EXPECT_EQ(landingPage.evaluatedScripts()[0],
              "AFMA_ReceiveMessage(\"evalJavaScriptInOpenerResult\", {\"result\":\"Pacer Plus\"});");

    auto& application = platform::Application::shared();
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        application.setOpensURLs(opens);
        ADNWebView asking;
        delegate.processCanOpenURLs({"kindle://home", "itms-books://"}, asking);
        const std::string answer = opens ? "true" : "false";
        EXPECT_EQ(asking.evaluatedScripts(),
                  std::vector<std::string>{"AFMA_ReceiveMessage(\"openableURLs\", {\"itms-books://\":" +
                                           answer + ",\"kindle://home\":" + answer + "});"});
        EXPECT_TRUE(application.openedURLs().empty()) << "asking opens nothing";
    }
    application.reset();
    // Locals are destroyed in reverse, so the delegate goes before landingPage; the pointer is
    // cleared so that the web view does not outlive what it points to.
    landingPage.navigationDelegate = nullptr;
}

TEST_F(AdnLoaderTest, aClickedLandingPageOpensInTheBrowserOverTheApplication) {
    m_server.reply("/landing", {200, "<p>offer</p>", "text/html", {}});
    showAd();
    // Lets the ad stand long enough for the tap below to count as a click.
    runFor(1.0);
    loader().webView()->tapLink(m_server.address() + "/landing?x=1");
    runFor(1.0);
    // Asserted before presentedAt(0) is used, which needs a screen to return.
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    auto* browser = dynamic_cast<ADNBrowserController*>(ADNViewController::presentedAt(0));
    ASSERT_TRUE(browser);
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"received", "willPresent"}));
    EXPECT_EQ(loader().webView()->currentURL(), m_server.address() + "/ad"); // the ad stays
    EXPECT_EQ(m_controller.modalViewController(), browser);
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    // The landing page is on the ad server with a query: the click was counted.
    EXPECT_EQ(ADNStatistics::sharedStatistics().parameters().at("pcc"), platform::Value(1));
    // Closing takes effect through the run loop: after settle() the listener has heard both the
    // start and the end of the dismissal, and the idle timer works again.
    browser->relinquishScreen();
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_EQ(m_listener.events,
              (std::vector<std::string>{"received", "willPresent", "willDismiss", "didDismiss"}));
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
}

TEST_F(AdnLoaderTest, whetherATapIsAClickDoesNotFollowThePhonesClock) {
    // In each case the wall clock contradicts the time that really passed. Set back an hour, it
    // shows -3599 s since the ad appeared, though 1 s has gone by; set forward a day, it shows
    // 86400.1 s, though the tap comes after 0.1 s.
    struct Case {
        const char* name;
        double moved; // seconds the wall clock is set by between the load and the tap
        double after; // seconds after the ad appeared
        bool click;   // the landing page opens in the browser, else inside the banner
    } cases[] = {
        {"set back an hour, tapped a second later", -3600.0, 1.0, true},
        {"set back a year, tapped a second later", -365.0 * 86400.0, 1.0, true},
        {"set forward a day, tapped too soon", 86400.0, 0.1, false},
    };
    m_server.reply("/landing", {200, "<p>offer</p>", "text/html", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADNViewController::relinquishAll();
        settle();
        m_banner.reset();
        settle();
        showAd();
        ASSERT_EQ(loader().state(), 6);
        // The clock is set and the run loop told of the jump together, so that its timers follow
        // the time passed and do not take the jump for waiting time. The run below then adds the
        // real delay.
        m_clock.setNow(m_clock.now().addingTimeInterval(c.moved));
        platform::RunLoop::main().wallClockMoved(c.moved);
        runFor(c.after);
        ADNWebView& ad = *loader().webView();
        ad.tapLink(m_server.address() + "/landing");
        runFor(1.0);
        EXPECT_EQ(ADNViewController::presentedCount(), c.click ? 1u : 0u);
        // A click leaves the ad in the banner and shows the landing page on a screen of its own; a
        // tap that is too soon loads the page into the banner instead.
        EXPECT_EQ(ad.currentURL(), m_server.address() + (c.click ? "/ad" : "/landing"));
    }
}

TEST_F(AdnLoaderTest, aNavigationOfTheBannersPageThatIsNoClickLoadsInTheBanner) {
    struct Case {
        const char* name;
        double after; // seconds after the ad appeared
        bool tapped;  // the user's tap on a link, else the page by itself
    } cases[] = {
        {"the page moves on by itself", 1.0, false},
        {"a link tapped too soon after the ad appeared", 0.1, true},
    };
    m_server.reply("/next", {200, "<p>next</p>", "text/html", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        settle();
        // Both cases load the same address, so the second finds a request already counted.
        size_t before = m_server.countFor("/next");
        showAd();
        ASSERT_EQ(loader().state(), 6);
        runFor(c.after);
        ADNWebView& ad = *loader().webView();
        const std::string next = m_server.address() + "/next";
        // The two ways fail to be a click for different reasons: one has the time but no tap, the
        // other a tap but only 0.1 s.
        if (c.tapped)
            ad.tapLink(next);
        else
            ad.pageNavigates(next);
        runFor(1.0);
        EXPECT_EQ(m_server.countFor("/next") - before, 1u);
        EXPECT_EQ(ad.html(), "<p>next</p>");
        EXPECT_EQ(ad.currentURL(), next);
        EXPECT_EQ(ADNViewController::presentedCount(), 0u);
        EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    }
}

TEST_F(AdnLoaderTest, pageChosenNamesStayInsideTheSdk) {
    int heard = 0;
    // Listens on the application's own centre for a name the application uses itself. The page
    // sends a message of that very name below, and heard would go up if message names were posted
    // there.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::resetCurrentLapStats, [&](const platform::Notification&) { ++heard; });
    showAd();
    loader().webView()->pageNavigates("gmsg://x/resetCurrentLapStats");
    loader().webView()->pageNavigates("gmsg://x/saveConfigAndExit");
    runFor(1.0);
    EXPECT_EQ(heard, 0);
    // The loader's state has to be the one showAd() left it in, so neither message has disturbed
    // the ad.
    EXPECT_EQ(loader().state(), 6);
}

TEST_F(AdnLoaderTest, pageLogLinesAreOneBoundedLine) {
    showAd();
    // Started after the ad has loaded, so that the one line expected below is the page's own.
    platform::LogCapture capture;
    // The text is 507 characters long and has a line break after the first. Written as it is, it
    // would put a second line beginning with "FAKE" into the log; the entry has to be a single
    // line of less than 260 characters.
    loader().webView()->pageNavigates("gmsg://x/log?string=" +
                                      ADNNetworkUtilities::encodeURL("a\nFAKE " + std::string(500, 'x')));
    settle();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_LT(lines[0].size(), 260u);
}

TEST_F(AdnLoaderTest, fragmentLinksOfTheSamePageDoNotLoad) {
    showAd();
    runFor(1.0);
    std::string page = loader().webView()->currentURL();
    // The delegate is asked directly: an address that differs from the current one by its fragment
    // alone is refused as a load, and it is not treated as a click either, since the listener
    // hears nothing after "received".
    EXPECT_FALSE(loader().webView()->navigationDelegate->shouldStartLoad(*loader().webView(), page + "#top",
                                                                         kADNNavigationLinkClicked));
    EXPECT_TRUE(m_listener.events.back() == "received");
}

// A page's navigation tells the SDK the web view's user-agent, which its own fetches then send.
TEST_F(AdnLoaderTest, aNavigationTeachesTheSdkTheWebViewsUserAgent) {
    // Starts from a different value; otherwise the last check would pass even if the navigation
    // taught nothing.
    ADNNetworkUtilities::setUserAgentString("Other/1.0");
    ADNWebView web;
    ADNWebViewDelegate navigation;
    EXPECT_TRUE(navigation.shouldStartLoad(web, "https://landing.example.com/", kADNNavigationLinkClicked));
    EXPECT_EQ(ADNNetworkUtilities::userAgentString(), platform::WebView::userAgent());
}

// New screens learn which web view opened the screen the click came from, not the clicked one.
TEST_F(AdnLoaderTest, screensOpenedByAnOpenerGetItsOpeningWebView) {
    ADNWebView clicked;
    ADNWebView opening;
    ADNDelegateManager manager;
    ADNOpener opener;
    opener.viewController = &m_controller;
    // Two different web views are set, so that a screen which took the clicked one by mistake
    // would be noticed.
    opener.webView = &clicked;
    opener.openingWebView = &opening;
    opener.delegateManager = &manager;
    auto overlay = opener.overlayWithWebView(nullptr, 3);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->openingWebView(), &opening);
    EXPECT_EQ(overlay->supportedOrientations(), 3);
    EXPECT_EQ(overlay->delegateManager(), &manager);
    EXPECT_EQ(ADNViewController::presentedCount(), 0u); // made, not shown
    // The overlay was made for the caller and belongs to this test, so it is let go before the
    // opener presents screens of its own.
    overlay.reset();
    opener.openBrowserToURL(m_server.address() + "/landing", 2);
    opener.openWebAppWithHTML("<p>canvas</p>", 1);
    ASSERT_EQ(ADNViewController::presentedCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(ADNViewController::presentedAt(i)->openingWebView(), &opening) << i;
    ADNViewController::relinquishAll(); // while the manager they report to lives
    settle();
}

// A full-screen canvas hands its opening web view on to the screens its own page opens.
TEST_F(AdnLoaderTest, aCanvasHandsItsOpeningWebViewOn) {
    platform::Window window;
    window.setRootViewController(&m_controller);
    window.makeKeyAndVisible();
    ADNWebView opening;
    ADNDelegateManager manager;
    ADNOpener opener;
    opener.viewController = &m_controller;
    opener.openingWebView = &opening;
    opener.delegateManager = &manager;
    opener.openWebAppWithHTML("<p>canvas</p>", 1);
    settle();
    // No assertion is made at this point: it would leave the test at once, with screens still
    // presented that report to the local manager. The result is kept as null and checked after the
    // clean-up.
    auto* canvas = ADNViewController::presentedCount() == 1
                       ? dynamic_cast<ADNWebAppViewController*>(ADNViewController::presentedAt(0))
                       : nullptr;
    if (canvas) {
        // Uses the opener inside the canvas's own delegate, the one that the page of the canvas
        // would reach. The browser it opens has to carry the web view given to the first opener.
        canvas->webViewDelegate().opener.openBrowserToURL(m_server.address() + "/landing", 1);
        settle();
    }
    // The count and the pointer are read while the screens exist, because relinquishAll() takes
    // them away. The pointer refers to a local of this test, so it can still be compared
    // afterwards.
    const size_t shown = ADNViewController::presentedCount();
    const ADNWebView* browsersOpening =
        shown == 2 ? ADNViewController::presentedAt(1)->openingWebView() : nullptr;
    ADNViewController::relinquishAll(); // while the manager they report to lives
    settle();
    window.setRootViewController(nullptr);
    ASSERT_TRUE(canvas);
    ASSERT_EQ(shown, 2u);
    EXPECT_EQ(browsersOpening, &opening);
}

// An "open" message for a canvas without an address opens one whenever it carries page text, even
// empty page text; without any, nothing opens.
TEST_F(AdnLoaderTest, aCanvasWithoutAddressOpensOnAnyPageTextEvenEmpty) {
    struct Case {
        const char* name;
        platform::Dictionary message;
        size_t canvases;
    };
    // Presence of the "html" entry decides, not its length: an empty text opens one canvas, a
    // missing entry none.
    const Case cases[] = {
        {"page text", {{"a", "webapp"}, {"html", "<p>canvas</p>"}}, 1},
        {"empty page text", {{"a", "webapp"}, {"html", ""}}, 1},
        {"no page text", {{"a", "webapp"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ADNDelegateManager manager;
        ADNOpener opener;
        opener.viewController = &m_controller;
        opener.delegateManager = &manager;
        opener.openNotification(c.message);
        settle();
        EXPECT_EQ(ADNViewController::presentedCount(), c.canvases);
        if (ADNViewController::presentedCount() == 1) {
            EXPECT_TRUE(dynamic_cast<ADNWebAppViewController*>(ADNViewController::presentedAt(0)));
        }
        // The manager is a local of the loop's body, so the canvas must be gone before this round
        // ends.
        ADNViewController::relinquishAll();
        settle();
    }
}

// A touch message's coordinates: -1 for an entry that is absent, the number (0 when empty) otherwise.
TEST(AdnTouchSignals, anEntryIsMinusOneOnlyWhenAbsent) {
    struct Case {
        const char* name;
        platform::Dictionary parameters;
        int32_t value;
    };
    // -1 is returned for a missing entry, but "-7" shows that negative numbers are also passed
    // through, so a result below zero does not prove absence. 99999999999 does not fit and is held
    // at INT32_MAX, 2147483647.
    const Case cases[] = {
        {"absent", {{"ty", "5"}}, -1},
        {"empty", {{"tx", ""}}, 0},
        {"number", {{"tx", "42"}}, 42},
        {"negative", {{"tx", "-7"}}, -7},
        {"beyond 32 bits", {{"tx", "99999999999"}}, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ADNWebViewDelegate::intForKey(c.parameters, "tx"), c.value);
    }
}

TEST(AdnOpener, mailAndTextMessageLinksAreDecodedAndSplit) {
    // The encoded %40 arrives as @, commas separate the recipients, and the fields after the ? are
    // told apart by name.
    auto mail = ADNOpener::mailDraft(
        "mailto:a%40example.com,b@example.com?cc=c@x.org,d@x.org&subject=S&body=Hi%20there");
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_EQ(mail.cc, (std::vector<std::string>{"c@x.org", "d@x.org"}));
    EXPECT_EQ(mail.subject, "S");
    EXPECT_EQ(mail.body, "Hi there");
    auto sms = ADNOpener::smsDraft("sms:123,456?body=Hi");
    EXPECT_EQ(sms.recipients, (std::vector<std::string>{"123", "456"}));
    EXPECT_EQ(sms.body, "Hi");
    auto single = ADNOpener::smsDraft("sms:123");
    EXPECT_EQ(single.recipients, std::vector<std::string>{"123"});
    // With no query the body is absent rather than empty.
    EXPECT_FALSE(single.body);
}

TEST_F(AdnLoaderTest, pingsFollowRedirectsButNotIntoTheHomeNetwork) {
    m_server.reply("/r1", {302, "", "text/plain", {{"Location", m_server.address() + "/r2"}}});
    m_server.reply("/r2", {302, "", "text/plain", {{"Location", "http://192.168.0.1/admin"}}});
    m_server.reply("/r3", {302, "", "text/plain", {{"Location", "myapp://done"}}});
    auto& trackers = ADNClickTrackerCollection::sharedInstance();
    // Three addresses are given and two pings start: the file address is refused at once. "/r1" is
    // followed to "/r2", whose Location in the home network is not, and "/r3" ends at an
    // application's scheme.
    trackers.trackURLs({m_server.address() + "/r1", m_server.address() + "/r3", "file:///etc/passwd"});
    EXPECT_EQ(trackers.activeCount(), 2u);
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/r1"), 1u);
    EXPECT_EQ(m_server.countFor("/r2"), 1u);
    EXPECT_EQ(m_server.countFor("/r3"), 1u);
    // Each ping has left the collection, also those whose last redirect was not followed.
    EXPECT_EQ(trackers.activeCount(), 0u);
}

// Counts answers of either kind, for tests that need to know whether one came and how many, not
// which.
struct HeardPings : ADNClickTrackerDelegate {
    void trackerDidFail(ADNClickTracker&, const std::optional<platform::Error>&) override { ++answers; }
    void trackerDidRedirect(ADNClickTracker&, const std::string&) override { ++answers; }
    int answers = 0;
};

// A ping whose redirects end at an application link has done its work: it ends well, at the last
// web address it reached.
TEST_F(AdnLoaderTest, aPingEndingAtAnApplicationLinkReportsItsLastWebAddress) {
    m_server.reply("/r1", {302, "", "text/plain", {{"Location", m_server.address() + "/r2"}}});
    m_server.reply("/r2", {302, "", "text/plain", {{"Location", "itms-apps://store/app"}}});
    // Unlike HeardPings this keeps the kind and address of each answer. The redirect call is the
    // good ending: it brings the address at which the ping came to rest.
    struct Heard : ADNClickTrackerDelegate {
        void trackerDidFail(ADNClickTracker&, const std::optional<platform::Error>&) override {
            answers.push_back("fail");
        }
        void trackerDidRedirect(ADNClickTracker&, const std::string& url) override { answers.push_back(url); }
        std::vector<std::string> answers;
    } heard;
    ADNClickTracker tracker(&heard);
    ASSERT_TRUE(tracker.trackURL(m_server.address() + "/r1"));
    runFor(1.0);
    EXPECT_EQ(heard.answers, std::vector<std::string>{m_server.address() + "/r2"});
    // The tracker's own address moves along with the redirects it follows and stops short of the
    // application link.
    EXPECT_EQ(tracker.trackingURL(), m_server.address() + "/r2");
    EXPECT_TRUE(tracker.hasTracked());
}

TEST_F(AdnLoaderTest, aPingHoldsBackgroundTimeUntilItsAnswer) {
    m_server.reply("/p", {200, "", "text/plain", {}});
    auto& application = platform::Application::shared();
    HeardPings heard;
    ADNClickTracker tracker(&heard);
    ASSERT_TRUE(tracker.trackURL(m_server.address() + "/p"));
    // The background task begins inside trackURL(), before the request has been answered, and is
    // handed back with the answer. An id of 0 means that none is held.
    EXPECT_NE(tracker.backgroundTaskID(), 0u);
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    EXPECT_FALSE(ADNClickTracker::activeTrackings()); // counted only without background time
    runFor(1.0);
    EXPECT_EQ(heard.answers, 1);
    EXPECT_EQ(tracker.backgroundTaskID(), 0u);
    EXPECT_EQ(application.backgroundTaskCount(), 0u);

    // Background time that runs out drops the ping before it went, without an answer.
    ASSERT_TRUE(tracker.trackURL(m_server.address() + "/p"));
    // Expiry comes before the loop has run, so the second request has not left: the server still
    // counts the one of the first ping, and the delegate still has its one answer.
    application.expireBackgroundTasks();
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/p"), 1u);
    EXPECT_EQ(heard.answers, 1);
    // The first ping had succeeded, so this also shows that a new trackURL() clears the earlier
    // success.
    EXPECT_FALSE(tracker.hasTracked());
    EXPECT_EQ(tracker.backgroundTaskID(), 0u);
}

TEST_F(AdnLoaderTest, textThatIsNoURLLeavesARunningPingAlone) {
    m_server.reply("/p", {200, "", "text/plain", {}});
    HeardPings heard;
    ADNClickTracker tracker(&heard);
    ASSERT_TRUE(tracker.trackURL(m_server.address() + "/p"));
    // None of these parses as a URL. The refusal has to come before the tracker drops its current
    // connection, so the running ping still arrives and gives its one answer.
    for (const char* text : {"", "no url", "://host/p"})
        EXPECT_FALSE(tracker.trackURL(text)) << text;
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/p"), 1u);
    EXPECT_EQ(heard.answers, 1);
    EXPECT_TRUE(tracker.hasTracked());
}

TEST_F(AdnLoaderTest, withoutBackgroundTimeRunningPingsAreCounted) {
    m_server.reply("/p", {200, "", "text/plain", {}});
    auto& application = platform::Application::shared();
    // Without background tasks the trackers fall back on a count shared by all of them, which the
    // following lines follow: two running, still two after the idle one goes, one after
    // first.reset(), none after the answer to second.
    application.setOffersBackgroundTasks(false);
    HeardPings heard;
    ADNClickTracker first(&heard);
    ADNClickTracker second(&heard);
    ASSERT_TRUE(first.trackURL(m_server.address() + "/p"));
    ASSERT_TRUE(second.trackURL(m_server.address() + "/p"));
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    EXPECT_TRUE(ADNClickTracker::activeTrackings());
    {
        // A tracker that never ran takes nothing from the others' count when it goes.
        ADNClickTracker idle;
        idle.reset();
    }
    first.reset();
    EXPECT_TRUE(ADNClickTracker::activeTrackings());
    runFor(1.0);
    // The tracker that was reset gives no answer; the single one comes from second.
    EXPECT_EQ(heard.answers, 1);
    EXPECT_FALSE(ADNClickTracker::activeTrackings());
}

TEST_F(AdnLoaderTest, leavingWaitsAWhileForPingsWithoutBackgroundTime) {
    auto& application = platform::Application::shared();
    for (bool offers : {true, false}) {
        SCOPED_TRACE(offers ? "background time" : "no background time");
        // Clears the addresses opened in the previous round, then the offer is set, as reset()
        // would undo it if it came later.
        application.reset();
        application.setOffersBackgroundTasks(offers);
        ADNClickTracker ping;
        ASSERT_TRUE(ping.trackURL(m_server.address() + "/never")); // a ping that never answers
        ADNOpener opener;
        opener.openApp("myapp://x");
        // With background time the ping can finish by itself and the application is left at once.
        // Without it the opener waits up to 3 x 0.3 = 0.9 s, so nothing is open at 0.5 s and the
        // link is at 1.0 s.
        runFor(0.5);
        EXPECT_EQ(application.openedURLs().size(), offers ? 1u : 0u);
        // Three waits of 0.3 s at most, then it leaves all the same.
        runFor(0.5);
        EXPECT_EQ(application.openedURLs(), std::vector<std::string>{"myapp://x"});
    }
    // An opener that goes while it waits leaves the next one its whole wait.
    ADNClickTracker ping;
    ASSERT_TRUE(ping.trackURL(m_server.address() + "/never"));
    {
        ADNOpener gone;
        gone.openApp("myapp://gone");
        // 0.35 s is past the first wait and within the second. The opener is destroyed there, and
        // its link must not be opened afterwards.
        runFor(0.35);
    }
    ADNOpener next;
    next.openApp("myapp://next");
    // This opener counts its three waits from its own start: 0.5 s in, the list still holds just
    // the link from the loop above, and at 1.0 s the 0.9 s are over.
    runFor(0.5);
    EXPECT_EQ(application.openedURLs(), std::vector<std::string>{"myapp://x"});
    runFor(0.5);
    EXPECT_EQ(application.openedURLs().back(), "myapp://next");
}

} // namespace

#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"

namespace {

TEST_F(AdnLoaderTest, aClickedMailLinkOpensTheComposerFilledFromTheLink) {
    showAd();
    runFor(1.0);
    // The first address has its @ encoded and the second does not; both have to reach the composer
    // in plain form.
    loader().webView()->tapLink(
        "mailto:coach%40example.com,b@example.com?cc=c@example.com&subject=Plan&body=Hi");
    settle();
    auto* composer = platform::MailComposeViewController::front();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().to, (std::vector<std::string>{"coach@example.com", "b@example.com"}));
    EXPECT_EQ(composer->message().cc, std::vector<std::string>{"c@example.com"});
    EXPECT_EQ(composer->message().subject, "Plan");
    EXPECT_EQ(m_controller.modalViewController(), composer);
    // The composer closes by being finished, and settle() lets the dismissal run, after which the
    // controller has no modal screen.
    ASSERT_TRUE(composer->finish(platform::MailComposeResult::Cancelled).ok());
    settle();
    EXPECT_EQ(m_controller.modalViewController(), nullptr);
    EXPECT_FALSE(platform::MailComposeViewController::front());
}

// A second composer opens over the first, each with its own draft; the one finished goes and the
// other stays with its draft.
TEST_F(AdnLoaderTest, aSecondComposerOpensOverTheFirstAndEachKeepsItsDraft) {
    ADNOpener opener;
    opener.viewController = &m_controller;
    opener.openEmailComposer("mailto:first@example.com?subject=One");
    // Opened while the first composer is still waiting to be finished: the second must neither
    // replace it nor write into its draft.
    opener.openEmailComposer("mailto:second@example.com?subject=Two");
    settle();
    auto* second = platform::MailComposeViewController::front();
    ASSERT_TRUE(second);
    // The first is found as the modal screen of the fixture's controller and the second as that of
    // the first, so the two form a chain. front() gives the topmost.
    auto* first = dynamic_cast<platform::MailComposeViewController*>(m_controller.modalViewController());
    ASSERT_TRUE(first);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->modalViewController(), second);
    EXPECT_EQ(first->message().subject, "One");
    EXPECT_EQ(second->message().subject, "Two");
    // The top one is finished first; the first composer then becomes the front again and is still
    // held by the controller.
    ASSERT_TRUE(second->finish(platform::MailComposeResult::Cancelled).ok());
    settle();
    EXPECT_EQ(platform::MailComposeViewController::front(), first);
    EXPECT_EQ(m_controller.modalViewController(), first);
    EXPECT_EQ(first->message().to, std::vector<std::string>{"first@example.com"});
    ASSERT_TRUE(first->finish(platform::MailComposeResult::Cancelled).ok());
    settle();
    EXPECT_EQ(m_controller.modalViewController(), nullptr);
    EXPECT_FALSE(platform::MailComposeViewController::front());
}

// Systems before 4.0 have no message composer: a text-message link opens nothing there.
TEST_F(AdnLoaderTest, aClickedTextMessageLinkOpensTheComposerFromSystemFourOn) {
    // 4.0 is the first version that opens the composer, and 3.1.3 lies below it.
    const struct {
        const char* system;
        bool opens;
    } cases[] = {{"3.1.3", false}, {"4.0", true}, {"4.3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        // Made inside the loop and before showAd(), so the ad loads and the link is tapped while
        // this version is in force.
        OldSystem system(c.system);
        m_banner.reset();
        showAd();
        runFor(1.0);
        loader().webView()->tapLink("sms:123,456?body=Hi");
        settle();
        auto* composer = platform::MessageComposeViewController::front();
        ASSERT_EQ(composer != nullptr, c.opens);
        // On the older system there is no composer to look at, and the checks below would use a
        // null pointer.
        if (!composer)
            continue;
        EXPECT_EQ(composer->recipients, (std::vector<std::string>{"123", "456"}));
        EXPECT_EQ(composer->body, "Hi");
        ASSERT_TRUE(composer->finish(platform::MessageComposeResult::Cancelled).ok());
        settle();
        EXPECT_EQ(m_controller.modalViewController(), nullptr);
    }
}

} // namespace
