/*
 * Runs mediated cycles, in which the ad reply is a JSON list of networks instead of an ad. The
 * loader hands it to its glue, whose ad unit has a manager that asks one network at a time through
 * a connector and its adapter; a failure probes the ad server and then rolls over to the next
 * network. Scripted adapters play the networks, and the listener's events and the server's ping
 * counts show the outcome. Configuration parsing, errors, probes and threads are also tested
 * alone. Adapter registrations, ping blocks and device flags are shared by the process, so tests
 * put them back.
 */
#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNMAdapterAdNetAds.h"
#include "ads/adnet/ADNMConnector.h"
#include "ads/adnet/ADNMNSURLConnectionFactory.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "ads/adnet/ADNMacros.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"

namespace {

// A network that fills, fails or never answers, one run-loop turn after it is asked; or fails
// while it is being asked.
class ScriptedAdapter : public ADNMAdNetworkAdapter {
public:
    enum Behaviour { Fill, Fail, Silent, FailAtOnce };
    ScriptedAdapter(ADNMAdNetworkConnectorImpl& connector, Behaviour behaviour)
        : m_connector(&connector), m_behaviour(behaviour) {}
    void getAdWithType(int) override {
        // Counted before the behaviour is looked at, so networks that fail or stay silent count as
        // asked too.
        ++asked;
        // Answers before getAdWithType() has returned, so the connector and its manager have to
        // cope with a failure while they are still asking.
        if (m_behaviour == FailAtOnce) {
            m_connector->adapterDidFailAd(*this);
            return;
        }
        // A delay of 0 still means a later turn of the run loop, which is how an ordinary
        // network's answer arrives: after the asking is over.
        m_later.performAfterDelay(0, [this] {
            // Looked at when the call runs, not when it is queued: stopBeingDelegate() may have
            // cleared the connector in between.
            if (!m_connector || m_behaviour == Silent)
                return;
            if (m_behaviour == Fill)
                m_connector->adapterDidReceiveAdView(*this, &m_view);
            else
                m_connector->adapterDidFailAd(*this);
        });
    }
    void stopBeingDelegate() override { m_connector = nullptr; }
    std::string adapterVersion() const override { return "1"; }
    bool isBannerAnimationOK(int) override { return animationOK; }
    // Static, because the adapters are made by the registry's factories and the tests count over
    // all of them. SetUp() sets both values back.
    static inline int asked = 0;
    static inline bool animationOK = true;

    ADNMAdNetworkConnectorImpl* connector() const { return m_connector; }

private:
    ADNMAdNetworkConnectorImpl* m_connector;
    Behaviour m_behaviour;
    // The banner belongs to the adapter and the connector gets a bare pointer to it, so the view
    // is there just as long as the adapter.
    platform::View m_view{platform::Rect{0, 0, 320, 50}};
    // Declared last and so destroyed first, before the members its queued calls use.
    platform::DelayedCalls m_later;
};

class AdnMediationTest : public AdnLoaderTest {
protected:
    void SetUp() override {
        AdnLoaderTest::SetUp();
        ScriptedAdapter::asked = 0;
        ScriptedAdapter::animationOK = true;
        // Starts the sequence numbers at 1 again; tests that look for seq_num=1 depend on it.
        ADNMSharedContext::resetForTesting();
        // Registers one name for each behaviour, so a configuration picks a network's conduct by
        // its adapter name. The factory keeps its own copy of the behaviour, since it is called
        // long after this loop has ended.
        for (auto [name, behaviour] :
             {std::pair{"TestFill", ScriptedAdapter::Fill}, std::pair{"TestFail", ScriptedAdapter::Fail},
              std::pair{"TestSilent", ScriptedAdapter::Silent},
              std::pair{"TestFailAtOnce", ScriptedAdapter::FailAtOnce}})
            ADNMAdapterRegistry::registerAdapter(
                name, [kind = behaviour](ADNMAdNetworkConnectorImpl& connector) {
                    return std::make_unique<ScriptedAdapter>(connector, kind);
                });
    }
    void TearDown() override {
        // The registry outlives the fixture, so each name registered in SetUp() is taken out
        // again.
        for (const char* name : {"TestFill", "TestFail", "TestSilent", "TestFailAtOnce"})
            ADNMAdapterRegistry::unregisterAdapter(name);
        AdnLoaderTest::TearDown();
    }

    // Builds a reply with one network for each adapter name. The ids count from 1 in the order
    // given, so the second network is always "2" in pings and connectors. The refresh is sent as
    // text, and its default of "0" schedules no reload that could disturb a test which lets time
    // pass.
    static std::string networks(std::initializer_list<const char*> adapters, const char* type = "banner",
                                const char* refresh = "0") {
        platform::Array list;
        int id = 1;
        for (const char* adapter : adapters)
            list.push_back(
                platform::Dictionary{{"id", id++}, {"data", "pub"}, {"adapters", platform::Array{adapter}}});
        return ADNMacros::jsonify(
            platform::Dictionary{{"ad_networks", list},
                                 {"ad_type", type},
                                 {"qdata", "Q"},
                                 {"settings", platform::Dictionary{{"refresh", refresh}}}});
    }
    // The built-in adapter's banner, once a slot mediated to it has loaded its ad from `path`.
    ADNMAdapterAdNetAds* builtInAdapterShowing(const std::string& path) {
        mediate(networks({"ADNMAdapterAdNetAds"}));
        auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
        auto* adapter = connector ? dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter()) : nullptr;
        // The built-in adapter's banner is a full slot with a loader and a hidden page of its own.
        // If a link of that chain is absent the helper returns null, which its callers assert on.
        if (!adapter || !adapter->banner() || !adapter->banner()->loader().buildAdWebView())
            return nullptr;
        // Answers for the inner slot's hidden page, as answerWithAdURL() does for the outer one.
        adapter->banner()->loader().buildAdWebView()->pageNavigates(
            "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + path));
        runFor(1.0);
        return adapter;
    }
    // Takes the slot all the way to the hand-off: the server gets the configuration, the slot
    // loads, and the hidden page's answer carries the type gwhirl. Networks that answer in a later
    // turn may still be pending when this returns, so callers run the loop before they look at
    // results.
    void mediate(const std::string& config) {
        m_server.reply("/ad", {200, config, "application/json", {}});
        banner().loadRequest(nullptr);
        settle();
        answerWithAdURL("/ad", "gwhirl");
    }
};

// One reply and the values expected after parsing. The last field counts the networks that were
// kept, not those listed.
struct ConfigCase {
    const char* name;
    const char* json;
    double refresh;
    int animation;
    int adType;
    size_t networks;
};

// The defaults are refresh 60, animation 8, type 0 and no networks, so a row that expects 60 or 8
// says that the value in the reply was passed over.
TEST(AdnMConfig, parsesRepliesAndKeepsDefaultsForOddValues) {
    // A refresh of 30000 or more reads as 0, while 29999 is kept and so is -5. An animation
    // outside its range keeps the default 8. An empty network list ends parsing at once, so the
    // refresh of 5 beside it is not read; a reply without a list goes on. Text is cut at the first
    // character that isn't a digit: "1e3" gives 1, "0x1F" gives 0 and "3e1" gives 3. A network is
    // dropped when it has no id or no known adapter, and other entries of the list still count.
    const ConfigCase cases[] = {
        {"refresh just below the cut", R"({"ad_networks":[{}],"settings":{"refresh":29999}})", 29999, 8, 0,
         0},
        {"refresh at the cut", R"({"ad_networks":[{}],"settings":{"refresh":30000}})", 0, 8, 0, 0},
        {"refresh as text", R"({"settings":{"refresh":"45"}})", 45, 8, 0, 0},
        {"negative refresh", R"({"settings":{"refresh":-5}})", -5, 8, 0, 0},
        {"animation out of range", R"({"settings":{"ad_transition_anim":9}})", 60, 8, 0, 0},
        {"animation below range", R"({"settings":{"ad_transition_anim":-1}})", 60, 8, 0, 0},
        {"animation as text", R"({"settings":{"ad_transition_anim":"3"}})", 60, 3, 0, 0},
        {"empty network list ends parsing",
         R"({"ad_networks":[],"ad_type":"banner","settings":{"refresh":5}})", 60, 8, 0, 0},
        // Text is read as the decimal integer it begins with, held to 32 bits.
        {"refresh as text with a fraction", R"({"settings":{"refresh":" +45.9s"}})", 45, 8, 0, 0},
        {"refresh with an exponent", R"({"settings":{"refresh":"1e3"}})", 1, 8, 0, 0},
        {"refresh in hexadecimal", R"({"settings":{"refresh":"0x1F"}})", 0, 8, 0, 0},
        {"refresh not a number", R"({"settings":{"refresh":"inf"}})", 0, 8, 0, 0},
        {"refresh beyond 32 bits", R"({"settings":{"refresh":"-99999999999"}})", -2147483648.0, 8, 0, 0},
        {"animation with an exponent", R"({"settings":{"ad_transition_anim":"3e1"}})", 60, 3, 0, 0},
        {"ad type names", R"({"ad_type":"interstitial"})", 60, 8, 100, 0},
        {"the name of type 0 reads as 0", R"({"ad_type":"invalid"})", 60, 8, 0, 0},
        {"ad type not a string", R"({"ad_type":4})", 60, 8, 0, 0},
        {"unknown adapters are left out",
         R"({"ad_networks":[{"id":"a","adapters":["NSFileManager"]},{"id":"b","adapters":["X","ADNMAdapterAdNetAds"]},"x"]})",
         60, 8, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = ADNMacros::readJson(c.json);
        ASSERT_TRUE(json);
        ADNMConfig config("slot", *json);
        EXPECT_EQ(config.refreshInterval, c.refresh);
        EXPECT_EQ(config.bannerAnimationType, c.animation);
        EXPECT_EQ(config.adType, c.adType);
        EXPECT_EQ(config.adNetworkConfigs.size(), c.networks);
    }
}

// Nothing a reply can hold makes a configuration unusable: a setting of the wrong kind keeps its
// default, and a reply without networks stops reading and still counts as read.
TEST(AdnMConfig, parsingAnswersWhetherTheConfigIsUsable) {
    struct Case {
        const char* name;
        const char* json;
        double refresh;
        int animation;
        int adType;
        // Stays unset when parsing stops before it gets there, which tells an early end from a
        // reply that was read through.
        std::optional<std::string> qdata;
    };
    const Case cases[] = {
        {"whole reply",
         R"({"ad_networks":[{"id":"n","adapters":["ADNMAdapterAdNetAds"]}],"ad_type":"mrec",)"
         R"("settings":{"refresh":"45","ad_transition_anim":2},"qdata":"Q"})",
         45, 2, 2, "Q"},
        {"empty network list", R"({"ad_networks":[],"settings":{"refresh":5},"qdata":"Q"})", 60, 8, 0, {}},
        {"settings of the wrong kinds", R"({"settings":{"refresh":[1],"ad_transition_anim":{}},"qdata":"Q"})",
         60, 8, 0, "Q"},
        {"settings not an object", R"({"settings":"refresh","qdata":"Q"})", 60, 8, 0, "Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = ADNMacros::readJson(c.json);
        ASSERT_TRUE(json);
        // Begins with an empty object, so the configuration holds its defaults and what
        // parseConfig() changes can be seen.
        ADNMConfig config("slot", platform::Value(platform::Dictionary{}));
        ADNMError error;
        // True even for the empty network list: ending early is not an error, and the error object
        // keeps code 0.
        EXPECT_TRUE(config.parseConfig(*json, &error));
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(config.refreshInterval, c.refresh);
        EXPECT_EQ(config.bannerAnimationType, c.animation);
        EXPECT_EQ(config.adType, c.adType);
        EXPECT_EQ(config.qdata, c.qdata);

        // The load path reads the same way and stays quiet about a usable reply.
        platform::LogCapture capture;
        ADNMConfig loaded("slot", *json);
        EXPECT_FALSE(capture.contains("Could not parse this config"));
        EXPECT_EQ(loaded.refreshInterval, c.refresh);
        EXPECT_EQ(loaded.qdata, c.qdata);
    }
    ADNMConfig config("slot", platform::Value(platform::Dictionary{}));
    ADNMError error;
    EXPECT_TRUE(config.parseSettingsConfig(platform::Dictionary{{"refresh", platform::Value("x")}}, &error));
    // Text is an accepted kind, so "x" is read, as 0. The default of 60 is kept only for values of
    // the wrong kind.
    EXPECT_EQ(config.refreshInterval, 0.0);
}

TEST(AdnMConfig, networkObjects) {
    ADNMError error;
    // A numeric id becomes text, 42 giving "42", and the first adapter the registry knows is
    // taken: "Nope" is skipped for the one after it.
    auto numbered = ADNMAdNetworkConfig::withDictionary(
        *ADNMacros::readJson(R"({"id":42,"data":"abc","adapters":["Nope","ADNMAdapterAdNetAds"]})"), &error);
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->nid, "42");
    EXPECT_EQ(numbered->pubId(), "abc");
    EXPECT_EQ(numbered->adapterClass, "ADNMAdapterAdNetAds");
    // This object has no adapters either, yet the error is about the id: the id is checked first.
    EXPECT_FALSE(ADNMAdNetworkConfig::withDictionary(*ADNMacros::readJson(R"({"data":"abc"})"), &error));
    EXPECT_EQ(error.description, "Ad network config has no network id");
    EXPECT_FALSE(ADNMAdNetworkConfig::withDictionary(*ADNMacros::readJson(R"({"id":[1]})"), &error));
    EXPECT_EQ(error.description, "Ad network config has invalid network id");
    EXPECT_FALSE(ADNMAdNetworkConfig::withDictionary(
        *ADNMacros::readJson(R"({"id":"x","adapters":["NSObject"]})"), &error));
    // Here the id is good and no adapter is known, which has a code of its own.
    EXPECT_EQ(error.code, 30);
}

TEST(AdnMConfig, descriptionsNameTheObjectItsSettingsAndNetworks) {
    auto json = ADNMacros::readJson(
        R"({"ad_networks":[{"id":"n1","data":{"a":"1","b":2},"adapters":["ADNMAdapterAdNetAds"]},)"
        R"({"id":"n2","data":"pub","adapters":["ADNMAdapterAdNetAds"]}],)"
        R"("ad_type":"banner","settings":{"refresh":45},"qdata":"Q"})");
    ASSERT_TRUE(json);
    ADNMConfig config("slot", *json);
    ASSERT_EQ(config.adNetworkConfigs.size(), 2u);
    // A dictionary is written pair by pair with a blank after each, the last one included; plain
    // text, as in the next network, is written as it stands.
    EXPECT_EQ(config.adNetworkConfigs[0].description(), "nid:n1 adapter:ADNMAdapterAdNetAds data:{a:1 b:2 }");
    EXPECT_EQ(config.adNetworkConfigs[1].description(), "nid:n2 adapter:ADNMAdapterAdNetAds data:pub");
    const std::string text = config.description();
    // The object's address differs from run to run, so the test looks at the text around it and
    // not at the whole description.
    EXPECT_TRUE(text.starts_with("<ADNMConfig: 0x")) << text;
    EXPECT_NE(text.find(">:\nqdata:Q adTypeString:bannerrefresh:45.000000 transition:8 ad_networks:"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("nid:n2 adapter:ADNMAdapterAdNetAds data:pub"), std::string::npos) << text;
}

TEST_F(AdnMediationTest, aFailingNetworkRollsOverToTheNextThatFills) {
    // Network 1 fails and network 2 fills, so the impression below has to name 2.
    mediate(networks({"TestFail", "TestFill"}));
    EXPECT_EQ(loader().state(), 6);
    EXPECT_TRUE(loader().isMediating());
    runFor(1.0);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    EXPECT_EQ(ScriptedAdapter::asked, 2);
    EXPECT_EQ(m_server.countFor("/imp"), 1u);
    // A failure on the way is no no-fill as long as some network delivers.
    EXPECT_EQ(m_server.countFor("/nofill"), 0u);
    auto requests = m_server.requests();
    auto ad = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/ad"; });
    ASSERT_NE(ad, requests.end());
    EXPECT_NE(ad->query.find("seq_num=1"), std::string::npos);
    auto imp = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/imp"; });
    ASSERT_NE(imp, requests.end());
    // The first 47 characters end right after "seq_num", so the order of the parameters is checked
    // but not the number that follows.
    EXPECT_EQ(imp->query.substr(0, 47), "slotname=slot-1&ad_network_id=2&qdata=Q&seq_num");
}

// Each failure while networks remain probes the ad server and rolls over once it is reachable,
// a network failing during the roll-over too: its own probe carries the cycle on.
TEST_F(AdnMediationTest, aNetworkFailingDuringARollOverRollsOverAgain) {
    const std::pair<const char*, std::string> cases[] = {
        {"a later failure", networks({"TestFail", "TestFail", "TestFill"})},
        {"a failure at once", networks({"TestFail", "TestFailAtOnce", "TestFill"})},
    };
    for (const auto& [name, config] : cases) {
        SCOPED_TRACE(name);
        m_banner.reset();
        // Lets what the old slot left queued run out before the listener and the counter are
        // cleared, so that it can't leak into the next case.
        settle();
        m_listener = {};
        ScriptedAdapter::asked = 0;
        mediate(config);
        runFor(5.0);
        // In the second case network 1 fails a turn later and its probe rolls over to network 2.
        // That one fails while it is being asked, needs a probe of its own, and network 3 fills.
        EXPECT_EQ(ScriptedAdapter::asked, 3);
        EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    }
}

TEST_F(AdnMediationTest, whenEveryNetworkFailsTheApplicationHearsErrorSevenOnce) {
    mediate(networks({"TestFail", "TestFail"}));
    runFor(1.0);
    // One error for the whole cycle, not one for each network that failed.
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{7});
    // Networks that were asked and failed are not a no-fill of the configuration.
    EXPECT_EQ(m_server.countFor("/nofill"), 0u);
    EXPECT_FALSE(loader().isMakingRequest());
}

TEST_F(AdnMediationTest, aNetworkThatNeverAnswersIsGivenUpAfterItsTime) {
    // The silent network comes first, so the one that fills is reached only by giving up on it.
    mediate(networks({"TestSilent", "TestFill"}));
    runFor(ADNMAdManager::kAnswerTimeout - 1);
    EXPECT_TRUE(m_listener.events.empty());
    runFor(2);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    // The silent network's adapter is asked again in the next cycle, not left out for ever.
    auto* unit = loader().adMediationGlue()->gadmAdUnit();
    ASSERT_TRUE(unit);
    // The abandoned connector must not stay behind as pending after the cycle has ended.
    EXPECT_EQ(unit->adManager().pendingConnectorCount(), 0u);
}

// The hand-off asks the networks before the slot counts as shown; a listener that drops the
// banner when they all fail at once leaves the hand-off to finish safely.
TEST_F(AdnMediationTest, aListenerMayDropTheBannerWhenTheHandOffFailsAtOnce) {
    DroppingListener dropping;
    dropping.owner = &m_banner;
    banner().setDelegate(&dropping);
    dropping.loader = loader().weak_from_this();
    // No adapter is registered under this name, so no network is left to ask and the failure comes
    // inside the hand-off, not a turn later.
    mediate(R"({"ad_networks":[{"id":"a","adapters":["NSFileManager"]}],"ad_type":"banner",)"
            R"("settings":{"refresh":30}})");
    EXPECT_FALSE(m_banner);
    EXPECT_EQ(dropping.errorCodes, std::vector<int>{ADNRequestError::kMediationError});
    // State 4 is the fetch still in progress: the listener is called before the slot moves on to
    // 6.
    EXPECT_EQ(dropping.stateWhenHeard, 4);
    EXPECT_TRUE(dropping.loaderLivedOn);
    EXPECT_TRUE(dropping.loader.expired());
}

TEST_F(AdnMediationTest, replyWithNoUsableNetworkIsANoFill) {
    mediate(R"({"ad_networks":[{"id":"a","adapters":["NSFileManager"]}],"ad_type":"banner"})");
    runFor(1.0);
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{7});
    // Here the configuration had nothing to ask, which is a no-fill; networks that were asked and
    // failed send no such ping.
    EXPECT_EQ(m_server.countFor("/nofill"), 1u);
}

// A banner configuration's interval is taken as it stands above the 4.9 s floor, however long,
// and the slot loads again when it has passed; 30000 s or more reads as none.
TEST_F(AdnMediationTest, refreshFollowsTheConfigurationAboveTheFloor) {
    struct Case {
        const char* refresh;
        const char* type;
        // For a banner, 4 lies under the 4.9 second floor and gives none, while 5 is kept. 3601 is
        // kept too: the 3600 second cap on the refresh header of plain ads does not apply here. An
        // interstitial gets no refresh at any interval tried.
        double seconds; // the refresh scheduled; 0: none
    } cases[] = {
        {"4", "banner", 0},        {"5", "banner", 5},         {"60", "banner", 60},
        {"3599", "banner", 3599},  {"3600", "banner", 3600},   {"3601", "banner", 3601},
        {"7200", "banner", 7200},  {"29999", "banner", 29999}, {"30000", "banner", 0},
        {"60", "interstitial", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refresh) + " " + c.type);
        m_banner.reset();
        mediate(networks({"TestFill"}, c.type, c.refresh));
        ASSERT_EQ(loader().state(), 6);
        EXPECT_EQ(loader().isReloadScheduled(), c.seconds > 0);
        EXPECT_EQ(loader().reloadSeconds(), c.seconds);
        // With no reload scheduled there is no moment to wait for.
        if (c.seconds == 0)
            continue;
        // One second before the interval ends the ad still stands; the second after that starts
        // the new load, up to its hidden page.
        runFor(c.seconds - 1);
        EXPECT_EQ(loader().state(), 6);
        runFor(1);
        EXPECT_EQ(loader().state(), 3) << "the refresh's new load";
    }
}

// A reply that holds no JSON object mediates with the configuration's defaults, as an empty
// object does: nothing to ask, nothing heard, and the slot comes back after the default minute.
TEST_F(AdnMediationTest, aReplyWithoutAJsonObjectKeepsTheDefaultsAndRefreshes) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"empty object", "{}"},
        {"not JSON", "{this is not json"},
        {"an array", "[1, 2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        m_listener = BannerListener();
        // The networks of a reply without an object are none, so the slot counts as mediating with
        // nothing to show.
        mediate(c.body);
        EXPECT_EQ(loader().state(), 6);
        EXPECT_TRUE(loader().isMediating());
        EXPECT_EQ(loader().reloadSeconds(), 60);
        EXPECT_TRUE(m_listener.events.empty());
        runFor(59);
        EXPECT_EQ(loader().state(), 6);
        runFor(1);
        EXPECT_EQ(loader().state(), 3) << "the refresh's new load";
        EXPECT_TRUE(banner().hasAutoRefreshed());
    }
}

TEST_F(AdnMediationTest, aClickOnTheMediatedBannerIsReportedOncePerAnswer) {
    m_server.reply("/inner", {200, "<a href='/landing'>go</a>", "text/html", {}});
    m_server.reply("/landing", {200, "<p>landing</p>", "text/html", {}});
    ADNMAdapterAdNetAds* adapter = builtInAdapterShowing("/inner");
    ASSERT_TRUE(adapter);
    ADNWebView* ad = adapter->banner()->webView();
    ASSERT_TRUE(ad);
    ad->pageNavigates(m_server.address() + "/landing"); // the page by itself: no click
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/clk"), 0u);
    // Each of two taps opens the browser, but one click ping is sent for the network's one answer.
    for (int click = 0; click < 2; ++click) {
        ad->tapLink(m_server.address() + "/landing"); // the user's tap opens the browser
        runFor(1.0);
        EXPECT_EQ(ADNViewController::presentedCount(), 1u);
        // Closes the browser so that the next tap finds none open and the count of 1 holds in both
        // passes.
        ADNViewController::relinquishAll();
        settle();
    }
    EXPECT_EQ(m_server.countFor("/imp"), 1u);
    EXPECT_EQ(m_server.countFor("/clk"), 1u);
}

TEST_F(AdnMediationTest, aClosedMediatedScreenIsReportedAsDismissed) {
    mediate(networks({"TestFill"}));
    runFor(1.0);
    auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    // The network reports two steps and the application hears three: the connector's dismissal is
    // passed on as willDismiss followed by didDismiss.
    connector->adapterWillPresentFullScreenModal(*connector->adapter());
    connector->adapterDidDismissFullScreenModal(*connector->adapter());
    EXPECT_EQ(m_listener.events,
              (std::vector<std::string>{"received", "willPresent", "willDismiss", "didDismiss"}));
}

TEST_F(AdnMediationTest, aContainerTakenOutOfTheBannerIsReplacedByOneThatShows) {
    mediate(networks({"TestFill"}));
    runFor(1.0);
    ADNMToADNGlue& glue = *loader().adMediationGlue();
    auto* first = dynamic_cast<ADNMView*>(glue.gadmAdUnit());
    ASSERT_TRUE(first && loader().adView());
    platform::LogCapture capture;
    // A second request while the container is still in the banner reuses it and logs nothing.
    glue.requestAd();
    EXPECT_EQ(glue.gadmAdUnit(), first); // still shown: kept
    EXPECT_FALSE(capture.contains("gadmAdUnit"));

    // Once it is out of the banner, the glue can't use the container it still holds: it logs that
    // and builds another, placed in the ad view under the same tag.
    first->removeFromSuperview();
    glue.requestAd();
    auto* second = dynamic_cast<ADNMView*>(glue.gadmAdUnit());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->superview(), loader().adView());
    EXPECT_EQ(second->tag(), ADNMView::kContainerTag);
    EXPECT_TRUE(capture.contains("<AdNet> gadmAdUnit is not nil but is not a tagged subview of ADNBanner."));
    runFor(1.0);
    // The new container goes through the networks itself and gets an ad of its own.
    EXPECT_TRUE(second->currentAd());
}

TEST_F(AdnMediationTest, answersOfAnotherAdapterAreDropped) {
    mediate(networks({"TestSilent"}));
    auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    // It is built on the real connector but is not the adapter that connector made. The connector
    // must compare the two, or a stray answer would be shown as this network's.
    ScriptedAdapter stranger(*connector, ScriptedAdapter::Fill);
    platform::View strangerView;
    connector->adapterDidReceiveAdView(stranger, &strangerView);
    settle();
    EXPECT_TRUE(m_listener.events.empty());
}

TEST_F(AdnMediationTest, theBuiltInAdapterDoesNotMediateAgain) {
    mediate(networks({"ADNMAdapterAdNetAds"}));
    auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    auto* adapter = dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter());
    ASSERT_TRUE(adapter && adapter->banner());
    ADNObjectPrivate& inner = adapter->banner()->loader();
    // The network's "data" value from the configuration becomes the inner slot's ad unit.
    EXPECT_EQ(inner.adUnitID, "pub");
    ASSERT_TRUE(inner.buildAdWebView());
    // The mediated network's server answers with mediation again.
    m_server.reply("/inner", {200, networks({"ADNMAdapterAdNetAds"}), "application/json", {}});
    inner.buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/inner") +
        "&type=gwhirl");
    runFor(1.0);
    // The reply names the same built-in adapter again, so taking it up would nest slot in slot.
    // The inner slot refuses it, the only network has thereby failed, and the outer listener hears
    // error 7.
    EXPECT_FALSE(inner.isMediating());
    EXPECT_EQ(m_listener.errorCodes, std::vector<int>{7});
}

TEST_F(AdnMediationTest, theBuiltInAdapterServesTheNetworkWithTheSdksOwnBanner) {
    m_server.reply("/inner", {200, "<p>mediated</p>", "text/html", {}});
    ADNMAdapterAdNetAds* adapter = builtInAdapterShowing("/inner");
    ASSERT_TRUE(adapter);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    EXPECT_EQ(adapter->banner()->webView()->html(), "<p>mediated</p>");
    // On screen: the mediated banner inside the container inside the slot's own banner.
    runFor(0.1);
    // Looked up by its tag from the outer banner, which shows that the container really is in that
    // banner's view tree.
    auto* container = dynamic_cast<ADNMView*>(banner().viewWithTag(ADNMView::kContainerTag));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->currentAd(), adapter->banner());
    EXPECT_EQ(adapter->banner()->superview(), container);
}

TEST_F(AdnMediationTest, sequenceNumbersCountAcrossRequestsAndPings) {
    EXPECT_EQ(ADNMSharedContext::getSeqNumAndIncrement(), "1");
    EXPECT_EQ(ADNMSharedContext::getSeqNumAndIncrement(), "2");
}

} // namespace

#include "ads/adnet/ADNRequestError.h"
#include "ads/adnet/ADNSettings.h"
#include "platform/net/Reachability.h"

namespace {

TEST_F(AdnMediationTest, withoutANetworkThereIsNoRollOver) {
    // Saved because the flags are the device's and not the test's; they are put back in each pass
    // before the first check that could leave the test.
    const uint32_t flags = platform::Reachability::deviceFlags();
    // No network at all, and one that must first be connected by hand.
    for (uint32_t unreachable : {0u, 0x6u}) {
        SCOPED_TRACE(unreachable);
        m_banner.reset();
        settle();
        m_listener = {};
        ScriptedAdapter::asked = 0;
        platform::Reachability::setDeviceFlags(unreachable); // the test's own server still answers
        mediate(networks({"TestFail", "TestFill"}));
        runFor(1.0);
        platform::Reachability::setDeviceFlags(flags);
        // The second network would fill, but the roll-over to it needs a reachable ad server, so
        // only the first one is asked.
        EXPECT_EQ(ScriptedAdapter::asked, 1);
        EXPECT_EQ(m_listener.errorCodes, std::vector<int>{7});
        auto* unit = loader().adMediationGlue()->gadmAdUnit();
        ASSERT_TRUE(unit && unit->adManager().lastError);
        EXPECT_EQ(unit->adManager().lastError->code, 130);
        EXPECT_EQ(unit->adManager().lastError->description, "No network connection for rollover");
        // No probe may stay behind to start a roll-over after the cycle has already failed.
        EXPECT_FALSE(unit->adManager().rollOverReachability());
    }
}

TEST(AdnMReachability, theProbeDecidesOnTheFlags) {
    // The pairs show what each bit decides. 0x40000 without 0x2 is unreachable. 0x6 fails where
    // 0x40006 passes, because the cellular bit excuses the need to connect. 0xe passes and 0x1e
    // does not, as someone would have to step in; in 0x12 that bit doesn't matter, since there is
    // nothing to connect.
    const std::pair<uint32_t, bool> cases[] = {
        {0x0, false},    {0x40000, false}, // not reachable at all
        {0x2, true},     {0x40006, true},  // cellular, even when it must connect
        {0x6, false},    {0x16, false},    // must connect, and not simply on traffic
        {0xe, true},     {0x1e, false},    // on traffic, unless someone must step in
        {0x4000e, true}, {0x12, true},
    };
    for (auto [flags, reachable] : cases)
        EXPECT_EQ(ADNMNetworkReachabilityWrapper::isReachable(flags), reachable) << std::hex << flags;
}

// Records the probe's reports in order and can destroy the probe from inside one.
struct ProbeListener : ADNMNetworkReachabilityDelegate {
    void reachabilityNotReachable(ADNMNetworkReachabilityWrapper&) override { heard.push_back("not"); }
    void reachabilityBecameReachable(ADNMNetworkReachabilityWrapper&) override {
        heard.push_back("reachable");
        // Resets the test's own pointer, so the probe is destroyed while it is still calling this
        // method. It must not touch itself after the report.
        if (dropOnReport)
            dropOnReport->reset();
    }
    std::vector<std::string> heard;
    std::unique_ptr<ADNMNetworkReachabilityWrapper>* dropOnReport = nullptr;
};

TEST_F(AdnMediationTest, theProbeReportsItsOwnHostOnly) {
    // Without a host name there is nothing to probe, so no object is made.
    EXPECT_FALSE(ADNMNetworkReachabilityWrapper::reachabilityWithHostname("", nullptr));
    ProbeListener listener;
    auto probe = ADNMNetworkReachabilityWrapper::reachabilityWithHostname("ads.example.com", &listener);
    ASSERT_TRUE(probe);
    probe->gotCallback(nullptr, 0); // another reference's report
    EXPECT_TRUE(listener.heard.empty());
    ASSERT_TRUE(probe->scheduleInCurrentRunLoop());
    // A probe is scheduled once at a time; the second attempt is refused and the first stays in
    // force.
    EXPECT_FALSE(probe->scheduleInCurrentRunLoop());
    listener.dropOnReport = &probe; // a delegate may let the probe go in its report
    runFor(0.1);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"reachable"});
    EXPECT_FALSE(probe);
    probe = ADNMNetworkReachabilityWrapper::reachabilityWithHostname("ads.example.com", &listener);
    ASSERT_TRUE(probe->scheduleInCurrentRunLoop());
    ASSERT_TRUE(probe->unscheduleFromCurrentRunLoop());
    // The report would have come in this turn. The count stays at 1 because the probe was
    // unscheduled before the loop ran.
    runFor(0.1);
    EXPECT_EQ(listener.heard.size(), 1u);
    probe = ADNMNetworkReachabilityWrapper::reachabilityWithHostname("ads.example.com", &listener);
    ASSERT_TRUE(probe->scheduleInCurrentRunLoop());
    // Takes the pointer by reference: it stops the probe and also empties the caller's pointer, so
    // no report can follow.
    ADNMNetworkReachabilityWrapper::unscheduleAndRelease(probe);
    EXPECT_FALSE(probe);
    ADNMNetworkReachabilityWrapper::unscheduleAndRelease(probe); // nothing left to stop
    runFor(0.1);
    EXPECT_EQ(listener.heard.size(), 1u);
}

// A roll-over asked for on another thread runs on the main one, unless its manager has gone by
// then (under ASan a use of the freed manager would be reported).
TEST_F(AdnMediationTest, aRollOverFromAnotherThreadWaitsForTheMainLoopAndItsManager) {
    std::vector<std::string> pings;
    ADNMAdManager::overrideTrackURLWithBlock(
        [&pings](ADNMAdManager&, const std::string& url) { pings.push_back(url); });
    // With no network left, a roll-over ends in the no-fill ping.
    auto config = std::make_shared<ADNMConfig>("slot", platform::Dictionary{});
    auto manager = std::make_unique<ADNMAdManager>(nullptr, config, nullptr);
    // join() makes sure that rollOver() has returned before the check, so an empty list means the
    // work is still waiting for the main loop and not that the thread was slow.
    std::thread([&] { manager->rollOver(); }).join();
    EXPECT_TRUE(pings.empty()) << "not on the calling thread";
    runFor(0.1);
    EXPECT_EQ(pings.size(), 1u);

    std::thread([&] { manager->rollOver(); }).join();
    // Destroyed between the request and the loop's next turn. The queued roll-over must notice and
    // do nothing, so the count stays at 1.
    manager.reset();
    runFor(0.1);
    EXPECT_EQ(pings.size(), 1u);
    // The block refers to the local list of pings and has to be removed before that list is gone.
    ADNMAdManager::overrideTrackURLWithBlock(nullptr);
}

TEST_F(AdnMediationTest, networksAreAskedInTheReplysOrderEachOnce) {
    mediate(networks({"TestFill", "TestFill", "TestFill"}));
    runFor(1.0);
    ADNMAdManager& manager = loader().adMediationGlue()->gadmAdUnit()->adManager();
    for (const char* expected : {"2", "3"}) {
        // Looking at the next network does not use it up: the request that follows goes to the
        // same one.
        const ADNMAdNetworkConfig* next = manager.nextNetworkCfgByPriority();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->nid, expected);
        manager.makeAdRequest();
        ASSERT_TRUE(manager.currConnector());
        EXPECT_EQ(manager.currConnector()->networkConfig().nid, expected);
    }
    // After the last network there is nothing to return; the list does not start over.
    EXPECT_FALSE(manager.nextNetworkCfgByPriority());
}

TEST_F(AdnMediationTest, aNewRequestDropsTheRollOverItWasWaitingFor) {
    mediate(networks({"TestFill", "TestFill", "TestFill"}));
    runFor(1.0);
    ASSERT_EQ(ScriptedAdapter::asked, 1);
    ADNMAdManager& manager = loader().adMediationGlue()->gadmAdUnit()->adManager();
    manager.checkAdManagerReachability();
    ASSERT_TRUE(manager.rollOverReachability());
    manager.makeAdRequest();
    // The request asks the next network itself. If the probe lived on, its roll-over would ask the
    // third one too and the count below would be 3.
    EXPECT_FALSE(manager.rollOverReachability());
    runFor(1.0);
    EXPECT_EQ(ScriptedAdapter::asked, 2); // the probe's roll-over never came

    // A probe that cannot be made fails the cycle.
    const std::string server = ADNSettings::shared().serverAddress;
    // An empty address gives the probe no host, so it can't be made. The address is put back
    // before any check can leave the test.
    ADNSettings::shared().serverAddress.clear();
    manager.checkAdManagerReachability();
    ADNSettings::shared().serverAddress = server;
    EXPECT_FALSE(manager.rollOverReachability());
    ASSERT_TRUE(manager.lastError);
    EXPECT_EQ(manager.lastError->code, 130);
    EXPECT_EQ(manager.lastError->description, "Failed network reachability test");
}

TEST_F(AdnMediationTest, anInstalledBlockSendsTheMetricPings) {
    mediate(networks({"TestFill"}));
    runFor(1.0);
    ADNMAdManager& manager = loader().adMediationGlue()->gadmAdUnit()->adManager();
    std::vector<std::string> sent;
    ADNMAdManager::overrideTrackURLWithBlock([&](ADNMAdManager& from, const std::string& url) {
        // The block is installed for all managers, so it is told which one the ping comes from.
        EXPECT_EQ(&from, &manager);
        sent.push_back(url);
    });
    manager.reportNoFill();
    ADNMAdManager::overrideTrackURLWithBlock(nullptr);
    runFor(1.0);
    // The block replaces the manager's own fetch: the URL reaches the block and the server sees
    // nothing.
    EXPECT_EQ(m_server.countFor("/nofill"), 0u);
    ASSERT_EQ(sent.size(), 1u);
    // The sequence number depends on what was sent before, so the text is compared up to its "="
    // only.
    EXPECT_NE(sent[0].find("/nofill?slotname=slot-1&qdata=Q&seq_num="), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("&session_id=" + std::to_string(ADNMSharedContext::sessionId()) + "&"),
              std::string::npos);
    manager.reportNoFill(); // the manager's own fetch again
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/nofill"), 1u);

    EXPECT_FALSE(manager.isIgnoringAutoRefreshTimer());
    manager.ignoreAutoRefreshTimer();
    EXPECT_TRUE(manager.isIgnoringAutoRefreshTimer());
    manager.doNotIgnoreAutoRefreshTimer();
    EXPECT_FALSE(manager.isIgnoringAutoRefreshTimer());
}

TEST(AdnMConfig, adTypeNames) {
    EXPECT_EQ(ADNMConfig::stringFromAdType(0), "invalid");
    EXPECT_EQ(ADNMConfig::stringFromAdType(5), "skyscraper");
    EXPECT_EQ(ADNMConfig::stringFromAdType(100), "interstitial");
    // A number without a name gives an empty string, while 0 has a name, "invalid".
    EXPECT_EQ(ADNMConfig::stringFromAdType(6), "");
    EXPECT_EQ(ADNMConfig::adTypeFromString(platform::Value("invalid")), 0);
    EXPECT_EQ(ADNMConfig::adTypeFromString(platform::Value("mrec")), 2);
}

// As a platform error it keeps its domain, code and text, and leaves out what it was not given.
TEST(AdnMError, fromUserInfoAndAsAPlatformError) {
    auto bare = ADNMError::errorWithCode(30, ADNMError::UserInfo{});
    EXPECT_EQ(bare.code, 30);
    // Equality covers the whole error, so a description or cause that was not given must not
    // appear as an invented one.
    EXPECT_EQ(bare.toError(), (platform::Error{30, "", ADNMError::kDomain}));

    auto full = ADNMError::errorWithCode(130, ADNMError::UserInfo{"No network connection for rollover",
                                                                  platform::Error{-1009, "offline", "net"}});
    platform::Error error = full.toError();
    EXPECT_EQ(error.code, 130);
    EXPECT_EQ(error.domain, ADNMError::kDomain);
    EXPECT_EQ(error.message, "No network connection for rollover");
    // The description appears twice, as the message and under the localized key. The error behind
    // it has a field of its own and is not in the map.
    EXPECT_EQ(error.userInfo, (std::map<std::string, std::string>{{ADNMError::kLocalizedDescriptionKey,
                                                                   "No network connection for rollover"}}));
    ASSERT_TRUE(error.underlyingError);
    EXPECT_EQ(*error.underlyingError, (platform::Error{-1009, "offline", "net"}));
}

// A connection made not to start asks nothing until it is started.
TEST(AdnMConnectionFactory, aConnectionMadeNotToStartWaitsForStart) {
    // Counts every callback alike, so zero means complete silence and one means a single outcome.
    struct Delegate : ADNConnectionDelegate {
        int events = 0;
        // The comma counts the call and then answers true, which lets the request go on.
        bool willSendRequest(const std::string&, const ADNHTTPResponse&) override { return ++events, true; }
        void didReceiveResponse(const ADNHTTPResponse&) override { ++events; }
        void didReceiveData(const std::string&) override { ++events; }
        void didFinishLoading() override { ++events; }
        void didFailWithError(const platform::Error&) override { ++events; }
    } delegate;
    // A private address other than the ad server's is refused as soon as the request goes out.
    ADNHTTPRequest request{"http://127.0.0.1:9/never", {}, 5.0};
    auto connection =
        ADNMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(request, delegate, false);
    ASSERT_TRUE(connection);
    // Time enough for a connection that had started by itself to report its refusal.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(delegate.events, 0);
    connection->start();
    // Runs the loop for at most 100 turns of 0.05, so five seconds, and stops at the first event.
    for (int turn = 0; turn < 100 && delegate.events == 0; ++turn)
        platform::RunLoop::main().runFor(0.05);
    // The refusal is the one thing the delegate hears: no response, data or end comes with it.
    EXPECT_EQ(delegate.events, 1);

    // A second delegate, so that the count of the started connection isn't mixed up with the
    // first. This connection is made to start by itself and needs no start().
    Delegate started;
    auto atOnce = ADNMConnectionFactory::sharedFactory()->connectionWithRequest(request, started);
    for (int turn = 0; turn < 100 && started.events == 0; ++turn)
        platform::RunLoop::main().runFor(0.05);
    EXPECT_EQ(started.events, 1);
}

TEST(AdnMError, carriesItsDomainAndTheErrorBehindIt) {
    auto plain = ADNMError::errorWithCode(120, "No more ad networks to request");
    EXPECT_STREQ(plain.domain(), ADNMError::kDomain);
    // Mediation errors carry another domain than request errors, so equal code numbers of the two
    // kinds can be told apart.
    EXPECT_STRNE(plain.domain(), ADNRequestError::kDomain.data());
    EXPECT_FALSE(plain.underlyingError);
    auto wrapped =
        ADNMError::errorWithCode(130, "Failed network reachability test", platform::Error{-1009, "offline"});
    ASSERT_TRUE(wrapped.underlyingError);
    EXPECT_EQ(*wrapped.underlyingError, (platform::Error{-1009, "offline"}));
    EXPECT_EQ(wrapped.description, "Failed network reachability test");
}

} // namespace

namespace {

TEST_F(AdnMediationTest, aRandomTransitionRunsOnlyWhenTheNetworkAcceptsIt) {
    struct Case {
        const char* name;
        bool accepted;
        // While a transition runs, the old and the new banner are both in the container; a refused
        // one swaps them at once and leaves one.
        size_t bannersRightAfter;
    } cases[] = {{"accepted", true, 2}, {"refused", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_banner.reset();
        ScriptedAdapter::animationOK = c.accepted;
        mediate(R"({"ad_networks":[{"id":1,"data":"pub","adapters":["TestFill"]}],"ad_type":"banner",)"
                R"("settings":{"ad_transition_anim":8}})");
        runFor(1.0);
        auto* container = dynamic_cast<ADNMView*>(loader().adMediationGlue()->gadmAdUnit());
        ASSERT_TRUE(container && container->currentAd());
        platform::View next{platform::Rect{0, 0, 320, 50}};
        container->transitionToView(&next);
        EXPECT_EQ(container->subviews().size(), c.bannersRightAfter);
        // The new banner counts as current from the start of the transition, not from its end.
        EXPECT_EQ(container->currentAd(), &next);
        runFor(ADNMView::kTransitionDuration);
        // When the duration has passed the old banner is out in both cases.
        EXPECT_EQ(container->subviews(), std::vector<platform::View*>{&next});
    }
}

} // namespace

namespace {

TEST_F(AdnMediationTest, theBuiltInAdaptersBannerIsMadeAtTheContainersSize) {
    // Set before the load, since the container takes its size from the banner and the inner banner
    // takes its own from the container.
    banner().setFrame({0, 0, 300, 250}); // a medium-rectangle slot
    mediate(networks({"ADNMAdapterAdNetAds"}, "mrec"));
    auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->containerViewBounds(), (platform::Rect{0, 0, 300, 250}));
    auto* adapter = dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter());
    ASSERT_TRUE(adapter && adapter->banner());
    EXPECT_EQ(adapter->banner()->frame(), (platform::Rect{0, 0, 300, 250}));
    EXPECT_EQ(adapter->actualAdSize(), (platform::Size{300, 250}));
    EXPECT_EQ(adapter->publisherId(), connector->publisherId());
    // The built-in adapter accepts all three transitions tried, so none of them falls back to a
    // plain swap.
    for (int transition : {0, 1, 7})
        EXPECT_TRUE(connector->askAdapterIsBannerAnimationOK(transition));
    ASSERT_TRUE(adapter->banner()->loader().buildAdWebView());
    const std::string& page = adapter->banner()->loader().buildAdWebView()->html();
    // The size has to reach the inner slot's hidden page as well, because that page's parameters
    // decide what ad is asked for.
    EXPECT_NE(page.find(R"("ad_frame":{"h":250,"w":300,"x":0,"y":0})"), std::string::npos) << page;
}

TEST_F(AdnMediationTest, theConnectorHandsTheAdapterTheSlotsUserData) {
    ADNRequest request;
    request.setKeywords({"running", "shoes"});
    request.gender = 2;
    request.birthday = platform::Date::fromUnixTime(0);
    request.setLocationWithLatitude(48.8584f, 2.2945f, 12.5f);
    // The steps of mediate() are written out here, as that helper loads without a request and
    // would lose this data.
    banner().loadRequest(&request);
    settle();
    m_server.reply("/ad", {200, networks({"TestSilent"}), "application/json", {}});
    answerWithAdURL("/ad", "gwhirl");
    auto* connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->userKeywords(), (std::vector<std::string>{"running", "shoes"}));
    EXPECT_EQ(connector->userGender(), 2);
    EXPECT_EQ(connector->userBirthday(), platform::Date::fromUnixTime(0));
    EXPECT_TRUE(connector->userHasLocation());
    // As coarse as the ad request sends it.
    EXPECT_FLOAT_EQ(connector->userLatitude(), 48.9f);
    EXPECT_FLOAT_EQ(connector->userLongitude(), 2.3f);
    EXPECT_FLOAT_EQ(connector->userLocationAccuracyInMeters(), ADNLocation::kCoarseRadius);
    // The text shows the rounded floats with six decimals, and the float nearest to 48.9 prints as
    // 48.900002.
    EXPECT_EQ(connector->userLocationDescription(), "48.900002,2.300000");
    EXPECT_EQ(connector->containerViewBounds(), (platform::Rect{0, 0, 320, 50}));

    m_banner.reset();
    mediate(networks({"TestSilent"})); // a request with nothing in it
    // The earlier connector went with its banner, so the pointer has to be fetched again.
    connector = loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    ASSERT_TRUE(connector);
    EXPECT_TRUE(connector->userKeywords().empty());
    EXPECT_FALSE(connector->userHasLocation());
    EXPECT_EQ(connector->userLatitude(), 0.0f);
    EXPECT_EQ(connector->userLocationDescription(), "");
}

} // namespace

#include "ads/adnet/ADNMAdUnits.h"

#include <algorithm>
#include <thread>

namespace {

// Notes each failure, from a banner or an interstitial unit, as the flag it came with. The length
// of the list is therefore the number of failures reported.
struct HeardFailures : ADNMDelegate {
    platform::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
    std::string gadmApplicationKey() override { return "slot"; }
    void gadmDidFailToReceiveAd(ADNMAdUnit&, bool usingBackup) override { heard.push_back(usingBackup); }
    void gadmDidFailToReceiveInterstitial(ADNMAdUnit&, bool usingBackup) override {
        heard.push_back(usingBackup);
    }
    std::vector<bool> heard;
};

TEST_F(AdnMediationTest, bothUnitsRecordWhileTheApplicationIsInactive) {
    auto config = std::make_shared<ADNMConfig>("slot", platform::Value(platform::Dictionary{}));
    HeardFailures delegate;
    ADNMView container({0, 0, 320, 50}, config, &delegate);
    ADNMInterstitial interstitial(config, &delegate);
    auto& application = platform::Application::shared();
    EXPECT_FALSE(container.appInactive() || interstitial.appInactive());
    // Both units follow the application's own notifications; nothing is called on them directly.
    application.resignActive();
    EXPECT_TRUE(container.appInactive());
    EXPECT_TRUE(interstitial.appInactive());
    application.becomeActive();
    EXPECT_FALSE(container.appInactive() || interstitial.appInactive());

    // The container's own switches and last error are its manager's.
    container.ignoreNewAdRequests();
    // The switch is set on the container and read from the manager too, to show that there is one
    // flag and not two copies.
    EXPECT_TRUE(container.isIgnoringNewAdRequests() && container.adManager().isIgnoringNewAdRequests());
    container.doNotIgnoreNewAdRequests();
    EXPECT_FALSE(container.isIgnoringNewAdRequests());
    container.notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
    interstitial.notifyDelegateOfErrorWithCode(130, "No network connection for rollover");
    ASSERT_TRUE(container.lastError() && interstitial.lastError());
    EXPECT_EQ(container.lastError()->code, 120);
    EXPECT_EQ(interstitial.lastError()->code, 130);

    // An error handed over whole keeps the error behind it.
    const platform::Error cause{-1009, "offline"};
    // The casts give both units their common base type, so they can share one list and the same
    // checks.
    for (ADNMAdUnit* unit : {static_cast<ADNMAdUnit*>(&container), static_cast<ADNMAdUnit*>(&interstitial)}) {
        unit->notifyDelegateOfError(ADNMError::errorWithCode(130, "Failed network reachability test", cause));
        const auto& error = unit->adManager().lastError;
        ASSERT_TRUE(error && error->underlyingError);
        EXPECT_EQ(error->code, 130);
        EXPECT_EQ(*error->underlyingError, cause);
    }
    // Four entries: one for each unit by code and one for each by a whole error, none of them with
    // a backup.
    EXPECT_EQ(delegate.heard, (std::vector<bool>{false, false, false, false}));
}

// A network may answer on a thread of its own: the container shows the banner, pings and tells
// its delegate on the main thread, and not at all when it is gone by then.
TEST_F(AdnMediationTest, anAnswerFromAnotherThreadIsHandledOnTheMainOne) {
    // Declared outside the loop, because a container keeps a bare pointer to it after showing it.
    platform::View shown{platform::Rect{0, 0, 320, 50}};
    for (bool containerGoesFirst : {false, true}) {
        SCOPED_TRACE(containerGoesFirst);
        m_banner.reset();
        settle();
        m_listener = {};
        mediate(networks({"TestSilent"}));
        auto* container = dynamic_cast<ADNMView*>(loader().adMediationGlue()->gadmAdUnit());
        ASSERT_TRUE(container);
        auto* connector = container->adManager().currConnector();
        ASSERT_TRUE(connector && connector->adapter());
        std::thread network(
            [connector, &shown] { connector->adapterDidReceiveAdView(*connector->adapter(), &shown); });
        // After join() the network's call has returned, so what the next lines find unchanged is
        // waiting for the main loop.
        network.join();
        EXPECT_EQ(container->numAdsLoaded(), 0u); // nothing yet on the network's thread
        EXPECT_TRUE(container->adManager().isRequesting());
        if (containerGoesFirst) {
            m_banner.reset(); // the unit goes with its loader before the main loop turns
            settle();
            // The answer was queued when the container was destroyed. It must find that out and
            // tell no one.
            EXPECT_TRUE(m_listener.events.empty());
            continue;
        }
        settle();
        EXPECT_EQ(container->numAdsLoaded(), 1u);
        EXPECT_EQ(container->currentAd(), &shown);
        EXPECT_FALSE(container->adManager().isRequesting());
        EXPECT_EQ(m_listener.events, std::vector<std::string>{"received"});
    }
    // The container still refers to the local view, so the slot goes while that view exists.
    m_banner.reset();
    settle();
}

// A banner request that finds an interstitial unit says so before it replaces it.
TEST_F(AdnMediationTest, aBannerRequestReplacingAnInterstitialUnitSaysSo) {
    mediate(networks({"TestSilent"}, "interstitial"));
    ADNMToADNGlue* glue = loader().adMediationGlue();
    ASSERT_TRUE(glue && dynamic_cast<ADNMInterstitial*>(glue->gadmAdUnit()));
    auto json = ADNMacros::readJson(networks({"TestSilent"}));
    ASSERT_TRUE(json);
    // The unit still is the interstitial made for the old configuration. The new one asks for a
    // banner, and the mismatch shows at the next request.
    glue->setConfig(std::make_shared<ADNMConfig>("slot-1", *json));
    platform::LogCapture capture;
    glue->requestAd();
    EXPECT_TRUE(capture.contains("<AdNet> gadmAdUnit is not nil but is not a tagged subview of ADNBanner."));
    EXPECT_TRUE(dynamic_cast<ADNMView*>(glue->gadmAdUnit()));
}

// One network served by the built-in adapter.
std::optional<ADNMAdNetworkConfig> builtInNetwork() {
    // The caller checks the result for a value; no error object is passed, as the reason for a
    // failure isn't needed here.
    return ADNMAdNetworkConfig::withDictionary(
        platform::Dictionary{
            {"id", "n"}, {"data", "pub"}, {"adapters", platform::Array{"ADNMAdapterAdNetAds"}}},
        nullptr);
}

// The connector asks its delegate for each piece of the user's data on its own, and finds a
// network's parameters under the adapter's name in the delegate's mediation parameters.
TEST_F(AdnMediationTest, theConnectorAsksTheDelegateForEachPieceOfUserData) {
    struct UserData : HeardFailures {
        std::vector<std::string> userKeywords() override { return {"trail"}; }
        // Points into this delegate's own member, so the pointer is good until the location is
        // next replaced.
        const ADNLocation* userLocation() override { return location ? &*location : nullptr; }
        std::optional<platform::Date> userBirthday() override { return platform::Date::fromUnixTime(86400); }
        int32_t userGender() override { return 1; }
        std::optional<platform::Dictionary> additionalMediationParameters() override { return mediation; }
        std::optional<ADNLocation> location;
        std::optional<platform::Dictionary> mediation;
    } delegate;
    auto config = std::make_shared<ADNMConfig>("slot", platform::Value(platform::Dictionary{}));
    ADNMView container({0, 0, 320, 50}, config, &delegate);
    auto network = builtInNetwork();
    ASSERT_TRUE(network);
    // Made directly on the container, without a manager's cycle, so the test can question it
    // without any network being asked.
    ADNMAdNetworkConnectorImpl connector(&delegate, container, config, *network);
    EXPECT_EQ(connector.userKeywords(), std::vector<std::string>{"trail"});
    EXPECT_EQ(connector.userBirthday(), platform::Date::fromUnixTime(86400));
    EXPECT_EQ(connector.userGender(), 1);

    struct Case {
        const char* name;
        std::optional<ADNLocation> location;
        // True when the place has coordinates. A place given as text has a description but counts
        // as no location, and its latitude reads as 0.
        bool precise;
        std::optional<platform::Dictionary> mediation;
        std::optional<platform::Dictionary> parameters;
    };
    const platform::Dictionary own{{"k", "v"}};
    // Parameters are found under "AdNetAds", the built-in adapter's entry. An entry of another
    // network is not used, and an own entry that isn't a dictionary counts as none.
    const Case cases[] = {
        {"nothing", std::nullopt, false, std::nullopt, std::nullopt},
        {"coordinates, own entry", ADNLocation::withLatitude(10, 20, 5), true,
         platform::Dictionary{{"AdNetAds", own}, {"Other", platform::Dictionary{}}}, own},
        {"described place, entry not a dictionary", ADNLocation::withDescription("Paris"), false,
         platform::Dictionary{{"AdNetAds", "v"}}, std::nullopt},
        {"another network's entry only", std::nullopt, false, platform::Dictionary{{"Other", own}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same connector serves all cases while the delegate's answers change, so it has to
        // ask anew each time and can't keep an earlier answer.
        delegate.location = c.location;
        delegate.mediation = c.mediation;
        EXPECT_EQ(connector.userHasLocation(), c.precise);
        EXPECT_EQ(connector.userLocationDescription(), c.location ? c.location->description() : "");
        EXPECT_EQ(connector.userLatitude() != 0.0f, c.precise);
        EXPECT_EQ(connector.additionalParameters(), c.parameters);
    }
}

// In test mode the built-in adapter's request names this phone as its one test device, and the
// simulator exactly as "Simulator".
TEST_F(AdnMediationTest, theBuiltInAdaptersTestDeviceIsThisPhone) {
    struct TestModeDelegate : HeardFailures {
        bool gadmTestMode() override { return testMode; }
        bool testMode = true;
    } delegate;
    auto config = std::make_shared<ADNMConfig>("slot", platform::Value(platform::Dictionary{}));
    ADNMView container({0, 0, 320, 50}, config, &delegate);
    auto network = builtInNetwork();
    ASSERT_TRUE(network);
    ADNMAdNetworkConnectorImpl connector(&delegate, container, config, *network);
    // The connector makes its adapter when it is built, so the adapter is there before any ad is
    // asked for.
    auto* adapter = dynamic_cast<ADNMAdapterAdNetAds*>(connector.adapter());
    ASSERT_TRUE(adapter);
    auto& device = platform::Device::current();
    // The device object is shared by the process. The model is changed for the cases and put back
    // at the end.
    const std::string saved = device.model;
    struct Case {
        const char* machine;
        bool testMode;
        // Outside test mode the request names no test devices at all, even on a simulator's
        // machine name.
        std::optional<std::vector<std::string>> devices;
    } cases[] = {
        {"i386", true, std::vector<std::string>{"Simulator"}},
        {"x86_64", true, std::vector<std::string>{"Simulator"}},
        {"iPhone4,1", true, std::vector<std::string>{ADNIdentifierUtilities::deviceIdentifierOrSimulator()}},
        {"i386", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        device.model = c.machine;
        delegate.testMode = c.testMode;
        // setupRequest() reads the mode and the machine each time it is called, so one adapter
        // serves all cases.
        EXPECT_EQ(adapter->setupRequest().testDevices, c.devices);
    }
    device.model = saved;
}

} // namespace
