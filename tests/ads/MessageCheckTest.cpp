/*
 * Exercises the message check from query to alert, along with the purchase report that shares its
 * delegates. A check first asks for an advert id and its conditions, counts the run in a state
 * file, and fetches the message itself only when the conditions are met and the id is new. The
 * outcome crosses from a worker to the main run loop, so tests call settle() before looking at it.
 * What is stored, what was sent and what the delegate heard are compared separately, since a
 * failure may touch one and not the others.
 */
#include "AdvertTest.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/inhouse/RTDisplayMessageController.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The link is relative on purpose: the okUrl handed over must come out resolved against the
// service's address.
const char* kMessage =
    R"([{"title":"Hello","text":"Run more","yesbuttontext":"Show","yesbuttonlink":"/promo/42","nobuttontext":"Later"}])";

std::string textOf(const platform::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.asString() : std::string("<none>");
}

class MessageCheckTest : public ListeningAdvertTest<AdvertListener> {
protected:
    // The id query carries "onlyid=1"; the message query does not.
    void publish(const std::string& idReply, const std::string& messageReply = kMessage) {
        peer.answer("/json/", {200, messageReply});
        peer.answer("/json/", {200, idReply}, "onlyid=1");
    }
    // Runs one whole check and insists on exactly one report. An empty result means the delegate
    // was told that there is no message.
    std::optional<RTMessageObject> check() {
        listener.messages.clear();
        RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
        settle();
        EXPECT_EQ(listener.messages.size(), 1u);
        return listener.messages.empty() ? std::nullopt : listener.messages.back();
    }
    platform::Dictionary state() {
        auto stored = platform::readPropertyListFile(RTAdvertService::getLastMessagePath());
        return stored && stored->isDictionary() ? stored->asDictionary() : platform::Dictionary{};
    }
};

} // namespace

TEST(MessageQueryTest, appIdAndVersionAreTheBundlesOwn) {
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    EXPECT_EQ(RTAdvertService::getAppId(), "com.zirezudiz.app");
    EXPECT_EQ(RTAdvertService::getAppVersion(), "1.0");
}

TEST(MessageQueryTest, commonQueryEscapesEveryValueStrictly) {
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    platform::Locale::setCurrent(platform::Locale("en_GB"));
    platform::Device::current().model = "iPhone2,1";
    AdvertSettings::shared().serviceAddress = "http://svc.test";
    // Strict escaping writes the space as %20, not as a plus sign.
    EXPECT_EQ(RTAdvertService::commonQuery(false),
              "http://svc.test/json/"
              "?lang=en&country=GB&device=iPhone%203GS&application=com.zirezudiz.app&version=1.0");
    // The flag only appends ad_type; the common part stays the same.
    EXPECT_EQ(RTAdvertService::commonQuery(true),
              "http://svc.test/json/"
              "?lang=en&country=GB&device=iPhone%203GS&application=com.zirezudiz.app&version=1.0"
              "&ad_type=3");
    // A model missing from the table is sent as it is, escaped.
    platform::Device::current().model = "Phone&X=1";
    EXPECT_NE(RTAdvertService::commonQuery(false).find("device=Phone%26X%3D1&"), std::string::npos);
    // There is no fixture here, so the test puts the shared device, locale and settings back
    // itself.
    platform::Device::current() = platform::Device();
    platform::Locale::resetCurrent();
    AdvertSettings::reload();
}

TEST(MessageQueryTest, linksFromTheServiceResolveOnItAndOnlyHttpSurvives) {
    AdvertSettings::shared().serviceAddress = "http://svc.test";
    const std::pair<const char*, const char*> cases[] = {
        {"/promo/42", "http://svc.test/promo/42"},
        {"promo?a=1", "http://svc.test/promo?a=1"},
        {"http://shop.test/x", "http://shop.test/x"},
        {"https://shop.test/x", "https://shop.test/x"},
        {"@evil.test/x", "http://svc.test/@evil.test/x"},
        {"//other.test/x", "http://other.test/x"},
        {"javascript:alert(1)", ""},
        {"sms:123?u=http://x", ""},
        {"tel:http://x", ""},
        {"", ""},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(RTAdvertService::serviceLink(link), expected) << link;
    AdvertSettings::reload();
}

TEST_F(MessageCheckTest, aMessageIsHandedOverOnceWhenTheGatesOpen) {
    // This check is itself run 1, so a minimum of 1 is met at once.
    publish(R"([{"id_ad":7,"min_runs":"1","min_days_of_use":"0"}])");
    auto message = check();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->messageHeader, "Hello");
    EXPECT_EQ(message->messageText, "Run more");
    EXPECT_EQ(message->okText, "Show");
    EXPECT_EQ(message->cancelText, "Later");
    EXPECT_EQ(message->okUrl, peer.address() + "/promo/42");
    // The reply gave the id as a number; it is stored as text.
    EXPECT_EQ(textOf(state(), "id_ad"), "7");
    // In the state file min_runs is the count of runs so far, not the advert's threshold.
    EXPECT_EQ(textOf(state(), "min_runs"), "1");

    // The same id again: nothing, though the run still counts.
    EXPECT_FALSE(check());
    EXPECT_EQ(textOf(state(), "min_runs"), "2");
    // Two requests for the first check, id and message, and one for the second, which stops at the
    // known id.
    EXPECT_EQ(peer.seen("/json/").size(), 3u);
}

TEST_F(MessageCheckTest, aMessageWhoseDeliveryNeverRanIsOfferedAgain) {
    publish(R"([{"id_ad":7,"min_runs":"1","min_days_of_use":"0"}])");
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    // Waits without turning the run loop, which holds the test between the worker's end and the
    // delivery of its report.
    RTAdvertService::waitForWorkers();
    // The worker has ended and its report waits on the main run loop: were the application to end
    // now, the state on disk must not say the message was handed over.
    EXPECT_EQ(textOf(state(), "min_runs"), "1");
    // -1 means that no message has been handed over yet. The run is already counted, but the id is
    // written only on delivery.
    EXPECT_EQ(textOf(state(), "id_ad"), "-1");
    // The delegate leaves before the report runs, so nobody is told.
    RTAdvertService::removeDelegate(&listener);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_EQ(textOf(state(), "id_ad"), "-1");

    RTAdvertService::addDelegate(&listener);
    auto message = check();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->messageHeader, "Hello");
    EXPECT_EQ(textOf(state(), "id_ad"), "7");
    // The check that nobody heard still counted as a run, so this one is the second.
    EXPECT_EQ(textOf(state(), "min_runs"), "2");
}

TEST_F(MessageCheckTest, daysAndRunsOfUseHoldTheMessageBack) {
    // The id and the days come as strings and the runs as a number; both forms are accepted.
    publish(R"([{"id_ad":"8","min_runs":3,"min_days_of_use":"2"}])");
    EXPECT_FALSE(check()); // run 1
    EXPECT_FALSE(check()); // run 2
    EXPECT_FALSE(check()); // run 3, but on day 0
    // 2 x 86400 - 1 = 172799 s, one second short of two days, so the fourth run is still held
    // back.
    clock.advance(2 * 86400.0 - 1);
    EXPECT_FALSE(check());
    clock.advance(1);
    EXPECT_TRUE(check());
    // Runs go on being counted while the days hold the message back: three on day 0 and two after
    // the clock moved.
    EXPECT_EQ(textOf(state(), "min_runs"), "5");
}

TEST_F(MessageCheckTest, failuresReportNoMessage) {
    struct Case {
        const char* name;
        AdvertPeer::Answer idAnswer;
        AdvertPeer::Answer messageAnswer;
        // False where the id reply could not be used, as then not even the run is counted. True
        // where that reply was good and only the message failed.
        bool stateWritten;
    };
    // Both minimums are 0, so a usable id reply always leads on to the message query.
    const std::string ids = R"([{"id_ad":"9","min_runs":0,"min_days_of_use":0}])";
    // The "too big" reply is well-formed JSON, an array padded with 2,097,152 spaces, so only its
    // size can turn it down.
    const Case cases[] = {
        {"server error page", {500, "<html>Internal Server Error</html>"}, {200, kMessage}, false},
        {"not found page", {404, "Not Found"}, {200, kMessage}, false},
        {"garbage", {200, "<html>oops"}, {200, kMessage}, false},
        {"empty array", {200, "[]"}, {200, kMessage}, false},
        {"a bare value", {200, "42"}, {200, kMessage}, false},
        {"first element not a dictionary", {200, "[1,2]"}, {200, kMessage}, false},
        {"too big", {200, "[" + std::string(2 << 20, ' ') + "{}]"}, {200, kMessage}, false},
        {"message fetch fails", {200, ids}, {503, "<html>Service Unavailable</html>"}, true},
        {"message is garbage", {200, ids}, {200, "{\"title\":"}, true},
        {"message is a dictionary", {200, ids}, {200, R"({"title":"x"})"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier case would make the existence check below meaningless.
        std::filesystem::remove(RTAdvertService::getLastMessagePath());
        peer.answer("/json/", c.messageAnswer);
        peer.answer("/json/", c.idAnswer, "onlyid=1");
        EXPECT_FALSE(check());
        EXPECT_EQ(platform::FileManager::fileExists(RTAdvertService::getLastMessagePath()), c.stateWritten);
        if (c.stateWritten) {
            // The id stays unrecorded after a failed fetch, so the same message can be offered at
            // a later check.
            EXPECT_EQ(textOf(state(), "id_ad"), "-1");
        }
    }
}

TEST_F(MessageCheckTest, anUnreachableOrSilentServiceReportsNoMessage) {
    AdvertSettings::shared().serviceAddress = "http://127.0.0.1:9";
    EXPECT_FALSE(check());
    AdvertSettings::shared().serviceAddress = peer.address();
    // The worker waits in real time, so the time-out is kept short.
    AdvertSettings::shared().requestTimeout = 0.2;
    AdvertPeer::Answer silent{200, "[]"};
    silent.held = true; // until the test ends: only the time-out answers
    peer.answer("/json/", silent, "onlyid=1");
    EXPECT_FALSE(check());
    // Neither attempt brought a usable id reply, so no run was counted and no file was made.
    EXPECT_FALSE(platform::FileManager::fileExists(RTAdvertService::getLastMessagePath()));
}

TEST_F(MessageCheckTest, theUserIdComesBackEscapedAndNoHardwareIdLeaves) {
    // The high min_runs keeps the message back, so each check here sends the id query and nothing
    // more.
    publish(R"([{"id_ad":"1","id_user":"u 1&x=2","min_runs":99}])");
    EXPECT_FALSE(check());
    // The user id is stored as the service gave it; it is escaped only when put into a query.
    EXPECT_EQ(RTAdvertService::getUserId(), std::optional<std::string>("u 1&x=2"));
    peer.forget();
    // A reply without a user id keeps the one stored.
    publish(R"([{"id_ad":"1","min_runs":99}])");
    EXPECT_FALSE(check());
    EXPECT_EQ(RTAdvertService::getUserId(), std::optional<std::string>("u 1&x=2"));
    auto seen = peer.seen("/json/");
    ASSERT_EQ(seen.size(), 1u);
    std::string installation = RTAdvertService::getInstallationId();
    EXPECT_EQ(installation.size(), 32u);
    EXPECT_NE(seen[0].target.find("&onlyid=1&universal_id=" + installation + "&id_user=u%201%26x%3D2"),
              std::string::npos)
        << seen[0].target;
    // Without a stored user id there is no id_user at all.
    platform::UserDefaults::standard().removeObjectForKey("RTAdvertServiceUserIdKey");
    peer.forget();
    EXPECT_FALSE(check());
    EXPECT_EQ(peer.seen("/json/")[0].target.find("id_user"), std::string::npos);
}

TEST_F(MessageCheckTest, anUnreadableStateStartsAgainAndIsReplacedWhole) {
    // Bytes that are no property list must count as a first run, not as a reason to give up.
    ASSERT_TRUE(
        platform::writeFileAtomically(RTAdvertService::getLastMessagePath(), std::string_view("not a plist"))
            .ok());
    publish(R"([{"id_ad":"3","min_runs":1,"min_days_of_use":0}])");
    EXPECT_TRUE(check());
    EXPECT_EQ(textOf(state(), "id_ad"), "3");
    EXPECT_EQ(textOf(state(), "min_runs"), "1");
    // In the state file this key holds a date, from which the days of use are measured, and not a
    // number of days.
    EXPECT_TRUE(state().at("min_days_of_use").isDate());
    // Read back by an outside tool: a well-formed XML property list.
    std::string command = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                          "sys.exit(0 if d['id_ad']=='3' and d['min_runs']=='1' else 1)\" '" +
                          RTAdvertService::getLastMessagePath() + "'";
    // Needs python3 on the machine. A file that does not parse or a wrong value makes the command
    // end with a nonzero status.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(MessageCheckTest, theOutcomeGoesToTheRequesterOnly) {
    AdvertListener other;
    RTAdvertService::addDelegate(&other);
    RTAdvertService::addDelegate(&other); // one membership
    // min_days_of_use is left out here and does not hold the message back.
    publish(R"([{"id_ad":"4","min_runs":0}])");
    EXPECT_TRUE(check());
    EXPECT_TRUE(other.messages.empty());
    // A requester gone before the report hears nothing.
    AdvertListener leaving;
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&leaving);
    // The report can only run inside settle(), so the removal comes before it however fast the
    // worker is.
    RTAdvertService::removeDelegate(&leaving);
    RTAdvertService::removeDelegate(&leaving); // not a member: nothing
    settle();
    EXPECT_TRUE(leaving.messages.empty());
    // One removal undoes both adds. The listener is local and must not stay registered beyond this
    // test.
    RTAdvertService::removeDelegate(&other);
}

TEST_F(MessageCheckTest, thePresenterShowsTheMessageAndEndsWhenItIsAnsweredOrCancelled) {
    struct Case {
        const char* name;
        int button; // kNoButton: the system cancels the alert
        bool opens;
    };
    const Case cases[] = {{"accepted", 1, true},
                          {"declined", 0, false},
                          {"cancelled", platform::ChoicePanel::kNoButton, false}};
    int id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new id, 21 to 23, because an id already handed over would bring no
        // message and so no alert.
        publish(R"([{"id_ad":)" + std::to_string(++id) + R"(,"min_runs":0}])");
        size_t opened = platform::Application::shared().openedURLs().size();
        RTAdvertService::checkAndDisplayNewMessage();
        settle();
        // The presenter keeps itself alive while its alert is open; nothing in the test owns it.
        ASSERT_EQ(RTDisplayMessageController::liveCount(), 1u);
        auto* alert = dynamic_cast<platform::AlertView*>(platform::ChoicePanel::visiblePanels().back());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Hello");
        EXPECT_EQ(alert->message(), "Run more");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Later");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Show");
        if (c.button == platform::ChoicePanel::kNoButton)
            alert->cancel();
        else
            ASSERT_TRUE(alert->answer(c.button));
        // The presenter ends in a later turn of the loop, not inside the button's own call.
        platform::RunLoop::main().runFor(0.0);
        EXPECT_EQ(RTDisplayMessageController::liveCount(), 0u);
        EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
        auto& urls = platform::Application::shared().openedURLs();
        // Only the accepted case adds an address; declining and cancelling leave the list as it
        // was.
        ASSERT_EQ(urls.size(), opened + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(urls.back(), peer.address() + "/promo/42");
        }
    }
    // No message: the presenter ends at once and leaves the delegates.
    RTAdvertService::checkAndDisplayNewMessage();
    // The peer still offers id 23, which was handed over in the last case, so this check finds
    // nothing to show.
    settle();
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(RTDisplayMessageController::liveCount(), 0u);
}

TEST_F(MessageCheckTest, aPurchaseReportLogsItsAddressWithoutTheUserId) {
    platform::LogCapture capture;
    // Nothing is sent without a user id, and nothing is logged.
    RTAdvertService::sendPurchaseWithId("com.zirezudiz.pro", "0.99", platform::Locale("fr_CH"), nullptr);
    settle();
    EXPECT_FALSE(capture.contains("pathUrl: "));

    RTAdvertService::storeUserId("u&1");
    peer.answer("/purchase/json/", {200, R"([{"result":"ok"}])"});
    RTAdvertService::sendPurchaseWithId("com.zirezudiz.pro", "0.99", platform::Locale("fr_CH"), nullptr);
    settle();
    ASSERT_EQ(peer.seen("/purchase/json/").size(), 1u);
    // Only the user id is masked. The currency comes from the price's locale: fr_CH gives CHF.
    const std::string expected =
        "pathUrl: " + peer.address() +
        "/purchase/json/?id_user=(hidden)&id_inapp=com.zirezudiz.pro&price=0.99&currency=CHF";
    int logged = 0;
    for (const std::string& line : capture.lines()) {
        logged += line == expected;
        // The id is looked for both escaped and as stored, since either form would give it away.
        EXPECT_EQ(line.find("u%261"), std::string::npos) << line;
        EXPECT_EQ(line.find("u&1"), std::string::npos) << line;
    }
    EXPECT_EQ(logged, 1);
}

// The price travels as text from caller to query, so "0.99" arrives unchanged by any rounding.
TEST_F(MessageCheckTest, aPurchaseIsReportedWithItsExactPriceAndAFailureIsTold) {
    struct Failures : RTAdvertServiceDelegate {
        int count = 0;
        void didFailPurchasing() override { ++count; }
    } buyer;
    // Without a user id nothing is sent.
    RTAdvertService::sendPurchaseWithId("pro", "0.99", platform::Locale("de_DE"), &buyer);
    settle();
    EXPECT_TRUE(peer.seen("/purchase/json/").empty());

    RTAdvertService::storeUserId("u&1");
    // A price locale whose currency is not known: nothing is sent either.
    RTAdvertService::sendPurchaseWithId("pro", "0.99", platform::Locale("de"), &buyer);
    // "de" is a language without a country, so no currency follows from it, whereas "de_DE" above
    // lacked only the user id.
    settle();
    EXPECT_TRUE(peer.seen("/purchase/json/").empty());

    struct Case {
        const char* name;
        AdvertPeer::Answer answer;
        int failures;
    };
    // Only a list whose result is "ok" counts as accepted: the bare text "ok" is a failure even
    // with status 200.
    const Case cases[] = {
        {"accepted", {200, R"([{"result":"ok"}])"}, 0},
        {"refused", {200, R"([{"result":"no"}])"}, 1},
        {"server error page", {500, "<html>Internal Server Error</html>"}, 1},
        {"garbage", {200, "ok"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buyer.count = 0;
        // Forgetting the earlier requests lets each case insist on exactly one of its own.
        peer.forget();
        peer.answer("/purchase/json/", c.answer);
        RTAdvertService::sendPurchaseWithId("com.zirezudiz.pro", "0.99", platform::Locale("fr_CH"), &buyer);
        settle();
        auto seen = peer.seen("/purchase/json/");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target,
                  "/purchase/json/?id_user=u%261&id_inapp=com.zirezudiz.pro&price=0.99&currency=CHF");
        EXPECT_EQ(buyer.count, c.failures);
    }
    // The buyer is a local object, so it leaves the service before it is destroyed.
    RTAdvertService::removeDelegate(&buyer);
}
