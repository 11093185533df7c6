#pragma once

// One exchange with the Facebook Graph or REST interface. A GET carries its parameters in the
// query; a POST carries them only in a multipart/form-data body (never in the URL, where the
// access token would end up in server and proxy logs). Images and raw bytes (file parameters)
// go only into a POST body, after the text; a GET leaves them out and logs it. The reply is JSON;
// an HTTP status of 400 or above, a body that is not JSON, and the service's own error objects all
// become didFailWithError; those read from a reply are of the domain "facebookErrDomain" and keep
// the reply's fields as the error's user information (errorUserInfo). Code 190 marks the session
// expired.
//
// Delegate calls, in order: requestLoading; didReceiveResponse; didLoadRawResponse with the body;
// then didLoad or didFailWithError. State: 0 ready, 1 loading (after connect), 2 complete (after
// the one outcome was told); loading() holds from connect to completion.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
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
    virtual void didReceiveResponse(FBRequest&, const sharenet::HTTPURLResponse&) {}
    virtual void didLoadRawResponse(FBRequest&, const std::string& /*data*/) {}
    virtual void didLoad(FBRequest&, const platform::Value& /*result*/) {}
    virtual void didFailWithError(FBRequest&, const platform::Error&) {}
};

class FBRequest : private sharenet::URLConnectionDelegate {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;
    // A parameter value that is a file: an image (sent as PNG) or raw bytes.
    struct FileParam {
        std::shared_ptr<const platform::Image> image;
        std::string data;
    };
    using FileParams = std::vector<std::pair<std::string, FileParam>>;

    static constexpr const char* kErrorDomain = "facebookErrDomain";
    static constexpr int kGeneralErrorCode = 10000;
    static constexpr int kExpiredTokenCode = 190;
    static constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

    FBRequest(Params params, std::string httpMethod, FBRequestDelegate* delegate, std::string url);
    ~FBRequest() override;
    FBRequest(const FBRequest&) = delete;
    FBRequest& operator=(const FBRequest&) = delete;

    // The text parameters in the query; file parameters never go into a URL.
    static std::string serializeURL(const std::string& baseUrl, const Params& params,
                                    const std::string& httpMethod = "GET", const FileParams& files = {});
    static std::string generatePostBody(const Params& params, const FileParams& files = {});
    // The reply's result, or the error it stands for with the user information it carries.
    struct Parsed {
        std::optional<platform::Value> result;
        std::optional<platform::Error> error;
        platform::Dictionary userInfo;
    };
    static Parsed parseJsonResponse(const std::string& text);
    // The number a text begins with (after blanks, with an optional sign), held within the range
    // of int; 0 when it begins with none.
    static int intValue(const std::string& text);

    void connect();
    bool loading() const { return m_connection != nullptr; }
    void cancel();

    FBRequestDelegate* delegate;
    std::string url;
    std::string httpMethod;
    Params params;
    FileParams fileParams;
    uint32_t state = 0;
    // The error of the last reply read, in kErrorDomain, with its user information.
    std::optional<platform::Error> error;
    platform::Dictionary errorUserInfo;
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
    // The connection that delivered the outcome, kept until the next start: it is still inside
    // its own callback when the outcome is told.
    std::unique_ptr<sharenet::URLConnection> m_finished;
    long m_status = 0;
    std::string m_responseText;
};
