#include "platform/foundation/Log.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"
#include "tests/sharing/share/TwitterEngineFixture.h"

#include <algorithm>
#include <functional>

namespace sharetest {
namespace {

using KWTwitterEngineCallsTest = TwitterEngineTest;

TEST_F(KWTwitterEngineCallsTest, eachCallReachesItsEndpointSignedWithItsParameters) {
    struct Case {
        const char* what;
        Call call;
        const char* method;
        const char* target;
        size_t items;
        const char* kind = "statuses";
    };
    const Case cases[] = {
        {"public", [](KWTwitterEngine& e) { return e.getPublicTimeline(); }, "GET",
         "/1/statuses/public_timeline.xml", 2},
        {"home, all set", [](KWTwitterEngine& e) { return e.getHomeTimeline(10, 20, 2, 50); }, "GET",
         "/1/statuses/home_timeline.xml?since_id=10&max_id=20&page=2&count=50", 2},
        {"followed, zeros left out", [](KWTwitterEngine& e) { return e.getFollowedTimeline(0, 0, 0, 0); },
         "GET", "/1/statuses/friends_timeline.xml", 2},
        {"own timeline", [](KWTwitterEngine& e) { return e.getUserTimelineFor(std::nullopt, 0, 0, 3, 0); },
         "GET", "/1/statuses/user_timeline.xml?page=3", 2},
        {"a name is one segment",
         [](KWTwitterEngine& e) { return e.getUserTimelineFor("a/b?c", 0, 0, 0, 0); }, "GET",
         "/1/statuses/user_timeline/a%2Fb%3Fc.xml", 2},
        {"replies", [](KWTwitterEngine& e) { return e.getReplies(18446744073709551615ull, 0, 0, 0); }, "GET",
         "/1/statuses/replies.xml?since_id=18446744073709551615", 2},
        {"favourites of a user", [](KWTwitterEngine& e) { return e.getFavoriteUpdatesFor("walker", 1); },
         "GET", "/1/favorites/walker.xml?page=1", 2},
        {"one status", [](KWTwitterEngine& e) { return e.getUpdate(4711); }, "GET",
         "/1/statuses/show/4711.xml", 1},
        {"retweet", [](KWTwitterEngine& e) { return e.sendRetweet(4711); }, "POST",
         "/1/statuses/retweet/4711.xml", 1},
        {"delete", [](KWTwitterEngine& e) { return e.deleteUpdate(4711); }, "POST",
         "/1/statuses/destroy/4711.xml", 1},
        {"favourite", [](KWTwitterEngine& e) { return e.markUpdateAsFavorite(4711, true); }, "POST",
         "/1/favorites/create/4711.xml", 1},
        {"unfavourite", [](KWTwitterEngine& e) { return e.markUpdateAsFavorite(4711, false); }, "POST",
         "/1/favorites/destroy/4711.xml", 1},
        {"a user", [](KWTwitterEngine& e) { return e.getUserInformationFor("walker"); }, "GET",
         "/1/users/show/walker.xml", 1, "users"},
        {"credentials", [](KWTwitterEngine& e) { return e.checkUserCredentials(); }, "GET",
         "/1/account/verify_credentials.xml", 1, "users"},
        {"messages", [](KWTwitterEngine& e) { return e.getDirectMessages(0, 0, 0, 20); }, "GET",
         "/1/direct_messages.xml?count=20", 2, "messages"},
        {"a message", [](KWTwitterEngine& e) { return e.sendDirectMessage("hi & bye", "ann"); }, "POST",
         "/1/direct_messages/new.xml", 1, "messages"},
        {"rate limit", [](KWTwitterEngine& e) { return e.getRateLimitStatus(); }, "GET",
         "/1/account/rate_limit_status.xml", 1, "misc"},
        {"friend ids", [](KWTwitterEngine& e) { return e.getFriendIDsFor("walker", -1); }, "GET",
         "/1/friends/ids/walker.xml?cursor=-1", 1, "graph"},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.call), (Events{"started", "succeeded",
                                       std::string(c.kind) + ":" + std::to_string(c.items), "finished"}));
        const std::vector<SocialPeer::Received> got = peer.received();
        ASSERT_EQ(got.size(), ++seen);
        EXPECT_EQ(got.back().method, c.method);
        EXPECT_EQ(got.back().target, c.target);
        EXPECT_TRUE(got.back().signatureValid);
    }
}

// A "Content-Type" among a call's parameters becomes the request's type and is not sent as a
// parameter; without one the type is the form encoding.
TEST_F(KWTwitterEngineCallsTest, aContentTypeParameterSetsTheTypeAndIsLeftOut) {
    struct Case {
        const char* what;
        KWTwitterEngine::Parameters params;
        const char* contentType;
    };
    const Case cases[] = {
        {"given", {{"count", "5"}, {"Content-Type", "text/plain"}}, "text/plain"},
        {"absent", {{"count", "5"}}, "application/x-www-form-urlencoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run([&c](KWTwitterEngine& e) {
                      return e._sendRequestWithMethod("GET", "statuses/public_timeline.xml", c.params,
                                                      std::nullopt, 0, kwtwitter::kResponseStatuses);
                  }),
                  (Events{"started", "succeeded", "statuses:2", "finished"}));
        const SocialPeer::Received got = peer.received().back();
        EXPECT_EQ(got.target, "/1/statuses/public_timeline.xml?count=5");
        EXPECT_EQ(got.contentType, c.contentType);
        EXPECT_TRUE(got.signatureValid);
    }
}

TEST_F(KWTwitterEngineCallsTest, repliesArriveTypedAndMissingArgumentsSendNothing) {
    EXPECT_EQ(
        run([](auto& e) { return e.sendDirectMessage(std::string(139, 'a') + "\xF0\x9F\x98\x80", "ann"); }),
        (Events{"started", "succeeded", "messages:1", "finished"}));
    // The pair that would cross the 140-unit cut goes whole.
    EXPECT_EQ(peer.received().back().fields.at("text"), std::string(139, 'a'));
    EXPECT_EQ(peer.received().back().fields.at("user"), "ann");

    EXPECT_EQ(run([](auto& e) { return e.getRateLimitStatus(); }),
              (Events{"started", "succeeded", "misc:1", "finished"}));
    EXPECT_EQ(replyItems.front().at("remaining_hits").asInteger(), 147);

    EXPECT_EQ(run([](auto& e) { return e.getFriendIDsFor(std::nullopt, -1); }),
              (Events{"started", "succeeded", "graph:1", "finished"}));
    EXPECT_EQ(replyItems.front().at("ids").asArray().size(), 3u);

    const size_t sent = peer.received().size();
    EXPECT_FALSE(engine->getUserInformationFor(std::nullopt));
    EXPECT_FALSE(engine->sendDirectMessage(std::nullopt, "ann"));
    EXPECT_FALSE(engine->sendDirectMessage("hi", std::nullopt));
    EXPECT_FALSE(engine->getFriendIDsFor("walker", 0));
    EXPECT_FALSE(engine->getFriendIDsFor("", -1));
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    EXPECT_EQ(peer.received().size(), sent);
}

// Each reply that is read says so on the console once; a failed one has nothing to read.
TEST_F(KWTwitterEngineCallsTest, eachReadReplyIsLoggedOnce) {
    auto count = [](const platform::LogCapture& capture) {
        const auto lines = capture.lines();
        return std::count(lines.begin(), lines.end(), "here at parsingSucceededForRequest");
    };
    platform::LogCapture capture;
    EXPECT_EQ(run([](auto& e) { return e.getRateLimitStatus(); }),
              (Events{"started", "succeeded", "misc:1", "finished"}));
    EXPECT_EQ(count(capture), 1);
    capture.clear();
    engine->setAccessToken(OAToken(SocialPeer::kAccessToken, "not-the-secret"));
    EXPECT_EQ(run([](auto& e) { return e.getHomeTimeline(1, 0, 0, 0); }),
              (Events{"started", "failed:401", "finished"}));
    EXPECT_EQ(count(capture), 0);
}

TEST_F(KWTwitterEngineCallsTest, aCallWithAWrongSecretFailsOnce) {
    engine->setAccessToken(OAToken(SocialPeer::kAccessToken, "not-the-secret"));
    EXPECT_EQ(run([](auto& e) { return e.getHomeTimeline(1, 0, 0, 0); }),
              (Events{"started", "failed:401", "finished"}));
}

} // namespace
} // namespace sharetest
