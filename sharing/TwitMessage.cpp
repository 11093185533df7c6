#include "sharing/TwitMessage.h"

#include "platform/foundation/Log.h"

std::optional<std::string> TwitMessage::queryValue(const std::string& url, const std::string& name) {
    const size_t query = url.find('?');
    if (query == std::string::npos)
        return std::nullopt;
    size_t start = query + 1;
    while (start <= url.size()) {
        size_t end = url.find_first_of("&#", start);
        if (end == std::string::npos)
            end = url.size();
        const std::string pair = url.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        if (end >= url.size() || url[end] == '#')
            break;
        start = end + 1;
    }
    return std::nullopt;
}

void TwitMessage::storeWebToken(const std::string& url) {
    auto token = queryValue(url, "oauth_token");
    auto verifier = queryValue(url, "oauth_verifier");
    if (!token || !verifier) {
        // The values themselves are secrets and never reach the log.
        platform::log("TwitMessage: the Twitter sign-in return lacks its token or verifier");
        return;
    }
    pendingAccessTokenRequests.push_back({*token, *verifier});
}

void TwitMessage::storeFacebookToken(const std::string& url) {
    if (!facebookClientReturns)
        facebookClientReturns.emplace();
    facebookClientReturns->push_back(url);
}
