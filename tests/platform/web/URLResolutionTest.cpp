/*
 * Checks resolveURL, which joins a reference to a base URL, and urlScheme, which reads the scheme
 * off the front. The first test runs a table against one base; the second covers a base without a
 * path, file URLs, an empty base and odd schemes.
 */
#include "platform/web/URLResolution.h"

#include <gtest/gtest.h>

using namespace platform;

// The reference resolution examples of RFC 3986, section 5.4, against its base.
TEST(URLResolutionTest, resolvesTheStandardExamples) {
    // The last path segment, d;p, and the query give way to a relative path, so ../g starts from
    // /b/c/ and gives /b/g. Surplus .. steps stop at the root, and dots after ? or # are left
    // alone.
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(resolveURL(base, reference), expected) << reference;
}

// The first base has no path, so a slash must go in between; plain joining would turn the part
// after the @ into the host.
TEST(URLResolutionTest, keepsLinksOnTheirOwnHostAndReadsSchemes) {
    // A reference that only looks like a user name stays a path on the base's host.
    EXPECT_EQ(resolveURL("http://svc.test", "@evil.test/x"), "http://svc.test/@evil.test/x");
    EXPECT_EQ(resolveURL("http://svc.test/", "https://other.test/a"), "https://other.test/a");
    EXPECT_EQ(resolveURL("file:///res/html/help.html", "tips.html"), "file:///res/html/tips.html");
    EXPECT_EQ(resolveURL("", "tips.html"), "tips.html");

    // Schemes come back in lower case. They must start with a letter; otherwise the result is
    // empty.
    const std::pair<const char*, const char*> schemes[] = {
        {"HTTP://x", "http"}, {"rmedia://open", "rmedia"}, {"tips.html", ""},
        {"1http://x", ""},    {"a+b.c-d:x", "a+b.c-d"},    {":nothing", ""},
    };
    for (const auto& [url, scheme] : schemes)
        EXPECT_EQ(urlScheme(url), scheme) << url;
}
