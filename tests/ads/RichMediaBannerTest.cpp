/*
 * Tests the banner, toast and full-screen ad views by handing ad records straight to them and
 * reading back their pages, bridge states, alerts and listeners' records. The fixture nests the
 * banner in a content view inside a root view, because expanding moves the banner's page into that
 * content view and closing moves it back. Page loads, transitions and timers get their time from
 * runFor, so where such a call stands decides which moment a check sees. The page builders and
 * colour conversion are tested on a bare view, without the fixture.
 */
#include "AdvertTest.h"
#include "ads/richmedia/RMBannerView.h"
#include "ads/richmedia/RMFullScreenBanner.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLocationManager.h"
#include "ads/richmedia/RMToastBannerView.h"
#include "platform/device/Screen.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Keeps a copy of each record in the order heard. The sender is kept as an address, which lets a
// test tell the view from the downloader inside it.
struct Recorder : RMAdListener {
    std::vector<RMReceivedBanner> heard;
    RMAdDownloaderProtocol* lastSender = nullptr;
    void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) override {
        lastSender = &sender;
        heard.push_back(banner);
    }
};

// Assigning a fresh Pages() to the fixture's member sets the counts back to zero while the
// banner's delegate pointer stays good.
struct Pages : RMBannerViewDelegate {
    int opened = 0, closed = 0;
    void landingPageWillBeDisplayed() override { ++opened; }
    void landingPageHasBeenClosed() override { ++closed; }
};

// Status 0 marks a usable ad; a record left at its defaults is taken as an error. The tests turn
// this image ad into others by changing adType: 2 for a text ad, 3 for a video.
RMReceivedBanner imageAd(const std::string& click = "http://shop.test/x") {
    RMReceivedBanner b;
    b.status = 0;
    b.adType = 1;
    b.clickUrl = click;
    b.imageUrl = "http://ads.test/i.png";
    return b;
}

// `screen` owns the whole tree, and `content` and `banner` only point into it, so a test that
// removes the banner must clear its pointer. The banner in turn holds the addresses of `recorder`
// and `pages`, which therefore have to outlive it.
class RichMediaBannerTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        screen = std::make_unique<platform::View>(platform::Rect{0, 0, 320, 480});
        // Starts 20 points down and is 460 high, filling the 480 of the root. Its bounds, 320 x
        // 460 from the origin, are the room an expanded page gets.
        content = screen->addSubview(std::make_unique<platform::View>(platform::Rect{0, 20, 320, 460}));
        banner = content->addSubview(std::make_unique<RMBannerView>());
        banner->addAdListener(&recorder);
        banner->delegate = &pages;
    }
    // The views go first, while the listener and delegate they point to still exist. Orientation,
    // status bar and the alert setting belong to the process, so they are put back for whichever
    // test runs next.
    void TearDown() override {
        screen.reset();
        platform::DeviceOrientation::shared().reset();
        platform::Application::shared().setStatusBarOrientation(1);
        platform::Application::shared().setStatusBarHidden(true);
        RMGlobalSettings::globalSettings().showAlertPopup = false;
        AdvertTest::TearDown();
    }
    // An ad as the downloader would hand it over, then its page's load.
    void receive(const RMReceivedBanner& ad) {
        // The zero-length run is enough for the page to load but not for a transition to end, so a
        // replaced page can still be among the subviews afterwards. A test that needs the moment
        // before the load calls onReceiveAd itself.
        banner->onReceiveAd(banner->downloader(), ad);
        platform::RunLoop::main().runFor(0.0);
    }
    // The application is shared by the tests, so this total is compared with a count taken
    // earlier, not with zero.
    size_t opened() { return platform::Application::shared().openedURLs().size(); }
    // Takes the last visible panel as the front one. Null means either that no panel is up or that
    // the front one is not an alert, so callers assert on it before use.
    platform::AlertView* frontAlert() {
        auto& panels = platform::ChoicePanel::visiblePanels();
        return panels.empty() ? nullptr : dynamic_cast<platform::AlertView*>(panels.back());
    }

    std::unique_ptr<platform::View> screen;
    platform::View* content = nullptr;
    RMBannerView* banner = nullptr;
    Recorder recorder;
    Pages pages;
};

} // namespace

TEST(RichMediaPageTest, sizesAndColours) {
    EXPECT_EQ(RMBannerView(0).frame().size, (platform::Size{320, 50}));
    EXPECT_EQ(RMBannerView(2).frame().size, (platform::Size{728, 90}));
    // 9 is no known dimension and falls back to the size of dimension 0.
    EXPECT_EQ(RMBannerView(9).frame().size, (platform::Size{320, 50}));
    EXPECT_EQ(RMBannerView(2).adSettings().adDimension, 2);
    // Any frame: the settings keep the dimension they had.
    RMBannerView framed(platform::Rect{10, 20, 200, 100});
    EXPECT_EQ(framed.frame(), (platform::Rect{10, 20, 200, 100}));
    EXPECT_EQ(framed.adSettings().adDimension, 0);
    EXPECT_EQ(RMBannerView::hexStringFromColor({1, 0, 0, 1}), "FF0000");
    // Channels are cut, not rounded: 0.5 * 255 is 127.5 and gives 7F, where rounding would give
    // 80. Likewise 0.25 * 255 is 63.75 and gives 3F in the next check, whose 1.7 and -0.2 are held
    // to FF and 00.
    EXPECT_EQ(RMBannerView::hexStringFromColor({0.5, 0.5, 0.5, 1}), "7F7F7F");
    EXPECT_EQ(RMBannerView::hexStringFromColor({1.7, -0.2, 0.25, 1}), "FF003F");
    // NaN compares false with both ends of a range, so a plain clamp lets it through, and
    // converting it to an integer is undefined. It has to be caught and given as 00.
    EXPECT_EQ(RMBannerView::hexStringFromColor({std::nan(""), 1, 0, 1}), "00FF00");
}

// A text that fits at no size (a word wider than the banner even at 1 px) must not shrink forever.
TEST(RichMediaPageTest, theTextAdsShrinkingStopsAtOnePixel) {
    RMBannerView view;
    RMReceivedBanner text;
    text.adType = 2;
    text.adText = "Run";
    // Only the script's text is checked: the loop condition must carry the lower bound beside its
    // height comparison.
    EXPECT_NE(view.textPage(text).find("document.body.clientHeight) && size > 1) {\n"), std::string::npos);
}

// Each engine takes the last background it understands: the plain colour, the web engine's older and
// newer gradient forms, then the standard one, all with the same stops.
TEST(RichMediaPageTest, theTextAdsBackgroundFallsBackThroughEachGradientForm) {
    RMBannerView view;
    RMReceivedBanner text;
    text.adType = 2;
    text.adText = "Run";
    const std::string page = view.textPage(text);
    // The two newer forms end in this same text. The oldest one writes the same five stops with
    // the percentage before the colour, so it is spelled out in full.
    const std::string stops = "#f2f5f0 0%,#e9ece7 18%,#bdc1bb 71%,#aeb2ab 94%,#acb0a9 100%);\n";
    const std::string lines[] = {
        "\t\t\t\tpadding: 0px;\n",
        "\t\t\t\tbackground: #f2f5f0;\n",
        "\t\t\t\tbackground: -webkit-gradient(linear, left top, left bottom, color-stop(0%,#f2f5f0), "
        "color-stop(18%,#e9ece7), color-stop(71%,#bdc1bb), color-stop(94%,#aeb2ab), "
        "color-stop(100%,#acb0a9));\n",
        "\t\t\t\tbackground: -webkit-linear-gradient(top, " + stops,
        "\t\t\t\tbackground: linear-gradient(to bottom, " + stops,
        "             width:320px;",
    };
    // Joined into one string, the lines are checked for order as well as presence. Order matters
    // because a later declaration in a CSS rule overrides an earlier one that the engine also
    // understands.
    std::string expected;
    for (const std::string& line : lines)
        expected += line;
    EXPECT_NE(page.find(expected), std::string::npos) << page;
}

// The same address is written into two contexts that need different escapes. In an attribute a
// double quote becomes &quot;, but entities are not decoded inside a script element, so there it
// becomes \x22. Using one escape for both would break one of the pages.
TEST(RichMediaPageTest, replyValuesCannotBreakOutOfThePage) {
    RMBannerView view;
    RMReceivedBanner hostile;
    // Holds a double quote, a tag and a single quote, so that it tries both the double-quoted href
    // of the image page and the single-quoted string in the text page's script. The image address
    // below does the same for the single-quoted src.
    hostile.clickUrl = "http://x.test/\"><script>alert(1)</script>';alert(2);'";
    hostile.imageUrl = "http://x.test/i.png' onerror='alert(3)";
    hostile.adText = "Buy</p><script>alert(4)</script>";
    std::string image = view.imagePage(hostile);
    std::string text = view.textPage(hostile);
    for (const std::string& page : {image, text}) {
        EXPECT_EQ(page.find("<script>alert"), std::string::npos);
        EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
    }
    EXPECT_NE(image.find("<a href=\"http://x.test/&quot;&gt;&lt;script&gt;"), std::string::npos) << image;
    EXPECT_NE(image.find("<img src='http://x.test/i.png&#39; onerror=&#39;alert(3)'"), std::string::npos);
    EXPECT_NE(text.find("Buy&lt;/p&gt;&lt;script&gt;alert(4)&lt;/script&gt;\n"), std::string::npos);
    EXPECT_NE(text.find("document.location='http://x.test/\\x22\\x3E\\x3Cscript\\x3Ealert(1)"),
              std::string::npos)
        << text;
    // The width and height are those of the default 320 x 50 view, written into the page's style.
    EXPECT_NE(text.find("             width:320px;             height:50px;\t\t\t}\n"), std::string::npos)
        << text;
    // Only web addresses make it into a page.
    hostile.clickUrl = "javascript:alert(5)";
    hostile.imageUrl = "file:///etc/passwd";
    // A refused address leaves an empty value in the same markup; the elements around it stay.
    EXPECT_NE(view.imagePage(hostile).find("<a href=\"\"><center><img src=''"), std::string::npos);
    EXPECT_NE(view.textPage(hostile).find("document.location='';"), std::string::npos);
}

// Takes one banner through an image ad, a text ad and an error record. Listeners hear of an ad
// after its page has loaded, and of an error although no page is made for it.
TEST_F(RichMediaBannerTest, aNewAdShowsOnceItsPageHasLoaded) {
    receive(imageAd());
    ASSERT_TRUE(banner->currentView());
    EXPECT_FALSE(banner->currentView()->isHidden());
    EXPECT_FALSE(banner->isLoading());
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].status, 0);
    EXPECT_EQ(recorder.lastSender,
              static_cast<RMAdDownloaderProtocol*>(banner)); // the view, not its downloader
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    platform::WebView* first = banner->currentView();

    // The next ad replaces the page; the old one leaves the banner.
    RMReceivedBanner text = imageAd();
    text.adType = 2;
    text.adText = "Run further";
    receive(text);
    // currentView names the new page at once, while the old one stays a subview until the
    // transition ends. The number of subviews is therefore read only after another half second.
    EXPECT_NE(banner->currentView(), first);
    platform::RunLoop::main().runFor(0.5); // the transition ends
    EXPECT_EQ(banner->subviews().size(), 1u);

    // An error record hides the banner and reaches the listeners.
    RMReceivedBanner error;
    error.errorMessage = "no ad";
    receive(error);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(recorder.heard.back().status, 1);
}

TEST_F(RichMediaBannerTest, aPageThatFailsIsAnErrorAndTheShownAdStays) {
    receive(imageAd());
    platform::WebView* shown = banner->currentView();
    // Called directly, without running the loop, so that the second page is still loading when the
    // failure below is reported for it. receive() would let it finish first.
    banner->onReceiveAd(banner->downloader(), imageAd("http://shop.test/y"));
    platform::WebView* failing = banner->currentView();
    ASSERT_NE(failing, shown);
    banner->didFailLoadWithError(*failing, platform::Error{-1004, "could not load"});
    platform::RunLoop::main().runFor(0.0);
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[1].status, 1);
    // Listeners get the view's own code 4 for a page that failed, not the platform's -1004; the
    // platform's message is passed on unchanged.
    EXPECT_EQ(recorder.heard[1].errorCode, 4);
    EXPECT_EQ(recorder.heard[1].errorMessage, "could not load");
    EXPECT_EQ(banner->currentView(), shown);
    EXPECT_EQ(banner->subviews().size(), 1u);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_FALSE(banner->isLoading());
}

// The page on show can finish a load of its own while the next ad's page is still loading: that
// must not swap in the page that is not there yet.
TEST_F(RichMediaBannerTest, onlyThePageBeingRenderedEndsTheRendering) {
    receive(imageAd());
    platform::WebView* shown = banner->currentView();
    banner->onReceiveAd(banner->downloader(), imageAd("http://shop.test/y"));
    platform::WebView* rendering = banner->currentView();
    ASSERT_NE(rendering, shown);
    // The view has to compare the reporting page with the one it is rendering. This report from
    // the shown page leaves the record count at 1, and the one from the rendering page below
    // brings it to 2.
    banner->webViewDidFinishLoad(*shown);
    EXPECT_TRUE(banner->isLoading());
    EXPECT_EQ(banner->currentView(), rendering);
    EXPECT_EQ(recorder.heard.size(), 1u);
    banner->webViewDidFinishLoad(*rendering);
    EXPECT_FALSE(banner->isLoading());
    EXPECT_EQ(recorder.heard.size(), 2u);
}

// Follows one web view from the banner to the screen and back. Expanding moves the same view under
// `content` instead of making another, and closing returns it, with the delegate told once each
// way.
TEST_F(RichMediaBannerTest, onlyATappedWebLinkOpensTheLandingPage) {
    receive(imageAd());
    platform::WebView* page = banner->currentView();
    // A page that moves itself gets nowhere.
    page->pageNavigates("http://shop.test/landing");
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    EXPECT_EQ(page->superview(), banner);

    page->tapLink("http://shop.test/landing");
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
    EXPECT_EQ(page->superview(), content); // over the screen, below the root
    EXPECT_EQ(page->frame(), content->bounds());
    EXPECT_EQ(pages.opened, 1);
    ASSERT_TRUE(banner->bridge().closeButton());
    banner->bridge().closeButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    EXPECT_EQ(page->superview(), banner);
    EXPECT_EQ(pages.closed, 1);
    EXPECT_EQ(banner->bridge().closeButton(), nullptr);
}

// A web link the user taps is followed: over the whole screen from the banner, in place once
// expanded or hidden. The same link reached by the page itself (a redirect script, a timer) is
// refused in every state, and the page stays where it was.
TEST_F(RichMediaBannerTest, aWebLinkIsFollowedOnTheUsersTapAlone) {
    // The state the page is brought to before the link is tried.
    enum class Before { Shown, Expanded, Hidden };
    struct Case {
        const char* name;
        Before before;
        bool tapped;
        ORMMAConnector::State after;
        bool loaded;        // the web view loads the link
        bool overTheScreen; // the page sits over the screen, not in the banner
        int opened;         // landing pages announced to the banner's delegate, the set-up's included
    };
    // In "tapped once expanded" the set-up's tap has already opened a landing page, and the second
    // link loads in place, so one opening is expected, not two. A hidden banner follows the tap
    // without taking the screen, so nothing is announced there.
    const Case cases[] = {
        {"tapped in the banner", Before::Shown, true, ORMMAConnector::Expanded, true, true, 1},
        {"tapped once expanded", Before::Expanded, true, ORMMAConnector::Expanded, true, true, 1},
        {"tapped while hidden", Before::Hidden, true, ORMMAConnector::Hidden, true, false, 0},
        {"by the page in the banner", Before::Shown, false, ORMMAConnector::Default, false, false, 0},
        {"by the page once expanded", Before::Expanded, false, ORMMAConnector::Expanded, false, true, 1},
        {"by the page while hidden", Before::Hidden, false, ORMMAConnector::Hidden, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receive(imageAd());
        platform::RunLoop::main().runFor(0.5); // the previous case's page has left
        pages = Pages();
        platform::WebView* page = banner->currentView();
        ASSERT_TRUE(page);
        // The set-up uses the page's own ways into each state: a tapped link expands it, the hide
        // command hides it. After the first, the source is the "first" link, not the ad's page.
        if (c.before == Before::Expanded)
            page->tapLink("http://shop.test/first");
        if (c.before == Before::Hidden)
            page->pageNavigates("rmedia://hide");
        platform::RunLoop::main().runFor(1.0);
        // Read after the set-up, so a refused link is compared with what the page showed just
        // before it.
        const std::string before = page->source();

        if (c.tapped)
            page->tapLink("http://shop.test/landing");
        else
            page->pageNavigates("http://shop.test/landing");
        platform::RunLoop::main().runFor(1.0);
        EXPECT_EQ(banner->bridge().bannerState, c.after);
        EXPECT_EQ(page->source(), c.loaded ? std::string("http://shop.test/landing") : before);
        EXPECT_EQ(page->superview(), c.overTheScreen ? content : static_cast<platform::View*>(banner));
        EXPECT_EQ(pages.opened, c.opened);
        EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), 0u); // nothing asked, nothing opened
        // The banner is used again by the next row and must be back at Default, because a new ad
        // is not taken up while the page is expanded.
        if (banner->bridge().bannerState == ORMMAConnector::Expanded)
            banner->bridge().closeViewWithAnimation(false);
        if (banner->bridge().bannerState == ORMMAConnector::Hidden)
            page->pageNavigates("rmedia://show");
        platform::RunLoop::main().runFor(0.5);
    }
}

// The page on show and one still loading follow the banner's size, at their own place.
TEST_F(RichMediaBannerTest, itsPagesGrowAndShrinkWithTheBanner) {
    receive(imageAd());
    platform::WebView* shown = banner->currentView();
    ASSERT_TRUE(shown);
    RMReceivedBanner text = imageAd();
    text.adType = 2;
    text.adText = "Run";
    // Without a run of the loop here, the banner holds two pages when its frame changes: the shown
    // one and the one still loading.
    banner->onReceiveAd(banner->downloader(), text); // its page not loaded yet
    platform::WebView* loading = banner->currentView();
    ASSERT_NE(loading, shown);
    banner->setFrame({0, 0, 300, 250});
    EXPECT_EQ(shown->frame(), (platform::Rect{0, 0, 300, 250}));
    EXPECT_EQ(loading->frame(), (platform::Rect{0, 0, 300, 250}));
    banner->setFrame({0, 0, 320, 50});
    EXPECT_EQ(loading->frame(), (platform::Rect{0, 0, 320, 50}));
}

// A text ad has no link to tap: its script moves the page, which is refused for other addresses.
// This one matches the ad's own click-through, so the user is asked instead. Answer 0 declines and
// leaves the page in the banner; answer 1 expands it there.
TEST_F(RichMediaBannerTest, aTouchedTextAdOpensItsLandingPageOnceTheUserAgrees) {
    RMReceivedBanner text = imageAd("http://shop.test/landing");
    text.adType = 2;
    text.adText = "Run further";
    const size_t outside = opened();
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        receive(text);
        platform::WebView* page = banner->currentView();
        // Ties the navigation simulated below to the page: the address used is the one its script
        // really contains.
        ASSERT_NE(banner->textPage(text).find("document.location='http://shop.test/landing'"),
                  std::string::npos);
        // What the page's touch handler does: it moves the page to the ad's own click-through.
        page->pageNavigates("http://shop.test/landing");
        platform::RunLoop::main().runFor(2.0);
        EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default); // nothing without the yes
        platform::AlertView* alert = frontAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "Opening Web");
        ASSERT_TRUE(alert->answer(answer));
        platform::RunLoop::main().runFor(1.0);
        if (answer == 0) {
            EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
            EXPECT_EQ(pages.opened, 0);
            continue;
        }
        EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
        EXPECT_EQ(page->superview(), content);
        EXPECT_EQ(page->source(), "http://shop.test/landing");
        EXPECT_EQ(pages.opened, 1);
        EXPECT_EQ(opened(), outside); // the landing page opens in the ad, not outside the application
    }
}

TEST_F(RichMediaBannerTest, outsideLinksWaitForTheUsersYes) {
    receive(imageAd());
    platform::WebView* page = banner->currentView();
    struct Case {
        const char* name;
        std::string url;
        bool byPage; // the page navigates by itself
        const char* message;
        int answer;
        bool opens;
    };
    const Case cases[] = {
        {"store link tapped, accepted", "http://itunes.apple.com/app/id1", false, "Opening AppStore", 1,
         true},
        {"store link declined", "http://itunes.apple.com/app/id1", false, "Opening AppStore", 0, false},
        {"page opens the store by itself", "rmedia://open/itms-apps://itunes.apple.com/app/id2", true,
         "Opening AppStore", 1, true},
        {"page opens a web address", "rmedia://open/https://shop.test/", true, "Opening Web", 0, false},
        {"phone number", "tel:0123", false, "0123", 0, false},
        {"text message", "sms:555", false, "Opening SMS", 1, true},
        {"video", "http://ads.test/clip.mp4", false, "Opening Video", 1, true},
    };
    // With the confirmation alerts switched on as well as off: every link out waits for the user.
    for (size_t i = 0; i < 2 * std::size(cases); ++i) {
        // The index goes round the table twice: with seven rows, 0 to 6 run with alerts off, and 7
        // starts again at the first row with alerts on.
        const Case& c = cases[i % std::size(cases)];
        const bool popups = i >= std::size(cases);
        SCOPED_TRACE(std::string(c.name) + (popups ? ", alerts on" : ""));
        RMGlobalSettings::globalSettings().showAlertPopup = popups;
        size_t before = opened();
        if (c.byPage)
            page->pageNavigates(c.url);
        else
            page->tapLink(c.url);
        platform::RunLoop::main().runFor(2.0); // no answer yet: nothing opens by itself
        EXPECT_EQ(opened(), before);
        platform::AlertView* alert = frontAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_TRUE(alert->answer(c.answer));
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(opened(), before + (c.opens ? 1 : 0));
        EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    }
    // Other schemes, and open targets of other schemes, are refused without a word.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "rmedia://open/javascript:alert(1)",
                            "rmedia://unknown", "myapp://x"}) {
        size_t panels = platform::ChoicePanel::visiblePanels().size();
        // A tap is the stronger trial, since it is what lets a web link through; even so these
        // must raise no panel and leave the state alone.
        page->tapLink(url);
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), panels) << url;
        EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default) << url;
    }
}

TEST_F(RichMediaBannerTest, bridgeCommandsHideShowAndExpand) {
    receive(imageAd());
    platform::WebView* page = banner->currentView();
    page->pageNavigates("rmedia://hide");
    // Hiding twice must count as once: the single show below has to bring the banner all the way
    // back.
    page->pageNavigates("rmedia://hide");
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Hidden);
    EXPECT_TRUE(banner->isHidden());
    page->pageNavigates("rmedia://show");
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    EXPECT_FALSE(banner->isHidden());

    // The four parts are x, y, width and height in the coordinates of `content`, as the frame
    // checked below shows.
    page->pageNavigates("rmedia://expand/10/5/300/250");
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
    EXPECT_EQ(page->frame(), (platform::Rect{10, 5, 300, 250}));
    // New ads wait while the page is expanded.
    banner->onReceiveAd(banner->downloader(), imageAd());
    EXPECT_EQ(banner->currentView(), page);
    page->pageNavigates("rmedia://close");
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    EXPECT_EQ(page->superview(), banner);
}

// Hiding replaces Expanded with Hidden in bannerState while the page still lies over the screen.
// Close therefore cannot go by that state alone: it must still bring the page home, remove the
// button and tell the delegate once.
TEST_F(RichMediaBannerTest, aPageHiddenWhileExpandedStillCloses) {
    for (bool ormma : {false, true}) {
        SCOPED_TRACE(ormma);
        pages = Pages{};
        // Both rounds use the same banner, and the one before sent it a hide.
        banner->setHidden(false);
        receive(imageAd());
        platform::WebView* page = banner->currentView();
        // A page that announces itself this way is sent change events, so the script is checked
        // only in this round.
        if (ormma)
            page->pageNavigates("rmedia://foundORMMAAd");
        page->pageNavigates("rmedia://expand");
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
        ASSERT_EQ(page->superview(), content);
        page->pageNavigates("rmedia://hide");
        platform::RunLoop::main().runFor(0.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Hidden);
        page->pageNavigates("rmedia://close");
        platform::RunLoop::main().runFor(1.0);
        EXPECT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
        EXPECT_EQ(page->superview(), banner);
        EXPECT_EQ(page->frame(), (platform::Rect{{0, 0}, banner->frame().size}));
        EXPECT_EQ(banner->bridge().closeButton(), nullptr);
        EXPECT_EQ(pages.closed, 1);
        if (ormma) {
            // The event gives the banner's own size, 320 by 50 here, and not the size the page had
            // while expanded.
            EXPECT_EQ(page->injectedScripts().back(),
                      "javascript:window.ormmaview.fireChangeEvent({state: 'default', size:{ width: " +
                          std::to_string(int(banner->frame().size.width)) +
                          ", height: " + std::to_string(int(banner->frame().size.height)) + "}});");
        }
        // Closed is closed: a second close does nothing more.
        page->pageNavigates("rmedia://close");
        platform::RunLoop::main().runFor(1.0);
        EXPECT_EQ(pages.closed, 1);
    }
}

TEST_F(RichMediaBannerTest, aBannerGoneWhileExpandedTakesItsPageWithIt) {
    receive(imageAd());
    banner->currentView()->tapLink("http://shop.test/landing");
    platform::RunLoop::main().runFor(1.0);
    ASSERT_EQ(content->subviews().size(), 3u); // banner, page, close button
    // Page and close button are children of `content` by now, so they would not go with the
    // banner's own subviews; the banner has to take them out as it leaves. It is itself no longer
    // owned by the tree, hence the cleared pointer.
    banner->removeFromSuperview();
    banner = nullptr;
    EXPECT_TRUE(content->subviews().empty());
}

// The toast is called as a listener, directly, so its reaction is seen apart from the banner's own
// loading. The inner banner rests at y = 50 out of sight and at y = 16 when shown.
TEST_F(RichMediaBannerTest, theToastSlidesInOnAnAdAndOutOnAnError) {
    RMToastBannerView toast;
    Recorder behind;
    toast.addAdListener(&behind);
    EXPECT_TRUE(toast.isHidden());
    EXPECT_EQ(toast.mBannerView->frame().origin.y, 50.0); // out of sight
    toast.onReceiveAd(toast.mBannerView->downloader(), imageAd());
    EXPECT_FALSE(toast.isHidden());
    platform::RunLoop::main().runFor(0.5);
    EXPECT_EQ(toast.mBannerView->frame().origin.y, 16.0);
    // The toast sets the inner banner's transition as it slides: type 2 while it is on show, and
    // type 5, which makes no transition, once it has gone.
    EXPECT_EQ(toast.mBannerView->animationType, 2);
    EXPECT_EQ(toast.mCloseButton->alpha(), 1.0);
    RMReceivedBanner error;
    toast.onReceiveAd(toast.mBannerView->downloader(), error);
    platform::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(toast.isHidden());
    EXPECT_EQ(toast.mBannerView->animationType, 5);
    // Listeners given to the toast hear the inner banner.
    toast.mBannerView->onReceiveAd(toast.mBannerView->downloader(), error);
    // Exactly one record: the calls made on the toast itself above were not passed on, only this
    // one made on the inner banner.
    EXPECT_EQ(behind.heard.size(), 1u);
    // The close button slides it out too.
    toast.onReceiveAd(toast.mBannerView->downloader(), imageAd());
    platform::RunLoop::main().runFor(0.5);
    toast.mCloseButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    platform::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(toast.isHidden());
}

TEST_F(RichMediaBannerTest, theFullScreenAdGoesAfterFiveSecondsUnlessAnAdCame) {
    // No ad (the peer has none): the overlay leaves by itself.
    auto* overlay = screen->addSubview(std::make_unique<RMFullScreenBanner>());
    // Centred in the 320 x 480 root: (320 - 300) / 2 is 10 and (480 - 250) / 2 is 115. The 20 x 20
    // spinner checked below is placed the same way, at 150 and 230.
    EXPECT_EQ(overlay->mBannerView->frame(), (platform::Rect{10, 115, 300, 250}));
    // 4.9 and then 0.2 seconds fall on either side of the five-second limit. The root holds
    // `content` and the overlay, so two subviews mean it is still up and one means it has gone.
    platform::RunLoop::main().runFor(4.9);
    settle();
    EXPECT_EQ(screen->subviews().size(), 2u);
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(screen->subviews().size(), 1u);
    platform::RunLoop::main().runFor(0.0);

    // An ad arrives: it stays until skipped.
    overlay = screen->addSubview(std::make_unique<RMFullScreenBanner>());
    // Meanwhile a busy wheel turns in the middle.
    EXPECT_TRUE(overlay->spinner->isAnimating());
    EXPECT_FALSE(overlay->spinner->isHidden());
    EXPECT_EQ(overlay->spinner->frame(), (platform::Rect{150, 230, 20, 20}));
    const int step = overlay->spinner->step();
    platform::RunLoop::main().runFor(0.25);
    EXPECT_NE(overlay->spinner->step(), step);
    overlay->onReceiveAd(overlay->mBannerView->downloader(), imageAd());
    EXPECT_FALSE(overlay->skipButton->isHidden());
    EXPECT_FALSE(overlay->spinner->isAnimating());
    EXPECT_TRUE(overlay->spinner->isHidden());
    // Twice the limit: the ad's arrival must have called off the timed removal.
    platform::RunLoop::main().runFor(10.0);
    settle();
    ASSERT_EQ(screen->subviews().size(), 2u);
    overlay->skipButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(screen->subviews().size(), 1u);
    // Gone from the screen at once, fading out meanwhile.
    const auto running = platform::ViewAnimation::runningNames();
    EXPECT_NE(std::find(running.begin(), running.end(), "fadeOut"), running.end());
    // The property already has its final value while the fade is still running. The overlay has
    // left the tree that owned it, so it is read here, before the loop runs again, and not after.
    EXPECT_EQ(overlay->alpha(), 0.0);
    platform::RunLoop::main().runFor(0.0);
}

TEST_F(RichMediaBannerTest, adChangesUseTheChosenTransition) {
    struct Case {
        int32_t type, direction;
        long random;
        const char* kind;
        const char* towards;
    };
    // A type or direction of 0 leaves the choice to the random source. The draw of 6 gives reveal,
    // which is type 2, and fromTop, which is direction 2; the draw of 3 gives fade, type 3. Where
    // both are set, the draw changes nothing.
    const Case cases[] = {
        {1, 2, 0, "push", "fromTop"},   {3, 3, 0, "fade", "fromBottom"}, {4, 4, 0, "moveIn", "fromLeft"},
        {0, 0, 6, "reveal", "fromTop"}, {0, 1, 3, "fade", "fromRight"},
    };
    for (const auto& c : cases) {
        banner->animationType = c.type;
        banner->animationDirection = c.direction;
        // The lambda refers to an element of `cases`, which lives to the end of the test, so the
        // last one may stay in the banner for the ad received after the loop.
        banner->random = [&c] { return c.random; };
        receive(imageAd());
        ASSERT_TRUE(banner->lastTransition);
        EXPECT_STREQ(banner->lastTransition->kind, c.kind);
        EXPECT_STREQ(banner->lastTransition->direction, c.towards);
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(banner->currentView()->alpha(), 1.0);
    }
    // Type 5 swaps the pages with no transition, and the record of the previous one is cleared as
    // well.
    banner->animationType = 5;
    receive(imageAd());
    EXPECT_FALSE(banner->lastTransition);
}

TEST_F(RichMediaBannerTest, eachTransitionMovesThePagesAsItself) {
    // Where each page starts and ends, for a change that comes from the right (320 wide).
    struct Case {
        int32_t type;
        const char* kind;
        double incomingFromX, outgoingToX; // the old page stays put unless it moves off
        double incomingAlphaFrom;
    };
    // A moveIn brings the new page from x = 320 over an old one that stays. A push moves both, the
    // old one to -320. A reveal has the new page in place already and slides the old one off it. A
    // fade moves neither and raises the new page's alpha from 0.
    const Case cases[] = {
        {4, "moveIn", 320, 0, 1}, {1, "push", 320, -320, 1}, {2, "reveal", 0, -320, 1}, {3, "fade", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        receive(imageAd());
        platform::RunLoop::main().runFor(1.0);
        platform::WebView* old = banner->currentView();
        banner->animationType = c.type;
        banner->animationDirection = 1; // from the right
        receive(imageAd());
        platform::WebView* page = banner->currentView();
        ASSERT_NE(page, old);
        auto names = platform::ViewAnimation::runningNames();
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(c.kind) + " fromRight"), names.end());
        // Under way: the old page is still there, each page shown where the transition starts it.
        EXPECT_EQ(banner->subviews().size(), 2u);
        // The incoming page's own frame is already the final one, so its start is read from what
        // the animation presents. value_or covers a transition that does not animate this
        // property, where frame and presentation agree. The old page below is read from its own
        // frame, which already holds where it ends.
        EXPECT_EQ(platform::ViewAnimation::presentationFrame(*page).value_or(page->frame()).x(),
                  c.incomingFromX);
        EXPECT_EQ(platform::ViewAnimation::presentationAlpha(*page).value_or(page->alpha()),
                  c.incomingAlphaFrom);
        EXPECT_EQ(old->frame().x(), c.outgoingToX);
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(banner->subviews().size(), 1u); // the old page went at the end
        EXPECT_EQ(page->frame(), (platform::Rect{0, 0, 320, 50}));
        EXPECT_EQ(page->alpha(), 1.0);
        // The next round's first ad then replaces the page without a transition and leaves a
        // single page to start from.
        banner->animationType = 5;
    }
}

TEST_F(RichMediaBannerTest, aVideoAdTakesEveryTouchOfTheBanner) {
    receive(imageAd());
    const platform::Point inside{100, 25};
    EXPECT_EQ(banner->hitTest(inside), banner->currentView()); // the page takes its own touches
    RMReceivedBanner video = imageAd();
    video.adType = 3;
    video.status = 1; // how a video reaches a view: turned into an error by the downloader
    receive(video);
    // The record's error status has hidden the banner, and the hit tests below need it on show.
    // The first point lies inside its 320 x 50, the second, at x = 400, outside.
    banner->setHidden(false);
    EXPECT_EQ(banner->hitTest(inside), banner);
    EXPECT_EQ(banner->hitTest({400, 25}), nullptr);
}

// A touch the banner itself takes ends there: what holds the banner never sees it.
TEST(RichMediaPageTest, aTouchOfTheBannerGoesNoFurther) {
    struct Holder : platform::View {
        int touches = 0;
        void touchesEnded(const platform::Touch&) override { ++touches; }
    } holder;
    RMBannerView* view = holder.addSubview(std::make_unique<RMBannerView>());
    view->touchesEnded(platform::Touch({10, 10}, view));
    // No ad has been received, so no video can be playing when it is told to stop.
    view->stopVideoPlayback();
    EXPECT_EQ(holder.touches, 0);
}

TEST_F(RichMediaBannerTest, theToastForwardsTheDownloaderInterfaceToItsBanner) {
    RMToastBannerView toast;
    // Calling through the interface checks that the toast's overrides reach the inner banner, and
    // not merely that the toast has methods of the same names.
    RMAdDownloaderProtocol& asDownloader = toast;
    RMAdSettings settings;
    settings.publisherId = 77;
    asDownloader.setAdSettings(settings);
    EXPECT_EQ(toast.mBannerView->adSettings().publisherId, 77);
    asDownloader.setAutoReloadFrequency(45);
    asDownloader.setAutoReloadEnabled(true);
    EXPECT_TRUE(toast.mBannerView->autoReloadEnabled());
    EXPECT_EQ(toast.mBannerView->autoReloadFrequency(), 45);
    asDownloader.setAutoReloadEnabled(false);
    asDownloader.setLocationUpdateEnabled(true);
    EXPECT_TRUE(toast.mBannerView->isLocationUpdateEnabled());
    // The switch goes through the banner to a location manager shared by the process, which is why
    // it is turned off again before the test ends.
    EXPECT_TRUE(RMLocationManager::locationManager().locationUpdateEnabled());
    asDownloader.setLocationUpdateEnabled(false);
    EXPECT_FALSE(RMLocationManager::locationManager().locationUpdateEnabled());
    EXPECT_EQ(toast.backgroundColor(), platform::Color::whiteColor());
    toast.setBackgroundColor({1, 0, 0, 1});
    EXPECT_EQ(toast.mBannerView->backgroundColor(), (platform::Color{1, 0, 0, 1}));
    // The colour given to the toast ends up in the page the inner banner builds, written as
    // hexStringFromColor gives it.
    EXPECT_NE(toast.mBannerView->imagePage(imageAd()).find("background-color:#FF0000"), std::string::npos);
    // A listener registered with the toast hears from the inner banner, the banner as sender.
    Recorder behind;
    asDownloader.addAdListener(&behind);
    toast.mBannerView->onReceiveAd(toast.mBannerView->downloader(), imageAd());
    platform::RunLoop::main().runFor(1.0);
    ASSERT_EQ(behind.heard.size(), 1u);
    // The cast picks the same base part of the banner that the listener was handed, so the two
    // addresses can be compared.
    EXPECT_EQ(behind.lastSender, static_cast<RMAdDownloaderProtocol*>(toast.mBannerView));
}

TEST_F(RichMediaBannerTest, aShownStatusBarKeepsTheTopOfTheScreenFreeOfTheExpandedPage) {
    // The banner's master view is `content`, 320 x 460.
    struct Case {
        const char* name;
        bool statusBarHidden;
        std::string url;
        bool tapped;
        platform::Rect page;
    };
    // A shown bar takes the top 20 points. A given rectangle that starts above them is moved down
    // and keeps its size, so y goes from 5 to 20 with the height still 250, while y = 30 stays. A
    // whole-screen page is shortened instead, to 460 - 20 = 440.
    const Case cases[] = {
        {"expand, no bar", true, "rmedia://expand/10/5/300/250", false, {10, 5, 300, 250}},
        {"expand under the bar", false, "rmedia://expand/10/5/300/250", false, {10, 20, 300, 250}},
        {"expand below the bar", false, "rmedia://expand/10/30/300/250", false, {10, 30, 300, 250}},
        {"whole screen, no bar", true, "rmedia://expand", false, {0, 0, 320, 460}},
        {"whole screen under the bar", false, "rmedia://expand", false, {0, 20, 320, 440}},
        {"landing page under the bar", false, "http://shop.test/landing", true, {0, 20, 320, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Application::shared().setStatusBarHidden(c.statusBarHidden);
        receive(imageAd());
        platform::WebView* page = banner->currentView();
        if (c.tapped)
            page->tapLink(c.url);
        else
            page->pageNavigates(c.url);
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
        EXPECT_EQ(page->frame(), c.page);
        ASSERT_TRUE(banner->bridge().closeButton());
        // The close button sits in the top right corner of the page's room.
        EXPECT_EQ(banner->bridge().closeButton()->frame().origin,
                  (platform::Point{c.page.size.width - 30, c.page.origin.y}));
        // The page must be back in the banner before the next row, since an ad received while
        // expanded would not be taken up.
        page->pageNavigates("rmedia://close");
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    }
}

TEST_F(RichMediaBannerTest, anExpandRectangleIsReadAsWholePoints) {
    struct Case {
        const char* url;
        platform::Rect page;
    };
    // Each part is read as a leading whole number, and the rest of it is ignored: 10.7 gives 10,
    // +12px gives 12, -3.9 gives -3, and 2e2 gives 2, not 200. A part with no leading number gives
    // 0.
    const Case cases[] = {
        {"rmedia://expand/10.7/5.2/300.9/250.5", {10, 5, 300, 250}},
        {"rmedia://expand/+12px/-3.9/2e2/99.99", {12, -3, 2, 99}},
        {"rmedia://expand/x/7/300/250", {0, 7, 300, 250}},
    };
    // With the bar shown, the small y values of these rows would be moved down to 20 and the
    // reading of y could not be seen.
    platform::Application::shared().setStatusBarHidden(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        receive(imageAd());
        platform::WebView* page = banner->currentView();
        page->pageNavigates(c.url);
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Expanded);
        EXPECT_EQ(page->frame(), c.page);
        page->pageNavigates("rmedia://close");
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(banner->bridge().bannerState, ORMMAConnector::Default);
    }
}

TEST_F(RichMediaBannerTest, thePageHearsEachTurnOfThePhone) {
    platform::DeviceOrientation& phone = platform::DeviceOrientation::shared();
    receive(imageAd());
    platform::WebView* page = banner->currentView();
    // The fixture's views keep their sizes when the phone turns, so this text holds for each row:
    // 320 x 460 is `content`, and 320 x 50 the banner at its origin.
    const std::string room = "maxSize: { width: 320, height: 460 }, screenSize: { width: 320, height: 460 }, "
                             "defaultPosition: { x: 0, y: 0, width: 320, height: 50 },";
    struct Turn {
        int device;
        std::string heard; // "" for nothing
    };
    // The rows build on each other, starting from upright. The room is sent only when a turn
    // changes between portrait and landscape: 1 to 2 and 3 to 4 send the angle alone, while 2 to 3
    // and 4 to 1 send both. Lying flat (5 and 6) leaves the last angle standing, so going back to
    // 2 is no news.
    const Turn turns[] = {
        {2, " orientation:180"},        // upside down: the room is the same
        {5, ""},                        // laid flat: no turn of the screen
        {2, ""},                        // held as before
        {3, room + " orientation:270"}, // landscape, home button on the right
        {4, " orientation:90"},
        {6, ""},
        {1, room + " orientation:0"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.device);
        const size_t before = page->injectedScripts().size();
        phone.turn(t.device);
        if (t.heard.empty()) {
            EXPECT_EQ(page->injectedScripts().size(), before);
            continue;
        }
        // Exactly one script for each turn, so the room and the angle must travel in the same
        // event.
        ASSERT_EQ(page->injectedScripts().size(), before + 1);
        EXPECT_EQ(page->injectedScripts().back(),
                  "javascript:window.ormmaview.fireChangeEvent({" + t.heard + "});");
    }

    // A rich-media page that loads while the phone is turned hears the turn with its first event.
    phone.turn(4);
    banner->bridge().webViewFinishedLoad(true);
    EXPECT_NE(page->injectedScripts().back().find(", orientation:90 , supports:"), std::string::npos)
        << page->injectedScripts().back();
    // So does a banner made while the phone is turned.
    phone.turn(3);
    RMBannerView later;
    EXPECT_EQ(later.bridge().mLastOrientation, 270);
    EXPECT_TRUE(ORMMAConnector::isLandScape(270));
    EXPECT_FALSE(ORMMAConnector::isLandScape(180));

    // A banner that is gone hears no more turns.
    banner->removeFromSuperview();
    banner = nullptr;
    // Nothing is left to compare, so the call itself is the check: a bridge still registered for
    // turns would be reached after its banner had gone.
    phone.turn(1);
}

// The close button and the "Skip Ad" button carry their own pictures, drawn on the screen as the
// toast and the overlay show them.
TEST_F(RichMediaBannerTest, theButtonsCarryTheirBuiltInPictures) {
    RMToastBannerView toast;
    auto close = toast.mCloseButton->imageForState(platform::ControlState::Normal);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), (platform::Size{30, 30}));
    EXPECT_EQ(toast.mCloseButton->frame().size, (platform::Size{30, 30}));
    auto drawn = platform::Screen::renderView(*toast.mCloseButton);
    const double s = drawn->scale();
    // Takes points and multiplies them by the scale, so the same spot is sampled whatever the
    // pixel density of the rendering.
    auto at = [&](double x, double y) { return drawn->pixel(int(x * s), int(y * s)); };
    EXPECT_GT(at(15, 15).red, 0.9);  // the cross
    EXPECT_LT(at(15, 7).red, 0.3);   // the disc
    EXPECT_GT(at(15, 7).alpha, 0.8); // drawn, not the toast behind
    EXPECT_EQ(at(1, 1).alpha, 0.0);  // outside the disc

    auto* overlay = screen->addSubview(std::make_unique<RMFullScreenBanner>());
    auto background = overlay->skipButton->backgroundImageForState(platform::ControlState::Normal);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->size(), (platform::Size{132, 29}));
    // The button stays hidden until an ad arrives, and none is sent here, so it is shown by hand
    // before it is drawn.
    overlay->skipButton->setHidden(false);
    auto skip = platform::Screen::renderView(*overlay->skipButton);
    const double k = skip->scale();
    // The picture is 132 x 29, so the point (150, 40) lies beyond its own size and is covered only
    // if the picture is stretched over the button.
    EXPECT_GT(skip->pixel(int(150 * k), int(40 * k)).alpha, 0.8); // the bar, stretched over the button
    EXPECT_EQ(skip->pixel(0, 0).alpha, 0.0);                      // its rounded corner
}
