#pragma once

// The SDK's URL query helpers and its user-agent text.
//
//   appendQueryParameters({{"slotname", "a b"}}, "http://h/p")   -> "http://h/p?slotname=a%20b"
//   parameterValueForKey("ai", url)                             -> the raw text after "ai="
//   dictionaryFromQueryString("A=1;b=%20")                      -> {"a": "1", "b": " "}
//
// Keys are appended as they are and values percent-encoded; a value that encodes to nothing
// leaves its key standing alone. Query pieces that do not parse are skipped, never reported.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using ADNQueryParameters = std::vector<std::pair<std::string, std::string>>;

class ADNNetworkUtilities {
public:
    static std::optional<std::string> userAgentString();
    static void setUserAgentString(std::string_view userAgent);

    static std::string appendQueryKey(std::string_view key, std::optional<std::string_view> value,
                                      std::string_view url);
    // In the order given.
    static std::string appendQueryParameters(const ADNQueryParameters& parameters, std::string_view url);
    // In the dictionary's order; values are written by their description.
    static std::string appendQueryParameters(const platform::Dictionary& parameters, std::string_view url);

    static std::optional<std::string> parameterValueForKey(std::string_view key, std::string_view url);
    static platform::Dictionary dictionaryFromQueryString(std::optional<std::string_view> query);
    static std::string urlStringWithoutHashFragment(std::string_view url);
    static std::string encodeURL(std::string_view text);
    // Nothing when an escape is malformed or the result is not UTF-8.
    static std::optional<std::string> decodeURL(std::string_view text);
};
