#pragma once

// The error every ad failure reaches the application with: a code from the table below, the
// fixed English text "Request Error: " + the code's message, and, for code 0, the parameters of
// the request that failed; with an HTTP status, "HttpStatus" describes it.
//
//   auto error = ADNRequestError::errorWithCode(ADNRequestError::kNoFill, &request);
//   error.localizedDescription() == "Request Error: No ad to show."

#include "platform/foundation/Value.h"

#include <string>

class ADNRequest;

class ADNRequestError {
public:
    static constexpr std::string_view kDomain = "com.adnet.sdk.RequestError";

    enum Code {
        kInvalidRequest = 0,
        kNoFill = 1,
        kNetworkError = 2,
        kServerError = 3,
        kOSVersionTooLow = 4,
        kTimeout = 5,
        kInterstitialAlreadyUsed = 6,
        kMediationError = 7,
    };

    static ADNRequestError errorWithCode(int code, const ADNRequest* request, int httpStatusCode = 0);
    static std::string localizedStringForErrorCode(int code);

    int code() const { return m_code; }
    std::string localizedDescription() const;
    const platform::Dictionary& userInfo() const { return m_userInfo; }
    std::string description() const { return localizedDescription(); }

private:
    int m_code = 0;
    platform::Dictionary m_userInfo;
};
