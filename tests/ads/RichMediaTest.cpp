/*
 * Runs the rich media ad client from request text to listener call, with a test peer giving canned
 * answers in place of the ad server. A downloader builds its request from the ad settings, the
 * shared user profile and the session, the reply is parsed into a banner record, and listeners get
 * that record whether the load worked or not. Around that path the tests cover the reload timer,
 * log, profile form, device commands, location updates, reachability and the replaceable factory.
 * Settings, session, stored defaults and device flags outlive a single test, so tests put back
 * what they change. Replies and notifications arrive over the main run loop, which a test must run
 * before it looks at results.
 */
#include "AdvertTest.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "ads/richmedia/RMBannerView.h"
#include "ads/richmedia/RMDefaultFactory.h"
#include "ads/richmedia/RMDeviceCommands.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "ads/richmedia/RMEnums.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLocationManager.h"
#include "ads/richmedia/RMLogger.h"
#include "ads/richmedia/RMReceivedBanner.h"
#include "ads/richmedia/RMSettingController.h"
#include "platform/device/DeviceCommands.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>
#include <sstream>
#include <typeinfo>

namespace {

// Keeps a copy of each banner it is told about, in the order of the calls, so a test can look at
// the records after the callback has returned. The size of heard is also the number of calls,
// which the tests use to show that nothing came twice or too late.
struct Recorder : RMAdListener {
    std::vector<RMReceivedBanner> heard;
    void onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) override {
        heard.push_back(banner);
    }
};

// The user profile and the log level live in one global settings object, so both are put back
// before and after each test. A test that stops early at a failed ASSERT still goes through
// TearDown and leaves no age or gender behind for the next request text.
class RichMediaTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        profile() = RMUserSettings();
        RMGlobalSettings::globalSettings().logLevel = 0;
    }
    void TearDown() override {
        profile() = RMUserSettings();
        RMGlobalSettings::globalSettings().logLevel = 0;
        AdvertTest::TearDown();
    }
    // Gives a reference into the global settings, not a copy: assigning to profile() replaces the
    // profile that the next request reads.
    static RMUserSettings& profile() { return RMGlobalSettings::globalSettings().userSettings(); }
    // The request after its fixed head and the session's part.
    std::string tail(const RMAdDownloader& d) {
        std::string s = d.requestString();
        size_t at = s.find("&client=rm_ios_505");
        // 18 is the length of the marker itself, 8 characters for "&client=" and 10 for
        // "rm_ios_505", so the result starts at the parameter after it. Without the marker the
        // whole request comes back, and the failing comparison then shows all of it.
        return at == std::string::npos ? s : s.substr(at + 18);
    }
    // Starts a load and brings it to its end. The short run of the loop is needed because the
    // request does not start inside asyncLoadNewBanner() but a moment later on the main loop;
    // settle() then deals with the reply.
    void load(RMAdDownloaderProtocol& d) {
        d.asyncLoadNewBanner();
        platform::RunLoop::main().runFor(0.02);
        settle();
    }
};

// %PEER% stands where the peer's address goes, since that is known only at run time; the test that
// uses this reply fills it in. The &amp; is there to show that the parser hands out decoded text.
const char* kSuccess = R"(<?xml version="1.0"?>
<response><sessionid>s-1</sessionid><status>SUCCESS</status>
<ad type="img"><link>http://ads.test/i.png</link><adtext>Hi &amp; bye</adtext>
<action target="http://shop.test/x"/></ad>
<beacon>%PEER%/beacon/1</beacon><beacon>%PEER%/beacon/2</beacon></response>)";

} // namespace

TEST_F(RichMediaTest, theRequestCarriesTheAdSpaceAndTheProfile) {
    RMAdDownloader d;
    // rfind with start position 0 can match only at the very beginning, so the comparison with 0
    // is a "starts with" test. A downloader without ad settings still names pub and adspace, both
    // as 0, in this head.
    std::string head = peer.address() + "/oapi/reqAd.jsp?response=XML&beacon=true&user=900&pub=0&adspace=0";
    EXPECT_EQ(d.requestString().rfind(head, 0), 0u) << d.requestString();
    EXPECT_EQ(tail(d), "&format=ALL&dimension=XXLARGE");
    // No hardware id: the session part names the installation only.
    EXPECT_NE(d.requestString().find("&ownid=" + RTAdvertService::getInstallationId() + "&client="),
              std::string::npos);
    EXPECT_EQ(d.requestString().find("ownid2"), std::string::npos);

    // user changes a freshly reset profile before the request is built; left empty, the case runs
    // with the default profile.
    struct Case {
        const char* name;
        RMAdSettings ad;
        std::function<void(RMUserSettings&)> user;
        std::string expected;
    };
    // The six numbers of ad are publisher, ad space, type, dimension, width and height, so {1234,
    // 5678, 1, 0, 320, 50} reads as pub 1234, space 5678, IMG, XXLARGE, 320 by 50. A negative
    // publisher, a zero size and an unknown type or dimension drop their parameter instead of
    // sending a bad value. In the profile, & becomes %26, = becomes %3D, and the two UTF-8 bytes
    // of ü become %C3%BC; a latitude left at 0 drops the whole position.
    const Case cases[] = {
        {"ad space",
         {1234, 5678, 1, 0, 320, 50},
         {},
         "&pub=1234&adspace=5678&format=IMG&width=320&height=50&dimension=XXLARGE"},
        {"negative publisher", {-5, 7, 0, 0, 0, 0}, {}, "&adspace=7&format=ALL&dimension=XXLARGE"},
        {"video asks for a rectangle",
         {1, 1, 3, 1, 0, 0},
         {},
         "&pub=1&adspace=1&format=MEDRECT&dimension=MEDRECT"},
        {"rich media asks for all", {1, 1, 4, 2, 0, 0}, {}, "&pub=1&adspace=1&format=ALL&dimension=LEADER"},
        {"unknown type and dimension", {1, 1, 9, 9, 0, 0}, {}, "&pub=1&adspace=1"},
        {"profile",
         {1, 1, 0, 0, 0, 0},
         [](RMUserSettings& u) {
             u.userGender = 2;
             u.age = 33;
             u.keywordList = "run&walk=1";
             u.city = "Zürich";
             u.latitude = 12.5;
             u.longitude = -8.25;
         },
         "&pub=1&adspace=1&format=ALL&dimension=XXLARGE&gender=f&age=33&kws=run%26walk%3D1&city=Z%C3%BCrich"
         "&gps=12.500000,-8.250000"},
        {"half a position is none",
         {1, 1, 0, 0, 0, 0},
         [](RMUserSettings& u) {
             u.longitude = 8.5;
             u.userGender = 7;
         },
         "&pub=1&adspace=1&format=ALL&dimension=XXLARGE"},
        {"profile off",
         {1, 1, 0, 0, 0, 0},
         [](RMUserSettings& u) {
             u.age = 40;
             u.userProfileEnabled = false;
         },
         "&pub=1&adspace=1&format=ALL&dimension=XXLARGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profile() = RMUserSettings();
        // Calling an empty std::function throws, so cases without a profile change must be passed
        // over here.
        if (c.user)
            c.user(profile());
        d.setAdSettings(c.ad);
        EXPECT_EQ(tail(d), c.expected);
    }
    // Dimension 3 is the one the enum test writes as SKY. With it, dimensionstrict=true comes
    // directly after the user, where the plain request at the top of this test has pub.
    d.setAdSettings({1, 1, 0, 3, 0, 0});
    EXPECT_NE(d.requestString().find("&user=900&dimensionstrict=true&"), std::string::npos);
    // The ad space names its type as it is; only the whole request asks for something else.
    EXPECT_EQ((RMAdSettings{1, 1, 3, 1, 0, 0}.requestString()),
              "&pub=1&adspace=1&format=VIDEO&dimension=MEDRECT");
    // Publisher and ad space 0 are left out here, just as a negative publisher is. The extra
    // parentheses keep the commas inside the braces from being taken as separators of macro
    // arguments.
    EXPECT_EQ((RMAdSettings{0, 0, 4, 0, 0, 0}.requestString()), "&format=RICHMEDIA&dimension=XXLARGE");
}

TEST_F(RichMediaTest, theSessionIdIsTheDigestOfTheInstallationAndTheStartSecond) {
    // A fixed installation id and fixed start times make the digest repeatable, so the expected
    // texts can be written out in full.
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(RMSessionInfo::sessionIdFor(id, platform::Date(800000000.0)),
              "e05647dbe82815253b30b7fd967bc8fc");
    // The fraction is cut off, not rounded: 800000000.9 gives the digest of 800000000, while
    // rounding up would give the different one that 800000001 has below.
    EXPECT_EQ(RMSessionInfo::sessionIdFor(id, platform::Date(800000000.9)),
              "e05647dbe82815253b30b7fd967bc8fc");
    EXPECT_EQ(RMSessionInfo::sessionIdFor(id, platform::Date(800000001.0)),
              "135ed6860a69a6d084bf2eafb6a54b00");
    EXPECT_NE(RMSessionInfo::sessionIdFor("another", platform::Date(800000000.0)),
              RMSessionInfo::sessionIdFor(id, platform::Date(800000000.0)));
    // The running session's id depends on this installation and on the time it started, so only
    // its form can be checked: 32 lowercase hex digits.
    const std::string& session = RMSessionInfo::sessionInfo().mSessionId;
    EXPECT_EQ(session.size(), 32u);
    EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos) << session;
}

TEST(RichMediaReplyTest, repliesBecomeRecordsAndOnlyAPlainSuccessIsOne) {
    // status is 0 for success and 1 for an error; code and type are the numbers the enum
    // converters give, with 0 for nothing known. A reply can be an error and still carry a type,
    // as in the case without a status, which keeps type 1 from its IMG ad.
    struct Case {
        const char* name;
        std::string xml;
        int32_t status;
        int32_t code;
        int32_t type;
    };
    auto wrap = [](const std::string& inner) { return "<response>" + inner + "</response>"; };
    // Only the word SUCCESS, in either letter case and with blanks around it, gives status 0; a
    // missing or unknown status counts as an error. Server code 106 is turned into 1. A reply that
    // does not parse is code 5 throughout, even when a SUCCESS was read before the text broke off,
    // so half a reply never passes for an ad.
    const Case cases[] = {
        {"success", wrap("<status>SUCCESS</status><ad type='TXT'/>"), 0, 0, 2},
        {"success in other letter case", wrap("<status>success</status>"), 0, 0, 0},
        {"padded success", wrap("<status>\n SUCCESS \n</status>"), 0, 0, 0},
        {"error", wrap("<status>ERROR</status><error><code>106</code><desc>no ad</desc></error>"), 1, 1, 0},
        {"padded error is still an error", wrap("<status> ERROR </status>"), 1, 0, 0},
        {"unknown status is an error", wrap("<status>MAYBE</status>"), 1, 0, 0},
        {"no status", wrap("<ad type='IMG'/>"), 1, 0, 1},
        {"names are case-sensitive", wrap("<Status>SUCCESS</Status>"), 1, 0, 0},
        {"malformed", "<response><status>SUCCESS</status>", 1, 5, 0},
        {"not XML", "{\"status\":\"SUCCESS\"}", 1, 5, 0},
        {"empty", "", 1, 5, 0},
        {"an external entity is refused, never read",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><response><status>SUCCESS</status>"
         "<adtext>&x;</adtext></response>",
         1, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RMReceivedBanner b = RMReceivedBannerParser().parse(c.xml);
        EXPECT_EQ(b.status, c.status);
        EXPECT_EQ(b.errorCode, c.code);
        EXPECT_EQ(b.adType, c.type);
        // A Unix passwd file has an entry that begins with root:, so finding that in the ad text
        // would mean the entity's file had been read.
        EXPECT_EQ(b.adText.find("root:"), std::string::npos);
    }
    // Elements are found by their own name, whatever the root is called and however deep they lie:
    // <r> serves as well as <response>, and the beacon inside <x> is collected after the one
    // before it. CDATA comes through as it stands, and the link keeps the blanks around it.
    RMReceivedBanner b = RMReceivedBannerParser().parse(
        "<r><sessionid>s</sessionid><mediadata><![CDATA[<p>x</p>]]></mediadata><link> http://i </link>"
        "<action target='http://t'/><mediafile>m</mediafile><beacon>b1</beacon><x><beacon>b2</beacon></x>"
        "<desc>d</desc></r>");
    EXPECT_EQ(b.sessionId, "s");
    EXPECT_EQ(b.richMediaData, "<p>x</p>");
    EXPECT_EQ(b.imageUrl, " http://i ");
    EXPECT_EQ(b.clickUrl, "http://t");
    EXPECT_EQ(b.mediaFile, "m");
    EXPECT_EQ(b.beacons, (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(b.errorMessage, "d");
    EXPECT_EQ(RMReceivedBannerParser().parse("<r><status>SUCCESS</status>").errorMessage.empty(), false);
}

TEST(RichMediaEnumTest, convertersReadAndWriteTheirTexts) {
    // Reading ignores letter case. An unknown text gives 0, the same number a request writes as
    // ALL, so a caller cannot tell the two apart; a number outside the range is written as an
    // empty text.
    EXPECT_EQ(RMAdTypeEnumConverter::valueForString("richmedia"), 4);
    EXPECT_EQ(RMAdTypeEnumConverter::valueForString("nothing"), 0);
    EXPECT_EQ(RMAdTypeEnumConverter::stringForValue(5), "");
    EXPECT_EQ(RMAdDimensionEnumConverter::stringForValue(3), "SKY");
    EXPECT_EQ(RMGenderEnumConverter::stringForValue(1), "m");
    EXPECT_EQ(RMGenderEnumConverter::stringForValue(-1), "");
    // Error codes are read from the server's number as well as from the constant's name. 42 gives
    // 3, while a text that is no number, such as sky in the table below, gives 0.
    EXPECT_EQ(RMErrorCodeEnumConverter::valueForString("42"), 3);
    EXPECT_EQ(RMErrorCodeEnumConverter::valueForString("kRMErrorCodeParsingError"), 5);
    EXPECT_EQ(RMErrorCodeEnumConverter::stringForValue(2), "kRMErrorCodeNoConnectionError");

    // Texts are read as they come; only the status is read without its blanks.
    struct Case {
        const char* text;
        int32_t type, dimension, status, code;
    };
    // Each text goes through all four converters, so a row also shows what the other three make of
    // a foreign word: RICHMEDIA is type 4, but dimension 0, status 1 and code 0. The trailing line
    // break in "107\n" is enough to turn code 4 into 0.
    const Case cases[] = {
        {"RICHMEDIA", 4, 0, 1, 0}, {" RICHMEDIA ", 0, 0, 1, 0},   {"sky", 0, 3, 1, 0},
        {" SKY", 0, 0, 1, 0},      {"107", 0, 0, 1, 4},           {"107\n", 0, 0, 1, 0},
        {"success", 0, 0, 0, 0},   {"\n SUCCESS \t", 0, 0, 0, 0}, {" ERROR ", 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RMAdTypeEnumConverter::valueForString(c.text), c.type);
        EXPECT_EQ(RMAdDimensionEnumConverter::valueForString(c.text), c.dimension);
        EXPECT_EQ(RMBannerStatusEnumConverter::valueForString(c.text), c.status);
        EXPECT_EQ(RMErrorCodeEnumConverter::valueForString(c.text), c.code);
    }
}

TEST_F(RichMediaTest, aLoadTellsTheListenersThenFiresTheBeacons) {
    std::string xml = kSuccess;
    // Each pass searches from the start and replaces one 6-character %PEER%; the loop ends when
    // none is left, which holds as long as the address does not contain the placeholder itself.
    for (size_t at; (at = xml.find("%PEER%")) != std::string::npos;)
        xml.replace(at, 6, peer.address());
    peer.answer("/oapi/reqAd.jsp", {200, xml, 0.0, "text/xml"});
    peer.answer("/beacon/1", {200, ""});
    peer.answer("/beacon/2", {200, ""});
    RMAdDownloader d;
    Recorder first, second;
    d.addAdListener(&first);
    d.addAdListener(&second);
    platform::LogCapture capture;
    // At level 0 nothing is logged. The INFO line about the dropped call, looked for below, needs
    // at least level 3.
    RMGlobalSettings::globalSettings().logLevel = 3;
    d.asyncLoadNewBanner();
    d.asyncLoadNewBanner(); // while one runs: dropped
    platform::RunLoop::main().runFor(0.02);
    settle();
    // A second round is needed because the beacon addresses come out of the reply: their requests
    // can start only after the first round has brought it in.
    settle();
    ASSERT_EQ(first.heard.size(), 1u);
    ASSERT_EQ(second.heard.size(), 1u);
    EXPECT_EQ(first.heard[0].status, 0);
    EXPECT_EQ(first.heard[0].adText, "Hi & bye");
    EXPECT_EQ(first.heard[0].clickUrl, "http://shop.test/x");
    // Two calls, one request: the second call is neither sent nor kept for later.
    EXPECT_EQ(peer.seen("/oapi/reqAd.jsp").size(), 1u);
    EXPECT_EQ(peer.seen("/beacon/1").size(), 1u);
    EXPECT_EQ(peer.seen("/beacon/2").size(), 1u);
    EXPECT_TRUE(capture.contains("[iRM  INFO] Skipping call"));
    EXPECT_FALSE(d.isDownloading());
}

TEST_F(RichMediaTest, failuresAndUnsupportedAdsReachTheListenersAsErrors) {
    // message is null where the text is left to the XML parser and not compared. beacons is the
    // number of beacon requests the peer should have seen, and it is 0 even where the reply names
    // one.
    struct Case {
        const char* name;
        AdvertPeer::Answer answer;
        int32_t code;
        const char* message;
        size_t beacons;
    };
    const std::string beacon = "<beacon>" + peer.address() + "/beacon/x</beacon>";
    // Video and rich media parse as a success and are then turned into status 1 with code 3, so
    // the listener never takes them for ads to show. The 500 answer gets no code of its own: its
    // body has no status, which gives status 1 and code 0, as the same body would with a 200.
    const Case cases[] = {
        {"video",
         {200, "<r><status>SUCCESS</status><ad type='VIDEO'/>" + beacon + "</r>"},
         3,
         "Banner type not supported on your platform",
         0},
        {"rich media in any case",
         {200, "<r><status>SUCCESS</status><ad type='RichMedia'/></r>"},
         3,
         "Banner type not supported on your platform",
         0},
        {"server error without a status", {500, "<r/>"}, 0, "", 0},
        {"error reply", {200, "<r><status>ERROR</status>" + beacon + "</r>"}, 0, "", 0},
        {"garbage", {200, "<<<"}, 5, nullptr, 0},
    };
    peer.answer("/beacon/x", {200, ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.forget();
        peer.answer("/oapi/reqAd.jsp", c.answer);
        RMAdDownloader d;
        Recorder r;
        d.addAdListener(&r);
        load(d);
        // One more round after load() gives a beacon the time to arrive. Without it the count of 0
        // below would prove nothing.
        settle();
        // ASSERT and not EXPECT, as it ends the test before heard[0] is read from an empty vector.
        ASSERT_EQ(r.heard.size(), 1u);
        EXPECT_EQ(r.heard[0].status, 1);
        EXPECT_EQ(r.heard[0].errorCode, c.code);
        if (c.message) {
            EXPECT_EQ(r.heard[0].errorMessage, c.message);
        }
        EXPECT_EQ(peer.seen("/beacon/x").size(), c.beacons);
    }
    // Nobody listening at all.
    AdvertSettings::shared().richMediaAddress = "http://127.0.0.1:9";
    RMAdDownloader d;
    Recorder r;
    d.addAdListener(&r);
    d.addAdListener(&r); // added twice, told twice
    load(d);
    ASSERT_EQ(r.heard.size(), 2u);
    // A refused connection has no reply to parse, so the downloader makes the error record itself;
    // code 2 is kRMErrorCodeNoConnectionError in the enum test.
    EXPECT_EQ(r.heard[0].errorCode, 2);
    // A downloader gone before its reply is not called. The loop runs only until the request
    // has started (the stop is due with the start, and after it); once the refusal has come
    // back it waits on the main loop, and the downloader goes before the loop runs again.
    {
        RMAdDownloader gone;
        gone.addAdListener(&r);
        gone.asyncLoadNewBanner();
        platform::DelayedCalls stopOnceStarted;
        stopOnceStarted.performAfterDelay(0.01, [] { platform::RunLoop::main().stop(); });
        platform::RunLoop::main().runFor(0.02);
        RTAdvertService::waitForWorkers();
    }
    settle();
    // r is still alive and was registered with the destroyed downloader, so a late call would show
    // up here as a third record.
    EXPECT_EQ(r.heard.size(), 2u);
}

TEST_F(RichMediaTest, theReloadTimerRepeatsTheRequestInVirtualTime) {
    peer.answer("/oapi/reqAd.jsp", {200, "<r><status>ERROR</status></r>"});
    RMAdDownloader d;
    Recorder r;
    d.addAdListener(&r);
    RMAutoReloadTimer& timer = d.reloadTimer();
    EXPECT_EQ(timer.autoReloadFrequency(), 60);
    // Frequencies have a floor of 30 seconds: 10 is taken without complaint but reads back as 30.
    timer.setAutoReloadFrequency(10);
    EXPECT_EQ(timer.autoReloadFrequency(), 30);
    EXPECT_FALSE(timer.isRunning()); // disabled: nothing runs
    timer.setAutoReloadEnabled(true);
    // Passes the given time, then lets the load that the timer set off start and finish. The 0.02
    // seconds add up over the calls but stay far below one interval: three ticks of 30 run the
    // loop for 90.06 seconds, room for three firings and not for a fourth.
    auto tick = [&](double seconds) {
        platform::RunLoop::main().runFor(seconds);
        platform::RunLoop::main().runFor(0.02); // the load starts just after the firing
        settle();
    };
    for (int i = 0; i < 3; ++i)
        tick(30.0);
    EXPECT_EQ(r.heard.size(), 3u);
    timer.pauseAutoReload();
    // 90 seconds would hold three firings. None comes while paused, and the single reply after
    // resuming shows that the missed ones are not made up for.
    tick(90.0);
    EXPECT_EQ(r.heard.size(), 3u);
    timer.resumeAutoReload();
    tick(30.0);
    EXPECT_EQ(r.heard.size(), 4u);
    timer.setAutoReloadEnabled(false);
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(RichMediaTest, theLogWritesByLevel) {
    struct Case {
        int32_t level;
        std::vector<std::string> lines;
    };
    // Each level lets through its own kind and the more serious ones: 2 gives errors and warnings,
    // 4 gives everything. A negative level also means everything, not nothing, so a plain "level
    // is high enough" comparison would get it wrong. The labels are padded to five characters.
    const Case cases[] = {
        {0, {}},
        {2, {"[iRM ERROR] e", "[iRM  WARN] w"}},
        {4, {"[iRM ERROR] e", "[iRM  WARN] w", "[iRM  INFO] i", "[iRM DEBUG] d"}},
        {-1, {"[iRM ERROR] e", "[iRM  WARN] w", "[iRM  INFO] i", "[iRM DEBUG] d"}},
    };
    for (const auto& c : cases) {
        RMGlobalSettings::globalSettings().logLevel = c.level;
        // A new capture for each pass, so lines() holds only what was logged at this level.
        platform::LogCapture capture;
        RMLogger::error("e");
        RMLogger::warn("w");
        RMLogger::info("i");
        RMLogger::debug("d");
        EXPECT_EQ(capture.lines(), c.lines) << c.level;
    }
}

TEST_F(RichMediaTest, theProfileFormKeepsOnlyValidEntries) {
    struct Done : RMSettingControllerDelegate {
        int calls = 0;
        void settingViewControllerDismiss(RMSettingController&) override { ++calls; }
    };
    struct Case {
        const char* name;
        const char* gender;
        const char* year;
        std::optional<std::string> storedGender;
        std::optional<std::string> storedYear;
    };
    // 2026-12-31 lies in week 1 of 2027: the calendar year is still 2026.
    clock.setNow(platform::Calendar::localDate(2026, 12, 31, 12, 0));
    // The year counts only if it makes an age from 1 to 99. With the clock in 2026, 1927 gives 99
    // and 2025 gives 1, and both are stored; 1926 gives 100 and 2026 gives 0, and both are
    // refused. The year itself is stored, not the age, while the gender is cut down to one small
    // letter.
    const Case cases[] = {
        {"female", "Female", "1927", "f", "1927"},
        {"male in capitals", "M", "2025", "m", "2025"},
        {"a hundred years", "x", "1926", std::nullopt, std::nullopt},
        {"this year", "", "2026", std::nullopt, std::nullopt},
        {"two digits", "", "85", std::nullopt, std::nullopt},
        {"not a number", "", "19a0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // A refused entry leaves the store as it was, so without this clearing the "f" of the
        // first case would still be there when a later case expects nothing.
        for (const char* key :
             {"gender_preference", "age_preference", "interest1_preference", "interest2_preference"})
            defaults.removeObjectForKey(key);
        RMSettingController form;
        Done done;
        form.delegate = &done;
        // Builds the form. Its fields are plain pointers that are null while no view is loaded, so
        // this must come before setText.
        form.view();
        form.gender->setText(c.gender);
        form.yearofbirth->setText(c.year);
        form.interest1->setText("running");
        form.backButtonPushed();
        // Done tells the delegate once, even when entries were refused: the form closes without
        // holding the user to a valid year.
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(defaults.stringForKey("gender_preference"), c.storedGender);
        EXPECT_EQ(defaults.stringForKey("age_preference"), c.storedYear);
        EXPECT_EQ(defaults.stringForKey("interest1_preference"), std::optional<std::string>("running"));
        EXPECT_EQ(defaults.stringForKey("interest2_preference"), std::nullopt);
    }
    // Empty fields keep what was stored before.
    RMSettingController form;
    form.view();
    // "running" is left from the last pass of the loop. No delegate is set on this form, and Done
    // has to work without one.
    form.backButtonPushed();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("interest1_preference"),
              std::optional<std::string>("running"));
}

// The form's fields hold their text to the right, the year takes digits from a number pad, and the
// notice below them shows all of its text, centred, in its frame. The form has the grouped tables'
// background, its labels let it show through, and its Done button stands out on the bar.
TEST_F(RichMediaTest, theProfileFormsFieldsAndNoticeAreLaidOut) {
    RMSettingController form;
    form.view();
    EXPECT_EQ(form.view().backgroundColor(), platform::Color::groupTableViewBackgroundColor());
    ASSERT_TRUE(form.navigationItem().leftBarButtonItem);
    EXPECT_EQ(form.navigationItem().leftBarButtonItem->style(), platform::BarButtonItem::Style::Done);
    std::vector<platform::Label*> labels;
    for (platform::View* view : form.view().subviews())
        if (auto* label = dynamic_cast<platform::Label*>(view))
            labels.push_back(label);
    // The count takes in the notice, which is itself a label among the same direct subviews and is
    // looked up by its identifier further down.
    ASSERT_EQ(labels.size(), 4u);
    for (platform::Label* label : labels)
        EXPECT_EQ(label->backgroundColor(), platform::Color::clearColor()) << label->text();
    for (platform::TextField* field :
         {form.gender, form.yearofbirth, form.interest1, form.interest2, form.interest3}) {
        EXPECT_EQ(field->textAlignment(), platform::TextAlignment::Right);
        EXPECT_EQ(field->borderStyle(), platform::TextField::BorderStyle::RoundedRect);
        EXPECT_EQ(field->delegate(), &form);
    }
    // Return puts the keyboard away.
    form.interest1->beginEditing();
    ASSERT_TRUE(form.interest1->isEditing());
    form.interest1->pressReturn();
    EXPECT_FALSE(form.interest1->isEditing());
    EXPECT_EQ(form.yearofbirth->keyboardType(), platform::TextField::KeyboardType::NumberPad);
    EXPECT_EQ(form.gender->keyboardType(), platform::TextField::KeyboardType::Default);
    platform::Label* notice = nullptr;
    for (platform::View* view : form.view().subviews())
        if (view->accessibilityIdentifier() == "notice")
            notice = dynamic_cast<platform::Label*>(view);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->frame(), (platform::Rect{5, 320, 310, 80}));
    EXPECT_EQ(notice->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(notice->numberOfLines(), 0);
    EXPECT_EQ(notice->text(), "The entered information is anonymous and cannot be assigned to any personal "
                              "information. This data is used only to target advertising within the "
                              "application according to the entered information. You can edit or delete "
                              "this profile at any time in your DEVICE settings.");
    EXPECT_TRUE(notice->showsWholeText()) << notice->font().size;
    // This and the check before it belong together: a smaller font would always make the text fit
    // the 310 by 80 frame, so a lower bound keeps it from shrinking below size 9.
    EXPECT_GE(notice->font().size, 9.0);
}

// A memory warning while the form is away lets its fields go; shown again, the form is built anew
// with empty fields, and its Done works as before. On show, the fields keep what was typed.
TEST_F(RichMediaTest, theProfileFormLetsItsFieldsGoWhenAwayAtAMemoryWarning) {
    // Closes the form as an app would. Without animation the modal controller is gone as soon as
    // the call returns, which the test relies on right after pushing the button.
    struct Done : RMSettingControllerDelegate {
        int calls = 0;
        void settingViewControllerDismiss(RMSettingController& form) override {
            ++calls;
            form.navigationController()->dismissModalViewControllerAnimated(false);
        }
    };
    auto& defaults = platform::UserDefaults::standard();
    defaults.removeObjectForKey("interest1_preference");
    platform::ViewController root;
    platform::Window window;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    RMSettingController form;
    Done done;
    form.delegate = &done;
    platform::NavigationController navigation(form);
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto warning = platform::Application::kDidReceiveMemoryWarning;

    // Presenting loads the form's view, so the fields exist from here on without a call to view().
    root.presentModalViewController(navigation, false);
    form.interest1->setText("running");
    platform::TextField* shown = form.interest1;
    center.post(warning);
    // The same pointer as before the warning shows that the fields were kept, not replaced by new
    // ones with the text copied over.
    ASSERT_EQ(form.interest1, shown);
    EXPECT_EQ(form.interest1->text(), "running");

    form.backButtonPushed();
    EXPECT_EQ(root.modalViewController(), nullptr);
    // Now the form is off screen, so the same warning unloads its view. All five pointers must
    // become null with it, or they would point to destroyed fields.
    center.post(warning);
    EXPECT_FALSE(form.isViewLoaded());
    for (platform::TextField* field :
         {form.gender, form.yearofbirth, form.interest1, form.interest2, form.interest3})
        EXPECT_EQ(field, nullptr);

    root.presentModalViewController(navigation, false);
    ASSERT_TRUE(form.interest1);
    // Empty although "running" is in the defaults by now: the form does not fill itself from the
    // store. Since empty fields are not saved either, the second Done adds "cycling" and leaves
    // "running" alone.
    EXPECT_EQ(form.interest1->text(), "");
    EXPECT_TRUE(form.interest1->window());
    form.interest2->setText("cycling");
    form.backButtonPushed();
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(defaults.stringForKey("interest1_preference"), std::optional<std::string>("running"));
    EXPECT_EQ(defaults.stringForKey("interest2_preference"), std::optional<std::string>("cycling"));
    defaults.removeObjectForKey("interest1_preference");
    defaults.removeObjectForKey("interest2_preference");
}

TEST_F(RichMediaTest, theDeviceScriptShowsTheBannerAndTheProfileForm) {
    RMDeviceCommands::install();
    platform::ViewController root;
    platform::Window window;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    std::ostringstream out;
    platform::DeviceCommands commands(out);
    // The words after "banner" are joined with a blank into one text, and its angle brackets are
    // escaped before it goes into the page, as the check of the source below shows.
    ASSERT_TRUE(commands.execute({"richmedia", "banner", "Run", "<further>"}));
    EXPECT_EQ(out.str(), "richmedia banner state 1\n");
    RMBannerView* banner = nullptr;
    for (platform::View* view : window.subviews())
        if (auto* each = dynamic_cast<RMBannerView*>(view))
            banner = each;
    ASSERT_TRUE(banner);
    ASSERT_TRUE(banner->currentView());
    EXPECT_NE(banner->currentView()->source().find("Run &lt;further&gt;"), std::string::npos);

    ASSERT_TRUE(commands.execute({"richmedia", "profile"}));
    auto* navigation = dynamic_cast<platform::NavigationController*>(root.modalViewController());
    ASSERT_TRUE(navigation);
    // This pointer is used again after the form has been dismissed and shown a second time, so the
    // command has to keep one controller and reuse it.
    auto* form = dynamic_cast<RMSettingController*>(navigation->topViewController());
    ASSERT_TRUE(form);
    form->gender->setText("f");
    form->backButtonPushed(); // Done
    EXPECT_EQ(root.modalViewController(), nullptr);
    // Short of memory while away, the form lets its fields go and is built whole when shown again.
    ASSERT_TRUE(commands.execute({"memory-warning"}));
    EXPECT_FALSE(form->isViewLoaded());
    ASSERT_TRUE(commands.execute({"richmedia", "profile"}));
    ASSERT_TRUE(form->gender);
    EXPECT_TRUE(form->gender->window());
    EXPECT_EQ(form->gender->text(), "");
    form->backButtonPushed();
    platform::UserDefaults::standard().removeObjectForKey("gender_preference");
    // A banner without any text is refused with false.
    EXPECT_FALSE(commands.execute({"richmedia", "banner"}));
    // Done while root and window still exist; both are locals that go at the end of the test.
    RMDeviceCommands::reset();
}

TEST_F(RichMediaTest, locationUpdatesKeepTheProfileCoarseAndOnlyWhileEnabled) {
    auto& service = platform::LocationService::shared();
    RMLocationManager manager;
    RMUserSettings& p = profile();
    auto fix = [](double lat, double lon) {
        return platform::Location({lat, lon}, 0, 100, 10, platform::now());
    };

    // Location services off: stays off, with one warning.
    service.servicesEnabled = false;
    RMGlobalSettings::globalSettings().logLevel = 2;
    platform::LogCapture capture;
    // Switching on is a request that can be refused: with the services off, the property reads
    // false right afterwards.
    manager.setLocationUpdateEnabled(true);
    EXPECT_FALSE(manager.locationUpdateEnabled());
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[iRM  WARN] Location service is not enabled"}));

    service.servicesEnabled = true;
    // The earlier attempt is not remembered; once the services are on, the updates have to be
    // asked for again.
    manager.setLocationUpdateEnabled(true);
    ASSERT_TRUE(manager.platformManager());
    EXPECT_EQ(manager.platformManager()->desiredAccuracy, 3000.0);
    EXPECT_EQ(manager.platformManager()->distanceFilter, 1000.0);
    service.deliver(fix(47.5, 8.25));
    // A delivered position reaches the manager by way of the main loop. A run of 0 seconds handles
    // what is already waiting, and without it the profile would not have changed yet.
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(p.latitude, 47.5);
    EXPECT_EQ(p.longitude, 8.25);

    // Going to the background stops the updates; coming back starts them again.
    auto& app = platform::Application::shared();
    app.resignActive();
    EXPECT_FALSE(manager.platformManager()->isUpdating());
    app.becomeActive();
    EXPECT_TRUE(manager.platformManager()->isUpdating());

    // Denied: off, and the coordinates go.
    service.fail(1);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_FALSE(manager.locationUpdateEnabled());
    EXPECT_EQ(p.latitude, 0.0);
    EXPECT_EQ(p.longitude, 0.0);
    app.resignActive();
    app.becomeActive();
    // Coming back to the foreground restarts the updates only while they are enabled. After the
    // denial there is no platform manager at all, so returning must not create one.
    EXPECT_EQ(manager.platformManager(), nullptr);
}

TEST(RichMediaReachabilityTest, flagsGiveTheNetworkKind) {
    using R = platform::Reachability;
    // 0 is no connection, 1 Wi-Fi, 2 the mobile network. The WWAN flag counts only together with
    // kReachable. A connection that must first be made counts as none, unless traffic can bring it
    // up by itself: with kConnectionOnTraffic the result is 1, but kConnectionOnDemand together
    // with kInterventionRequired stays 0 because the user would have to act.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, 0},
        {R::kReachable, 1},
        {R::kReachable | R::kIsWWAN, 2},
        {R::kIsWWAN, 0},
        {R::kReachable | R::kConnectionRequired, 0},
        {R::kReachable | R::kConnectionRequired | R::kConnectionOnTraffic, 1},
        {R::kReachable | R::kConnectionRequired | R::kConnectionOnDemand | R::kInterventionRequired, 0},
    };
    for (const auto& [flags, status] : cases)
        EXPECT_EQ(RMReachability::networkStatusForFlags(flags), status) << flags;
    // For local Wi-Fi being reachable is not enough; the route must also be direct.
    EXPECT_EQ(RMReachability::localWiFiStatusForFlags(R::kReachable | R::kIsDirect), 1);
    EXPECT_EQ(RMReachability::localWiFiStatusForFlags(R::kReachable), 0);
}

TEST_F(RichMediaTest, aReachabilityObjectTellsItsChangesByName) {
    using R = platform::Reachability;
    EXPECT_TRUE(RMReachability::reachabilityWithAddress("10.0.0.1"));
    EXPECT_TRUE(RMReachability::reachabilityWithAddress("::1"));
    EXPECT_FALSE(RMReachability::reachabilityWithAddress("not an address"));
    EXPECT_EQ(RMReachability::reachabilityForInternetConnection()->target(), "0.0.0.0");
    auto wifi = RMReachability::reachabilityForLocalWiFi();
    EXPECT_TRUE(wifi->isLocalWiFi());
    auto host = RMReachability::reachabilityWithHostName("ads.test");
    // Only the addresses of the senders are kept, to be compared with host at the end. wifi is
    // never started, so a notification from it would be caught there too.
    std::vector<const void*> senders;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, RMReachability::kChangedNotification,
        [&](const platform::Notification& n) { senders.push_back(n.object); });
    ASSERT_TRUE(host->startNotifier());
    // Lets whatever the start itself put on the loop pass before the first change, so that the
    // count below covers real changes only.
    platform::RunLoop::main().runFor(0.0);
    R::setDeviceFlags(R::kReachable | R::kIsWWAN);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(host->currentReachabilityStatus(), RMReachability::kReachableViaWWAN);
    EXPECT_EQ(wifi->currentReachabilityStatus(), RMReachability::kNotReachable); // no direct route
    R::setDeviceFlags(R::kReachable | R::kConnectionRequired);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(host->connectionRequired());
    EXPECT_EQ(host->currentReachabilityStatus(), RMReachability::kNotReachable);
    host->stopNotifier();
    R::setDeviceFlags(R::kReachable);
    platform::RunLoop::main().runFor(0.0);
    // After stopNotifier() changes are no longer posted, but the status is read afresh when asked
    // for: the flags set a moment ago already give Wi-Fi.
    EXPECT_EQ(host->currentReachabilityStatus(), RMReachability::kReachableViaWiFi);
    // Once per change while started, none for the state it started in; always with the object as
    // sender.
    ASSERT_EQ(senders.size(), 2u);
    for (const void* sender : senders)
        EXPECT_EQ(sender, host.get());
}

// The change callback stops at a context that is missing or is no reachability object, with the
// text that says which; a live object's change is posted with it as the sender.
TEST(RichMediaReachabilityTest, theChangeCallbackStopsOnAForeignContext) {
    // In this style the child process starts the test program again and runs this test from its
    // beginning up to the death statement, instead of going on from a bare fork, which is
    // unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int notReachability = 0;
    EXPECT_DEATH(RMReachability::reachabilityCallback(0, nullptr),
                 "Assertion failure in ReachabilityCallback: info was NULL in ReachabilityCallback");
    EXPECT_DEATH(RMReachability::reachabilityCallback(0, &notReachability),
                 "Assertion failure in ReachabilityCallback: info was wrong class in ReachabilityCallback");
    // The object behind this address is destroyed, so the callback cannot find out by reading it;
    // it has to know which objects are alive. No other reachability object may be made before the
    // check, as it could be given the same address and pass as a live one.
    auto gone = RMReachability::reachabilityWithHostName("gone.test");
    void* goneAddress = gone.get();
    gone.reset();
    EXPECT_DEATH(RMReachability::reachabilityCallback(0, goneAddress), "info was wrong class");

    auto host = RMReachability::reachabilityWithHostName("ads.test");
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        &posted, RMReachability::kChangedNotification, [&](const platform::Notification& n) {
            EXPECT_EQ(n.object, host.get());
            ++posted;
        });
    RMReachability::reachabilityCallback(platform::Reachability::kReachable | platform::Reachability::kIsWWAN,
                                         host.get());
    // No run of the loop is needed in between: the callback posts the notification before it
    // returns.
    EXPECT_EQ(posted, 1);
}

TEST_F(RichMediaTest, theConnectionKindJoinsTheRequestOnceKnown) {
    RMSessionInfo& session = RMSessionInfo::sessionInfo();
    // The session is shared by all tests and may already know its connection; clearing it brings
    // back the state before the first lookup. The parameter is then left out altogether, not sent
    // empty.
    session.mConnection.clear();
    RMAdDownloader d;
    EXPECT_EQ(d.requestString().find("&connection="), std::string::npos);
    platform::RunLoop::main().runFor(0.2);
    EXPECT_NE(d.requestString().find("&connection=wifi&devicemodel="), std::string::npos)
        << d.requestString();
    // Known once, not asked again.
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable |
                                           platform::Reachability::kIsWWAN);
    platform::RunLoop::main().runFor(0.2);
    EXPECT_NE(d.requestString().find("&connection=wifi"), std::string::npos);
    // Device flags and session are both global, so plain Wi-Fi reachability and an unknown
    // connection are put back for the tests that follow.
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
    session.mConnection.clear();
}

TEST_F(RichMediaTest, theSessionStartSendsItsOwnDownloadPing) {
    RMSessionInfo& session = RMSessionInfo::sessionInfo();
    ASSERT_TRUE(session.mDownloadTracking);
    // The session may have started in an earlier test, so the ping it kept is examined and not the
    // peer's list of requests. The comparison begins at the path and leaves the server address
    // out.
    const auto& ping = session.mDownloadTracking->lastPing;
    ASSERT_TRUE(ping);
    EXPECT_NE(ping->url.find("/oapi/dl.jsp?app=com.zirezudiz.app&ownid="), std::string::npos) << ping->url;
}

TEST_F(RichMediaTest, aReplacementFactoryMakesEveryCollaborator) {
    // Answers with a text no XML parser could produce from this reply, which proves that the
    // replacement was used. Status 0 and type 2 matter: an error or an unsupported type such as 3
    // would reach the listener as a failure.
    struct EchoParser : RMXmlParser {
        RMReceivedBanner parse(std::string_view reply) const override {
            RMReceivedBanner b;
            b.status = 0;
            b.adType = 2;
            b.adText = "parsed " + std::string(reply);
            return b;
        }
    };
    struct Factory : RMDefaultFactory {
        int downloaders = 0, connectors = 0, parsers = 0;
        std::string agent;
        // Counts and then hands over to the standard factory. The counts for connector and parser
        // rise as well only because the standard objects ask the installed factory for their own
        // parts instead of making them directly.
        std::unique_ptr<RMAdDownloaderProtocol> createRMAdDownloader() override {
            ++downloaders;
            return RMDefaultFactory::createRMAdDownloader();
        }
        std::unique_ptr<RMHttpConnectorProtocol>
        createRMHttpConnector(const std::string& userAgent) override {
            ++connectors;
            agent = userAgent;
            return RMDefaultFactory::createRMHttpConnector(userAgent);
        }
        std::unique_ptr<RMXmlParser> createRMXmlParser() override {
            ++parsers;
            return std::make_unique<EchoParser>();
        }
    };
    auto owned = std::make_unique<Factory>();
    // Taken before the move, which passes on ownership but leaves the object where it is. The
    // reference is good until another factory is installed at the end of the test.
    Factory& factory = *owned;
    RMDefaultFactory::setRMDefaultFactory(std::move(owned));
    peer.answer("/oapi/reqAd.jsp", {200, "reply", 0.0, "text/xml"});
    {
        RMBannerView view; // its downloader, that one's connector, and the connector's parser
        EXPECT_EQ(factory.downloaders, 1);
        EXPECT_EQ(factory.connectors, 1);
        EXPECT_EQ(factory.parsers, 1);
        EXPECT_EQ(factory.agent, platform::WebView::userAgent());

        auto downloader = RMDefaultFactory::shared().createRMAdDownloader();
        Recorder recorder;
        downloader->addAdListener(&recorder);
        load(*downloader);
        ASSERT_EQ(recorder.heard.size(), 1u);
        EXPECT_EQ(recorder.heard[0].adText, "parsed reply");
        // One request, from the downloader made here; the banner view alongside has only been
        // created and has asked for nothing.
        ASSERT_EQ(peer.seen("/oapi/reqAd.jsp").size(), 1u);
    }
    // Null brings the standard factory back and ends the counting one, so its counters must not be
    // read after this. The view and the downloader are gone by then, as the block above has
    // closed.
    RMDefaultFactory::setRMDefaultFactory(nullptr);
    const auto parser = RMDefaultFactory::shared().createRMXmlParser();
    ASSERT_TRUE(parser);
    // typeid on a reference to a polymorphic type gives the class of the actual object, so this
    // demands exactly the standard parser, where a dynamic_cast would also accept a class derived
    // from it.
    const auto& made = *parser;
    EXPECT_EQ(typeid(made), typeid(RMReceivedBannerParser));
}
