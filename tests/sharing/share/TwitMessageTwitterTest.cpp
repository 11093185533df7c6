#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/AnswerCaps.h"
#include "sharing/TwitMessage.h"
#include "tests/sharing/share/ShareTestSupport.h"
#include "tests/sharing/share/SocialPeer.h"

#include <algorithm>
#include <cstdio>

namespace {

using sharetest::ShareTest;
using sharetest::SocialPeer;

class TwitMessageTwitterTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        writeBundle(peer.address());
    }

    // Starts the sign-in and waits for the request-token step to end.
    void startSignIn() {
        share.loginWitDelegate([this] { ++loginDone; });
        ASSERT_TRUE(runUntil([this] { return !share.getRequestTokenConnection; }));
    }
    std::string callback(const std::string& token = SocialPeer::kRequestToken,
                         const std::string& verifier = SocialPeer::kVerifier) const {
        return TwitMessage::callbackURL() + "?oauth_token=" + token + "&oauth_verifier=" + verifier;
    }
    void completeSignIn() {
        startSignIn();
        share.storeWebToken(callback());
        ASSERT_TRUE(runUntil([this] { return !share.getAccessTokenConnection; }));
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> out;
        for (auto& [title, message] : alerts())
            out.push_back(title);
        return out;
    }

    SocialPeer peer{sharetest::kConsumerKey, sharetest::kConsumerSecret};
    TwitMessage share{config};
    int loginDone = 0;
};

// The whole OAuth 1.0a road against a peer that checks every signature itself: the request
// token's secret is kept, the callback's token must be ours, the verifier is sent and the
// access-token step is signed with the temporary secret.
TEST_F(TwitMessageTwitterTest, signInThenPostReachesThePeerSigned) {
    platform::LogCapture capture;
    startSignIn();
    EXPECT_EQ(loginDone, 1);
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::InBrowser);
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0],
              peer.address() + "/oauth/authenticate?oauth_token=" + SocialPeer::kRequestToken);

    share.storeWebToken(callback());
    ASSERT_TRUE(runUntil([this] { return !share.getAccessTokenConnection; }));
    EXPECT_EQ(config.twitterToken, SocialPeer::kAccessToken);
    EXPECT_EQ(config.twitterSecret, SocialPeer::kAccessSecret);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{localized("RAZTwitter Success")});
    EXPECT_EQ(socialUpdates, 1);
    EXPECT_EQ(loginDone, 1);

    share.updateTwitter("Walked 10,000 steps today");
    ASSERT_TRUE(runUntil([this] { return pops == pushes; }));
    const auto received = peer.received();
    ASSERT_EQ(received.size(), 3u);
    for (const auto& r : received)
        EXPECT_TRUE(r.signatureValid) << r.path;
    EXPECT_EQ(received[0].fields.at("oauth_callback"), "kzstepcounter://twitter/");
    EXPECT_EQ(received[1].fields.at("oauth_verifier"), SocialPeer::kVerifier);
    EXPECT_EQ(received[2].path, "/1/statuses/update.xml");
    EXPECT_EQ(received[2].fields.at("status"), "Walked 10,000 steps today");
    EXPECT_EQ(received[2].fields.count("source"), 0u);
    EXPECT_EQ(pushes, 3);
    EXPECT_EQ(pops, 3);
    EXPECT_EQ(alerts().size(), 1u); // only the sign-in's success

    // Both token replies on the log, without their secrets.
    const auto lines = capture.lines();
    for (const std::string& reply : {std::string("oauth_token=") + SocialPeer::kRequestToken +
                                         "&oauth_token_secret=<hidden>&oauth_callback_confirmed=true",
                                     std::string("oauth_token=") + SocialPeer::kAccessToken +
                                         "&oauth_token_secret=<hidden>&user_id=12345&screen_name=walker"}) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Twitter API: response: '" + reply + "'"), 1);
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(SocialPeer::kRequestSecret), std::string::npos) << line;
        EXPECT_EQ(line.find(SocialPeer::kAccessSecret), std::string::npos) << line;
    }
}

// An installation's own registration, given outside the application's files, signs instead of
// the bundle's; with either half missing the bundle's pair stays, never a mixed one.
TEST_F(TwitMessageTwitterTest, anInstalledConsumerPairSignsInsteadOfTheBundles) {
    struct Installed {
        ~Installed() {
            ::unsetenv("ZZ_TWITTER_CONSUMER_KEY");
            ::unsetenv("ZZ_TWITTER_CONSUMER_SECRET");
        }
        void set(const char* key, const char* secret) {
            for (auto [name, value] :
                 {std::pair{"ZZ_TWITTER_CONSUMER_KEY", key}, std::pair{"ZZ_TWITTER_CONSUMER_SECRET", secret}})
                value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    } installed;
    struct Case {
        const char* key;
        const char* secret;
        const char* usedKey;
        const char* usedSecret;
    };
    const Case cases[] = {
        {nullptr, nullptr, sharetest::kConsumerKey, sharetest::kConsumerSecret},
        {"installed-key", "", sharetest::kConsumerKey, sharetest::kConsumerSecret},
        {nullptr, "installed-secret", sharetest::kConsumerKey, sharetest::kConsumerSecret},
        {"installed-key", "installed-secret", "installed-key", "installed-secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key ? c.key : "-") + " " + (c.secret ? c.secret : "-"));
        installed.set(c.key, c.secret);
        EXPECT_EQ(TwitMessage::consumerKey(), c.usedKey);
        EXPECT_EQ(TwitMessage::consumerSecret(), c.usedSecret);
    }
    // A peer that knows only the installed pair accepts the signed request-token step.
    SocialPeer installedPeer{"installed-key", "installed-secret"};
    writeBundle(installedPeer.address());
    startSignIn();
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::InBrowser);
    EXPECT_EQ(installedPeer.count("/oauth/request_token"), 1u);
}

TEST_F(TwitMessageTwitterTest, callbacksThatDoNotMatchTheWaitingSignInAreDropped) {
    // Nothing waits yet: even a well-formed return is dropped.
    share.storeWebToken(callback());
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
    startSignIn();
    const std::string base = TwitMessage::callbackURL();
    const std::string dropped[] = {
        base + "?oauth_token=" + SocialPeer::kRequestToken, // no verifier
        base + "?oauth_token=",                             // token marker ends the text
        base + "?x=1&oauth_verifier=" + SocialPeer::kVerifier + "?oauth_token=" + SocialPeer::kRequestToken,
        callback("someone-elses-token"),                                // planted token
        callback(SocialPeer::kRequestToken, ""),                        // empty verifier
        base + "?oauth_token=&oauth_verifier=" + SocialPeer::kVerifier, // empty key
    };
    for (const std::string& url : dropped) {
        SCOPED_TRACE(url);
        share.storeWebToken(url);
        EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::InBrowser);
    }
    EXPECT_EQ(peer.count("/oauth/access_token"), 0u);
    // The right one still completes, once, also with its key percent-encoded (as a browser may
    // give it back); a replay afterwards is dropped.
    std::string encodedKey;
    for (unsigned char c : std::string(SocialPeer::kRequestToken)) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        encodedKey += escaped;
    }
    share.storeWebToken(callback(encodedKey));
    ASSERT_TRUE(runUntil([this] { return !share.getAccessTokenConnection; }));
    EXPECT_EQ(config.twitterToken, SocialPeer::kAccessToken);
    share.storeWebToken(callback());
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
    EXPECT_EQ(peer.count("/oauth/access_token"), 1u);
    EXPECT_EQ(pushes, pops);
}

// Every way a step can fail ends with one error alert, a reset, no stored token and the
// network indicator back where it was.
TEST_F(TwitMessageTwitterTest, everyFailedStepIsReportedAndBalanced) {
    struct Case {
        const char* what;
        const char* path;
        SocialPeer::Reply reply;
        std::string message; // empty: any
    };
    const Case cases[] = {
        {"request token refused", "/oauth/request_token", {500, "boom"}, "500: internal server error"},
        {"request token without fields",
         "/oauth/request_token",
         {200, "oauth_callback_confirmed=true"},
         localized("RAZTwitter The reply held no sign-in token")},
        {"request token created",
         "/oauth/request_token",
         {201, "garbage"},
         localized("RAZTwitter The reply held no sign-in token")},
        {"access token refused", "/oauth/access_token", {401, "no"}, "401: unauthorized"},
        {"access token without secret",
         "/oauth/access_token",
         {200, "oauth_token=only-a-key"},
         localized("RAZTwitter The reply held no sign-in token")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.override(c.path, c.reply);
        const size_t alertsBefore = alerts().size();
        loginDone = 0;
        startSignIn();
        if (std::string(c.path) == "/oauth/access_token") {
            share.storeWebToken(callback());
            ASSERT_TRUE(runUntil([this] { return !share.getAccessTokenConnection; }));
        }
        EXPECT_EQ(loginDone, 1);
        EXPECT_FALSE(config.twitterToken);
        EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
        ASSERT_EQ(alerts().size(), alertsBefore + 1);
        EXPECT_EQ(alerts().back().first, localized("RAZTwitter Twitter Error"));
        EXPECT_EQ(alerts().back().second, c.message);
        EXPECT_EQ(socialUpdates, 0);
        EXPECT_EQ(pushes, pops);
        peer.override(c.path, {200, c.path == std::string("/oauth/request_token")
                                        ? std::string("oauth_token=") + SocialPeer::kRequestToken +
                                              "&oauth_token_secret=" + SocialPeer::kRequestSecret
                                        : std::string("oauth_token=") + SocialPeer::kAccessToken +
                                              "&oauth_token_secret=" + SocialPeer::kAccessSecret});
    }
}

// A token reply that would sign in, were it read whole past the token cap: each step refuses it.
TEST_F(TwitMessageTwitterTest, aTokenReplyPastItsCapFailsTheStep) {
    const std::string padding = "&padding=" + std::string(platform::answercap::kOAuthToken, 'x');
    const std::string requestToken = std::string("oauth_token=") + SocialPeer::kRequestToken +
                                     "&oauth_token_secret=" + SocialPeer::kRequestSecret;
    const std::string accessToken = std::string("oauth_token=") + SocialPeer::kAccessToken +
                                    "&oauth_token_secret=" + SocialPeer::kAccessSecret;

    peer.override("/oauth/request_token", {200, requestToken + padding});
    startSignIn();
    EXPECT_EQ(loginDone, 1);
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty()); // no browser for a refused reply
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().back().first, localized("RAZTwitter Twitter Error"));
    EXPECT_EQ(pushes, pops);

    peer.override("/oauth/request_token", {200, requestToken});
    peer.override("/oauth/access_token", {200, accessToken + padding});
    completeSignIn();
    EXPECT_FALSE(config.twitterToken);
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts().back().first, localized("RAZTwitter Twitter Error"));
    EXPECT_EQ(socialUpdates, 0);
    EXPECT_EQ(pushes, pops);
}

TEST_F(TwitMessageTwitterTest, aPeerThatIsNotThereFailsTheStep) {
    writeBundle("http://127.0.0.1:1");
    startSignIn();
    EXPECT_EQ(loginDone, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].first, localized("RAZTwitter Twitter Error"));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
}

// A service address in the clear that is not on this machine is refused: the sign-in and the
// post start nothing, say so as any step that cannot start does, and the warning names it.
TEST_F(TwitMessageTwitterTest, aPlainAddressElsewhereIsRefused) {
    writeBundle("http://api.example.test");
    const std::string refused = " refused: only https, or http to this machine";
    platform::LogCapture log;
    share.loginWitDelegate([this] { ++loginDone; });
    EXPECT_EQ(share.getRequestTokenConnection, nullptr);
    EXPECT_EQ(loginDone, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], std::make_pair(localized("RAZTwitter Twitter Error"),
                                          localized("RAZTwitter Error creating sign-in connection")));
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"Twitter: http://api.example.test/oauth/request_token" + refused});

    log.clear();
    config.twitterToken = SocialPeer::kAccessToken;
    config.twitterSecret = SocialPeer::kAccessSecret;
    share.updateTwitter("hello");
    ASSERT_NE(share.twitterEngine, nullptr);
    EXPECT_FALSE(share.twitterEngine->usesSecureConnection());
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1], std::make_pair(localized("main__ Twitter udate error"),
                                          localized("main__ The request could not be started")));
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"Twitter: http://api.example.test/1/statuses/update.xml" + refused});
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
    EXPECT_TRUE(peer.received().empty());
}

// https is taken whatever the host: the sign-in step starts (and here fails, nothing listening).
TEST_F(TwitMessageTwitterTest, anHttpsAddressIsTaken) {
    writeBundle("https://127.0.0.1:1");
    platform::LogCapture log;
    startSignIn();
    EXPECT_EQ(loginDone, 1);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].second, localized("RAZTwitter Error creating sign-in connection"));
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(TwitMessageTwitterTest, cancellingAHangingStepTellsTheDelegateOnceAndPopsOnce) {
    peer.hang("/oauth/request_token");
    share.loginWitDelegate([this] { ++loginDone; });
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::RequestTokenPending);
    EXPECT_EQ(pushes, 1);
    // The peer holds the request and does not answer.
    ASSERT_TRUE(runUntil([this] { return peer.count("/oauth/request_token") == 1; }));
    share.cancelTwitterLogin();
    EXPECT_EQ(loginDone, 1);
    EXPECT_EQ(pops, 1);
    peer.release();
    platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::Idle);

    // In the access step the delegate was already told when the browser opened.
    startSignIn();
    peer.hang("/oauth/access_token");
    share.storeWebToken(callback());
    EXPECT_EQ(share.twitterSignInState(), TwitMessage::TwitterSignIn::AccessTokenPending);
    ASSERT_TRUE(runUntil([this] { return peer.count("/oauth/access_token") == 1; }));
    loginDone = 0;
    share.cancelTwitterLogin();
    EXPECT_EQ(loginDone, 0);
    EXPECT_EQ(pushes, pops);
    peer.release();
}

TEST_F(TwitMessageTwitterTest, backgroundTimeOutCancelsTheStepAndNotifies) {
    config.backgroundSupported = true;
    peer.hang("/oauth/request_token");
    share.loginWitDelegate([this] { ++loginDone; });
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 1u);
    platform::Application::shared().expireBackgroundTasks();
    EXPECT_EQ(loginDone, 1);
    EXPECT_EQ(pushes, pops);
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    ASSERT_EQ(platform::Application::shared().scheduledLocalNotifications().size() +
                  platform::Application::shared().firedLocalNotifications().size(),
              1u);
    peer.release();
}

TEST_F(TwitMessageTwitterTest, postingChecksComeFirst) {
    struct Case {
        const char* version;
        std::optional<std::string> token;
        const char* title;
    };
    const Case cases[] = {
        {"3.2", "token", "main__ Unsupported"},
        {"4.0", std::nullopt, "main__ Twitter is not configured"},
        {"4.0", "x", "main__ Twitter is not configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        platform::Device::current().systemVersion = c.version;
        config.twitterToken = c.token;
        const size_t before = alerts().size();
        share.updateTwitter("text");
        ASSERT_EQ(alerts().size(), before + 1);
        EXPECT_EQ(alerts().back().first, localized(c.title));
        EXPECT_EQ(share.twitterEngine, nullptr);
    }
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(TwitMessageTwitterTest, aMissingTextBuildsTheEngineButSendsNothing) {
    config.twitterToken = SocialPeer::kAccessToken;
    config.twitterSecret = SocialPeer::kAccessSecret;
    share.updateTwitter(std::nullopt);
    ASSERT_NE(share.twitterEngine, nullptr);
    EXPECT_EQ(share.twitterEngine->accessToken()->key, SocialPeer::kAccessToken);
    EXPECT_EQ(pushes, 0);
    // The engine stays as built even when the stored token changes.
    config.twitterToken = "other";
    share.updateTwitter("hello");
    ASSERT_TRUE(runUntil([this] { return pushes == 1 && pops == 1; }));
    EXPECT_TRUE(peer.received().back().signatureValid);
    EXPECT_TRUE(alerts().empty());
}

// A post the service refuses (a status of 400 or above) is one failure; one it accepts (any status below
// 400) but answers with something that is no status is one success (the reply only logged): never a
// success first and a failure after.
TEST_F(TwitMessageTwitterTest, aFailedPostShowsOneAlertAndPopsOnce) {
    config.twitterToken = SocialPeer::kAccessToken;
    config.twitterSecret = SocialPeer::kAccessSecret;
    struct Case {
        SocialPeer::Reply reply;
        bool fails;
    };
    const Case cases[] = {
        {{403, "Status is a duplicate."}, true},
        {{200, "<status><text>unclosed"}, false},
        {{200, ""}, false},
        {{304, ""}, false},
        {{399, ""}, false},
        {{400, ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.status);
        peer.override("/1/statuses/update.xml", c.reply);
        const size_t before = alerts().size();
        const int pushesBefore = pushes;
        platform::LogCapture capture;
        share.updateTwitter("hello");
        ASSERT_TRUE(runUntil([&] { return pops == pushesBefore + 1; }));
        platform::RunLoop::main().runFor(0.0);
        EXPECT_EQ(pops, pushes);
        ASSERT_EQ(alerts().size(), before + (c.fails ? 1 : 0));
        const std::string outcome =
            c.fails ? " failed with error: HTTP " + std::to_string(c.reply.status) + ": " : " succeeded";
        const auto lines = capture.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.rfind("Twitter Request ", 0) == 0 &&
                                           line.find(outcome) != std::string::npos;
                                }),
                  1);
        if (c.fails) {
            EXPECT_EQ(alerts().back().first, localized("main__ Twitter udate error"));
            // The platform's sentence for an error of the HTTP domain, not the service's page.
            EXPECT_EQ(alerts().back().second, "The operation couldn\xE2\x80\x99t be completed. (HTTP error " +
                                                  std::to_string(c.reply.status) + ".)");
        }
    }
}

// A slow service is waited for and one that never answers times out: either way the post ends
// once, with one pop for its push, and only the time-out shows an alert. The slow one answers when
// the test lets it, well within its minute; the silent one is given a second, which a loaded
// machine may spend before the request even reaches it (a time-out all the same).
TEST_F(TwitMessageTwitterTest, aSlowOrSilentServiceEndsThePostOnce) {
    config.twitterToken = SocialPeer::kAccessToken;
    config.twitterSecret = SocialPeer::kAccessSecret;
    share.updateTwitter(std::nullopt);
    ASSERT_NE(share.twitterEngine, nullptr);
    struct Case {
        const char* what;
        double timeout;
        bool answers;
        size_t alerts;
    };
    const Case cases[] = {{"slow", 60.0, true, 0}, {"silent", 1.0, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        share.twitterEngine->setTimeoutInterval(c.timeout);
        const size_t sent = peer.count("/1/statuses/update.xml");
        const size_t alertsBefore = alerts().size();
        const int pushesBefore = pushes;
        peer.hang("/1/statuses/update.xml");
        share.updateTwitter("hello");
        EXPECT_EQ(pushes, pushesBefore + 1);
        if (c.answers) {
            ASSERT_TRUE(runUntil([&] { return peer.count("/1/statuses/update.xml") == sent + 1; }));
            EXPECT_EQ(pops, pushesBefore);
            peer.release();
        }
        ASSERT_TRUE(runUntil([&] { return pops == pushesBefore + 1; }));
        peer.release();
        platform::URLConnection::waitForPendingConnections(30.0);
        platform::RunLoop::main().runFor(0.0);
        EXPECT_EQ(pops, pushes);
        EXPECT_EQ(alerts().size(), alertsBefore + c.alerts);
        EXPECT_LE(peer.count("/1/statuses/update.xml"), sent + 1);
    }
}

// Signing out while a post is in flight drops the engine: the post still ends, so the
// indicator it raised comes down, and nothing of it arrives later.
TEST_F(TwitMessageTwitterTest, signingOutDuringAPostBringsTheIndicatorDown) {
    config.twitterToken = SocialPeer::kAccessToken;
    config.twitterSecret = SocialPeer::kAccessSecret;
    peer.hang("/1/statuses/update.xml");
    share.updateTwitter("hello");
    ASSERT_TRUE(runUntil([&] { return peer.count("/1/statuses/update.xml") == 1; }));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 0);
    const size_t alertsBefore = alerts().size();
    share.setTwitterEngine(nullptr);
    EXPECT_EQ(pops, 1);
    peer.release();
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(alerts().size(), alertsBefore);
}

} // namespace
