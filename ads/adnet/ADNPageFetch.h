#pragma once

// One page for an SDK web view (the in-app browser, the full-screen canvas), fetched without
// blocking the main loop through the SDK's connections:
//
//   ADNPageFetch fetch(url, "ads.example.com", [](platform::Expected<std::string> page) {...});
//
// Only http(s) pages of public hosts or the ad server are fetched, and every redirect is checked
// the same way; no cookies go out, a Referer only when given, and the connection's time-out ends
// a page that never answers. Unless error answers are asked for (the in-app browser shows a
// site's own error page, as any browser does), only a 2xx answer is a page: any other status
// fails the fetch, with the status as the error's code. A page longer than kADNMaximumBodyBytes
// (ADNConnection.h) fails with platform::urlerror::kDataLengthExceedsMaximum. An address the SDK
// may not open (or a redirect to one) fails with kRefused. `done` is called once, on the main
// loop, unless the fetch is destroyed first; nothing follows destruction.

#include "ads/adnet/ADNConnection.h"
#include "platform/foundation/DelayedCalls.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

class ADNPageFetch : private ADNConnectionDelegate {
public:
    using Done = std::function<void(platform::Expected<std::string>)>;

    enum class Answers { SuccessOnly, AnyStatus };

    ADNPageFetch(const std::string& url, const std::string& referrerHost, Done done,
                 Answers answers = Answers::SuccessOnly);
    ~ADNPageFetch() override;
    ADNPageFetch(const ADNPageFetch&) = delete;
    ADNPageFetch& operator=(const ADNPageFetch&) = delete;

    static bool mayFetch(const std::string& url);
    // The code of a refusal, the same as a connection's for a redirect from https down to http.
    static constexpr int kRefused = EACCES;

private:
    bool willSendRequest(const std::string& newURL, const ADNHTTPResponse& redirect) override;
    void didReceiveResponse(const ADNHTTPResponse& response) override;
    void didReceiveData(const std::string& bytes) override;
    void didFinishLoading() override;
    void didFailWithError(const platform::Error& error) override;
    void end(platform::Expected<std::string> page);

    Done m_done;
    std::unique_ptr<ADNConnection> m_connection;
    std::string m_body;
    int m_status = 0;
    Answers m_answers;
    platform::DelayedCalls m_later;
};
