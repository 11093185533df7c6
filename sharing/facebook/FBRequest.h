#pragma once

// One exchange with the Facebook Graph or REST interface. A GET carries its parameters in the
// query; a POST carries them only in a multipart/form-data body (never in the URL, where the
// access token would end up in server and proxy logs). The reply is JSON; an HTTP status of 400
// or more, a body that is not JSON, and the service's own error objects all become
// didFailWithError (domain "facebookErrDomain"). Code 190 marks the session expired.
//
// State: 0 ready, 1 loading (after connect), 2 complete (after the one outcome was told).

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/net/URLConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FBRequest;

class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;
    virtual void requestLoading(FBRequest&) {}
    virtual void didLoad(FBRequest&, const platform::Value& /*result*/) {}
    virtual void didFailWithError(FBRequest&, const platform::Error&) {}
};

class FBRequest : private sharenet::URLConnectionDelegate {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* kErrorDomain = "facebookErrDomain";
    static constexpr int kGeneralErrorCode = 10000;
    static constexpr int kExpiredTokenCode = 190;
    static constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

    FBRequest(Params params, std::string httpMethod, FBRequestDelegate* delegate, std::string url);
    ~FBRequest() override;
    FBRequest(const FBRequest&) = delete;
    FBRequest& operator=(const FBRequest&) = delete;

    static std::string serializeURL(const std::string& baseUrl, const Params& params);
    static std::string generatePostBody(const Params& params);
    // The reply's result, or the error it stands for.
    struct Parsed {
        std::optional<platform::Value> result;
        std::optional<platform::Error> error;
    };
    static Parsed parseJsonResponse(const std::string& text);

    void connect();
    bool loading() const { return m_connection != nullptr; }
    void cancel();

    FBRequestDelegate* delegate;
    std::string url;
    std::string httpMethod;
    Params params;
    uint32_t state = 0;
    std::optional<platform::Error> error;
    bool sessionDidExpire = false;
    // Told at every state change (the session watches for completion).
    std::function<void(FBRequest&)> stateObserver;

private:
    void setState(uint32_t newState);
    void failWithError(const platform::Error& error);
    void didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse&) override;
    void didReceiveData(sharenet::URLConnection&, const std::string&) override;
    void didFailWithError(sharenet::URLConnection&, const platform::Error&) override;
    void didFinishLoading(sharenet::URLConnection&) override;

    std::unique_ptr<sharenet::URLRequest> m_request;
    std::unique_ptr<sharenet::URLConnection> m_connection;
    long m_status = 0;
    std::string m_responseText;
};
