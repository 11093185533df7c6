/*
 * Checks which cookies the shared jar sends to which address, when they expire, and how
 * reachability changes reach a notifier. The cookie rules are tested on the jar directly, and then
 * once through real transfers to a loopback peer. Expiry follows the fixture's clock, which the
 * tests move by hand. Reachability reports are queued on the main loop, so those tests set the
 * device flags first and then run the loop to have the reports delivered.
 */
#include "LoopbackPeer.h"
#include "NetTestSupport.h"
#include "platform/foundation/RunLoop.h"

using platform::HTTPCookieStorage;
using platform::Reachability;
using platform::URLConnection;
using platform::URLRequest;

namespace {

using CookieTest = NetTest;

// One cookie header received from the first address, and whether the jar then offers the cookie to
// the second.
struct CookieCase {
    const char* name;
    const char* setCookie;
    const char* from;
    const char* to;
    bool sent;
};

TEST_F(CookieTest, cookiesGoBackOnlyWhereTheyMaySee) {
    // Matching goes by whole parts, not by raw text: badexample.com ends in example.com but not
    // after a dot, and /dialogue begins with /dialog but not up to a slash. Without a Path the
    // folder of the setting address counts, so a cookie from /api/v1/login goes to /api/v1/other
    // but not to /api/.
    constexpr CookieCase kCases[] = {
        {"same host", "a=1", "http://m.example.com/x", "http://m.example.com/y", true},
        {"host-only not to a sub-domain", "a=1", "http://example.com/", "http://m.example.com/", false},
        {"domain cookie to a sub-domain", "a=1; Domain=.example.com", "http://example.com/",
         "http://m.example.com/", true},
        {"domain cookie not to a look-alike", "a=1; Domain=example.com", "http://example.com/",
         "http://badexample.com/", false},
        {"a stranger's domain is refused", "a=1; Domain=other.com", "http://example.com/",
         "http://other.com/", false},
        {"path prefix at a slash", "a=1; Path=/dialog", "http://h/", "http://h/dialog/oauth", true},
        {"path prefix not mid-word", "a=1; Path=/dialog", "http://h/", "http://h/dialogue", false},
        {"default path is the folder", "a=1", "http://h/api/v1/login", "http://h/api/v1/other", true},
        {"default path excludes the parent", "a=1", "http://h/api/v1/login", "http://h/api/", false},
        {"secure over https", "a=1; Secure", "https://h/", "https://h/", true},
        {"secure not over http", "a=1; Secure", "https://h/", "http://h/", false},
        {"already expired", "a=1; Expires=Wed, 09 Jun 2001 10:18:14 GMT", "http://h/", "http://h/", false},
        {"max-age zero", "a=1; Max-Age=0", "http://h/", "http://h/", false},
        {"no name", "=1", "http://h/", "http://h/", false},
    };
    auto& jar = HTTPCookieStorage::shared();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Many cases share the host and the cookie, so one left over from an earlier case could be
        // sent where none is expected.
        jar.deleteAllCookies();
        jar.setCookieFromHeader(c.setCookie, c.from);
        // Only the name and value go back, never the attributes, and an empty header means that no
        // cookie matched.
        EXPECT_EQ(jar.cookieHeaderForURL(c.to), c.sent ? "a=1" : "");
    }
}

TEST_F(CookieTest, expiryFollowsThePlatformClockAndReplacementKeepsOne) {
    auto& jar = HTTPCookieStorage::shared();
    jar.setCookieFromHeader("sid=old; Max-Age=60", "http://h/");
    jar.setCookieFromHeader("sid=new; Max-Age=60", "http://h/");
    EXPECT_EQ(jar.cookieHeaderForURL("http://h/"), "sid=new");
    m_clock.advance(59.0);
    EXPECT_EQ(jar.cookies().size(), 1u);
    // The clock now stands exactly 60 s after the cookie was set, and a lifetime of 60 has already
    // ended at that moment.
    m_clock.advance(1.0);
    EXPECT_TRUE(jar.cookies().empty());
    jar.setCookieFromHeader("sid=again", "http://h/");
    // A server deletes a cookie this way: the same name with no lifetime left removes the stored
    // one instead of adding an empty one.
    jar.setCookieFromHeader("sid=; Max-Age=0", "http://h/");
    EXPECT_TRUE(jar.cookies().empty());
}

TEST_F(CookieTest, aTransferStoresAndSendsCookiesUnlessTurnedOff) {
    LoopbackPeer peer;
    peer.get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/; HttpOnly");
        res.set_content("ok", "text/plain");
    });
    peer.get("/me", [](const httplib::Request& req, httplib::Response& res) {
        // The peer echoes the Cookie header as its body, so the test can read what was really
        // sent. An empty body means the request carried no cookie.
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    peer.start();
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(peer.url("/login"))).ok());
    auto withCookies = URLConnection::sendSynchronousRequest(URLRequest(peer.url("/me")));
    ASSERT_TRUE(withCookies.ok());
    EXPECT_EQ(withCookies->bodyText(), "session=abc");

    URLRequest plain(peer.url("/me"));
    // The jar still holds the session cookie from the login, so an empty echo shows that this
    // switch kept it back.
    plain.handleCookies = false;
    auto without = URLConnection::sendSynchronousRequest(plain);
    ASSERT_TRUE(without.ok());
    EXPECT_EQ(without->bodyText(), "");
}

using ReachabilityTest = NetTest;

TEST_F(ReachabilityTest, theNotifierReportsAtStartAndOnEachChangeUntilStopped) {
    std::vector<uint32_t> reports;
    auto reachability = std::make_unique<Reachability>("crash.example.com");
    reachability->startNotifier([&](uint32_t flags) { reports.push_back(flags); });
    EXPECT_TRUE(reports.empty()); // reports come through the main loop
    platform::RunLoop::main().runFor(0.0);
    // Several changes are made before the loop runs again. Each report must carry the flags of its
    // own change, so 0 is still seen although the device is reachable again by the time of
    // delivery.
    Reachability::setDeviceFlags(0);
    Reachability::setDeviceFlags(0); // no change, no report
    Reachability::setDeviceFlags(Reachability::kReachable | Reachability::kIsWWAN);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(reports, (std::vector<uint32_t>{Reachability::kReachable, 0,
                                              Reachability::kReachable | Reachability::kIsWWAN}));
    EXPECT_EQ(reachability->flags(), Reachability::kReachable | Reachability::kIsWWAN);

    Reachability::setDeviceFlags(0);
    reachability.reset(); // a report already on its way is dropped with its owner
    platform::RunLoop::main().runFor(0.0);
    // Still the three earlier reports: the change to 0 was queued, but its owner was gone before
    // the loop ran.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ReachabilityTest, aCallbackMayDestroyItsOwnReachability) {
    auto reachability = std::make_unique<Reachability>("h");
    int calls = 0;
    reachability->startNotifier([&](uint32_t) {
        ++calls;
        // This destroys the notifier while its own callback is running, so the code that called it
        // must not touch the object afterwards.
        reachability.reset();
    });
    Reachability::setDeviceFlags(0);
    platform::RunLoop::main().runFor(0.0);
    // Two reports were waiting, one from the start and one from the change to 0. The first
    // destroys the owner, so the second must be dropped.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reachability, nullptr);
}

} // namespace
