/*
 * Checks the text-level rules of the ad network code against fixed examples: how query strings are
 * built and read, how an address is split, which hosts may be pinged, which redirects are
 * followed, and which error and network-type texts come out. Most tests walk a table of inputs and
 * exact answers, with SCOPED_TRACE naming the row that failed. The ping and error tests first
 * write to process-wide settings or device facts, which the code under test reads when it is
 * called.
 */
#include "ads/adnet/ADNNetworkUtilities.h"

#include "AdNetTestSupport.h"
#include "ads/adnet/ADNMNSURLConnectionFactory.h"
#include "ads/adnet/ADNNetworkChecker.h"
#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNRequestError.h"
#include "ads/adnet/ADNURL.h"
#include "platform/foundation/Device.h"

#include <gtest/gtest.h>

namespace {

struct AppendCase {
    const char* name;
    const char* url;
    // Has to keep the order given: the row that lists z before a expects z first in the address.
    ADNQueryParameters parameters;
    const char* expected;
};

// The separator is "?" when there is no query, "&" after a query with text, and nothing after a
// bare "?". New parameters go in ahead of a fragment. An empty value leaves the key without "=",
// and an empty list returns the address unchanged, trailing "?" included.
TEST(AdnNetworkUtilities, appendsParametersWithTheRightSeparator) {
    const AppendCase cases[] = {
        {"no query", "http://h/p", {{"a", "x y"}}, "http://h/p?a=x%20y"},
        {"existing query", "http://h/p?b=1", {{"a", "x y"}}, "http://h/p?b=1&a=x%20y"},
        {"empty query", "http://h/p?", {{"a", "1"}}, "http://h/p?a=1"},
        {"empty value", "http://h/p", {{"a", ""}}, "http://h/p?a"},
        {"reserved characters", "http://h/p", {{"a", "&=?#/+"}}, "http://h/p?a=%26%3D%3F%23%2F%2B"},
        {"order kept", "http://h/", {{"z", "1"}, {"a", "2"}}, "http://h/?z=1&a=2"},
        {"fragment stays last", "http://h/p#top", {{"a", "1"}}, "http://h/p?a=1#top"},
        {"nothing to add", "http://h/p", {}, "http://h/p"},
        {"nothing to add to an empty query", "http://h/p?", {}, "http://h/p?"},
        {"nothing to add before a fragment", "http://h/p?#top", {}, "http://h/p?#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ADNNetworkUtilities::appendQueryParameters(c.parameters, c.url), c.expected);
    }
}

// The lookup is exact and does no decoding: the first of two equal keys wins, case counts, and
// "%20" comes back as written. A key without "=" gives nullopt, and a value ends at a second "=",
// so "ai=a=b" yields "a".
TEST(AdnNetworkUtilities, readsOneParameterRaw) {
    EXPECT_EQ(ADNNetworkUtilities::parameterValueForKey("ai", "http://h/c?x=1&ai=AB%20C&ai=second"),
              "AB%20C");
    EXPECT_EQ(ADNNetworkUtilities::parameterValueForKey("AI", "http://h/c?ai=1"), std::nullopt);
    EXPECT_EQ(ADNNetworkUtilities::parameterValueForKey("ai", "http://h/c?ai"), std::nullopt);
    EXPECT_EQ(ADNNetworkUtilities::parameterValueForKey("ai", "http://h/c?ai=a=b"), "a");
}

TEST(AdnNetworkUtilities, parsesQueriesLeniently) {
    // Both ";" and "&" separate pairs. The empty piece, "c" without "=", "d" with two "=" and "f"
    // with a bad escape are dropped; " e" loses its space and "+" stays a plus. "A" is lower-cased
    // to "a", so the later a=3 replaces its 1.
    auto d = ADNNetworkUtilities::dictionaryFromQueryString("A=1;b=%20x&&c&d=1=2& e=+&f=%zz&a=3");
    EXPECT_EQ(d, (platform::Dictionary{{"a", "3"}, {"b", " x"}, {"e", "+"}}));
    EXPECT_TRUE(ADNNetworkUtilities::dictionaryFromQueryString(std::nullopt).empty());
}

// Keys are lower-cased after the escapes are decoded and by Unicode rules, not byte by byte:
// "%C3%84B" decodes to ÄB and becomes äb.
TEST(AdnNetworkUtilities, queryKeysAreLowerCasedInEveryLetter) {
    struct Case {
        const char* name;
        const char* query;
        const char* key;
    };
    // The first expected Latin-1 key is split into two literals because "\xA4b" would be read as
    // one longer hex escape.
    const Case cases[] = {
        {"ASCII", "KeY=v", "key"},
        {"Latin-1, escaped", "%C3%84B=v",
         "\xC3\xA4"
         "b"},                                                       // ÄB
        {"Greek, escaped", "%CE%A3%CE%A9=v", "\xCF\x83\xCF\x89"},    // ΣΩ
        {"Cyrillic, escaped", "%D0%96%D0%B0=v", "\xD0\xB6\xD0\xB0"}, // Жа
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ADNNetworkUtilities::dictionaryFromQueryString(c.query),
                  (platform::Dictionary{{c.key, "v"}}));
    }
}

// Only the part after the last "#" goes, so "#a" survives in the first address.
TEST(AdnNetworkUtilities, cutsAtTheLastHash) {
    EXPECT_EQ(ADNNetworkUtilities::urlStringWithoutHashFragment("http://h/p#a#b"), "http://h/p#a");
    EXPECT_EQ(ADNNetworkUtilities::urlStringWithoutHashFragment("http://h/p"), "http://h/p");
}

// A host matches when it equals the domain or ends with a dot followed by it; a plain suffix test
// would let badexample.com through. Case is ignored, and an empty domain matches nothing.
TEST(AdnURL, hostMatchesOnlyOnDotBoundaries) {
    struct Case {
        const char* url;
        const char* domain;
        bool within;
    } cases[] = {
        {"http://example.com/x", "example.com", true},
        {"http://ads.example.com/x", "example.com", true},
        {"http://ADS.Example.com/x", "example.com", true},
        {"http://evil-example.com/x", "example.com", false},
        {"http://badexample.com/x", "example.com", false},
        {"http://example.com.evil.net/x", "example.com", false},
        {"http://example.com/x", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = ADNURL::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->hostIsWithin(c.domain), c.within);
    }
}

// The host comes out lower-cased and without the user part. An http address needs a host, while
// about: and mailto: do not. A port above 65535 or a scheme starting with a digit is refused.
TEST(AdnURL, partsAndRefusals) {
    auto url = ADNURL::parse("https://user@Host.Example:8443/a/b?x=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "host.example");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "f");
    EXPECT_TRUE(ADNURL::parse("about:blank"));
    EXPECT_TRUE(ADNURL::parse("mailto:a@b.c"));
    EXPECT_FALSE(ADNURL::parse("no scheme"));
    EXPECT_FALSE(ADNURL::parse("http:///path"));
    EXPECT_FALSE(ADNURL::parse("http://h:99999/"));
    EXPECT_FALSE(ADNURL::parse("1http://h/"));
}

class AdnPingHosts : public AdNetTest {};

TEST_F(AdnPingHosts, pingsReachPublicHostsAndTheAdServerOnly) {
    ADNSettings::shared().serverAddress = "http://127.0.0.1:8123";
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://tracker.example.com/p", true},
        {"https://8.8.8.8/p", true},
        {"http://127.0.0.1:8123/p", true},  // the ad server
        {"http://127.0.0.1:9999/p", false}, // another service on the ad server's host
        {"https://127.0.0.1:8123/p", false},
        {"http://192.168.1.1/admin", false},
        {"http://10.0.0.7/", false},
        {"http://172.20.0.1/", false},
        {"http://localhost/", false},
        {"http://[::1]/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        // Other spellings of loopback and home-network addresses that the resolver accepts.
        {"http://127.1:9999/t", false},
        {"http://2130706433:9999/t", false},
        {"http://0x7f000001/", false},
        {"http://0177.0.0.1/", false},
        {"http://3232235777/", false}, // 192.168.1.1
        {"http://192.168.257/", false},
        {"http://0x0a.1/", false},
        {"file:///etc/passwd", false},
        {"ftp://tracker.example.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = ADNURL::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(ADNSettings::shared().isAllowedPingURL(*url), c.allowed);
    }
}

TEST_F(AdnPingHosts, theAdServerIsItsSchemeHostAndPort) {
    struct Case {
        const char* server;
        const char* url;
        bool adServer;
    } cases[] = {
        {"http://127.0.0.1:8473", "http://127.0.0.1:8473/ad", true},
        {"http://127.0.0.1:8473", "HTTP://127.0.0.1:8473/ad", true},
        {"http://127.0.0.1:8473", "http://127.0.0.1:9999/ad", false},
        {"http://127.0.0.1:8473", "http://127.0.0.1/ad", false},
        {"http://127.0.0.1:8473", "https://127.0.0.1:8473/ad", false},
        {"http://127.0.0.1:8473", "http://127.1:8473/ad", false},
        {"https://ads.example.com", "https://ads.example.com/x", true},
        {"https://ads.example.com", "https://ads.example.com:443/x", true},
        {"https://ads.example.com", "https://ads.example.com:8443/x", false},
        {"https://ads.example.com", "http://ads.example.com/x", false},
        {"http://ads.example.com", "http://ads.example.com:80/x", true},
        {"https://ads.example.com", "ftp://ads.example.com:443/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.url);
        ADNSettings::shared().serverAddress = c.server;
        auto url = ADNURL::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(ADNSettings::shared().isAdServer(*url), c.adServer);
    }
}

// Just the pair of schemes decides, whatever their case: https to http is refused, and a change of
// host makes no difference.
TEST(AdnRedirects, aHopNeverGoesDownFromHttpsToHttp) {
    struct Case {
        const char* from;
        const char* to;
        bool followed;
    } cases[] = {
        {"https://ads.example.com/click", "http://shop.example.com/", false},
        {"HTTPS://ads.example.com/click", "Http://ads.example.com/landing", false},
        {"https://ads.example.com/click", "https://shop.example.com/", true},
        {"http://ads.example.com/click", "http://shop.example.com/", true},
        {"http://ads.example.com/click", "https://shop.example.com/", true},
        // An application link ends a ping; whether it is taken stays the delegate's choice.
        {"https://ads.example.com/click", "itms-apps://app/1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(ADNMNSURLConnectionFactory::mayFollowRedirect(c.from, c.to), c.followed);
    }
}

class AdnRequestErrors : public AdNetTest {};

TEST_F(AdnRequestErrors, messagesAndUserInformation) {
    // Code 4 puts this version into its text, so it must be set before the message is asked for.
    platform::Device::current().systemVersion = "2.2.1";
    EXPECT_EQ(ADNRequestError::localizedStringForErrorCode(4),
              "Request Error: This device's OS is 2.2.1.  It is below the minimum of 3.0.");
    platform::Device::current().systemVersion = "4.3";
    // Code 9 falls back to the text of code 0.
    EXPECT_EQ(ADNRequestError::localizedStringForErrorCode(9),
              ADNRequestError::localizedStringForErrorCode(0));
    EXPECT_EQ(ADNRequestError::localizedStringForErrorCode(7),
              "Request Error: The Ad Mediation request could not be fulfilled");

    ADNRequest request;
    auto withParameters = ADNRequestError::errorWithCode(0, &request);
    // The request's parameters travel in the user information for code 0 but not for code 1, a
    // plain lack of ads.
    EXPECT_TRUE(withParameters.userInfo().count("js"));
    auto noFill = ADNRequestError::errorWithCode(1, &request);
    EXPECT_FALSE(noFill.userInfo().count("js"));
    EXPECT_EQ(noFill.localizedDescription(), "Request Error: No ad to show.");
    auto server = ADNRequestError::errorWithCode(3, &request, 503);
    EXPECT_EQ(server.userInfo().at("HttpStatus").asString(), "HTTP status 503:  service unavailable");
}

TEST(AdnNetworkChecker, typeFollowsReports) {
    ADNNetworkChecker checker;
    checker.startNetworkChecking();
    EXPECT_EQ(checker.networkTypeString(), std::nullopt);
    checker.setNetworkTypeFromFlags(ADNNetworkChecker::kReachable);
    EXPECT_EQ(checker.networkTypeString(), "wi");
    // With both bits set the WWAN flag decides, so "ed" is reported and not "wi".
    checker.setNetworkTypeFromFlags(ADNNetworkChecker::kReachable | ADNNetworkChecker::kIsWWAN);
    EXPECT_EQ(checker.networkTypeString(), "ed");
    checker.setNetworkTypeFromFlags(0);
    EXPECT_EQ(checker.networkTypeString(), std::nullopt);
    // Each of the three reports above changed the type; starting the checker adds nothing to the
    // count.
    EXPECT_EQ(checker.changeCount(), 3u);
}

} // namespace
