#pragma once

// Sends one signed request and reports its result once, as a ticket: the finish callback for a
// reply that arrived (the ticket succeeded for any status below 400), the fail
// callback for an exchange that broke off. Callbacks arrive on the main run loop; the fetcher
// may be destroyed inside either of them.
//
//   fetcher.fetchDataWithRequest(std::move(request), onFinish, onFail);

#include "platform/foundation/Expected.h"
#include "sharing/net/URLConnection.h"
#include "sharing/oauth/OAMutableURLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OAServiceTicket {
public:
    OAServiceTicket(const OAMutableURLRequest* request, sharenet::HTTPURLResponse response, std::string data,
                    bool didSucceed)
        : request(request), response(std::move(response)), data(std::move(data)), didSucceed(didSucceed) {}

    // The reply's bytes as text; none when nothing came back.
    std::optional<std::string> body() const {
        if (data.empty())
            return std::nullopt;
        return data;
    }

    // The fetcher's request; valid while the fetcher lives.
    const OAMutableURLRequest* request;
    sharenet::HTTPURLResponse response;
    std::string data;
    bool didSucceed;
};

class OADataFetcher : private sharenet::URLConnectionDelegate {
public:
    using FinishCallback = std::function<void(const OAServiceTicket&, const std::string& data)>;
    using FailCallback = std::function<void(const OAServiceTicket&, const platform::Error&)>;

    OADataFetcher() = default;
    ~OADataFetcher() override;
    OADataFetcher(const OADataFetcher&) = delete;
    OADataFetcher& operator=(const OADataFetcher&) = delete;

    // Prepares (signs) the request and starts it. An address that cannot be sent fails at once,
    // before this returns.
    void fetchDataWithRequest(std::unique_ptr<OAMutableURLRequest> request, FinishCallback didFinish,
                              FailCallback didFail);

    const OAMutableURLRequest* request() const { return m_request.get(); }

private:
    void didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse& response) override;
    void didReceiveData(sharenet::URLConnection&, const std::string& data) override;
    void didFinishLoading(sharenet::URLConnection&) override;
    void didFailWithError(sharenet::URLConnection&, const platform::Error& error) override;

    std::unique_ptr<OAMutableURLRequest> m_request;
    sharenet::HTTPURLResponse m_response;
    std::unique_ptr<sharenet::URLConnection> m_connection;
    std::string m_responseData;
    FinishCallback m_didFinish;
    FailCallback m_didFail;
};
