#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Window.h"
#include "sharing/TwitMessage.h"
#include "sharing/facebook/FBDialog.h"
#include "sharing/facebook/Facebook.h"
#include "tests/sharing/share/ShareTestSupport.h"
#include "tests/sharing/share/SocialPeer.h"

#include <climits>

namespace {

using sharetest::ShareTest;
using sharetest::SocialPeer;

class TwitMessageFacebookTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        writeBundle(peer.address());
        config.backgroundSupported = true;
    }
    void signedIn() {
        config.facebookAccessToken = SocialPeer::kFacebookToken;
        config.facebookAccessTokenExpiration = platform::now().addingTimeInterval(3600);
    }
    // The state the last sign-in sent, read back from the address it opened.
    static std::string sentState() {
        const auto& opened = platform::Application::shared().openedURLs();
        if (opened.empty())
            return {};
        const std::string& url = opened.back();
        const size_t at = url.find("state=");
        return at == std::string::npos ? std::string() : url.substr(at + 6, url.find('&', at) - at - 6);
    }
    std::string returnURL(const std::string& fragment) const {
        return "fb" + std::string(sharetest::kFacebookAppId) + "://authorize#" + fragment;
    }

    SocialPeer peer{sharetest::kConsumerKey, sharetest::kConsumerSecret};
    TwitMessage share{config};
};

TEST_F(TwitMessageFacebookTest, aPostIsAStrictMultipartBodyWithTheTokenOutOfTheURL) {
    signedIn();
    share.updateFacebook("Ran 5 km & felt great = 100%");
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 1u);
    ASSERT_TRUE(runUntil([this] { return pops == 1 && share.postRequest == nullptr; }));
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    ASSERT_EQ(peer.count("/graph/me/feed"), 1u);
    SocialPeer::Received post;
    for (const auto& r : peer.received())
        if (r.path == "/graph/me/feed")
            post = r;
    // The peer only parsed the body when it ends with the closing delimiter.
    EXPECT_EQ(post.fields.at("message"), "Ran 5 km & felt great = 100%");
    EXPECT_EQ(post.fields.at("api_key"), sharetest::kFacebookAppId);
    EXPECT_EQ(post.fields.at("access_token"), SocialPeer::kFacebookToken);
    EXPECT_EQ(post.fields.at("format"), "json");
    EXPECT_EQ(post.target, "/graph/me/feed");
}

// The alert shows the error's localised description: for an error the service's reply stands for,
// the platform's sentence of domain and code (the reply's fields are its user information, and
// they name a description only under the platform's own key); for a failure no reply explains,
// what happened.
TEST_F(TwitMessageFacebookTest, failuresOfThePostAreFailures) {
    struct Case {
        const char* what;
        SocialPeer::Reply reply;
        bool invalidates;
        std::string shown;
    };
    const std::string generic =
        "The operation couldn\xE2\x80\x99t be completed. (facebookErrDomain error 10000.)";
    const Case cases[] = {
        {"server error page",
         {500, "<html>Internal error</html>", "text/html"},
         false,
         "The reply could not be read"},
        {"JSON error page", {403, "{\"id\":\"1\"}", "application/json"}, false, "HTTP status 403"},
        {"not JSON", {200, "<html>hello</html>", "text/html"}, false, "The reply could not be read"},
        {"false", {200, "false"}, false, generic},
        {"error object",
         {200, "{\"error\":{\"message\":\"Duplicate status\"}}", "application/json"},
         false,
         generic},
        {"expired token",
         {200, "{\"error_code\":190,\"error_msg\":\"expired\"}", "application/json"},
         true,
         "The operation couldn\xE2\x80\x99t be completed. (facebookErrDomain error 190.)"},
        {"error message and reason",
         {200, "{\"error_msg\":\"x\",\"error_reason\":\"y\",\"id\":\"1\"}"},
         false,
         generic},
        {"a reply naming the description",
         {200, "{\"error_msg\":\"x\",\"NSLocalizedDescription\":\"Try later\"}"},
         false,
         "Try later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signedIn();
        peer.override("/graph/me/feed", c.reply);
        const size_t before = alerts().size();
        const int pushesBefore = pushes;
        share.updateFacebook("text");
        ASSERT_TRUE(runUntil([&] { return pops == pushesBefore + 1; }));
        EXPECT_EQ(pushes, pops);
        ASSERT_EQ(alerts().size(), before + 1);
        EXPECT_EQ(alerts().back(), (std::pair{localized("main__ Facebook update error"), c.shown}));
        EXPECT_EQ(share.postRequest, nullptr);
        EXPECT_EQ(config.facebookAccessToken.has_value(), !c.invalidates);
    }
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
}

TEST_F(TwitMessageFacebookTest, checksBeforePosting) {
    config.facebookAccessTokenExpiration = platform::now();
    config.backgroundSupported = false;
    share.updateFacebook("text");
    // A missing token clears a stale expiry even when an alert stops the post.
    EXPECT_FALSE(config.facebookAccessTokenExpiration);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].first, localized("main__ Unsupported"));
    config.backgroundSupported = true;
    config.facebookAccessToken = "x";
    share.updateFacebook("text");
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1].first, localized("main__ Facebook is not configured"));
    signedIn();
    share.updateFacebook(std::nullopt);
    EXPECT_NE(share.facebook, nullptr);
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(peer.received().empty());
}

// Sign-in goes out with a random state; only a return carrying that state signs in, once.
TEST_F(TwitMessageFacebookTest, signInAcceptsOnlyTheReturnOfItsOwnRequest) {
    share.storeFacebookToken(returnURL("access_token=planted&expires_in=3600"));
    EXPECT_FALSE(config.facebookAccessToken);

    share.loginFacebook();
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    const std::string opened = platform::Application::shared().openedURLs()[0];
    EXPECT_EQ(opened.rfind("fbauth://authorize?", 0), 0u);
    EXPECT_NE(opened.find("scope=read_stream%2Cpublish_stream%2Coffline_access"), std::string::npos);
    const std::string state = sentState();
    ASSERT_GE(state.size(), 32u);

    share.storeFacebookToken(returnURL("access_token=planted&expires_in=3600"));
    share.storeFacebookToken(returnURL("access_token=planted&expires_in=3600&state=guess"));
    EXPECT_FALSE(config.facebookAccessToken);
    EXPECT_TRUE(alerts().empty());

    share.storeFacebookToken(returnURL(std::string("access_token=") + SocialPeer::kFacebookToken +
                                       "&expires_in=3600&state=" + state));
    EXPECT_EQ(config.facebookAccessToken, SocialPeer::kFacebookToken);
    EXPECT_EQ(config.facebookAccessTokenExpiration, platform::now().addingTimeInterval(3600));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].first, localized("RAZFacebook Success"));
    EXPECT_EQ(socialUpdates, 1);
    // A replay of the same return no longer matches a waiting sign-in.
    config.facebookAccessToken = "kept";
    share.storeFacebookToken(returnURL(std::string("access_token=other&state=") + state));
    EXPECT_EQ(config.facebookAccessToken, "kept");
}

TEST_F(TwitMessageFacebookTest, expiryAndRefusalsOfTheSignIn) {
    struct Case {
        std::string fragment; // after the state
        bool signedIn;
        bool distantFuture;
    };
    const Case cases[] = {
        {"access_token=t1", true, true},       {"access_token=t2&expires_in=0", true, true},
        {"error=access_denied", false, false}, {"error=other&error_code=5", false, false},
        {"broken&&=", false, false},           {"access_token=&expires_in=3600", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        config.facebookAccessToken.reset();
        share.loginFacebook();
        share.storeFacebookToken(returnURL("state=" + sentState() + "&" + c.fragment));
        EXPECT_EQ(config.facebookAccessToken.has_value(), c.signedIn);
        if (c.distantFuture) {
            EXPECT_GT(config.facebookAccessTokenExpiration->timeIntervalSinceReferenceDate(), 6.0e10);
        }
    }
}

TEST_F(TwitMessageFacebookTest, signOutForgetsTheSessionAndTellsTheMoreTab) {
    signedIn();
    share.logoutFacebook();
    EXPECT_FALSE(config.facebookAccessToken);
    EXPECT_FALSE(config.facebookAccessTokenExpiration);
    EXPECT_EQ(socialUpdates, 1);
    share.logoutFacebook();
    EXPECT_EQ(socialUpdates, 2);
}

// A restored token older than a day is extended once, alongside the post.
TEST_F(TwitMessageFacebookTest, aRestoredTokenIsExtendedOnce) {
    signedIn();
    share.updateFacebook("one");
    share.updateFacebook("two");
    ASSERT_TRUE(runUntil([this] {
        return pops == 2 &&
               config.facebookAccessToken == std::string(SocialPeer::kFacebookToken) + "-extended";
    }));
    EXPECT_EQ(peer.count("/method/auth.extendSSOAccessToken"), 1u);
    EXPECT_EQ(config.facebookAccessTokenExpiration, platform::Date::fromUnixTime(1893456000));
    EXPECT_TRUE(alerts().empty());
}

// An extension that fails before it starts (an address the client does not speak) leaves the
// next request free to try again.
TEST_F(TwitMessageFacebookTest, anExtensionThatCannotStartDoesNotBlockTheNextOne) {
    signedIn();
    writeBundle("ftp://127.0.0.1");
    share.updateFacebook("one");
    ASSERT_TRUE(runUntil([this] { return pops == 1; }));
    ASSERT_NE(share.facebook, nullptr);
    EXPECT_FALSE(share.facebook->isExtendingAccessToken());
    writeBundle(peer.address());
    share.updateFacebook("two");
    ASSERT_TRUE(runUntil([this] {
        return pops == 2 &&
               config.facebookAccessToken == std::string(SocialPeer::kFacebookToken) + "-extended";
    }));
    EXPECT_EQ(peer.count("/method/auth.extendSSOAccessToken"), 1u);
}

// A post that cannot start (an address the client does not speak) ends as a failed post does:
// the alert with the error's text, the indicator back down, and no background task left.
TEST_F(TwitMessageFacebookTest, aPostThatCannotStartEndsAsAFailedPost) {
    signedIn();
    writeBundle("ftp://127.0.0.1");
    share.updateFacebook("text");
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], (std::pair{localized("main__ Facebook update error"),
                                      std::string("The request's address is not valid")}));
    EXPECT_EQ(share.postRequest, nullptr);
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
}

// Each post holds its own background time: a later post that fails as it starts leaves an
// earlier one's task running until that post ends, and one more post takes a task of its own;
// a share object that goes with posts in flight ends their tasks.
TEST_F(TwitMessageFacebookTest, eachPostHoldsItsOwnBackgroundTask) {
    auto& application = platform::Application::shared();
    signedIn();
    peer.hang("/graph/me/feed");
    share.updateFacebook("first");
    ASSERT_EQ(application.backgroundTaskCount(), 1u);
    writeBundle("ftp://127.0.0.1");
    share.updateFacebook("second");
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    writeBundle(peer.address());
    share.updateFacebook("third");
    EXPECT_EQ(application.backgroundTaskCount(), 2u);
    peer.release();
    ASSERT_TRUE(runUntil([this] { return pops == 3; }));
    EXPECT_EQ(application.backgroundTaskCount(), 0u);

    {
        TwitMessage going(config);
        peer.hang("/graph/me/feed");
        going.updateFacebook("fourth");
        EXPECT_EQ(application.backgroundTaskCount(), 1u);
    }
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    peer.release();
}

// The token is a secret: it lives in the keychain, never in the settings file; its expiry is
// not, and stays in the settings file. Each stage is saved and read back by a fresh start.
TEST_F(TwitMessageFacebookTest, theTokenIsKeptInTheKeychainAndOnlyItsExpiryInTheSettings) {
    Config live(true);
    live.backgroundSupported = true;
    TwitMessage liveShare(live);
    const platform::Date extendedExpiry = platform::Date::fromUnixTime(1893456000);
    struct Stage {
        const char* what;
        std::function<void()> act;
        std::optional<std::string> token;
        std::optional<platform::Date> expiry;
    };
    const Stage stages[] = {
        {"signed in",
         [&] {
             liveShare.loginFacebook();
             liveShare.storeFacebookToken(returnURL(std::string("access_token=") +
                                                    SocialPeer::kFacebookToken +
                                                    "&expires_in=3600&state=" + sentState()));
         },
         SocialPeer::kFacebookToken, platform::now().addingTimeInterval(3600)},
        {"extended", [&] { liveShare.fbDidExtendToken("token-extended-Q7", extendedExpiry); },
         "token-extended-Q7", extendedExpiry},
        {"invalidated", [&] { liveShare.fbSessionInvalidated(); }, std::nullopt, std::nullopt},
        {"signed in again, without a lifetime",
         [&] {
             liveShare.loginFacebook();
             liveShare.storeFacebookToken(returnURL("access_token=token-again-R2&state=" + sentState()));
         },
         "token-again-R2", platform::Date(63113904000.0)},
        {"signed out", [&] { liveShare.logoutFacebook(); }, std::nullopt, std::nullopt},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        stage.act();
        ASSERT_EQ(live.facebookAccessToken, stage.token);
        live.saveState();

        std::ifstream file(live.filePath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        for (const char* secret : {SocialPeer::kFacebookToken, "token-extended-Q7", "token-again-R2"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
        auto settings = platform::readPropertyListFile(live.filePath);
        ASSERT_TRUE(settings && settings->isDictionary());
        const platform::Value* expiry = settings->find("facebookAccessTokenExpiration");
        EXPECT_EQ(expiry && expiry->isDate() ? std::optional(expiry->asDate()) : std::nullopt, stage.expiry);
        auto kept = platform::Keychain::standard().password("Zirezudiz", "facebookAccessToken");
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, stage.token);

        Config restarted(true);
        EXPECT_EQ(restarted.facebookAccessToken, stage.token);
        EXPECT_EQ(restarted.facebookAccessTokenExpiration, stage.expiry);
    }
}

// Before a post the client takes the stored session: a token still valid goes with the post, an
// expired one does not go at all (and asks for no extension).
TEST_F(TwitMessageFacebookTest, aRestoredSessionPostsOnlyWhileItsExpiryLiesAhead) {
    struct Case {
        const char* what;
        double expiresIn;
        bool carriesToken;
    };
    const Case cases[] = {
        {"valid", 3600, true},
        {"expired a minute ago", -60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Config stored(true);
            stored.facebookAccessToken = SocialPeer::kFacebookToken;
            stored.facebookAccessTokenExpiration = platform::now().addingTimeInterval(c.expiresIn);
            stored.saveState();
        }
        Config restarted(true);
        restarted.backgroundSupported = true;
        TwitMessage restartedShare(restarted);
        const int before = pops;
        const size_t posts = peer.count("/graph/me/feed");
        const size_t extensions = peer.count("/method/auth.extendSSOAccessToken");
        const size_t shownAlerts = alerts().size();
        restartedShare.updateFacebook("after a restart");
        ASSERT_TRUE(runUntil([&] { return pops == before + 1 && restartedShare.postRequest == nullptr; }));
        ASSERT_EQ(peer.count("/graph/me/feed"), posts + 1);
        SocialPeer::Received post;
        for (const auto& r : peer.received())
            if (r.path == "/graph/me/feed")
                post = r;
        EXPECT_EQ(post.fields.count("access_token") == 1, c.carriesToken);
        ASSERT_TRUE(platform::URLConnection::waitForPendingConnections(60.0));
        platform::RunLoop::main().runFor(0.0);
        EXPECT_EQ(peer.count("/method/auth.extendSSOAccessToken"), extensions + (c.carriesToken ? 1 : 0));
        EXPECT_EQ(alerts().size(), shownAlerts + (c.carriesToken ? 0 : 1));
    }
}

// Earlier versions kept the expiry in the keychain as well: a start takes it back into the
// settings file and out of the keychain.
TEST_F(TwitMessageFacebookTest, anExpiryLeftInTheKeychainMovesToTheSettings) {
    platform::Keychain keychain = platform::Keychain::standard();
    ASSERT_TRUE(keychain.setPassword("Zirezudiz", "facebookAccessToken", "old-token-M5"));
    ASSERT_TRUE(keychain.setPassword("Zirezudiz", "facebookAccessTokenExpiration", "400000000"));
    {
        Config started(true);
        EXPECT_EQ(started.facebookAccessToken, "old-token-M5");
        EXPECT_EQ(started.facebookAccessTokenExpiration, platform::Date(400000000.0));
    }
    auto left = keychain.password("Zirezudiz", "facebookAccessTokenExpiration");
    ASSERT_TRUE(left);
    EXPECT_FALSE(*left);
    Config again(true);
    EXPECT_EQ(again.facebookAccessToken, "old-token-M5");
    EXPECT_EQ(again.facebookAccessTokenExpiration, platform::Date(400000000.0));
}

// A REST call by parameters takes its method name out of them and asks for it with GET; without
// a method nothing is asked.
TEST_F(TwitMessageFacebookTest, aRestCallByParametersNeedsItsMethod) {
    Facebook session(sharetest::kFacebookAppId, nullptr);
    EXPECT_EQ(session.requestWithParams({{"format", "xml"}}, nullptr), nullptr);
    FBRequest* request = session.requestWithParams({{"method", "users.getInfo"}, {"uids", "4"}}, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->url, Facebook::restBaseURL() + "users.getInfo");
    EXPECT_EQ(request->httpMethod, "GET");
    for (const auto& [key, value] : request->params)
        EXPECT_NE(key, "method");
}

// A returned address splits at "&" into pairs, each the first two pieces of its "=" split with
// the value decoded; a later key replaces an earlier one.
TEST(FacebookURLParamsTest, pairsAreTheFirstTwoPiecesOfEachEqualsSplit) {
    struct Case {
        const char* query;
        FBRequest::Params params;
    };
    const Case cases[] = {
        {"a=b=c", {{"a", "b"}}},
        {"access_token=t%2B1&expires_in=60", {{"access_token", "t+1"}, {"expires_in", "60"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"alone&k=v", {{"k", "v"}}},
        {"k=", {{"k", ""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Facebook::parseURLParams(c.query), c.params);
    }
}

// A Graph request fills the caller's own parameters with those every request carries; the
// shorter forms ask with GET.
TEST_F(TwitMessageFacebookTest, aGraphRequestFillsTheCallersParameters) {
    Facebook session(sharetest::kFacebookAppId, nullptr);
    session.accessToken = SocialPeer::kFacebookToken;
    session.expirationDate = platform::now().addingTimeInterval(3600);
    struct Case {
        const char* what;
        std::function<FBRequest*(FBRequest::Params&)> start;
        const char* method;
    };
    const Case cases[] = {
        {"with a method",
         [&](FBRequest::Params& p) { return session.requestWithGraphPath("me/feed", p, "POST", nullptr); },
         "POST"},
        {"without a method",
         [&](FBRequest::Params& p) { return session.requestWithGraphPath("me/feed", p, nullptr); }, "GET"},
    };
    const FBRequest::Params filled{{"message", "hi"},
                                   {"format", "json"},
                                   {"sdk", "ios"},
                                   {"sdk_version", "2"},
                                   {"access_token", SocialPeer::kFacebookToken}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FBRequest::Params params{{"message", "hi"}};
        FBRequest* request = c.start(params);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(params, filled);
        EXPECT_EQ(request->params, filled);
        EXPECT_EQ(request->httpMethod, c.method);
        EXPECT_EQ(request->url, Facebook::graphBaseURL() + "me/feed");
    }
    FBRequest* bare = session.requestWithGraphPath("me/friends", nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->httpMethod, "GET");
    EXPECT_EQ(bare->url, Facebook::graphBaseURL() + "me/friends");
    EXPECT_EQ(bare->params, (FBRequest::Params(filled.begin() + 1, filled.end())));
    ASSERT_TRUE(platform::URLConnection::waitForPendingConnections(60.0));
    platform::RunLoop::main().runFor(0.0);
}

// Every delegate call of one exchange, in order, as text.
class RecordingRequestDelegate : public FBRequestDelegate {
public:
    void requestLoading(FBRequest&) override { events.push_back("loading"); }
    void didReceiveResponse(FBRequest&, const sharenet::HTTPURLResponse& response) override {
        events.push_back("response " + std::to_string(response.statusCode));
    }
    void didLoadRawResponse(FBRequest&, const std::string& data) override { events.push_back("raw " + data); }
    void didLoad(FBRequest& request, const platform::Value&) override {
        events.push_back(std::string("loaded, still loading: ") + (request.loading() ? "yes" : "no"));
    }
    void didFailWithError(FBRequest& request, const platform::Error& error) override {
        events.push_back("failed " + std::to_string(error.code) +
                         ", still loading: " + (request.loading() ? "yes" : "no"));
    }
    std::vector<std::string> events;
};

// A photo post: the text and the two kinds of file reach the service as parts of one body;
// the delegate hears the response and the raw reply before the outcome, and the request is no
// longer loading once it is told. A refused one keeps the reply's fields with its error.
TEST_F(TwitMessageFacebookTest, aRequestUploadsFilesAndReportsEachStep) {
    platform::Bitmap bitmap({4, 3}, 1.0);
    const auto image = platform::Image::fromBitmap(bitmap, "dot");
    const std::string png = image->pngData().value();
    ASSERT_EQ(png.substr(1, 3), "PNG");
    struct Case {
        const char* what;
        const char* token;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"accepted",
         SocialPeer::kFacebookToken,
         {"loading", "response 200", "raw {\"id\":\"12345_67890\"}", "loaded, still loading: no"}},
        {"refused",
         "stale",
         {"loading", "response 400",
          "raw {\"error\":{\"message\":\"Invalid OAuth access token.\",\"code\":190}}",
          "failed 10000, still loading: no"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRequestDelegate recorded;
        FBRequest request({{"access_token", c.token}, {"message", "my run"}}, "POST", &recorded,
                          peer.address() + "/graph/me/feed");
        request.fileParams = {{"source", {image, {}}}, {"track", {nullptr, std::string("\x00\x01gpx", 5)}}};
        request.connect();
        EXPECT_TRUE(request.loading());
        ASSERT_TRUE(runUntil([&] { return request.state == 2; }));
        EXPECT_FALSE(request.loading());
        EXPECT_EQ(recorded.events, c.events);
        const SocialPeer::Received got = peer.received().back();
        EXPECT_EQ(got.fields.at("message"), "my run");
        EXPECT_EQ(got.fields.at("source"), png);
        EXPECT_EQ(got.fields.at("track"), std::string("\x00\x01gpx", 5));
        EXPECT_EQ(got.target, "/graph/me/feed");
        EXPECT_EQ(request.errorUserInfo.count("error"), c.events.back().rfind("failed", 0) == 0 ? 1u : 0u);
    }
}

// Only a refusal (400 and above) fails a reply whose body reads as a result; below 400 the
// service took the request and its reply is the outcome.
TEST_F(TwitMessageFacebookTest, aStatusFailsTheReplyOnlyFromFourHundredOn) {
    struct Case {
        int status;
        const char* outcome;
    };
    const Case cases[] = {{200, "loaded, still loading: no"},
                          {300, "loaded, still loading: no"},
                          {404, "failed 10000, still loading: no"},
                          {503, "failed 10000, still loading: no"}};
    const std::string path = "/graph/me/apprequestformerrecipients";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        peer.override(path, {c.status, "{\"data\":[]}", "application/json"});
        RecordingRequestDelegate recorded;
        FBRequest request({{"format", "json"}}, "GET", &recorded, peer.address() + path);
        request.connect();
        ASSERT_TRUE(runUntil([&] { return request.state == 2; }));
        ASSERT_FALSE(recorded.events.empty());
        EXPECT_EQ(recorded.events.back(), c.outcome);
    }
}

// Each file left out of a GET address is logged; a POST carries its files in the body.
TEST(FBRequestTest, eachFileLeftOutOfAGetIsLogged) {
    const FBRequest::FileParams files{{"photo", {nullptr, "ab"}}, {"track", {nullptr, "cd"}}};
    struct Case {
        const char* method;
        size_t lines;
    };
    const Case cases[] = {{"GET", 2}, {"POST", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        platform::LogCapture capture;
        EXPECT_EQ(FBRequest::serializeURL("https://g/x", {{"a", "1"}}, c.method, files), "https://g/x?a=1");
        EXPECT_EQ(capture.lines(), std::vector<std::string>(c.lines, "can not use GET to upload a file"));
    }
}

TEST(FBRequestTest, addressesBodiesAndReplies) {
    EXPECT_EQ(FBRequest::serializeURL("https://g/x", {{"a b", "c d&e"}}), "https://g/x?a b=c%20d%26e");
    EXPECT_EQ(FBRequest::serializeURL("https://g/x?y=1", {{"a", "1"}, {"b", "2"}}),
              "https://g/x?y=1&a=1&b=2");
    EXPECT_EQ(FBRequest::serializeURL("https://g/x", {}), "https://g/x?");
    const std::string boundary = FBRequest::kBoundary;
    EXPECT_EQ(FBRequest::generatePostBody({{"message", "hi"}}),
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi\r\n--" +
                  boundary + "--\r\n");

    struct Reply {
        const char* text;
        bool result;
        std::optional<int> errorCode; // none: no error
    };
    const Reply replies[] = {
        {"true", true, std::nullopt},
        {"false", false, 10000},
        {"{\"id\":\"1\"}", true, std::nullopt},
        {"[1,2]", true, std::nullopt},
        {"{\"error\":\"x\"}", false, 10000},
        {"{\"error_code\":190}", false, 190},
        {"{\"error_code\":\"190\"}", false, 190},
        // The integer value of what is no number is 0; a text counts by the number it begins with.
        {"{\"error_code\":\"none\"}", false, 0},
        {"{\"error_code\":[190]}", false, 0},
        {"{\"error_code\":\" 17 reasons\"}", false, 17},
        {"{\"error_code\":\"99999999999\"}", false, INT_MAX},
        {"{\"error_msg\":\"m\"}", false, 10000},
        {"not json", false, 10000},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.text);
        const FBRequest::Parsed parsed = FBRequest::parseJsonResponse(r.text);
        EXPECT_EQ(parsed.result.has_value(), r.result);
        EXPECT_EQ(parsed.error ? std::optional(parsed.error->code) : std::nullopt, r.errorCode);
        // An error keeps what the reply said as its user information.
        EXPECT_EQ(parsed.userInfo.empty(), !r.errorCode || std::string(r.text) == "not json");
        if (parsed.error) {
            EXPECT_EQ(parsed.error->domain, FBRequest::kErrorDomain);
        }
    }
    // The error itself carries the reply's fields, texts as they are, other values printed.
    const FBRequest::Parsed expired =
        FBRequest::parseJsonResponse("{\"error_code\":190,\"error_msg\":\"Session has expired\"}");
    ASSERT_TRUE(expired.error);
    EXPECT_EQ(expired.error->userInfo, (std::map<std::string, std::string>{
                                           {"error_code", "190"}, {"error_msg", "Session has expired"}}));
    const FBRequest::Parsed refused = FBRequest::parseJsonResponse("false");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->userInfo,
              (std::map<std::string, std::string>{{"error_msg", "This operation can not be completed"}}));

    // File parameters never go into a URL; in a body they follow the text, each with its type.
    const FBRequest::FileParams files{{"raw", {nullptr, "ab"}}};
    EXPECT_EQ(FBRequest::serializeURL("https://g/x", {{"a", "1"}}, "GET", files), "https://g/x?a=1");
    EXPECT_EQ(FBRequest::generatePostBody({{"message", "hi"}}, files),
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi\r\n--" +
                  boundary +
                  "\r\nContent-Disposition: form-data; name=\"raw\"; filename=\"raw\"\r\nContent-Type: "
                  "content/unknown\r\n\r\nab\r\n--" +
                  boundary + "--\r\n");
}

} // namespace

namespace {

// The peer's own strictness, shown with a raw exchange: a body that lacks the closing
// delimiter is refused, the same body closed is taken.
TEST(SocialPeerTest, refusesAnUnterminatedMultipartBody) {
    SocialPeer peer(sharetest::kConsumerKey, sharetest::kConsumerSecret);
    const std::string boundary = FBRequest::kBoundary;
    const std::string part = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"access_token\"\r\n\r\n" +
                             SocialPeer::kFacebookToken;
    for (const auto& [body, status] : {std::pair{part + "\r\n--" + boundary + "\r\n", 400},
                                       std::pair{part + "\r\n--" + boundary + "--\r\n", 200}}) {
        const std::string command =
            "curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: multipart/form-data; boundary=" +
            boundary + "' --data-binary @- " + peer.address() + "/graph/me/feed";
        FILE* pipe = ::popen(("printf '%s' '" + body + "' | " + command).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char code[8] = {};
        const size_t read = std::fread(code, 1, 3, pipe);
        ::pclose(pipe);
        EXPECT_EQ(read, 3u);
        EXPECT_EQ(std::atoi(code), status) << body;
    }
}

} // namespace

namespace {

class FacebookSessionTest : public TwitMessageFacebookTest {
protected:
    void signInThroughTheBrowser() {
        share.loginFacebook();
        share.storeFacebookToken(returnURL(std::string("access_token=") + SocialPeer::kFacebookToken +
                                           "&expires_in=3600&state=" + sentState()));
    }
    const std::vector<std::string>& recipients() {
        return share.facebook->frictionlessRequestSettings().allowedRecipients();
    }
};

TEST_F(FacebookSessionTest, theRecipientCacheFillsAtSignInAndEmptiesForGood) {
    signInThroughTheBrowser();
    ASSERT_TRUE(runUntil([this] { return recipients().size() == 2; }));
    EXPECT_EQ(recipients(), (std::vector<std::string>{"111", "222"}));
    share.logoutFacebook();
    EXPECT_TRUE(recipients().empty());

    // A refresh still in flight at sign-out must not bring the list back.
    peer.hang("/graph/me/apprequestformerrecipients");
    signInThroughTheBrowser();
    ASSERT_TRUE(runUntil([this] { return peer.count("/graph/me/apprequestformerrecipients") == 2; }));
    share.logoutFacebook();
    peer.release();
    ASSERT_TRUE(platform::URLConnection::waitForPendingConnections(60.0));
    platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(recipients().empty());
}

TEST_F(FacebookSessionTest, signOutDropsEveryCookieOfTheLoginHost) {
    auto& jar = platform::HTTPCookieStorage::shared();
    jar.deleteAllCookies();
    auto cookie = [](const char* name, const char* domain) {
        platform::HTTPCookie made;
        made.name = name;
        made.value = "v";
        made.domain = domain;
        return made;
    };
    platform::HTTPCookie plain = cookie("c_user", "login.example.test");
    platform::HTTPCookie secure = cookie("xs", "login.example.test");
    secure.secure = true;
    platform::HTTPCookie domain = cookie("datr", "example.test");
    domain.hostOnly = false;
    platform::HTTPCookie other = cookie("keep", "elsewhere.test");
    for (const auto& each : {plain, secure, domain, other})
        jar.setCookie(each);
    signInThroughTheBrowser();
    share.logoutFacebook();
    const auto left = jar.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "keep");
    jar.deleteAllCookies();
}

} // namespace

namespace {

TEST(FBDialogTest, readsValuesOnlyAtParameterStarts) {
    struct Case {
        const char* url;
        const char* needle;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"fbconnect://success#access_token=abc&expires_in=0", "access_token=", "abc"},
        {"fbconnect://success?x=1&expires_in=60", "expires_in=", "60"},
        {"access_token=first", "access_token=", "first"},
        {"fbconnect://success#state=xaccess_token=no", "access_token=", std::nullopt},
        {"fbconnect://cancel?error_msg=Bad%20thing%26more", "error_msg=", "Bad thing&more"},
        {"fbconnect://success", "access_token=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FBDialog::getStringFromUrl(c.url, c.needle), c.value);
    }
}

// Without multitasking neither another application nor the browser can hand the sign-in back,
// so the sign-in page opens in a dialog of our own and its redirect ends it.
class FacebookLoginDialogTest : public TwitMessageFacebookTest {
protected:
    void SetUp() override {
        TwitMessageFacebookTest::SetUp();
        platform::Device::current().multitaskingSupported = false;
        window.setRootViewController(&host);
        window.makeKeyAndVisible();
    }
    void TearDown() override {
        share.facebook.reset();
        window.setRootViewController(nullptr);
        TwitMessageFacebookTest::TearDown();
    }
    static std::string stateOf(const FBDialog& dialog) {
        for (const auto& [key, value] : dialog.params())
            if (key == "state")
                return value;
        return {};
    }
    static std::string withState(std::string redirect, const FBDialog& dialog) {
        if (const size_t at = redirect.find("{state}"); at != std::string::npos)
            redirect.replace(at, 7, stateOf(dialog));
        return redirect;
    }
    FBLoginDialog* openDialog() {
        share.loginFacebook();
        FBLoginDialog* dialog = share.facebook->loginDialog();
        if (dialog)
            runUntil([&] { return dialog->webView() && !dialog->webView()->html().empty(); });
        return dialog;
    }
    platform::Window window;
};

TEST_F(FacebookLoginDialogTest, theDialogsRedirectsEndTheSignIn) {
    struct Case {
        const char* redirect; // "{state}" stands for the state the dialog sent
        std::optional<std::string> token;
        bool distantFuture;
    };
    const Case cases[] = {
        {"fbconnect://success#access_token=dialog-token&expires_in=0&state={state}", "dialog-token", true},
        {"fbconnect://success#state={state}&access_token=short&expires_in=60", "short", false},
        {"fbconnect://success#expires_in=60&state={state}", std::nullopt, false},
        // Any address of the scheme with the state ends it, only one beginning "//cancel" not in success.
        {"fbconnect://elsewhere#access_token=other-host&expires_in=0&state={state}", "other-host", true},
        {"fbconnect://successful#access_token=longer-host&expires_in=0&state={state}", "longer-host", true},
        {"fbconnect://cancel", std::nullopt, false},
        {"fbconnect://cancelled#access_token=not-taken&state={state}", std::nullopt, false},
        {"fbconnect://cancel?error_code=190&error_msg=expired", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        config.facebookAccessToken.reset();
        FBLoginDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
        ASSERT_TRUE(dialog->isShown());
        ASSERT_TRUE(dialog->isWaiting());
        dialog->webView()->pageNavigates(withState(c.redirect, *dialog));
        EXPECT_FALSE(dialog->isWaiting());
        EXPECT_EQ(config.facebookAccessToken, c.token);
        if (c.token && c.distantFuture) {
            EXPECT_GT(config.facebookAccessTokenExpiration->timeIntervalSinceReferenceDate(), 6.0e10);
        }
        if (c.token && !c.distantFuture) {
            EXPECT_EQ(config.facebookAccessTokenExpiration, platform::now().addingTimeInterval(60));
        }
        // It fades out, then leaves the window.
        platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
        EXPECT_FALSE(dialog->isShown());
    }
    const auto pages = peer.count("/dialog/oauth");
    EXPECT_EQ(pages, std::size(cases));
    for (const auto& r : peer.received())
        if (r.path == "/dialog/oauth") {
            EXPECT_EQ(r.fields.at("redirect_uri"), "fbconnect://success");
            EXPECT_EQ(r.fields.at("client_id"), sharetest::kFacebookAppId);
            EXPECT_GE(r.fields.at("state").size(), 32u);
        }
}

// A success without the state the dialog sent is refused and the dialog keeps waiting for the
// real answer.
TEST_F(FacebookLoginDialogTest, redirectsItDoesNotWaitForAreRefused) {
    FBLoginDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const char* refused[] = {
        "fbconnect://success#access_token=planted",
        "fbconnect://success#access_token=planted&state=guess",
        "fbconnect://success#access_token=planted&state=",
        "fbconnect://evil#access_token=planted",
        "fbconnect:x",
    };
    for (const char* redirect : refused) {
        SCOPED_TRACE(redirect);
        dialog->webView()->pageNavigates(withState(redirect, *dialog));
        EXPECT_TRUE(dialog->isWaiting());
        EXPECT_TRUE(dialog->isShown());
        EXPECT_FALSE(config.facebookAccessToken);
    }
    EXPECT_TRUE(alerts().empty());

    const std::string good = withState("fbconnect://success#access_token=real&state={state}", *dialog);
    dialog->webView()->pageNavigates(good);
    EXPECT_EQ(config.facebookAccessToken, "real");
    ASSERT_EQ(alerts().size(), 1u);
    // Once ended it waits for nothing: the same answer again signs nobody in.
    config.facebookAccessToken = "kept";
    dialog->webView()->pageNavigates(good);
    EXPECT_EQ(config.facebookAccessToken, "kept");
    EXPECT_EQ(alerts().size(), 1u);
    // Nor does the browser's return address with the dialog's state.
    share.storeFacebookToken(returnURL("access_token=planted&state=" + stateOf(*dialog)));
    EXPECT_EQ(config.facebookAccessToken, "kept");
}

// The server's error page is shown and the sign-in waits for the user, who can close it.
TEST_F(FacebookLoginDialogTest, aServersErrorPageStaysUntilTheUserClosesIt) {
    const SocialPeer::Reply down{500, "<html><body>Sign-in is down</body></html>", "text/html"};
    peer.override("/dialog/oauth", down);
    share.loginFacebook();
    FBLoginDialog* dialog = share.facebook->loginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(runUntil([&] { return !dialog->isWaiting() || !dialog->webView()->html().empty(); }));
    EXPECT_TRUE(dialog->isWaiting());
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(dialog->webView()->html(), down.body);
    dialog->cancel();
    platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    EXPECT_FALSE(dialog->isShown());
    EXPECT_FALSE(config.facebookAccessToken);
}

TEST_F(FacebookLoginDialogTest, aPageThatDoesNotLoadEndsTheSignIn) {
    // Longer than a dialog page may be: the fetch is refused.
    peer.override("/dialog/oauth", {200, std::string(platform::answercap::kFacebookDialogPage + 1, 'x')});
    share.loginFacebook();
    FBLoginDialog* dialog = share.facebook->loginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(runUntil([&] { return !dialog->isWaiting(); }));
    platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    EXPECT_FALSE(dialog->isShown());
    EXPECT_FALSE(config.facebookAccessToken);
    EXPECT_TRUE(alerts().empty());
}

} // namespace
