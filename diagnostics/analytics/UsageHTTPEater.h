#pragma once

// The analytics agent's URL text helpers.
//
//   UsageHTTPEater::urlWithProtocol("", "stats.example", 8080, "v1/ping", QueryItems{{"a", "1"}})
//     -> "http://stats.example:8080/v1/ping?a=1"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class UsageHTTPEater {
public:
    // Key and value pairs, in the order they are written.
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    // No query, items, or query text appended as it is.
    using Query = std::variant<std::monostate, QueryItems, std::string>;

    // "key=value" items joined by "&"; keys and values are percent-encoded, so a value holding
    // "&", "=" or "#" stays one value.
    static std::string queryDictionaryToString(const QueryItems& items);
    // Every byte but letters, digits and "-._~" as "%XX".
    static std::string percentEncoded(const std::string& text);
    // "http" without a protocol; no port for 0 or 80; "/path" and "?query" when given.
    static std::string urlWithProtocol(const std::string& protocol, const std::string& host, int32_t port,
                                       const std::string& path, const Query& query = {});
};
