/*
 * Puts the clients' service calls through a local peer whose replies are set by the test, and
 * compares a short text of what the client made of them with the expected text. answerAll gives
 * the paths working answers and swaps in the case's answer for one Reply kind; outcome then makes
 * the call that reads that kind and words the result. Peer, listener and stored files are shared
 * by all the cases of a test, so each case clears the stored message, the stored blocks and the
 * peer's record first. One test sets HTTP status against body, the other body length against the
 * cap.
 */
#include "AdvertTest.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

// Every reply of the advert, tracking and rich-media services is read for what its body says: the
// HTTP status of a reply that came back decides nothing, except for a picture.

namespace {

// The reply a case sets; the others answer as a working service would.
enum class Reply { State, Track, MessageId, Message, BlockId, Block, Picture, Purchase, Ad };

// With both minimums at 0 the message is due at once, without any runs or days of use set up
// first.
const char* kIds = R"([{"id_ad":"9","min_runs":0,"min_days_of_use":0}])";
const char* kMessage =
    R"([{"title":"Hello","text":"Run more","yesbuttontext":"Show","yesbuttonlink":"/promo/42","nobuttontext":"Later"}])";
// The block id is the one the working id reply names, and the picture path the one answerAll
// serves, so a download can go from id to block to picture.
const char* kBlock =
    R"({"id_adblock":"b1","adverts":[{"id_ad":"1","title":"T","text":"X","yesbuttonlink":"/buy",)"
    R"("image_portraite":"/img/p.png"}]})";

// An image ad with one beacon on the peer.
std::string adReply(const AdvertPeer& peer) {
    return R"(<response><status>SUCCESS</status><ad type="img"><link>http://ads.test/i.png</link>)"
           R"(<action target="http://shop.test/x"/></ad><beacon>)" +
           peer.address() + "/beacon</beacon></response>";
}

} // namespace

// Outside the anonymous namespace: a unity batch includes this file into another, where g++ refuses
// a test class whose base, the fixture, has a type of an anonymous namespace (-Wsubobject-linkage).
class ReplyStatusTest : public ListeningAdvertTest<AdvertListener> {
protected:
    // The tracker is reached through static calls, so it is reset here, before the base fixture
    // goes, and not left as this test used it.
    void TearDown() override {
        RTAdsTrack::reset();
        ListeningAdvertTest::TearDown();
    }
    // The four /json/ answers share one path and are told apart by the query: onlyid=1 asks for
    // ids, ad_type=3 for an advert block, and both together for a block id. With Block given, for
    // example, the id and the picture still succeed, so the outcome shows the block's step alone.
    void answerAll(Reply given, const AdvertPeer::Answer& answer) {
        auto pick = [&](Reply kind, AdvertPeer::Answer working) { return kind == given ? answer : working; };
        peer.answer("/track/state.php", pick(Reply::State, {200, R"({"status":200,"enabled":true})"}));
        peer.answer("/track/track.php", pick(Reply::Track, {200, R"({"status":200})"}));
        peer.answer("/json/", pick(Reply::Message, {200, kMessage}));
        peer.answer("/json/", pick(Reply::MessageId, {200, kIds}), "onlyid=1");
        peer.answer("/json/", pick(Reply::Block, {200, kBlock}), "ad_type=3");
        peer.answer("/json/", pick(Reply::BlockId, {200, R"([{"id_adblock":"b1"}])"}), "ad_type=3&onlyid=1");
        peer.answer("/img/p.png", pick(Reply::Picture, {200, "PORTRAIT", 0.0, "image/png"}));
        peer.answer("/purchase/json/", pick(Reply::Purchase, {200, R"([{"result":"ok"}])"}));
        peer.answer("/oapi/reqAd.jsp", pick(Reply::Ad, {200, adReply(peer), 0.0, "text/xml"}));
        peer.answer("/beacon", {200, ""});
    }
    // What the client made of the replies, in words.
    std::string outcome(Reply given) {
        // Kinds that are steps of one exchange share a call: tracking reads the state and then
        // posts, the message check reads ids and then the message, the advert check reads id,
        // block and picture. The case's answer decides at which step the exchange stops.
        switch (given) {
        case Reply::State:
        case Reply::Track: {
            // The capture must stand before track() is called, because a refused track reply shows
            // only in the log.
            platform::LogCapture capture;
            RTAdsTrack::track();
            settle();
            std::string posted = peer.seen("/track/track.php").empty() ? "not posted" : "posted";
            return capture.contains("track error") ? posted + ", track error" : posted;
        }
        case Reply::MessageId:
        case Reply::Message:
            return messageCheck(listener);
        case Reply::BlockId:
        case Reply::Block:
        case Reply::Picture:
            return advertCheck(listener);
        case Reply::Purchase:
            // The listener is shared by the cases: without this reset the count left by a refused
            // purchase would make the next one read "failed" whatever its reply.
            listener.purchaseFailures = 0;
            RTAdvertService::storeUserId("u1");
            RTAdvertService::sendPurchaseWithId("com.zirezudiz.pro", "0.99", platform::Locale("fr_CH"),
                                                &listener);
            settle();
            return listener.purchaseFailures == 0 ? "accepted" : "failed";
        case Reply::Ad: {
            // One load must give exactly one record. None or a repeat is worded as "heard: 0" or
            // "heard: 2", which matches no case and keeps heard[0] from being read on an empty
            // vector.
            const std::vector<RMReceivedBanner> heard = loadOneBanner();
            if (heard.size() != 1)
                return "heard: " + std::to_string(heard.size());
            return "status " + std::to_string(heard[0].status) + " code " +
                   std::to_string(heard[0].errorCode) + ", beacons " +
                   std::to_string(peer.seen("/beacon").size());
        }
        }
        // Each kind returns inside the switch; only a value outside the enum gets here.
        return {};
    }
};

TEST_F(ReplyStatusTest, theBodyDecidesWhateverTheHttpStatus) {
    struct Case {
        Reply reply;
        const char* name;
        AdvertPeer::Answer answer;
        const char* outcome;
    };
    // Rows that differ only in HTTP status expect the same words, while a body status of 500 under
    // HTTP 200 changes them. An unreadable track reply is no "track error": only a body that
    // states a bad status is logged. For a block, the id -1 gives code 14, and a reply that cannot
    // be read gives 13.
    const Case cases[] = {
        {Reply::State, "enabled, 200", {200, R"({"status":200,"enabled":true})"}, "posted"},
        {Reply::State, "enabled, 500", {500, R"({"status":200,"enabled":true})"}, "posted"},
        {Reply::State, "enabled, 404", {404, R"({"status":200,"enabled":true})"}, "posted"},
        {Reply::State, "disabled, 200", {200, R"({"status":200,"enabled":false})"}, "not posted"},
        {Reply::State, "body status 500, 200", {200, R"({"status":500,"enabled":true})"}, "not posted"},
        {Reply::State, "error page, 500", {500, "<html>down</html>"}, "not posted"},

        {Reply::Track, "body 200, 500", {500, R"({"status":200})"}, "posted"},
        {Reply::Track, "body 500, 200", {200, R"({"status":500})"}, "posted, track error"},
        {Reply::Track, "body 500, 503", {503, R"({"status":500})"}, "posted, track error"},
        {Reply::Track, "error page, 500", {500, "down"}, "posted"},

        {Reply::MessageId, "due, 500", {500, kIds}, "message Hello"},
        {Reply::MessageId, "due, 404", {404, kIds}, "message Hello"},
        {Reply::MessageId, "error page, 200", {200, "<html>oops"}, "no message"},
        {Reply::MessageId, "error page, 500", {500, "<html>oops"}, "no message"},
        {Reply::Message, "message, 503", {503, kMessage}, "message Hello"},
        {Reply::Message, "empty, 200", {200, "[]"}, "no message"},

        {Reply::BlockId, "new block, 500", {500, R"([{"id_adblock":"b1"}])"}, "downloaded"},
        {Reply::BlockId, "nothing new, 500", {500, R"([{"id_adblock":"-1"}])"}, "14 No new adverts received"},
        {Reply::BlockId, "error page, 503", {503, "down"}, "13 No adverts received"},
        {Reply::Block, "block, 500", {500, kBlock}, "downloaded"},
        {Reply::Block, "error page, 500", {500, "<html/>"}, "13 No adverts received"},
        {Reply::Block, "empty, 200", {200, "{}"}, "13 No adverts received"},

        // A picture's body is the picture only when the server says so.
        {Reply::Picture, "picture, 203", {203, "PORTRAIT", 0.0, "image/png"}, "downloaded"},
        {Reply::Picture,
         "error page, 404",
         {404, "Not Found", 0.0, "text/html"},
         "13 Advert portrait image parse error"},
        {Reply::Picture,
         "error page, 500",
         {500, "oops", 0.0, "text/html"},
         "13 Advert portrait image parse error"},

        {Reply::Purchase, "ok, 500", {500, R"([{"result":"ok"}])"}, "accepted"},
        {Reply::Purchase, "ok, 201", {201, R"([{"result":"ok"}])"}, "accepted"},
        {Reply::Purchase, "refused, 200", {200, R"([{"result":"no"}])"}, "failed"},
        {Reply::Purchase, "error page, 500", {500, "down"}, "failed"},

        {Reply::Ad, "success, 500", {500, adReply(peer), 0.0, "text/xml"}, "status 0 code 0, beacons 1"},
        {Reply::Ad,
         "error, 200",
         {200, "<r><status>ERROR</status><code>106</code></r>", 0.0, "text/xml"},
         "status 1 code 1, beacons 0"},
        {Reply::Ad, "no status, 500", {500, "<r/>", 0.0, "text/xml"}, "status 1 code 0, beacons 0"},
        {Reply::Ad, "error page, 502", {502, "<html>", 0.0, "text/html"}, "status 1 code 5, beacons 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a service never seen: no message handed over, no block stored.
        std::filesystem::remove(RTAdvertService::getLastMessagePath());
        std::filesystem::remove_all(RTAdvertService::getAdvertPath());
        // outcome reads the peer's record of requests, so those of the previous case must go, or
        // an old post would count as this one's.
        peer.forget();
        answerAll(c.reply, c.answer);
        EXPECT_EQ(outcome(c.reply), c.outcome);
    }
}

// A reply longer than its cap (1 MiB, 4 MiB for a picture) is a failed exchange, whatever it
// holds: a server cannot make the clients hold more than that.
TEST_F(ReplyStatusTest, aReplyOverItsCapFailsTheExchange) {
    // 1 << 20 is 1048576, the figure in kTooLong, and 4 << 20 is 4194304.
    const size_t reply = 1 << 20, picture = 4 << 20;
    // The body padded with blanks after it, to `size` bytes.
    auto padded = [](std::string body, size_t size) { return body + std::string(size - body.size(), ' '); };
    // PEER stands for the peer's address, which is known only at run time and is replaced below
    // before the comparison.
    const char* kTooLong = "-1103 PEER/json/: The answer is longer than 1048576 bytes.";
    struct Case {
        Reply reply;
        const char* name;
        std::string body;
        size_t cap;
        const char* within; // the body padded to the cap
        const char* over;   // one byte more
    };
    // Trailing blanks leave JSON and XML readable, so at the cap the usual outcome is expected and
    // the extra byte alone makes the difference. The track body says 500 on purpose: reading it
    // logs an error, so a plain "posted" proves that the longer reply was dropped unread.
    const Case cases[] = {
        {Reply::State, "state", R"({"status":200,"enabled":true})", reply, "posted", "not posted"},
        {Reply::Track, "track", R"({"status":500})", reply, "posted, track error", "posted"},
        {Reply::MessageId, "message id", kIds, reply, "message Hello", "no message"},
        {Reply::Message, "message", kMessage, reply, "message Hello", "no message"},
        {Reply::BlockId, "block id", R"([{"id_adblock":"b1"}])", reply, "downloaded", kTooLong},
        {Reply::Block, "block", kBlock, reply, "downloaded", kTooLong},
        {Reply::Picture, "picture", "PORTRAIT", picture, "downloaded",
         "13 Advert portrait image parse error"},
        {Reply::Ad, "ad", adReply(peer), reply, "status 0 code 0, beacons 1", "status 1 code 2, beacons 0"},
    };
    for (const Case& c : cases)
        for (size_t extra : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (extra ? ", one byte over" : ", at the cap"));
            std::filesystem::remove(RTAdvertService::getLastMessagePath());
            std::filesystem::remove_all(RTAdvertService::getAdvertPath());
            peer.forget();
            // The sizes tried are 1048576 and 1048577 bytes, or 4194304 and 4194305 for the
            // picture. Each body must be shorter than its cap, since padded subtracts unsigned
            // sizes.
            AdvertPeer::Answer answer{200, padded(c.body, c.cap + extra)};
            // Without its type the picture would be refused at the cap too, and the case would no
            // longer measure length.
            if (c.reply == Reply::Picture)
                answer.contentType = "image/png";
            else if (c.reply == Reply::Ad)
                answer.contentType = "text/xml";
            answerAll(c.reply, answer);
            std::string heard = outcome(c.reply);
            if (size_t at = heard.find(peer.address()); at != std::string::npos)
                heard.replace(at, peer.address().size(), "PEER");
            EXPECT_EQ(heard, extra ? c.over : c.within);
        }
}
