#include "AdvertTest.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

// The advert, tracking and rich-media services may move what they serve: each GET follows a
// redirect to this machine (another name of it stands for an https host), and what it finds there
// is the answer. A redirect to plain http off the machine is not followed, and the tracker's POST
// goes nowhere but the address given.

// The fetch whose answer is a redirect; the others answer as a working service would.
enum class Moved { State, Track, MessageId, Message, BlockId, Block, Picture, Ad, Beacon, Ping };

// Where the redirect points: the same path and query on another peer.
enum class Target { thisMachine, offTheMachine };

class AdvertRedirectTest : public ListeningAdvertTest<AdvertListener> {
protected:
    void TearDown() override {
        RTAdsTrack::reset();
        ListeningAdvertTest::TearDown();
    }

    // The path of each fetch, and how a working service answers it there (the fragment picks
    // among the queries of one path).
    struct Route {
        Moved fetch;
        const char* path;
        const char* fragment;
        AdvertPeer::Answer answer;
    };
    std::vector<Route> routes() const {
        const std::string ad =
            R"(<response><status>SUCCESS</status><ad type="img"><link>http://ads.test/i.png</link>)"
            R"(<action target="http://shop.test/x"/></ad><beacon>)" +
            peer.address() + "/beacon</beacon></response>";
        return {
            {Moved::State, "/track/state.php", "", {200, R"({"status":200,"enabled":true})"}},
            {Moved::Track, "/track/track.php", "", {200, R"({"status":200})"}},
            {Moved::Message,
             "/json/",
             "",
             {200,
              R"([{"title":"Hello","text":"Run more","yesbuttontext":"Show","yesbuttonlink":"/promo/42",)"
              R"("nobuttontext":"Later"}])"}},
            {Moved::MessageId,
             "/json/",
             "onlyid=1",
             {200, R"([{"id_ad":"9","min_runs":0,"min_days_of_use":0}])"}},
            {Moved::Block,
             "/json/",
             "ad_type=3",
             {200,
              R"({"id_adblock":"b1","adverts":[{"id_ad":"1","title":"T","text":"X","yesbuttonlink":"/buy",)"
              R"("image_portraite":"/img/p.png"}]})"}},
            {Moved::BlockId, "/json/", "ad_type=3&onlyid=1", {200, R"([{"id_adblock":"b1"}])"}},
            {Moved::Picture, "/img/p.png", "", {200, "PORTRAIT", 0.0, "image/png"}},
            {Moved::Ad, "/oapi/reqAd.jsp", "", {200, ad, 0.0, "text/xml"}},
            {Moved::Beacon, "/beacon", "", {200, ""}},
            {Moved::Ping, "/oapi/dl.jsp", "", {200, ""}},
        };
    }

    AdvertPeer& target(Target where) { return where == Target::thisMachine ? m_elsewhere : m_offTheMachine; }
    std::string targetAddress(Target where) const {
        return where == Target::thisMachine ? m_elsewhere.address("localhost") : m_offTheMachine.address();
    }

    // Every peer answers as a working service; the service answers `moved` with `status` and a
    // Location on the target. Returns the moved fetch's path.
    std::string answer(Moved moved, int status, Target where) {
        std::string path;
        for (AdvertPeer* each : {&peer, &m_elsewhere, &m_offTheMachine}) {
            each->forget();
            for (const Route& route : routes())
                each->answer(route.path, route.answer, route.fragment);
        }
        for (const Route& route : routes())
            if (route.fetch == moved) {
                AdvertPeer::Answer redirect{status, "moved", 0.0, "text/plain"};
                redirect.redirectTo = targetAddress(where);
                peer.answer(route.path, redirect, route.fragment);
                path = route.path;
            }
        return path;
    }

    // The portrait picture the block stored, or what is missing.
    static std::string storedPortrait() {
        auto adverts = RTAdvertService::getAdverts();
        if (adverts.size() != 1 || adverts[0].portraitImage.empty())
            return "no portrait";
        auto bytes = platform::readFile(adverts[0].portraitImage);
        return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : "unreadable portrait";
    }

    // What the client made of its answers, in words.
    std::string outcome(Moved moved) {
        switch (moved) {
        case Moved::State:
        case Moved::Track:
            RTAdsTrack::track();
            settle();
            return peer.seen("/track/track.php").empty() ? "not posted" : "posted";
        case Moved::MessageId:
        case Moved::Message:
            return messageCheck(listener);
        case Moved::BlockId:
        case Moved::Block:
        case Moved::Picture: {
            std::string check = advertCheck(listener);
            return check == "downloaded" ? check + ", " + storedPortrait() : check;
        }
        case Moved::Ad:
        case Moved::Beacon: {
            const std::vector<RMReceivedBanner> heard = loadOneBanner();
            if (heard.size() != 1)
                return "heard: " + std::to_string(heard.size());
            return "status " + std::to_string(heard[0].status) + " code " +
                   std::to_string(heard[0].errorCode);
        }
        case Moved::Ping: {
            platform::UserDefaults::standard().removeObjectForKey("RMStartResult");
            RMDownloadTrack ping;
            ping.sendPingToRMServer();
            settle();
            return platform::UserDefaults::standard().boolForKey("RMStartResult") ? "remembered"
                                                                                  : "not remembered";
        }
        }
        return {};
    }

    AdvertPeer m_elsewhere;
    AdvertPeer m_offTheMachine{"127.0.0.2"};
};

TEST_F(AdvertRedirectTest, eachFetchFollowsARedirectOnThisMachineAndNoneLeavesItInTheClear) {
    struct Case {
        const char* name;
        Moved moved;
        int status;
        Target where;
        const char* outcome;
        bool reached; // the target was asked for the moved path
    };
    using enum Target;
    const Case cases[] = {
        {"state query, 302", Moved::State, 302, thisMachine, "posted", true},
        {"message id, 302", Moved::MessageId, 302, thisMachine, "message Hello", true},
        {"message, 301", Moved::Message, 301, thisMachine, "message Hello", true},
        {"block id, 303", Moved::BlockId, 303, thisMachine, "downloaded, PORTRAIT", true},
        {"block, 308", Moved::Block, 308, thisMachine, "downloaded, PORTRAIT", true},
        {"picture, 301", Moved::Picture, 301, thisMachine, "downloaded, PORTRAIT", true},
        {"picture, 302", Moved::Picture, 302, thisMachine, "downloaded, PORTRAIT", true},
        {"picture, 307", Moved::Picture, 307, thisMachine, "downloaded, PORTRAIT", true},
        {"picture, 308", Moved::Picture, 308, thisMachine, "downloaded, PORTRAIT", true},
        {"rich-media ad, 302", Moved::Ad, 302, thisMachine, "status 0 code 0", true},
        {"beacon, 302", Moved::Beacon, 302, thisMachine, "status 0 code 0", true},
        {"download ping, 302", Moved::Ping, 302, thisMachine, "remembered", true},

        // Plain http off the machine is never reached; the fetch fails as without an answer.
        {"picture, 302 off the machine", Moved::Picture, 302, offTheMachine,
         "13 Advert portrait image parse error", false},
        {"message id, 302 off the machine", Moved::MessageId, 302, offTheMachine, "no message", false},
        {"rich-media ad, 302 off the machine", Moved::Ad, 302, offTheMachine, "status 1 code 2", false},
        {"download ping, 302 off the machine", Moved::Ping, 302, offTheMachine, "not remembered", false},
        // The tracker's post carries the installation id: posted to its address alone.
        {"tracking post, 307", Moved::Track, 307, thisMachine, "posted", false},
        {"tracking post, 302", Moved::Track, 302, thisMachine, "posted", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a service never seen: no message handed over, no block stored.
        std::filesystem::remove(RTAdvertService::getLastMessagePath());
        std::filesystem::remove_all(RTAdvertService::getAdvertPath());
        const std::string path = answer(c.moved, c.status, c.where);
        EXPECT_EQ(outcome(c.moved), c.outcome);
        EXPECT_EQ(!target(c.where).seen(path).empty(), c.reached);
    }
}
