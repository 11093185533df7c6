#pragma once

// A URL as the ad SDK looks at it: the text it was made from, split into scheme, host, port,
// path, query and fragment. The text is kept as given (absoluteString), so a URL read from a page
// goes out byte for byte as it came in.
//
//   auto url = ADNURL::parse("http://ads.example.com/ad?x=1#top");
//   url->host == "ads.example.com"; url->query == "x=1"; url->fragment == "top"
//
// parse() refuses texts without a scheme, with control characters or blanks, and "scheme://"
// texts without a host (but for "file" and the pages' "gmsg" messages); it decodes nothing.

#include <optional>
#include <string>
#include <string_view>

struct ADNURL {
    std::string absoluteString;
    std::string scheme; // as written; compare with lowerScheme()
    std::string host;   // lower-cased
    int port = 0;       // 0 when none is written
    std::string path;
    std::string query;
    bool hasQuery = false;
    std::string fragment;
    bool hasFragment = false;

    static std::optional<ADNURL> parse(std::string_view text);

    std::string lowerScheme() const;
    bool isHttp() const;
    // True when the host is `domain` itself or a name under it ("a.example.com" for
    // "example.com", but not "badexample.com").
    bool hostIsWithin(std::string_view domain) const;
    bool operator==(const ADNURL& other) const { return absoluteString == other.absoluteString; }
};
