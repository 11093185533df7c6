#pragma once

// An HTTP request as the sharing clients build it: URL, method, header fields, body, cache
// policy and time-out. `prepare` runs just before a connection starts, so that a request which
// signs itself does so over its final method, URL and body.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sharenet {

class URLRequest {
public:
    static constexpr int kReloadIgnoringLocalCacheData = 1;

    explicit URLRequest(std::string url = {}, int cachePolicy = 0, double timeoutInterval = 60.0)
        : URL(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}
    virtual ~URLRequest() = default;

    virtual void prepare() {}

    // Header names compare without regard to case, as HTTP says.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    void setValueForHTTPHeaderField(const std::string& value, const std::string& name);

    std::string URL;
    std::string HTTPMethod = "GET";
    std::string HTTPBody;
    int cachePolicy = 0;
    double timeoutInterval = 60.0;
    bool HTTPShouldHandleCookies = true;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace sharenet
