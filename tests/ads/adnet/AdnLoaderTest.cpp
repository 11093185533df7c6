#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNAdReply.h"
#include "ads/adnet/ADNMConfig.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "ads/adnet/ADNSearchRequest.h"
#include "platform/device/Vibrator.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"

#include <functional>

namespace {

TEST_F(AdnLoaderTest, normalCycleShowsTheAdAndPingsItsImpressionsOnce) {
    // One header carries both impression addresses, split at the space. The blanks around the body
    // are there so that the last page check can tell a trimmed ad from an untrimmed one.
    m_server.reply(
        "/ad", {200,
                " <p>ad</p> ",
                "text/html",
                {{"X-Afma-Tracking-Urls", m_server.address() + "/imp1 " + m_server.address() + "/imp2"}}});
    banner().loadRequest(nullptr);
    EXPECT_EQ(loader().state(), 1); // the script is fetched first
    settle();
    EXPECT_EQ(loader().state(), 3);
    ASSERT_TRUE(loader().buildAdWebView());
    EXPECT_EQ(loader().buildAdWebView()->frame(), (platform::Rect{0, 0, 1, 1}));
    const std::string& page = loader().buildAdWebView()->html();
    // The hidden page needs both halves: the script as the server sent it, and the request's
    // parameters as JSON, of which the slot name is one.
    EXPECT_NE(page.find("function AFMA_buildAdURL(p){}"), std::string::npos);
    EXPECT_NE(page.find("\"slotname\":\"slot-1\""), std::string::npos);
    answerWithAdURL("/ad");
    EXPECT_EQ(loader().state(), 6);
    // The hidden page has done its work once the ad is in, so the loader lets it go; only the
    // visible web view is left.
    EXPECT_FALSE(loader().buildAdWebView());
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    EXPECT_EQ(loader().webView()->html(), "<p>ad</p>");
    EXPECT_FALSE(loader().webView()->isHidden());
    // The pings get loop time of their own before they are counted, so a second round of them
    // would show up as 2.
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/imp1"), 1u);
    EXPECT_EQ(m_server.countFor("/imp2"), 1u);
    auto requests = m_server.requests();
    ASSERT_GE(requests.size(), 2u);
    // Request 0 was the script's, which is why the ad is looked for at index 1.
    EXPECT_EQ(requests[1].path, "/ad");
}

// The listener hears of the ad while the load's timing still runs; the wait for a click starts after.
TEST_F(AdnLoaderTest, theListenerHearsOfTheAdBeforeItsTimingsMoveOn) {
    // Samples the timings from inside the callback, because by the time showAd() returns they have
    // already moved on.
    struct TimingListener : BannerListener {
        // Both flags start at the opposite of what the test expects, so a callback that never
        // comes fails the test instead of passing it.
        bool loadTimingRunning = false;
        bool clickTimingStarted = true;
        void adViewDidReceiveAd(ADNBannerView* view) override {
            auto& stats = ADNStatistics::sharedStatistics();
            loadTimingRunning = stats.timingNamed("prl") && stats.timingNamed("prl")->isActive();
            clickTimingStarted = stats.timingNamed("ppcl") != nullptr;
            BannerListener::adViewDidReceiveAd(view);
        }
    } listener;
    banner().setDelegate(&listener);
    showAd();
    // The local listener ends with this test body while the banner belongs to the fixture, so the
    // delegate is put back first.
    banner().setDelegate(&m_listener);
    ASSERT_EQ(listener.events, std::vector<std::string>{"received"});
    EXPECT_TRUE(listener.loadTimingRunning);
    EXPECT_FALSE(listener.clickTimingStarted);
    auto& stats = ADNStatistics::sharedStatistics();
    ASSERT_TRUE(stats.timingNamed("prl") && stats.timingNamed("ppcl"));
    EXPECT_FALSE(stats.timingNamed("prl")->isActive());
    EXPECT_TRUE(stats.timingNamed("ppcl")->isActive());
}

// A system below 3.0 gets no ad: the load fails at once with error 4, and nothing is fetched.
TEST_F(AdnLoaderTest, aSystemBelowThreeIsRefusedWithItsOwnError) {
    const struct {
        const char* system;
        // 2.2.1 is refused and 3.0 itself is accepted: the bound includes 3.0.
        bool loads;
    } cases[] = {{"2.2.1", false}, {"3.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        OldSystem system(c.system);
        m_banner.reset();
        m_listener = BannerListener();
        // The server keeps its requests across banners, so a refused load is judged by the count
        // not having grown since here.
        size_t fetched = m_server.requests().size();
        banner().loadRequest(nullptr);
        settle();
        if (c.loads) {
            EXPECT_EQ(loader().state(), 3);
            EXPECT_TRUE(m_listener.errorCodes.empty());
            continue;
        }
        EXPECT_EQ(loader().state(), 7);
        EXPECT_EQ(m_listener.errorCodes, std::vector<int>{ADNRequestError::kOSVersionTooLow});
        EXPECT_EQ(m_server.requests().size(), fetched);
    }
}

// One reply to the ad request with the state it leaves the slot in and the codes the listener
// hears; an empty list means no error is reported.
struct ReplyCase {
    const char* name;
    CannedReply reply;
    int state;
    std::vector<int> errors;
};

TEST_F(AdnLoaderTest, everyAdReplyEndsInAFreeState) {
    // The status is judged before the body: a 404 with an empty body gives error 3, while a blank
    // body under status 200 gives error 1. A 400 has a code of its own, 0. A mediation reply that
    // can't be read still ends in state 6 without an error, because the configuration's defaults
    // stand in.
    const ReplyCase cases[] = {
        {"empty after trimming", {200, " \n\t ", "text/html", {}}, 7, {1}},
        {"only other white space and line ends", // VT, FF, NBSP, NEL, LS, PS, ideographic space
         {200, "\v\f\xC2\xA0\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xE3\x80\x80", "text/html", {}},
         7,
         {1}},
        {"rejected parameters", {400, "bad", "text/plain", {}}, 7, {0}},
        {"server error", {503, "busy", "text/plain", {}}, 7, {3}},
        {"not found", {404, "", "text/plain", {}}, 7, {3}},
        {"redirect to the ad", {302, "", "text/plain", {{"Location", "REDIRECT"}}}, 6, {}},
        {"mediation reply that is not JSON", {200, "nope", "application/json", {}}, 6, {}},
    };
    m_server.reply("/ad2", {200, "<p>moved</p>", "text/html", {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        m_listener = BannerListener();
        // The table is const, so the server's own address is written into a copy of the reply's
        // headers.
        CannedReply reply = c.reply;
        for (auto& [name, value] : reply.headers)
            if (value == "REDIRECT")
                value = m_server.address() + "/ad2";
        m_server.reply("/ad", reply);
        showAd();
        EXPECT_EQ(loader().state(), c.state);
        EXPECT_EQ(m_listener.errorCodes, c.errors);
        // Whatever the ending, the slot must not count as busy, or it would ignore the next load.
        EXPECT_FALSE(loader().isMakingRequest());
    }
}

// A mediation reply that is not JSON configures nothing: the defaults' ad type, which no unit
// takes, is all that is said.
TEST_F(AdnLoaderTest, aMediationReplyThatIsNotJsonSaysOnlyThatNoUnitTakesIt) {
    m_server.reply("/ad", {200, "nope", "application/json", {}});
    // Capturing begins before the load and the comparison covers the full list of lines, so one
    // extra message anywhere in the cycle fails the test.
    platform::LogCapture capture;
    showAd();
    EXPECT_EQ(loader().state(), 6);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"<AdNet> Unsupported mediation ad type 0 returned."});
}

// Every kind of white space and line end is trimmed from the ad, Unicode's included; what lies
// inside the ad stays.
TEST_F(AdnLoaderTest, theAdIsTrimmedOfAllWhiteSpaceAndLineEnds) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"vertical tab and form feed", "\v\f<p>x\xC2\xA0y</p>\f\v"},
        {"no-break space and next line", "\xC2\xA0\xC2\x85<p>x\xC2\xA0y</p>\xC2\x85\xC2\xA0"},
        {"line and paragraph separators", "\xE2\x80\xA8<p>x\xC2\xA0y</p>\xE2\x80\xA9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        m_server.reply("/ad", {200, c.body, "text/html", {}});
        showAd();
        EXPECT_EQ(loader().state(), 6);
        // The no-break space between x and y stays although the same two bytes are trimmed at the
        // ends: trimming works inwards and stops at the first other character.
        EXPECT_EQ(loader().webView()->html(), "<p>x\xC2\xA0y</p>");
    }
}

// A listener may drop the banner while it hears of a failed ad reply: the fetch that failed goes
// on safely, and the loader goes once the run loop's turn is over.
TEST_F(AdnLoaderTest, aListenerMayDropTheBannerWhenTheAdReplyFails) {
    m_server.reply("/ad", {503, "busy", "text/plain", {}});
    DroppingListener dropping;
    dropping.owner = &m_banner;
    banner().setDelegate(&dropping);
    // A weak pointer, since a shared one would itself keep the loader alive and the final
    // expired() check could not hold.
    dropping.loader = loader().weak_from_this();
    showAd();
    EXPECT_FALSE(m_banner);
    EXPECT_EQ(dropping.errorCodes, std::vector<int>{ADNRequestError::kServerError});
    EXPECT_TRUE(dropping.loaderLivedOn);
    EXPECT_TRUE(dropping.loader.expired());
}

TEST_F(AdnLoaderTest, theAdWebViewAndTheMediationGlueMayBeReplaced) {
    showAd();
    auto replacement = std::make_unique<ADNWebView>(platform::Rect{0, 0, 320, 50});
    ADNWebView* web = replacement.get();
    // Read before the swap: setWebView takes over the replacement, and the old view can't be
    // relied on afterwards.
    ADNWebViewNavigationDelegate* slot = loader().webView()->navigationDelegate;
    ASSERT_TRUE(slot);
    loader().setWebView(std::move(replacement));
    EXPECT_EQ(loader().webView(), web);
    EXPECT_EQ(web->navigationDelegate, slot); // the slot's navigations are still decided
    loader().setWebView(nullptr);
    EXPECT_FALSE(loader().webView());

    // An empty configuration is enough here, because isMediating() follows whether a glue is set,
    // not what its configuration holds.
    auto config = std::make_shared<ADNMConfig>("slot-1", platform::Value(platform::Dictionary{}));
    loader().setAdMediationGlue(std::make_unique<ADNMToADNGlue>("slot-1", loader(), config));
    EXPECT_TRUE(loader().isMediating());
    loader().setAdMediationGlue(nullptr);
    EXPECT_FALSE(loader().isMediating());
}

TEST_F(AdnLoaderTest, pageAnswersOtherThanAnAdUrlFreeTheSlot) {
    const char* answers[] = {"loadAdURL?errors=1", "invalidRequest?why=x", "unableToServe?why=y",
                             "loadAdURL?url=file%3A%2F%2F%2Fetc%2Fpasswd"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        m_banner.reset();
        m_listener = BannerListener();
        platform::LogCapture capture;
        banner().loadRequest(nullptr);
        settle();
        answerWith(answer);
        EXPECT_EQ(loader().state(), 7);
        EXPECT_EQ(m_listener.errorCodes, std::vector<int>{0});
        // Free again: the next load is taken.
        banner().loadRequest(nullptr);
        // State 3 is reached without a turn of the run loop, since the script is already cached; a
        // first load would stand at 1 here.
        EXPECT_EQ(loader().state(), 3);
    }
}

TEST_F(AdnLoaderTest, onlyTheHiddenPageMayAnswer) {
    banner().loadRequest(nullptr);
    settle();
    // The ad's own web view (or any other page) says the same thing: ignored.
    loader().webView()->pageNavigates("gmsg://x/loadAdURL?url=" +
                                      ADNNetworkUtilities::encodeURL(m_server.address() + "/ad"));
    // Gives a wrongly accepted answer the time to reach the server, so that the zero count below
    // means something.
    settle();
    EXPECT_EQ(loader().state(), 3);
    EXPECT_EQ(m_server.countFor("/ad"), 0u);
}

TEST_F(AdnLoaderTest, scriptFailures) {
    m_server.reply("/sdk-core-v40.js", {500, "", "text/plain", {}});
    banner().loadRequest(nullptr);
    settle();
    // A failed script ends in state 2, not 7: no hidden page was made and no ad was asked for.
    EXPECT_EQ(loader().state(), 2);
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{2});
    // A script that comes back empty ends the same way, once.
    m_banner.reset();
    m_listener = BannerListener();
    m_server.reply("/sdk-core-v40.js", {200, "", "text/javascript", {}});
    // Without a stored expiry date the script is fetched again, so the empty body is really what
    // this load receives.
    ADNStatisticsCore("ADNObjectPrivate").removeObjectForKey("expireDate");
    banner().loadRequest(nullptr);
    settle();
    EXPECT_EQ(loader().state(), 2);
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{2});
}

TEST_F(AdnLoaderTest, cachedScriptIsUsedUntilItExpires) {
    showAd();
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 1u);
    m_banner.reset();
    showAd();
    // The second banner is a new object and still causes no fetch, so the cached script belongs to
    // no single loader.
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 1u);
    EXPECT_EQ(loader().state(), 6);
    m_banner.reset();
    // One second past the script's lifetime, the next load counts the cached copy as expired and
    // the total goes from 1 to 2.
    m_clock.advance(ADNObjectPrivate::kScriptLifetime + 1);
    showAd();
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 2u);
    auto expiry = ADNStatisticsCore("ADNObjectPrivate").objectForKey("expireDate");
    ASSERT_TRUE(expiry);
}

TEST_F(AdnLoaderTest, aFetchThatNeverEndsTimesOut) {
    banner().loadRequest(nullptr);
    settle();
    answerWithAdURL("/never");
    EXPECT_EQ(loader().state(), 4);
    // Brackets the limit: at kTimeout - 1 the fetch is still waiting and nothing is heard, and two
    // seconds more bring it to kTimeout + 1, where it has failed.
    runFor(ADNCachedFile::kTimeout - 1);
    EXPECT_EQ(loader().state(), 4);
    EXPECT_TRUE(m_listener.events.empty());
    runFor(2);
    EXPECT_EQ(loader().state(), 7);
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{2});
}

TEST_F(AdnLoaderTest, loadsWhileBusyOrInTheBackgroundAreIgnored) {
    banner().loadRequest(nullptr);
    // Arrives while the first load is in state 1. Had it been taken, the script would be fetched
    // twice.
    banner().loadRequest(nullptr);
    settle();
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 1u);
    answerWithAdURL("/never");
    // The same during the ad fetch, in state 4. Ignored loads are silent: the listener hears
    // neither an event nor an error.
    banner().loadRequest(nullptr);
    EXPECT_EQ(loader().state(), 4);
    EXPECT_TRUE(m_listener.events.empty());
}

TEST_F(AdnLoaderTest, theBackgroundRefusesLoadsOnlyOnceTheLoadersSawTheLaunch) {
    // What the loaders know of the launch is shared between them, so the test starts by clearing
    // it and clears it again at its end.
    ADNObjectPrivate::forgetLaunch();
    auto& application = platform::Application::shared();
    // This application makes its loaders after its launch: they load in the background too.
    banner();
    application.enterBackground();
    banner().loadRequest(nullptr);
    EXPECT_TRUE(loader().isMakingRequest());

    m_banner.reset();
    application.becomeActive();
    // Posted by hand while the application is active. From here on the loaders know of the launch,
    // and the same background load that was taken above is refused.
    platform::NotificationCenter::defaultCenter().post(ADNObjectPrivate::kDidFinishLaunching, &application);
    settle();
    application.enterBackground();
    banner().loadRequest(nullptr);
    // A refused load leaves the new slot in its starting state, 0, and not in a failed one.
    EXPECT_EQ(loader().state(), 0);
    // A system without a background (before 4.0) counts as active.
    OldSystem old;
    banner().loadRequest(nullptr);
    EXPECT_TRUE(loader().isMakingRequest());
    ADNObjectPrivate::forgetLaunch();
}

TEST_F(AdnLoaderTest, aHiddenPageThatNeverAnswersFreesItsSlotAfterItsTime) {
    banner().loadRequest(nullptr);
    settle();
    ASSERT_TRUE(loader().buildAdWebView());
    // The limit counts from when the page began to wait, so one second before it the slot still
    // holds the page and has reported nothing.
    runFor(ADNObjectPrivate::kBuildTimeout - 1);
    EXPECT_EQ(loader().state(), 3);
    EXPECT_TRUE(m_listener.events.empty());
    runFor(2);
    EXPECT_EQ(loader().state(), 7);
    EXPECT_FALSE(loader().buildAdWebView());
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{ADNRequestError::kTimeout});
    banner().loadRequest(nullptr); // the slot takes the next load
    settle();
    EXPECT_TRUE(loader().buildAdWebView());
}

TEST_F(AdnLoaderTest, theAdFrameIsWhereTheBannerIsAtTheRequest) {
    // Set before the load, because the page gets the frame as it stands at the request.
    banner().setFrame({10, 200, 300, 250});
    banner().loadRequest(nullptr);
    settle();
    ASSERT_TRUE(loader().buildAdWebView());
    const std::string& page = loader().buildAdWebView()->html();
    // ad_frame is the banner's place in its parent, with origin 10, 200. ad_bounds is the same
    // size in the banner's own coordinates, so its origin is 0, 0.
    EXPECT_NE(page.find(R"("ad_frame":{"h":250,"w":300,"x":10,"y":200})"), std::string::npos) << page;
    EXPECT_NE(page.find(R"("ad_bounds":{"h":250,"w":300,"x":0,"y":0})"), std::string::npos);
    EXPECT_EQ(loader().webView()->frame(), (platform::Rect{0, 0, 300, 250})); // the ad fills it
}

TEST_F(AdnLoaderTest, aBannerIsWhollyVisibleOrInvisible) {
    struct Case {
        // Zero stays zero and any other value tried becomes 1, so 0.0001 gives 1.0 and so does
        // -1.0.
        double given, shown;
    } cases[] = {{0.0, 0.0}, {0.3, 1.0}, {0.0001, 1.0}, {1.0, 1.0}, {-1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Setting through the base class checks that the rule can't be bypassed by code that holds
        // the banner as a plain view.
        platform::View& view = banner(); // also through the platform's view
        view.setAlpha(c.given);
        EXPECT_EQ(banner().alpha(), c.shown);
    }
}

// A banner made without a frame is empty, its ad too, and asks for an ad of that size; once
// placed, its ad fills it.
TEST_F(AdnLoaderTest, aBannerMadeWithoutAFrameIsEmptyUntilPlaced) {
    // The search banner's script comes from a path of its own, so the server needs a reply there
    // too.
    m_server.reply("/safa/sdk-core-v40.js", {200, "function AFMA_buildAdURL(p){}", "text/javascript", {}});
    const struct {
        const char* name;
        // The factories return the base type, so both kinds of banner run through the same checks.
        std::function<std::unique_ptr<ADNBannerView>()> make;
    } cases[] = {
        {"banner", [] { return std::make_unique<ADNBannerView>(); }},
        {"search banner", [] { return std::make_unique<ADNSearchBannerView>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ADNBannerView> bare = c.make();
        EXPECT_EQ(bare->frame(), platform::Rect{});
        ASSERT_TRUE(bare->webView());
        EXPECT_EQ(bare->webView()->frame(), platform::Rect{});
        // Without a root view controller the load would be refused before a hidden page is made.
        bare->setRootViewController(&m_controller);
        bare->loadRequest(nullptr);
        settle();
        ASSERT_TRUE(bare->loader().buildAdWebView());
        const std::string& page = bare->loader().buildAdWebView()->html();
        EXPECT_NE(page.find(R"("ad_frame":{"h":0,"w":0,"x":0,"y":0})"), std::string::npos) << page;
        bare->setFrame({0, 430, 320, 50});
        // The ad's frame is in the banner's coordinates: the banner sits at y 430, the ad at 0.
        EXPECT_EQ(bare->webView()->frame(), (platform::Rect{0, 0, 320, 50}));
    }
}

TEST_F(AdnLoaderTest, aBannerFromAnInterfaceFileIsSetUpLikeOneMadeInCode) {
    // The interface loader has to know the class before it reads a file that names it as an
    // element.
    ADNBannerView::registerInInterfaces();
    std::string path = m_root + "/banner.xml";
    const std::string xml = R"(<interface>
  <View frame="0 0 320 480">
    <ADNBannerView frame="10 20 300 250"/>
  </View>
</interface>)";
    ASSERT_TRUE(platform::writeFileAtomically(path, platform::Data(xml.begin(), xml.end())).ok());
    // The loader wants an owner to bind outlets to; this file declares none, so there is nothing
    // to do.
    struct NoOutlets : platform::InterfaceOwner {
        void bindOutlets(platform::OutletBinder&) override {}
    } owner;
    auto loaded = platform::InterfaceLoader::loadFile(path, owner);
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->views.size(), 1u);
    ASSERT_EQ(loaded->views[0]->subviews().size(), 1u);
    auto* fromFile = dynamic_cast<ADNBannerView*>(loaded->views[0]->subviews()[0]);
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromFile->webView());
    EXPECT_EQ(fromFile->webView()->superview(), fromFile);
    // The file's origin of 10, 20 places the banner; its web view starts at 0, 0 and takes the
    // size alone.
    EXPECT_EQ(fromFile->webView()->frame(), (platform::Rect{0, 0, 300, 250}));
    EXPECT_EQ(fromFile->loader().frame().w, 300.0f);
}

TEST_F(AdnLoaderTest, theShownAdHearsTheOrientationAndMayBuzz) {
    showAd();
    ADNWebView* ad = loader().webView();
    // Showing the ad tells its page the orientation exactly once, without the device being turned.
    EXPECT_EQ(countOf(ad->evaluatedScripts(), "orientationchange"), 1u);
    // The buzz counter is shared by the whole process, so it is cleared before the count and again
    // after it.
    platform::Vibrator::reset();
    ad->pageNavigates("gmsg://x/vibrate");
    EXPECT_EQ(platform::Vibrator::buzzes(), 1);
    platform::Vibrator::reset();
}

TEST_F(AdnLoaderTest, withoutARootViewControllerTheBannerRefuses) {
    ADNBannerView bare;
    bare.setDelegate(&m_listener);
    platform::LogCapture capture;
    bare.loadRequest(nullptr);
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{0});
    EXPECT_TRUE(capture.contains("Must set the rootViewController"));
    // State 0 shows that the refusal comes before loading begins, not as a load that failed.
    EXPECT_EQ(bare.loader().state(), 0);
}

struct RefreshCase {
    const char* name;
    const char* header; // nullptr: none
    // 0 stands for no refresh, and then no reload may be scheduled either.
    double expected;
};

TEST_F(AdnLoaderTest, refreshIntervalComesFromTheReplyWithinBounds) {
    // Positive values are held between 5 and 3600 seconds: 0.01 becomes 5 and 999999 becomes 3600.
    // Zero, a negative number and text that isn't a number all turn refreshing off.
    const RefreshCase cases[] = {
        {"thirty seconds", "30", 30}, {"zero stops", "0", 0},       {"too fast", "0.01", 5},
        {"negative", "-3", 0},        {"too slow", "999999", 3600}, {"not a number", "soon", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", c.header}}});
        showAd();
        EXPECT_EQ(loader().reloadSeconds(), c.expected);
        EXPECT_EQ(loader().isReloadScheduled(), c.expected > 0);
    }
}

// Only an empty value is no value: white space alone reads as 0 and stops refreshing.
TEST(AdnAdReply, aRefreshRateIsReadFromEveryValueThatIsNotEmpty) {
    const struct {
        const char* value;
        // nullopt says the reply had nothing to say about the interval, 0 says stop. They have to
        // stay apart, because a reply that says nothing keeps the earlier interval.
        std::optional<double> seconds;
    } cases[] = {
        {"", std::nullopt}, {"   ", 0.0},   {"\t", 0.0},   {" \r\n", 0.0},
        {"30", 30.0},       {" 45 ", 45.0}, {"soon", 0.0}, {"2", 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        EXPECT_EQ(ADNAdReply::refreshIntervalFromHeader(c.value), c.seconds);
    }
}

TEST_F(AdnLoaderTest, refreshStartsTheNextCycleAndMissingHeaderKeepsTheInterval) {
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "30"}}});
    showAd();
    // Replaces the reply before the timer fires, so the refreshed load gets an ad without the
    // header and has to fall back on the 30 seconds it knows.
    m_server.reply("/ad", {200, "<p>b</p>", "text/html", {}});
    runFor(29);
    EXPECT_EQ(loader().state(), 6);
    runFor(1);
    EXPECT_EQ(loader().state(), 3);
    EXPECT_TRUE(banner().hasAutoRefreshed());
    answerWithAdURL("/ad");
    EXPECT_EQ(loader().state(), 6);
    EXPECT_EQ(loader().reloadSeconds(), 30);
    EXPECT_EQ(loader().webView()->html(), "<p>b</p>");
}

TEST_F(AdnLoaderTest, failedFetchRetriesAfterTheEarlierInterval) {
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "60"}}});
    showAd();
    runFor(60);
    // The failing reply carries no rate, so the retry can only be timed by the 60 seconds of the
    // first one.
    m_server.reply("/ad", {503, "", "text/plain", {}});
    answerWithAdURL("/ad");
    EXPECT_EQ(loader().state(), 7);
    EXPECT_TRUE(loader().isReloadScheduled());
    runFor(60);
    EXPECT_EQ(loader().state(), 3);
}

TEST_F(AdnLoaderTest, backgroundStopsTheTimerAndReturningStartsAFullInterval) {
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "30"}}});
    showAd();
    // 20 of the 30 seconds are used up before the background. After the return the slot waits 30
    // again, not the remaining 10: at 29 it is still in state 6.
    runFor(20);
    platform::Application::shared().enterBackground();
    EXPECT_FALSE(loader().isReloadScheduled());
    runFor(100);
    EXPECT_EQ(loader().state(), 6);
    platform::Application::shared().enterForeground();
    platform::Application::shared().becomeActive();
    runFor(29);
    EXPECT_EQ(loader().state(), 6);
    runFor(1);
    EXPECT_EQ(loader().state(), 3);
}

TEST_F(AdnLoaderTest, onASystemWithoutBackgroundOnlyResigningActiveStopsTheTimer) {
    OldSystem old;
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "30"}}});
    showAd();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posting the notifications directly sends them one at a time, which shows which of the two
    // stops the timer.
    center.post(platform::Application::kDidEnterBackground, &platform::Application::shared());
    EXPECT_TRUE(loader().isReloadScheduled());
    center.post(platform::Application::kWillResignActive, &platform::Application::shared());
    EXPECT_FALSE(loader().isReloadScheduled());
}

TEST_F(AdnLoaderTest, replyHeadersSetOrientationAndClickUrls) {
    m_server.reply("/ad", {200,
                           "<p>a</p>",
                           "text/html",
                           {{"X-Afma-Click-Tracking-Urls",
                             m_server.address() + "/c1 " + m_server.address() + "/c2 ::bad"},
                            {"X-Afma-Orientation", "landscape"}}});
    showAd();
    // Three entries are given and two kept: the one that is no URL is left out without spooling
    // the others.
    EXPECT_EQ(loader().pendingClickURLs().size(), 2u);
    EXPECT_EQ(loader().supportedOrientations, 3);
    m_banner.reset();
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Orientation", "sideways"}}});
    showAd();
    // An orientation the loader doesn't know gives 1, the landscape above gave 3.
    EXPECT_EQ(loader().supportedOrientations, 1);
}

// A redirect's own headers count, whichever of the two files the redirect moves: the support
// script (fetched in the first case, cached after) or the ad reply.
TEST_F(AdnLoaderTest, aRedirectsHeadersAreReadForTheScriptAndForTheAd) {
    const struct {
        const char* name;
        const char* movedPath;
        const char* newPath;
        const char* newBody;
    } cases[] = {
        {"support script", "/sdk-core-v40.js", "/script-moved.js", "function AFMA_buildAdURL(p){}"},
        {"ad reply", "/ad", "/ad-moved", "<p>moved</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        // Set to another value in each case, so that 7.5 can't be left over from the case before.
        platform::UserDefaults::standard().setDouble("applicationTimeout", 5.0);
        m_server.reply(c.movedPath, {302,
                                     "",
                                     "text/plain",
                                     {{"Location", m_server.address() + c.newPath},
                                      {"X-Afma-Orientation", "landscape"},
                                      {"X-Afma-Interstitial-Timeout", "7.5"}}});
        m_server.reply(c.newPath, {200, c.newBody, "text/html", {}});
        showAd();
        EXPECT_EQ(m_server.countFor(c.newPath), 1u);
        EXPECT_EQ(loader().state(), 6);
        EXPECT_EQ(loader().supportedOrientations, 3);
        EXPECT_EQ(platform::UserDefaults::standard().doubleForKey("applicationTimeout"), 7.5);
    }
}

TEST_F(AdnLoaderTest, requestCountsReachTheBuildPage) {
    showAd();
    m_banner.reset();
    banner().loadRequest(nullptr);
    settle();
    ASSERT_TRUE(loader().buildAdWebView());
    const std::string& page = loader().buildAdWebView()->html();
    // The first banner's load counts as well: the number runs on across banners and isn't kept per
    // slot.
    EXPECT_NE(page.find("\"preqs\":2"), std::string::npos);
    EXPECT_NE(page.find("\"ad_frame\":{"), std::string::npos);
    EXPECT_EQ(loader().request()->counter(), 2);
}

} // namespace

#include "ads/adnet/ADNPageFetch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLConnection.h"

#include <netdb.h>
#include <unistd.h>

namespace {

// This machine's own name, when it resolves to a loopback address: a name that reads as public
// but connects to the device itself.
std::string loopbackName() {
    // Zeroed and passed with one byte less, because gethostname need not end a name it has to cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name)
        return {};
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return {};
    uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return (address >> 24) == 127 ? std::string(name) : std::string();
}

TEST_F(AdnLoaderTest, aNameThatResolvesIntoTheDeviceIsRefusedWhenTheConnectionIsMade) {
    std::string name = loopbackName();
    if (name.empty())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address";
    m_server.reply("/t", {200, "inside", "text/plain", {}});
    ADNMConnectionFactory::setSharedFactory(nullptr); // the device's own connections
    std::string port = m_server.address().substr(m_server.address().rfind(':'));
    std::string url = "http://" + name + port + "/t";
    auto fetch = [&] {
        // Declared before the fetch, so it is destroyed after it and the callback has somewhere to
        // write for as long as the fetch exists.
        std::optional<platform::Expected<std::string>> answer;
        ADNPageFetch page(url, {}, [&](platform::Expected<std::string> got) { answer = std::move(got); });
        // Each turn waits for the connections, then lets the main loop deliver what they brought.
        // The limit of 50 turns makes a missing answer fail the test instead of hanging it.
        for (int turn = 0; turn < 50 && !answer; ++turn) {
            platform::URLConnection::waitForPendingConnections(5.0);
            platform::RunLoop::main().runFor(0.0);
        }
        return answer;
    };
    // With the ad server elsewhere, a name that leads to this machine is refused, and the server's
    // zero count shows that no request got through.
    ADNSettings::shared().serverAddress = "https://ads.example.com";
    auto refused = fetch();
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(m_server.countFor("/t"), 0u);
    // The ad server itself may be on this machine (the demo's is).
    ADNSettings::shared().serverAddress = "http://" + name + port;
    auto reached = fetch();
    ASSERT_TRUE(reached && reached->ok());
    EXPECT_EQ(reached->value(), "inside");
    // The factory is shared by the process, so the fixture's own one is put back.
    ADNMConnectionFactory::setSharedFactory(&m_factory);
}

} // namespace
