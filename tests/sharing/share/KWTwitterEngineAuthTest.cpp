/*
 * Runs a KWTwitterEngine against a local SocialPeer and checks how its requests are authenticated,
 * which addresses they may go to, and how pictures are fetched and uploaded. Most tests hand `run`
 * a lambda that starts one call, then compare the events it returns with the requests the peer
 * recorded. A started call reports "started" first and "finished" last, while a refused one yields
 * just "not sent". Engine and peer serve a whole test, so cases in a loop share their state and
 * count requests from where the previous case ended.
 */
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/net/HTTPCookieStorage.h"
#include "tests/sharing/share/TwitterEngineFixture.h"

#include <fstream>

namespace sharetest {
namespace {

using Events = std::vector<std::string>;

// Binary mode keeps the bytes as stored, and the stream-buffer iterators do not skip whitespace. A
// file that cannot be opened gives an empty string, so a caller sees wrong content rather than an
// error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Basic credentials answer the peer's challenge once: right ones get through on the second try,
// wrong ones end in the one refusal, and none are sent before the peer asks.
TEST_F(TwitterEngineTest, basicCredentialsAnswerTheChallengeOnce) {
    // The fixture's engine comes with an access token and signs its requests. Without the token it
    // uses the Basic credentials set in the loop.
    engine->setAccessToken(std::nullopt);
    struct Case {
        const char* what;
        std::optional<std::string> password;
        // Counts what the peer sees: one bare request, plus one answer to the challenge when there
        // are credentials to answer with.
        size_t requests;
        Events events;
    };
    const Case cases[] = {
        {"right password", SocialPeer::kUserPassword, 2, {"started", "succeeded", "users:1", "finished"}},
        {"wrong password", std::string("guess"), 2, {"started", "failed:401", "finished"}},
        {"no credentials", std::nullopt, 1, {"started", "failed:401", "finished"}},
    };
    // The capture is opened before the loop and read after it, so the search for the password
    // covers the log lines of all three cases.
    platform::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Name and password are set or cleared together, because the engine still holds the
        // previous case's credentials.
        engine->setUsername(c.password ? std::optional<std::string>(SocialPeer::kUserName) : std::nullopt,
                            c.password);
        const size_t before = peer.received().size();
        // A POST keeps its form body when it goes again.
        EXPECT_EQ(run([](auto& e) { return e.setLocation("home"); }), c.events);
        const std::vector<SocialPeer::Received> got = peer.received();
        ASSERT_EQ(got.size(), before + c.requests);
        EXPECT_EQ(got[before].authorization, "");
        // The retry must repeat the target and both form fields of the first try, so the body has
        // to survive the challenge.
        for (size_t i = before; i < got.size(); ++i) {
            EXPECT_EQ(got[i].target, "/1/account/update_location.xml");
            EXPECT_EQ(got[i].fields.at("location"), "home");
            EXPECT_EQ(got[i].fields.at("source"), "kwtwitterengine");
        }
        // The last of two requests is the answer to the challenge. Searching backwards from
        // position 0 can match only at the start, which makes this a prefix test.
        if (c.requests == 2) {
            EXPECT_EQ(got.back().authorization.rfind("Basic ", 0), 0u);
        }
    }
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(SocialPeer::kUserPassword), std::string::npos) << line;
}

TEST_F(TwitterEngineTest, aSignedRequestNeverSendsThePassword) {
    engine->setUsername(SocialPeer::kUserName, SocialPeer::kUserPassword);
    // The wrong secret makes the peer reject the signature while a valid password is also at hand.
    // One recorded request shows that the engine does not fall back to Basic after the 401.
    engine->setAccessToken(OAToken(SocialPeer::kAccessToken, "not-the-secret"));
    EXPECT_EQ(run([](auto& e) { return e.testService(); }), (Events{"started", "failed:401", "finished"}));
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0].authorization.rfind("OAuth ", 0), 0u);
}

TEST_F(TwitterEngineTest, newCredentialsDropTheServicesCookiesWhenAsked) {
    auto& jar = platform::HTTPCookieStorage::shared();
    // The jar is shared by the whole process, so the test empties it before and after, to neither
    // count foreign cookies nor leave its own behind.
    jar.deleteAllCookies();
    auto cookie = [](const char* name, const char* domain, bool secure) {
        platform::HTTPCookie made;
        made.name = name;
        made.value = "v";
        made.domain = domain;
        made.secure = secure;
        return made;
    };
    const platform::HTTPCookie plain = cookie("session", "127.0.0.1", false);
    const platform::HTTPCookie secure = cookie("auth", "127.0.0.1", true);
    // Has the same name as the plain cookie but another domain, so clearing by name instead of by
    // domain would remove it and fail the test.
    const platform::HTTPCookie other = cookie("session", "example.test", false);
    for (const auto& cookie : {plain, secure, other})
        jar.setCookie(cookie);
    engine->setUsername(SocialPeer::kUserName, SocialPeer::kUserPassword);
    // Clearing is off until it is asked for: new credentials alone leave the three cookies in
    // place.
    EXPECT_EQ(jar.cookies().size(), 3u);
    engine->setClearsCookies(true);
    // A name without a password does not trigger the clearing, even with the option on.
    engine->setUsername("someone");
    EXPECT_EQ(jar.cookies().size(), 3u);
    engine->setUsername(SocialPeer::kUserName, SocialPeer::kUserPassword);
    // Name and password together drop both cookies of the service's host, the secure one included,
    // although the engine talks plain http to the peer here.
    ASSERT_EQ(jar.cookies().size(), 1u);
    EXPECT_EQ(jar.cookies()[0].domain, "example.test");
    jar.deleteAllCookies();
}

TEST_F(TwitterEngineTest, xAuthExchangesThePasswordForATokenInASignedBody) {
    platform::LogCapture log;
    // The token is reported between "succeeded" and "finished", as key and secret joined by a
    // slash.
    EXPECT_EQ(run([](auto& e) {
                  return e.getXAuthAccessTokenForUsername(SocialPeer::kUserName, SocialPeer::kUserPassword);
              }),
              (Events{"started", "succeeded",
                      std::string("token:") + SocialPeer::kAccessToken + "/" + SocialPeer::kAccessSecret,
                      "finished"}));
    ASSERT_EQ(peer.received().size(), 1u);
    const SocialPeer::Received got = peer.received()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/oauth/access_token");
    EXPECT_TRUE(got.signatureValid);
    // The password travels as a form field of the signed POST, and the peer found the signature
    // valid with it in place.
    EXPECT_EQ(got.fields.at("x_auth_password"), SocialPeer::kUserPassword);
    // The exchange is what yields a token, so the header must not name one, not even the token the
    // fixture gave the engine.
    EXPECT_EQ(got.authorization.find("oauth_token="), std::string::npos);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(SocialPeer::kUserPassword), std::string::npos) << line;
        EXPECT_EQ(line.find(SocialPeer::kAccessSecret), std::string::npos) << line;
    }
}

TEST_F(TwitterEngineTest, xAuthFailsWithoutATokenAndStaysOffPlainConnections) {
    struct Case {
        const char* what;
        const char* password;
        // Set where the peer should give a canned answer; otherwise it judges the password itself.
        std::optional<SocialPeer::Reply> reply;
        // The number after "failed:" is the HTTP status when the peer refuses, and 3 when a 200
        // reply lacks a complete token, as with "oauth_token=abc" and no secret.
        Events events;
    };
    const Case cases[] = {
        {"wrong password", "guess", std::nullopt, {"started", "failed:401", "finished"}},
        {"an empty password is asked about too", "", std::nullopt, {"started", "failed:401", "finished"}},
        {"no token in the reply",
         SocialPeer::kUserPassword,
         SocialPeer::Reply{200, "oauth_callback_confirmed=true"},
         {"started", "failed:3", "finished"}},
        {"a token without secret",
         SocialPeer::kUserPassword,
         SocialPeer::Reply{200, "oauth_token=abc"},
         {"started", "failed:3", "finished"}},
        {"an empty reply",
         SocialPeer::kUserPassword,
         SocialPeer::Reply{200, ""},
         {"started", "failed:3", "finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows without a canned reply come first, so no override is in place yet when the peer
        // has to check a password.
        if (c.reply)
            peer.override("/oauth/access_token", *c.reply);
        EXPECT_EQ(
            run([&](auto& e) { return e.getXAuthAccessTokenForUsername(SocialPeer::kUserName, c.password); }),
            c.events);
    }
    const size_t sent = peer.received().size();
    // Points the engine at plain http on another host. The call must then return nullopt, keep no
    // connection and leave the peer's count unchanged.
    writeBundle("http://api.example.test");
    EXPECT_EQ(engine->getXAuthAccessTokenForUsername(SocialPeer::kUserName, SocialPeer::kUserPassword),
              std::nullopt);
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    EXPECT_EQ(peer.received().size(), sent);
}

TEST(TwitterAddressTest, onlyHttpsOrThisMachineIsAnAddressForTheAccount) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.twitter.com/1/statuses/update.xml", true},
        {"https://api.example.test:8443/oauth/request_token", true},
        {"http://127.0.0.1:8431/1/statuses/update.xml", true},
        {"http://localhost/1/account/verify_credentials.xml", true},
        {"http://[::1]:8431/oauth/access_token", true},
        {"http://api.twitter.com/1/statuses/update.xml", false},
        {"http://192.168.1.20:8431/1/statuses/update.xml", false},
        {"http://127.0.0.1.example.test/1/statuses/update.xml", false},
        {"ftp://127.0.0.1/1/statuses/update.xml", false},
        {"127.0.0.1:8431/1/statuses/update.xml", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const platform::Expected<void> checked = KWTwitterEngine::checkAddress(c.url);
        // An ASSERT, because a wrong verdict would make the error() read below meaningless.
        ASSERT_EQ(checked.ok(), c.allowed);
        if (c.allowed)
            continue;
        EXPECT_EQ(checked.error().message,
                  "Twitter: " + std::string(c.url) + " refused: only https, or http to this machine");
    }
    // What the request carries in its query stays out of the message.
    const platform::Expected<void> withQuery =
        KWTwitterEngine::checkAddress("http://api.example.test/1/users/show.xml?screen_name=someone#top");
    // The message keeps the address up to the "?", so neither the screen name nor the fragment
    // after "#" shows up in it.
    ASSERT_FALSE(withQuery.ok());
    EXPECT_EQ(
        withQuery.error().message,
        "Twitter: http://api.example.test/1/users/show.xml refused: only https, or http to this machine");
}

// The account's requests go over https, or in the clear only to this machine: to any other
// address nothing is sent, no connection is kept and a warning names the address.
TEST_F(TwitterEngineTest, requestsGoOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* what;
        std::string domain;
        bool secure;
        // Means that the request was started, not that it was answered: the https row counts as
        // sent although its connection fails.
        bool sent;
    };
    const Case cases[] = {
        {"http to this machine", "127.0.0.1:" + std::to_string(peer.port()) + "/1", false, true},
        // Nothing listens there: the request starts and fails at the connection.
        {"https to this machine", "127.0.0.1:1/1", true, true},
        {"http elsewhere", "api.example.test/1", false, false},
        {"http to a private address", "192.168.1.20:8431/1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->setAPIDomain(c.domain);
        engine->setUsesSecureConnection(c.secure);
        const size_t before = peer.received().size();
        // Opened anew for each case, so that a warning is counted against the address that caused
        // it.
        platform::LogCapture log;
        const Events got = run([](auto& e) { return e.sendUpdate(std::string("hello")); });
        EXPECT_EQ(engine->numberOfConnections(), 0u);
        if (c.sent) {
            // One started row succeeds and the other fails, so their middle events differ. Just
            // the length and both ends are compared.
            ASSERT_GE(got.size(), 3u);
            EXPECT_EQ(got.front(), "started");
            EXPECT_EQ(got.back(), "finished");
            EXPECT_TRUE(log.warnings().empty());
            continue;
        }
        EXPECT_EQ(got, Events{"not sent"});
        EXPECT_EQ(peer.received().size(), before);
        // The whole list is compared, so a second warning for the same refusal would fail too.
        EXPECT_EQ(log.warnings(), std::vector<std::string>{"Twitter: http://" + c.domain +
                                                           "/statuses/update.xml refused: only https, or "
                                                           "http to this machine"});
    }
    // Of the four rows only the first reached the peer: the https one aimed at another port and
    // the last two were refused.
    EXPECT_EQ(peer.received().size(), 1u);
}

class TwitterImageTest : public TwitterEngineTest {
protected:
    // A PNG of w x h pixels, as the graphics stand-in writes it.
    std::string png(int width, int height) {
        platform::Bitmap bitmap(platform::Size{static_cast<double>(width), static_cast<double>(height)}, 1.0);
        const std::string path = m_root + "/picture.png";
        // Each call overwrites the same picture.png, which is why the bytes are returned instead
        // of the path.
        EXPECT_TRUE(bitmap.writePng(path));
        return fileBytes(path);
    }
    // A PNG header claiming a size, with nothing after it.
    static std::string pngHeader(uint32_t width, uint32_t height) {
        // The explicit length is needed because the text contains zero bytes, where a plain C
        // string would end. The 16 bytes are 8 of signature, 4 of chunk length and 4 of chunk
        // name.
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        // PNG stores the most significant byte first, so a width of 5000, or 0x1388, is appended
        // as 00 00 13 88.
        for (uint32_t value : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes + std::string("\x08\x06\0\0\0", 5);
    }
    std::string pictureURL(const std::string& name) { return peer.address() + "/images/" + name; }
};

TEST_F(TwitterImageTest, aPictureArrivesUnsignedAndAnythingElseFails) {
    const std::string good = png(3, 2);
    struct Case {
        const char* what;
        SocialPeer::Reply reply;
        // Code 1 stands for a body that is no whole picture and 2 for one over a limit in pixels
        // or bytes; other failures carry the HTTP status.
        Events events;
    };
    // The first 40 bytes of a PNG hold the signature and header chunk (8 + 25 = 33) and a mere
    // start of the next chunk. The 5000 x 10 header has no pixels behind it yet must fail with 2
    // rather than 1, so its size has to be judged before decoding.
    const Case cases[] = {
        {"a picture", {200, good, "image/png"}, {"started", "succeeded", "image:3x2", "finished"}},
        {"a web page",
         {200, "<html><body>Sorry</body></html>", "text/html"},
         {"started", "failed:1", "finished"}},
        {"half a picture", {200, good.substr(0, 40), "image/png"}, {"started", "failed:1", "finished"}},
        {"a picture too large to expand",
         {200, pngHeader(5000, 10), "image/png"},
         {"started", "failed:2", "finished"}},
        {"too many bytes",
         {200, good + std::string(KWTwitterEngine::kMaximumImageBytes, '\0'), "image/png"},
         {"started", "failed:2", "finished"}},
        {"not there", {404, "no"}, {"started", "failed:404", "finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.override("/images/walker.png", c.reply);
        EXPECT_EQ(run([&](auto& e) { return e.getImageAtURL(pictureURL("walker.png")); }), c.events);
        // The engine holds an access token here, yet a picture request must carry no credentials.
        EXPECT_EQ(peer.received().back().authorization, "");
    }
    // A blank in the address is escaped; what is already escaped stays.
    run([&](auto& e) { return e.getImageAtURL(pictureURL("my pic%21.png")); });
    // Escaping the address a second time would turn "%21" into "%2521". The result of this run is
    // not checked, just the target the peer saw.
    EXPECT_EQ(peer.received().back().target, "/images/my%20pic%21.png");
}

// The peer's multipart reader takes a body only with its closing delimiter, so a part read back
// is a body that was ended properly.
TEST_F(TwitterImageTest, picturesUploadAsSignedMultipartBodies) {
    const std::string picture = png(2, 2);
    const std::string path = m_root + "/trail.png";
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(picture)));
    // The "&" in the title would split a form-encoded body. As a multipart part it has to arrive
    // unescaped.
    EXPECT_EQ(run([&](auto& e) { return e.setProfileBackgroundImageWithImageAtPath(path, "Hills & dales"); }),
              (Events{"started", "succeeded", "finished"}));
    SocialPeer::Received got = peer.received().back();
    EXPECT_EQ(got.path, "/1/account/update_profile_background_image.xml");
    EXPECT_TRUE(got.signatureValid);
    EXPECT_EQ(got.contentType, "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    // The peer records a file part as its name, a colon and its bytes. The name is the last
    // component of the path, without the directory.
    EXPECT_EQ(got.fields.at("image"), "trail.png:" + picture);
    EXPECT_EQ(got.fields.at("title"), "Hills & dales");
    EXPECT_EQ(got.fields.at("image.type"), "image/png");

    EXPECT_EQ(run([&](auto& e) { return e.setProfileImageWithImageAtPath(path); }),
              (Events{"started", "succeeded", "finished"}));
    got = peer.received().back();
    EXPECT_EQ(got.path, "/1/account/update_profile_image.xml");
    EXPECT_TRUE(got.signatureValid);
    EXPECT_EQ(got.fields.at("image"), "trail.png:" + picture);
}

} // namespace
} // namespace sharetest
