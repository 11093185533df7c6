/*
 * Checks URL parsing and the header handling of requests and responses, without any network. Valid
 * addresses run through a table of expected parts, and malformed ones must fail with kBadURL. The
 * header tests show a difference to keep in mind: a response joins repeated fields, while a
 * request returns the first.
 */
#include "platform/net/URL.h"

#include "platform/net/URLError.h"
#include "platform/net/URLResponse.h"

#include <gtest/gtest.h>

using platform::URL;

namespace {

// port is the number written in the text, or 0 if there is none. effectivePort fills that gap from
// the scheme, 80 for http and 443 for https.
struct ParseCase {
    const char* name;
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    int effectivePort;
    const char* path;
    const char* query;
};

// Scheme and host are lowercased while path and query keep their case. A missing path becomes "/",
// and a fragment appears in neither path nor query.
constexpr ParseCase kParseCases[] = {
    {"plain", "http://example.com", "http", "example.com", 0, 80, "/", ""},
    {"case folded", "HTTPS://Example.COM/A/b?X=1", "https", "example.com", 0, 443, "/A/b", "X=1"},
    {"explicit port", "http://127.0.0.1:8080/notifier_api/v2/notices", "http", "127.0.0.1", 8080, 8080,
     "/notifier_api/v2/notices", ""},
    {"fragment kept apart", "https://h/p?q=1#frag", "https", "h", 0, 443, "/p", "q=1"},
};

TEST(URLTest, partsOfValidAddresses) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.name);
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url.ok()) << url.error().message;
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->effectivePort(), c.effectivePort);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

TEST(URLTest, textsThatAreNoURLsFail) {
    // In turn: nothing at all, no scheme, no host, and a space inside the host.
    for (const char* text : {"", "no scheme here", "http://", "http://exa mple.com/"}) {
        SCOPED_TRACE(text);
        auto url = URL::parse(text);
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error().code, platform::urlerror::kBadURL);
    }
}

TEST(URLTest, responseFieldsAreFoundInAnyCaseAndRepeatedOnesJoined) {
    platform::URLResponse response;
    response.headers = {
        {"content-type", "Text/XML; charset=utf-8"}, {"Vary", "a"}, {"VARY", "b"}, {"Content-Length", "12"}};
    EXPECT_EQ(response.valueForHeader("Content-Type"), "Text/XML; charset=utf-8");
    EXPECT_EQ(response.valueForHeader("vary"), "a, b");
    // An absent field gives nullopt, which stays distinct from a field with an empty value.
    EXPECT_EQ(response.valueForHeader("Location"), std::nullopt);
    // Parameters such as the charset are cut off and the rest is lowercased.
    EXPECT_EQ(response.mimeType(), "text/xml");
    EXPECT_EQ(response.expectedContentLength(), 12);
    response.headers = {{"Content-Length", "-3"}};
    // A negative length is not passed on as -3 but reported as -1.
    EXPECT_EQ(response.expectedContentLength(), -1);
}

TEST(URLTest, setValueReplacesAndAddValueAppends) {
    platform::URLRequest request("http://h/");
    request.setValue("a", "X-One");
    request.setValue("b", "x-one");
    request.addValue("c", "X-One");
    // "b" replaced "a" despite the different case, and "c" was added as a second entry, which
    // leaves two.
    ASSERT_EQ(request.headers.size(), 2u);
    EXPECT_EQ(request.headers[0].second, "b");
    EXPECT_EQ(request.valueForHeader("X-ONE"), "b");
}

} // namespace
