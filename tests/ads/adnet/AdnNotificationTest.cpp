/*
 * Follows a message between a web page and the SDK in both directions. An address with a gmsg or
 * adnet scheme is parsed into a name and parameters and posted on the SDK's own notification
 * centre, and a message for the page is turned into a line of script. The last test listens on two
 * centres at once to show where a page's message arrives.
 */
#include "ads/adnet/ADNNotification.h"

#include "AdNetTestSupport.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace {

struct MessageCase {
    const char* name;
    const char* url;
    // When false, the loop stops after checking that no message came back, so the two fields below
    // are not compared.
    bool yields;
    const char* messageName;
    platform::Dictionary parameters;
};

// For gmsg the path without its slash is the name and the host is ignored. For adnet the host
// selects a known command, which may be renamed: launch becomes "open" with a=browser and the
// address under "u". An unknown adnet host or an upper-case scheme yields no message.
TEST(AdnNotification, messageUrlsParse) {
    const MessageCase cases[] = {
        {"gmsg loadAdURL",
         "gmsg://x/loadAdURL?url=http%3A%2F%2Fa%2Fb&type=gwhirl",
         true,
         "loadAdURL",
         {{"url", "http://a/b"}, {"type", "gwhirl"}}},
        {"gmsg empty path", "gmsg://x", true, "", {}},
        {"gmsg without a host", "gmsg:///close", true, "close", {}},
        {"adnet launch", "adnet://launch?url=http://a", true, "open", {{"a", "browser"}, {"u", "http://a"}}},
        {"adnet closecanvas", "adnet://closecanvas", true, "close", {}},
        {"adnet log", "adnet://log?string=hi", true, "log", {{"string", "hi"}}},
        {"adnet unknown host", "adnet://unknown?x=1", false, "", {}},
        {"upper-case scheme", "GMSG://x/click", false, "", {}},
        {"plain http", "http://x/click", false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = ADNURL::parse(c.url);
        ASSERT_TRUE(url);
        auto message = ADNNotification::notificationFromURL(*url);
        ASSERT_EQ(message.has_value(), c.yields);
        if (!message)
            continue;
        EXPECT_EQ(message->name, c.messageName);
        EXPECT_EQ(message->parameters, c.parameters);
    }
}

// Missing parameters drop the second argument, while an empty dictionary is passed as {}. Quoting
// the name as JSON keeps its quotes and brackets inside the string, so they are not run as script.
TEST(AdnNotification, scriptCallsQuoteTheNameAsJson) {
    EXPECT_EQ(ADNNotificationCenter::scriptForMessage("onshow", std::nullopt),
              "AFMA_ReceiveMessage(\"onshow\");");
    EXPECT_EQ(ADNNotificationCenter::scriptForMessage("onshow", platform::Dictionary{}),
              "AFMA_ReceiveMessage(\"onshow\", {});");
    EXPECT_EQ(ADNNotificationCenter::scriptForMessage("x');alert(1);('", std::nullopt),
              "AFMA_ReceiveMessage(\"x');alert(1);('\");");
}

class AdnNotificationCenterTest : public AdNetTest {};

TEST_F(AdnNotificationCenterTest, pageMessagesNeverReachTheApplicationsCentre) {
    int appHeard = 0;
    int sdkHeard = 0;
    auto appToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::saveConfigAndExit, [&](const platform::Notification&) { ++appHeard; });
    auto sdkToken = ADNNotificationCenter::defaultCenter().center().addObserver(
        this, note::saveConfigAndExit, [&](const platform::Notification&) { ++sdkHeard; });
    auto url = ADNURL::parse("gmsg://x/saveConfigAndExit");
    // A delay of zero still posts on the next turn of the run loop, so the count is checked both
    // before and after that turn.
    ADNNotificationCenter::defaultCenter().postNotificationFromURL(*url, nullptr, 0.0);
    EXPECT_EQ(sdkHeard, 0); // delayed to the next turn
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(sdkHeard, 1);
    EXPECT_EQ(appHeard, 0);
}

} // namespace
