/*
 * Runs the Twitter engine against a peer that records requests, and checks both the request sent
 * and what the delegate was told, kept as short strings such as "started" or "failed:500". Most
 * tests are tables of calls passed through the fixture's run, which hands back the events of one
 * call; the three tests about waiting and closing step the run loop themselves. The peer's record
 * grows over a whole test, and a reply set for a path stays until another replaces it, so the
 * order of steps inside a loop matters. The user list parser and the HTTP date helpers are tested
 * directly, with no peer.
 */
#include "platform/foundation/Log.h"
#include "platform/net/URLError.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"
#include "tests/sharing/share/TwitterEngineFixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace sharetest {
namespace {

using Fields = std::map<std::string, std::string>;
using Events = std::vector<std::string>;

// The events of a call that went well, in the order the delegate must see them: success is told
// before the data. The argument is the data event, the kind and the number of objects, so
// ok("users:2") is started, succeeded, users:2, finished.
Events ok(const std::string& data) {
    return {"started", "succeeded", data, "finished"};
}

// Each call: the request the peer saw (method, address with its query, form or query pairs,
// signature) and what the delegate was told.
TEST_F(TwitterEngineTest, eachCatalogueCallReachesItsEndpointSignedWithItsPairs) {
    struct Case {
        const char* what;
        Call call;
        const char* method;
        const char* target;
        Fields fields;
        Events events;
    };
    // The create row expects "x" to be dropped and the other two pairs to be sent. The "&" in the
    // description would split the form body in two if it went out unencoded. The lambda captures
    // this map by reference, so it has to outlive the table.
    const KWTwitterEngine::ListOptions options = {
        {"mode", "private"}, {"description", "up & down"}, {"x", "y"}};
    // Zero page, id and count arguments leave no pair: page 0 gives a bare address and page 2
    // gives ?page=2. A cursor of -1 is sent as it is. An absent user name asks for one's own
    // friends or follower ids, which changes the path. The location row has 29 letters and one
    // character that takes two UTF-16 units, 31 in all; cutting at 30 would halve that character,
    // so it goes entirely and 29 letters remain.
    const Case cases[] = {
        {"featured users",
         [](auto& e) { return e.getFeaturedUsers(); },
         "GET",
         "/1/statuses/featured.xml",
         {},
         ok("users:2")},
        {"own friends",
         [](auto& e) { return e.getRecentlyUpdatedFriendsFor(std::nullopt, 0); },
         "GET",
         "/1/statuses/friends.xml",
         {},
         ok("users:2")},
        {"a user's friends",
         [](auto& e) { return e.getRecentlyUpdatedFriendsFor("ann", 2); },
         "GET",
         "/1/statuses/friends/ann.xml?page=2",
         {{"page", "2"}},
         ok("users:2")},
        {"followers without status",
         [](auto& e) { return e.getFollowersIncludingCurrentStatus(false); },
         "GET",
         "/1/statuses/followers.xml?lite=true",
         {{"lite", "true"}},
         ok("users:2")},
        {"followers with status",
         [](auto& e) { return e.getFollowersIncludingCurrentStatus(true); },
         "GET",
         "/1/statuses/followers.xml",
         {},
         ok("users:2")},
        {"users in bulk",
         [](auto& e) {
             // The last id is the largest unsigned 64-bit value. It would come out as -1 through a
             // signed type and rounded through a double. The commas between the ids stay unencoded
             // in the address.
             return e.getBulkUserInformationFor({1, 2, 18446744073709551615ull});
         },
         "GET",
         "/1/users/lookup.xml?user_id=1,2,18446744073709551615",
         {{"user_id", "1,2,18446744073709551615"}},
         ok("users:2")},
        {"users in bulk, none named",
         [](auto& e) { return e.getBulkUserInformationFor({}); },
         "GET",
         "/1/users/lookup.xml?user_id=",
         {{"user_id", ""}},
         ok("users:2")},
        {"a user by e-mail",
         [](auto& e) { return e.getUserInformationForEmail("ann+x@example.com"); },
         "GET",
         "/1/users/show.xml?email=ann%2Bx%40example.com",
         {{"email", "ann+x@example.com"}},
         ok("users:1")},
        {"follow",
         [](auto& e) { return e.enableUpdatesFor("ann"); },
         "POST",
         "/1/friendships/create/ann.xml",
         {},
         ok("users:1")},
        {"unfollow",
         [](auto& e) { return e.disableUpdatesFor("ann"); },
         "POST",
         "/1/friendships/destroy/ann.xml",
         {},
         ok("users:1")},
        {"notifications on",
         [](auto& e) { return e.enableNotificationsFor("ann"); },
         "POST",
         "/1/notifications/follow/ann.xml",
         {},
         ok("users:1")},
        {"notifications off",
         [](auto& e) { return e.disableNotificationsFor("ann"); },
         "POST",
         "/1/notifications/leave/ann.xml",
         {},
         ok("users:1")},
        {"block",
         [](auto& e) { return e.block("ann"); },
         "POST",
         "/1/blocks/create/ann.xml",
         {},
         ok("users:1")},
        {"unblock",
         [](auto& e) { return e.unblock("ann"); },
         "POST",
         "/1/blocks/destroy/ann.xml",
         {},
         ok("users:1")},
        {"location, cut at 30 units whole",
         [](auto& e) { return e.setLocation(std::string(29, 'z') + "\xF0\x9F\x8F\x94"); },
         "POST",
         "/1/account/update_location.xml",
         {{"location", std::string(29, 'z')}},
         ok("users:1")},
        {"delivery device",
         [](auto& e) { return e.setNotificationsDeliveryMethod("sms"); },
         "POST",
         "/1/account/update_delivery_device.xml",
         {{"device", "sms"}},
         ok("users:1")},
        {"no delivery device is none",
         [](auto& e) { return e.setNotificationsDeliveryMethod(""); },
         "POST",
         "/1/account/update_delivery_device.xml",
         {{"device", "none"}},
         ok("users:1")},
        {"sent messages",
         [](auto& e) { return e.getSentDirectMessages(5, 0, 0, 10); },
         "GET",
         "/1/direct_messages/sent.xml?since_id=5&count=10",
         {{"since_id", "5"}, {"count", "10"}},
         ok("messages:1")},
        {"delete a message",
         [](auto& e) { return e.deleteDirectMessage(7); },
         "POST",
         "/1/direct_messages/destroy/7.xml",
         {},
         ok("messages:1")},
        {"friendship",
         [](auto& e) { return e.isUser("ann", "bob"); },
         "GET",
         "/1/friendships/exists.xml?user_a=ann&user_b=bob",
         {{"user_a", "ann"}, {"user_b", "bob"}},
         ok("misc:1")},
        {"test", [](auto& e) { return e.testService(); }, "GET", "/1/help/test.xml", {}, ok("misc:1")},
        {"downtime",
         [](auto& e) { return e.getDowntimeSchedule(); },
         "GET",
         "/1/help/downtime_schedule.xml",
         {},
         ok("misc:1")},
        {"own follower ids",
         [](auto& e) { return e.getFollowerIDsFor(std::nullopt, -1); },
         "GET",
         "/1/followers/ids.xml?cursor=-1",
         {{"cursor", "-1"}},
         ok("graph:1")},
        {"a user's follower ids",
         [](auto& e) { return e.getFollowerIDsFor("ann", 1300794057949944903ll); },
         "GET",
         "/1/followers/ids/ann.xml?cursor=1300794057949944903",
         {{"cursor", "1300794057949944903"}},
         ok("graph:1")},
        {"lists",
         [](auto& e) { return e.getListsForUser("walker"); },
         "GET",
         "/1/walker/lists.xml",
         {},
         ok("lists:2")},
        {"one list",
         [](auto& e) { return e.getListForUser("walker", 3); },
         "GET",
         "/1/walker/lists/3.xml",
         {},
         ok("lists:1")},
        {"new list, known options only",
         [&](auto& e) { return e.createListForUser("walker", "hikes", options); },
         "POST",
         "/1/walker/lists.xml",
         {{"name", "hikes"}, {"mode", "private"}, {"description", "up & down"}},
         ok("lists:1")},
        {"list update",
         [&](auto& e) {
             // Here the name is an ordinary option, while the create call takes it as an argument
             // of its own.
             return e.updateListForUser("walker", 3, {{"name", "walks"}});
         },
         "POST",
         "/1/walker/lists/3.xml",
         {{"name", "walks"}},
         ok("lists:1")},
        {"end of session reads no body",
         [](auto& e) { return e.endUserSession(); },
         "GET",
         "/1/account/end_session",
         {},
         Events{"started", "succeeded", "finished"}},
    };
    // Number of requests the peer should hold so far. Its record is not cleared between rows, so
    // it grows by one with each of them.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.call), c.events);
        const std::vector<SocialPeer::Received> got = peer.received();
        // Exactly one new request per row: a call that sent nothing or sent twice would break the
        // count. It has to be an ASSERT, because the back() calls below need a non-empty record
        // that ends with this row's request.
        ASSERT_EQ(got.size(), ++seen);
        EXPECT_EQ(got.back().method, c.method);
        EXPECT_EQ(got.back().target, c.target);
        // Compared as a map, so the order of pairs in a form body is free. For a GET the target
        // check above has already fixed the order.
        EXPECT_EQ(got.back().fields, c.fields);
        EXPECT_TRUE(got.back().signatureValid);
        // A POST's pairs are in its form body, so they are signed there and not in the address.
        if (std::string(c.method) == "POST") {
            EXPECT_EQ(got.back().contentType, "application/x-www-form-urlencoded");
        }
    }
    // A finished request must also have left the engine's table, for every row above.
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

// Looks inside the parsed objects, where the catalogue test just counts them. After each run
// replyItems holds the latest reply, so its items have to be checked before the next call.
TEST_F(TwitterEngineTest, repliesReachTheDelegateReadAsTheirKind) {
    // Must exist before the call, or the line logged while the reply is handled would be missed.
    platform::LogCapture capture;
    EXPECT_EQ(run([](auto& e) { return e.getListsForUser("walker"); }), ok("lists:2"));
    const auto lines = capture.lines();
    // Whole lines are compared, so a line with a longer number that starts with 12 would not
    // match.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "response type: 12"), 1);
    // Stops the test here if the reply was not read, since the lines below index into it.
    ASSERT_EQ(replyItems.size(), 2u);
    EXPECT_EQ(replyItems[0].at("name").asString(), "walks");
    EXPECT_EQ(replyItems[0].at("user").asDictionary().at("screen_name").asString(), "walker");
    // The field after the owner belongs to the list again.
    EXPECT_EQ(replyItems[0].at("mode").asString(), "public");
    // This entry is not in the XML; the parser adds it from the request type it is given. Lists
    // carry 38 and follower ids 37, so an item tells which kind of call it came from.
    EXPECT_EQ(replyItems[0].at("source_api_request_type").asInteger(), 38);

    EXPECT_EQ(run([](auto& e) { return e.isUser("ann", "bob"); }), ok("misc:1"));
    // A friendship answer stays text, unlike the protected and following flags of lists, which
    // become booleans.
    EXPECT_EQ(replyItems[0].at("friends").asString(), "true");

    EXPECT_EQ(run([](auto& e) { return e.getFollowerIDsFor("ann", -1); }), ok("graph:1"));
    // A reference into replyItems, valid just until another reply replaces them, so no call may
    // come between here and the last check.
    const platform::Array& ids = replyItems[0].at("ids").asArray();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].asString(), "5");
    EXPECT_EQ(replyItems[0].at("source_api_request_type").asInteger(), 37);
}

TEST(KWTwitterUserListsParserTest, readsEachListWithItsOwner) {
    // The first list has a field after its owner closes, and the second has no owner at all.
    // Together they show that the parser leaves the owner's dictionary at the closing tag and
    // carries nothing over from one list to the next.
    const auto lists = KWTwitterParseUserLists(
        "<lists><list><id>1</id><user><id>9</id><protected>true</protected></user><slug>a</slug></list>"
        "<list><id>2</id><following>false</following></list></lists>",
        38);
    // The result is either the lists or an error; the error is read only when this check fails.
    ASSERT_TRUE(lists) << lists.error().message;
    ASSERT_EQ(lists->size(), 2u);
    EXPECT_EQ((*lists)[0].at("slug").asString(), "a");
    EXPECT_EQ((*lists)[0].at("user").asDictionary().at("protected").asBoolean(), true);
    // The slug follows the closing user tag, so it must not land in the owner's dictionary.
    EXPECT_EQ((*lists)[0].at("user").asDictionary().count("slug"), 0u);
    EXPECT_EQ((*lists)[1].at("following").asBoolean(), false);
    EXPECT_EQ((*lists)[1].at("source_api_request_type").asInteger(), 38);
    // A document that breaks off is an error as a whole, not a shorter list.
    EXPECT_FALSE(KWTwitterParseUserLists("<lists><list>", 38));
}

// RFC 7231's own example date, read and written the same in a zone far from GMT.
TEST(KWTwitterHTTPDateTest, readsAndWritesGmtWhateverTheZone) {
    // The pointer may go stale once setenv changes the variable, so the text is copied first.
    // Afterwards the pointer serves just to tell an unset variable from an empty one.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "Pacific/Auckland", 1);
    ::tzset();
    // In Auckland this moment is 21:49:37, thirteen hours ahead, so any use of local time in
    // either direction would show.
    const platform::Date example = platform::Date::fromUnixTime(784111777);
    EXPECT_EQ(KWTwitterEngine::_HTTPToDate("Sun, 06 Nov 1994 08:49:37 GMT"), example);
    EXPECT_EQ(KWTwitterEngine::_dateToHTTP(example), "Sun, 06 Nov 1994 08:49:37 GMT");
    // This time is past 2147483647, the largest signed 32-bit value, so it also shows that later
    // dates are not cut short.
    EXPECT_EQ(KWTwitterEngine::_dateToHTTP(platform::Date::fromUnixTime(4102444800.0)),
              "Fri, 01 Jan 2100 00:00:00 GMT");
    // The formatter the two go through, with its pattern and the 10.4 behaviour.
    const KWTwitterHTTPDateFormatter formatter = KWTwitterEngine::_HTTPDateFormatter();
    EXPECT_STREQ(formatter.dateFormat(), "EEE, dd MMM yyyy HH:mm:ss GMT");
    EXPECT_EQ(formatter.formatterBehavior(), 1040);
    // Second 60 is accepted as a leap second and rolls over: one second after 23:59:59 on 29
    // February is midnight on 1 March, 1709251200.
    EXPECT_EQ(formatter.dateFromString("Thu, 29 Feb 2024 23:59:60 GMT"),
              platform::Date::fromUnixTime(1709251200));
    // Fractions are cut off, not rounded. Rounding 1709251199.9 up would give Fri, 01 Mar 2024
    // 00:00:00.
    EXPECT_EQ(formatter.stringFromDate(platform::Date::fromUnixTime(1709251199.9)),
              "Thu, 29 Feb 2024 23:59:59 GMT");
    // Far outside what a calendar date can hold; the answer is an empty string.
    EXPECT_EQ(formatter.stringFromDate(platform::Date::fromUnixTime(1e300)), "");
    // In order: another zone, the older long form of the date, an unknown month, an hour past 23,
    // a day February lacks, and no text. The 31st of February is refused rather than carried into
    // March, although second 60 above does roll over.
    for (const char* wrong :
         {"Sun, 06 Nov 1994 08:49:37 PST", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT",
          "Sun, 06 Nov 1994 25:49:37 GMT", "Thu, 31 Feb 1994 08:49:37 GMT", ""}) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(KWTwitterEngine::_HTTPToDate(wrong), std::nullopt);
    }
    // The zone belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECTs for this reason too: an ASSERT that failed would return before
    // reaching this.
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The lone event "not sent" takes the place of the whole sequence: the delegate does not even hear
// "started".
TEST_F(TwitterEngineTest, aMissingArgumentSendsNothing) {
    struct Case {
        const char* what;
        Call call;
        // The list calls say on the console that they give nothing.
        bool saysSo = false;
    };
    // Missing is more than an absent value: cursor 0, list 0, an empty user name, a file that does
    // not exist and an address that is not a web one are refused as well. Asking for the lists of
    // nobody is refused silently, unlike the other list calls.
    const Case cases[] = {
        {"follow nobody", [](auto& e) { return e.enableUpdatesFor(std::nullopt); }},
        {"block nobody", [](auto& e) { return e.block(std::nullopt); }},
        {"friendship of one", [](auto& e) { return e.isUser("ann", std::nullopt); }},
        {"no e-mail", [](auto& e) { return e.getUserInformationForEmail(std::nullopt); }},
        {"cursor 0", [](auto& e) { return e.getFollowerIDsFor("ann", 0); }},
        {"ids of an empty name", [](auto& e) { return e.getFollowerIDsFor("", -1); }},
        {"lists of nobody", [](auto& e) { return e.getListsForUser(std::nullopt); }},
        {"list without a name", [](auto& e) { return e.createListForUser("walker", std::nullopt, {}); },
         true},
        {"list without an owner", [](auto& e) { return e.createListForUser(std::nullopt, "x", {}); }, true},
        {"update of list 0", [](auto& e) { return e.updateListForUser("walker", 0, {}); }, true},
        {"list 0", [](auto& e) { return e.getListForUser("walker", 0); }, true},
        {"no location", [](auto& e) { return e.setLocation(std::nullopt); }},
        {"no message text", [](auto& e) { return e.sendDirectMessage(std::nullopt, "ann"); }},
        {"no picture file", [](auto& e) { return e.setProfileImageWithImageAtPath("/nonexistent/pic.png"); }},
        {"no picture address", [](auto& e) { return e.getImageAtURL(std::nullopt); }},
        {"not a web address", [](auto& e) { return e.getImageAtURL("ftp://127.0.0.1/pic.png"); }},
        {"no user name", [](auto& e) { return e.getXAuthAccessTokenForUsername(std::nullopt, "pw"); }},
        {"no password", [](auto& e) { return e.getXAuthAccessTokenForUsername("walker", std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so the count below covers this one call.
        platform::LogCapture capture;
        EXPECT_EQ(run(c.call), Events{"not sent"});
        const auto lines = capture.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "returning nil"), c.saysSo ? 1 : 0);
    }
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    // One check at the end is enough, because the peer's record would still hold a request from
    // any row.
    EXPECT_TRUE(peer.received().empty());
}

// Whatever the peer answers, one outcome, then the end; a refusal is never told as success.
TEST_F(TwitterEngineTest, everyReplyEndsInOneOutcome) {
    struct Case {
        const char* what;
        Call call;
        // The path without its query: the friendship row sends user_a and user_b, yet its reply is
        // set and counted under the bare path.
        const char* path;
        SocialPeer::Reply reply;
        Events events;
    };
    // Success is told from the status, before the body is read, so an unreadable body after a 200
    // leaves "succeeded" standing with no data event. That differs from "lists:0", where the data
    // call does come but is empty.
    const Case cases[] = {
        {"server error",
         [](auto& e) { return e.getFeaturedUsers(); },
         "/1/statuses/featured.xml",
         {500, "over capacity"},
         {"started", "failed:500", "finished"}},
        {"garbage after success is only logged",
         [](auto& e) { return e.getFeaturedUsers(); },
         "/1/statuses/featured.xml",
         {200, "<users><user>"},
         {"started", "succeeded", "finished"}},
        {"an HTML page for lists",
         [](auto& e) { return e.getListsForUser("walker"); },
         "/1/walker/lists.xml",
         {200, "<html><body>Oops</body>"},
         {"started", "succeeded", "finished"}},
        {"not found",
         [](auto& e) { return e.testService(); },
         "/1/help/test.xml",
         {404, ""},
         {"started", "failed:404", "finished"}},
        // Below 400 is a success; a 304 ends at its headers, its data call with no objects.
        {"not modified",
         [](auto& e) { return e.getListsForUser("walker"); },
         "/1/walker/lists.xml",
         {304, ""},
         {"started", "succeeded", "lists:0", "finished"}},
        {"a redirect that names no target",
         [](auto& e) { return e.getFeaturedUsers(); },
         "/1/statuses/featured.xml",
         {302, "<users><user><id>7</id></user></users>"},
         {"started", "succeeded", "users:1", "finished"}},
        {"399 with a body",
         [](auto& e) { return e.isUser("ann", "bob"); },
         "/1/friendships/exists.xml",
         {399, "<friends>false</friends>"},
         {"started", "succeeded", "misc:1", "finished"}},
        {"a bodiless call answered 300",
         [](auto& e) { return e.endUserSession(); },
         "/1/account/end_session",
         {300, ""},
         {"started", "succeeded", "finished"}},
        {"a refused bodiless call fails",
         [](auto& e) { return e.endUserSession(); },
         "/1/account/end_session",
         {401, "Could not authenticate you."},
         {"started", "failed:401", "finished"}},
        {"a bodiless call on a broken server",
         [](auto& e) { return e.endUserSession(); },
         "/1/account/end_session",
         {503, ""},
         {"started", "failed:503", "finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.override(c.path, c.reply);
        // Several rows share a path, featured.xml for one, so the count is compared with its value
        // just before the call.
        const size_t before = peer.count(c.path);
        EXPECT_EQ(run(c.call), c.events);
        // One request per call: a refused call is not tried again, and a redirect without a target
        // is not followed.
        EXPECT_EQ(peer.count(c.path), before + 1);
    }
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

// Every status below 400 is a success and every one from 400 up a failure, for a status update (its
// reply read) and for a call that wants no body. A 304 ends at its headers, whatever follows them:
// the update's data call then comes with no status.
TEST_F(TwitterEngineTest, statusesBelow400Succeed) {
    const std::string status = "<status><id>12</id><text>walked</text></status>";
    const Events updated{"started", "succeeded", "statuses:1", "finished"};
    const Events emptyUpdate{"started", "succeeded", "statuses:0", "finished"};
    const Events done{"started", "succeeded", "finished"};
    // One reply is given to two calls, each with its own expected events, because they treat a
    // body differently.
    struct Case {
        SocialPeer::Reply reply;
        Events update;
        Events bodiless;
    };
    // The 399 and 400 rows have the same body, so the status alone decides: the first is read as
    // one status, the second fails and its status is not delivered.
    const Case cases[] = {
        {{200, status}, updated, done},
        {{201, status}, updated, done},
        // No body to read: the outcome alone tells.
        {{204, ""}, done, done},
        {{300, status}, updated, done},
        {{304, ""}, emptyUpdate, done},
        {{304, status}, emptyUpdate, done},
        {{399, status}, updated, done},
        {{400, status}, {"started", "failed:400", "finished"}, {"started", "failed:400", "finished"}},
        {{401, "Could not authenticate you."},
         {"started", "failed:401", "finished"},
         {"started", "failed:401", "finished"}},
        {{403, ""}, {"started", "failed:403", "finished"}, {"started", "failed:403", "finished"}},
        {{500, status}, {"started", "failed:500", "finished"}, {"started", "failed:500", "finished"}},
    };
    for (const Case& c : cases) {
        // The body is part of the label because two rows share status 304.
        SCOPED_TRACE(std::to_string(c.reply.status) + " " + c.reply.body);
        peer.override("/1/statuses/update.xml", c.reply);
        peer.override("/1/account/end_session", c.reply);
        EXPECT_EQ(run([](auto& e) { return e.sendUpdate("walked"); }), c.update);
        EXPECT_EQ(run([](auto& e) { return e.endUserSession(); }), c.bodiless);
    }
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

// The refusal's page travels with the error for the caller when it is text, while its message
// stays a short line about the status.
TEST_F(TwitterEngineTest, aRefusalCarriesTheStatusAndTheBody) {
    struct Case {
        const char* what;
        std::string page;
        // An empty page and an unreadable one are kept apart: the first arrives as an empty
        // string, the second as no value. The bytes FF and FE cannot occur in UTF-8.
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"text", "<html><body>over capacity</body></html>", "<html><body>over capacity</body></html>"},
        {"empty", "", ""},
        {"not UTF-8", "over \xFF\xFE capacity", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.override("/1/statuses/featured.xml", {500, c.page});
        EXPECT_EQ(run([](auto& e) { return e.getFeaturedUsers(); }),
                  (Events{"started", "failed:500", "finished"}));
        EXPECT_EQ(lastError.code, 500);
        EXPECT_EQ(lastError.domain, "HTTP");
        EXPECT_EQ(lastError.body, c.body);
        // Guards the dereference on the next line.
        ASSERT_TRUE(lastError.response.has_value());
        EXPECT_EQ(lastError.response->statusCode, 500);
        EXPECT_EQ(lastError.message.find("capacity"), std::string::npos);
        // A search backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(lastError.message.rfind("HTTP 500", 0), 0u);
    }
}

// Uses the steps of a call one by one instead of run, because it has to look at the state while
// the reply is still held back.
TEST_F(TwitterEngineTest, aSlowPeerIsWaitedForAndAnswersOnce) {
    peer.hang("/1/statuses/featured.xml");
    ASSERT_TRUE(engine->getFeaturedUsers());
    // Waits until the request has arrived at the peer, so the checks below see a call truly in
    // flight and not one yet to be sent.
    ASSERT_TRUE(runUntil([&] { return peer.count("/1/statuses/featured.xml") == 1; }));
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(events, Events{"started"});
    EXPECT_EQ(engine->numberOfConnections(), 1u);
    peer.release();
    // The empty check has to come first, since back() needs at least one event.
    ASSERT_TRUE(runUntil([&] { return !events.empty() && events.back() == "finished"; }));
    // "finished" has been seen, but a second outcome could still be on its way. Waiting for the
    // connections and turning the loop once more would bring it into the events.
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(events, ok("users:2"));
}

TEST_F(TwitterEngineTest, aPeerThatNeverAnswersTimesOutOnce) {
    // Set before the call, so that the request starts with the short limit.
    engine->setTimeoutInterval(0.3);
    peer.hang("/1/help/test.xml");
    // For a failure without an HTTP answer, the event carries the URL error code where a refusal
    // has its status.
    EXPECT_EQ(run([](auto& e) { return e.testService(); }),
              (Events{"started", "failed:" + std::to_string(platform::urlerror::kTimedOut), "finished"}));
    // The reply is let go after the timeout was told. The events must stay at three: a late answer
    // adds neither a success nor a second end.
    peer.release();
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

TEST_F(TwitterEngineTest, aClosedRequestTellsOnlyItsEnd) {
    peer.hang("/1/help/test.xml");
    // Two requests run at once, one held back and one answered, to show that closing one leaves
    // the other's events alone.
    const auto held = engine->testService();
    const auto answered = engine->getFeaturedUsers();
    ASSERT_TRUE(held && answered);
    ASSERT_TRUE(runUntil([&] {
        // While the peer holds the first request, the "finished" seen here can only be that of the
        // second.
        return peer.count("/1/help/test.xml") == 1 && !events.empty() && events.back() == "finished";
    }));
    EXPECT_EQ(engine->connectionIdentifiers(), std::vector<std::string>{*held});
    engine->closeConnection(*held);
    // An unknown identifier is ignored: it adds no event and disturbs no other request.
    engine->closeConnection("not-a-request");
    peer.release();
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
    // Both starts come first, then the answered call runs to its end. The last "finished" belongs
    // to the closed request, which tells neither success nor failure even though its reply was
    // released.
    EXPECT_EQ(events, (Events{"started", "started", "succeeded", "users:2", "finished", "finished"}));
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

} // namespace
} // namespace sharetest
