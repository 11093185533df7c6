/*
 * Checks call by call what the engine puts on the wire (method, path, query or form fields,
 * content type, signature) and which events and items come back. The tests are mostly tables whose
 * rows hold a lambda making one call; `run` performs it, and the last request the peer recorded is
 * compared with the row. The fixture's engine signs with a good token, so tests of unsigned or
 * wrongly signed requests replace that token first. Calls lacking a required argument must leave
 * the peer's request count and the engine's connections untouched.
 */
#include "platform/foundation/Log.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"
#include "tests/sharing/share/TwitterEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace sharetest {
namespace {

using KWTwitterEngineCallsTest = TwitterEngineTest;

TEST_F(KWTwitterEngineCallsTest, eachCallReachesItsEndpointSignedWithItsParameters) {
    struct Case {
        const char* what;
        Call call;
        const char* method;
        // For a GET this includes the query, so it also pins the order of the parameters and shows
        // which were left out. In the POST rows it is the bare path.
        const char* target;
        // The number of items the reader delivers for the peer's answer, checked as part of the
        // event text, such as "statuses:2".
        size_t items;
        // The default suits the status calls, so only rows with another kind of reply name theirs.
        const char* kind = "statuses";
    };
    // The number of arguments picks the overload: getHomeTimeline(10, 20, 2, 50) gives since id,
    // maximum id, page and count, while (10, 2, 50) skips the maximum. Zeros are dropped from the
    // query, but a cursor of -1 is sent. The largest 64-bit id must be printed unsigned, as a
    // signed print would give -1. In a user name "/" and "?" become %2F and %3F, so the name
    // cannot add a path segment or start a query.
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
        // The short forms ask for no maximum id (nor, where they take none, a since id or count).
        {"home, short", [](KWTwitterEngine& e) { return e.getHomeTimeline(10, 2, 50); }, "GET",
         "/1/statuses/home_timeline.xml?since_id=10&page=2&count=50", 2},
        {"followed, short", [](KWTwitterEngine& e) { return e.getFollowedTimeline(3, 0, 4); }, "GET",
         "/1/statuses/friends_timeline.xml?since_id=3&count=4", 2},
        {"a user's timeline, short", [](KWTwitterEngine& e) { return e.getUserTimelineFor("ann", 3, 1, 0); },
         "GET", "/1/statuses/user_timeline/ann.xml?since_id=3&page=1", 2},
        {"replies by page", [](KWTwitterEngine& e) { return e.getReplies(2); }, "GET",
         "/1/statuses/replies.xml?page=2", 2},
        {"replies, short", [](KWTwitterEngine& e) { return e.getReplies(5, 0, 9); }, "GET",
         "/1/statuses/replies.xml?since_id=5&count=9", 2},
        {"messages, short", [](KWTwitterEngine& e) { return e.getDirectMessages(4, 2); }, "GET",
         "/1/direct_messages.xml?since_id=4&page=2", 2, "messages"},
        {"sent messages, short", [](KWTwitterEngine& e) { return e.getSentDirectMessages(4, 2); }, "GET",
         "/1/direct_messages/sent.xml?since_id=4&page=2", 1, "messages"},
        // A path is escaped where a URL cannot hold it, and only there.
        {"a path with a blank",
         [](KWTwitterEngine& e) {
             // The path is handed over ready-made, so its slashes must stay as separators while
             // the blank becomes %20. A user name differs: there the slash is escaped too.
             return e._sendRequestWithMethod("GET", "statuses/user_timeline/a b.xml", {}, std::nullopt, 4,
                                             kwtwitter::kResponseStatuses);
         },
         "GET", "/1/statuses/user_timeline/a%20b.xml", 2},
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
    // The peer's list keeps growing through the loop, so the size must rise by exactly one per
    // call. A hidden retry or an extra request would show here.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the whole event list ties the reader to the call: the right endpoint read by
        // the wrong parser would give another kind or count.
        EXPECT_EQ(run(c.call), (Events{"started", "succeeded",
                                       std::string(c.kind) + ":" + std::to_string(c.items), "finished"}));
        const std::vector<SocialPeer::Received> got = peer.received();
        ASSERT_EQ(got.size(), ++seen);
        EXPECT_EQ(got.back().method, c.method);
        EXPECT_EQ(got.back().target, c.target);
        EXPECT_TRUE(got.back().signatureValid);
    }
}

// The three forms of a status update: a position goes only when it lies on the globe.
TEST_F(KWTwitterEngineCallsTest, aStatusUpdateSendsItsPositionOnlyWhenOnTheGlobe) {
    using Fields = std::map<std::string, std::string>;
    // Comparisons with NaN are false, so a check that just rejects values beyond a limit would let
    // it pass. Two rows make sure it does not.
    const double nan = std::nan("");
    struct Case {
        const char* what;
        Call call;
        // Compared as a whole map, so a stray coordinate fails the row just as a missing one does.
        Fields fields;
    };
    // The limits themselves count as on the globe, so 90 and -180 are sent. One bad coordinate
    // drops both: with latitude 90.5 the good longitude 0.0 stays out as well. Coordinates are
    // written with eight decimals, so -1.5 arrives as "-1.50000000".
    const Case cases[] = {
        {"text only", [](auto& e) { return e.sendUpdate("hi"); }, {{"status", "hi"}}},
        {"a reply",
         [](auto& e) { return e.sendUpdate("hi", 7); },
         {{"status", "hi"}, {"in_reply_to_status_id", "7"}}},
        {"the globe's corner",
         [](auto& e) { return e.sendUpdate("hi", 90.0, -180.0); },
         {{"status", "hi"}, {"lat", "90.00000000"}, {"long", "-180.00000000"}}},
        {"past the pole", [](auto& e) { return e.sendUpdate("hi", 90.5, 0.0); }, {{"status", "hi"}}},
        {"no latitude", [nan](auto& e) { return e.sendUpdate("hi", nan, 0.0); }, {{"status", "hi"}}},
        {"no longitude", [nan](auto& e) { return e.sendUpdate("hi", 0.0, nan); }, {{"status", "hi"}}},
        {"all of it",
         [](auto& e) { return e.sendUpdate("hi", 18446744073709551615ull, -1.5, 2.25); },
         {{"status", "hi"},
          {"in_reply_to_status_id", "18446744073709551615"},
          {"lat", "-1.50000000"},
          {"long", "2.25000000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.call), (Events{"started", "succeeded", "statuses:1", "finished"}));
        const SocialPeer::Received got = peer.received().back();
        EXPECT_EQ(got.target, "/1/statuses/update.xml");
        // These updates are signed, so no "source" field is expected; it belongs to unsigned
        // posts.
        EXPECT_EQ(got.fields, c.fields);
        EXPECT_TRUE(got.signatureValid);
    }
}

// Unsigned, a POST's form ends with the client's source: joined with "&" to any body given,
// an empty one included.
TEST_F(KWTwitterEngineCallsTest, theSourceFollowsAGivenBody) {
    // Dropping the token makes the request unsigned, which is the condition for the source to be
    // added.
    engine->setAccessToken(std::nullopt);
    struct Case {
        // Absent and empty are different inputs: with no body the form starts at "source=", while
        // an empty body still gets the joining "&" in front of it.
        std::optional<std::string> body;
        const char* sent;
    };
    const Case cases[] = {
        {std::nullopt, "source=kwtwitterengine"},
        {std::string(), "&source=kwtwitterengine"},
        {std::string("location=home"), "location=home&source=kwtwitterengine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // The events are not looked at, since what counts here is the body that was sent and not
        // how the peer answered it.
        run([&c](KWTwitterEngine& e) {
            return e._sendRequestWithMethod("POST", "account/update_location.xml", {}, c.body, 24,
                                            kwtwitter::kResponseOneUser);
        });
        // Calling back() on an empty list is undefined, so a request that was not sent has to stop
        // the test here.
        ASSERT_FALSE(peer.received().empty());
        EXPECT_EQ(peer.received().back().body, c.sent);
    }
}

// A required text that is empty is still given: only an absent one stops the call.
TEST_F(KWTwitterEngineCallsTest, anEmptyArgumentIsSentAsItIs) {
    struct Case {
        const char* what;
        Call call;
        const char* target;
        // The peer collects query and form parameters in the same map, so the rows for GET calls
        // list theirs both here and in the target.
        std::map<std::string, std::string> fields;
    };
    // In the list row the owner goes into the path while the empty name stays a form field, so the
    // map holds the name alone.
    const Case cases[] = {
        {"e-mail",
         [](auto& e) { return e.getUserInformationForEmail(""); },
         "/1/users/show.xml?email=",
         {{"email", ""}}},
        {"friendship",
         [](auto& e) { return e.isUser("", "bob"); },
         "/1/friendships/exists.xml?user_a=&user_b=bob",
         {{"user_a", ""}, {"user_b", "bob"}}},
        {"list name",
         [](auto& e) { return e.createListForUser("walker", "", {}); },
         "/1/walker/lists.xml",
         {{"name", ""}}},
        {"message",
         [](auto& e) { return e.sendDirectMessage("", "ann"); },
         "/1/direct_messages/new.xml",
         {{"text", ""}, {"user", "ann"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = peer.received().size();
        // Rules out a refusal by the engine and nothing more, because the peer may answer an empty
        // value with success or with an error.
        EXPECT_NE(run(c.call), Events{"not sent"});
        ASSERT_EQ(peer.received().size(), before + 1);
        EXPECT_EQ(peer.received().back().target, c.target);
        EXPECT_EQ(peer.received().back().fields, c.fields);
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
    // Both rows must end with the same target, "?count=5", so the type entry changes the header
    // and leaves no trace in the query.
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
        // The signature covers the request's parameters, so a type taken out of the query but
        // still signed as a parameter would be rejected by the peer.
        EXPECT_TRUE(got.signatureValid);
    }
}

TEST_F(KWTwitterEngineCallsTest, repliesArriveTypedAndMissingArgumentsSendNothing) {
    // The 139 letters and one character of two UTF-16 units make 141, one more than fits.
    EXPECT_EQ(
        run([](auto& e) { return e.sendDirectMessage(std::string(139, 'a') + "\xF0\x9F\x98\x80", "ann"); }),
        (Events{"started", "succeeded", "messages:1", "finished"}));
    // The pair that would cross the 140-unit cut goes whole.
    EXPECT_EQ(peer.received().back().fields.at("text"), std::string(139, 'a'));
    EXPECT_EQ(peer.received().back().fields.at("user"), "ann");

    EXPECT_EQ(run([](auto& e) { return e.getRateLimitStatus(); }),
              (Events{"started", "succeeded", "misc:1", "finished"}));
    // The items of the latest run are kept in replyItems, so this has to be read before the next
    // run. The count arrives converted to an integer.
    EXPECT_EQ(replyItems.front().at("remaining_hits").asInteger(), 147);

    // Without a name the call is still valid, unlike the user information call further down, which
    // needs one.
    EXPECT_EQ(run([](auto& e) { return e.getFriendIDsFor(std::nullopt, -1); }),
              (Events{"started", "succeeded", "graph:1", "finished"}));
    EXPECT_EQ(replyItems.front().at("ids").asArray().size(), 3u);

    const size_t sent = peer.received().size();
    // Called on the engine directly instead of through `run`, since a refused call has no events
    // to collect and its empty return value is the result to check.
    EXPECT_FALSE(engine->getUserInformationFor(std::nullopt));
    EXPECT_FALSE(engine->sendDirectMessage(std::nullopt, "ann"));
    EXPECT_FALSE(engine->sendDirectMessage("hi", std::nullopt));
    // A cursor of 0 stops the call, whereas the run above went out with -1.
    EXPECT_FALSE(engine->getFriendIDsFor("walker", 0));
    // An empty name is refused here although an absent one was accepted above, so the two must not
    // be treated alike.
    EXPECT_FALSE(engine->getFriendIDsFor("", -1));
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    EXPECT_EQ(peer.received().size(), sent);
}

// Each reply that is read says so on the console once; a failed one has nothing to read.
TEST_F(KWTwitterEngineCallsTest, eachReadReplyIsLoggedOnce) {
    auto count = [](const platform::LogCapture& capture) {
        // The lines are kept in a local so that begin and end belong to the same container even if
        // lines() returns a fresh one.
        const auto lines = capture.lines();
        return std::count(lines.begin(), lines.end(), "here at parsingSucceededForRequest");
    };
    platform::LogCapture capture;
    EXPECT_EQ(run([](auto& e) { return e.getRateLimitStatus(); }),
              (Events{"started", "succeeded", "misc:1", "finished"}));
    EXPECT_EQ(count(capture), 1);
    // Drops the line of the successful run; otherwise the second count would be 1 instead of 0.
    capture.clear();
    engine->setAccessToken(OAToken(SocialPeer::kAccessToken, "not-the-secret"));
    EXPECT_EQ(run([](auto& e) { return e.getHomeTimeline(1, 0, 0, 0); }),
              (Events{"started", "failed:401", "finished"}));
    EXPECT_EQ(count(capture), 0);
}

TEST_F(KWTwitterEngineCallsTest, aCallWithAWrongSecretFailsOnce) {
    // The token's key is right and its secret is not, so the request goes out signed and it is the
    // peer that turns it down.
    engine->setAccessToken(OAToken(SocialPeer::kAccessToken, "not-the-secret"));
    // The list is compared whole, so a repeated failure or a late success after the 401 would fail
    // the test.
    EXPECT_EQ(run([](auto& e) { return e.getHomeTimeline(1, 0, 0, 0); }),
              (Events{"started", "failed:401", "finished"}));
}

} // namespace
} // namespace sharetest
