#include "diagnostics/analytics/UsageHTTPEater.h"

std::string UsageHTTPEater::percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UsageHTTPEater::queryDictionaryToString(const QueryItems& items) {
    std::string out;
    for (const auto& [key, value] : items) {
        if (!out.empty())
            out += '&';
        out += percentEncoded(key) + "=" + percentEncoded(value);
    }
    return out;
}

std::string UsageHTTPEater::urlWithProtocol(const std::string& protocol, const std::string& host,
                                            int32_t port, const std::string& path, const Query& query) {
    std::string url = (protocol.empty() ? std::string("http") : protocol) + "://" + host;
    if (port != 0 && port != 80)
        url += ":" + std::to_string(port);
    if (!path.empty())
        url += "/" + path;
    if (const auto* items = std::get_if<QueryItems>(&query))
        url += "?" + queryDictionaryToString(*items);
    else if (const auto* text = std::get_if<std::string>(&query))
        url += "?" + *text;
    return url;
}
