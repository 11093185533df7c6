/*
 * Builds the error an ad failure is reported with. errorWithCode() picks a fixed text for the code
 * and stores it in the user info, beside the failed request's parameters or the HTTP status where
 * they apply. localizedDescription() later reads the text back from there. The error keeps no
 * pointer to the request, which may go away afterwards.
 */
#include "ads/adnet/ADNRequestError.h"

#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNRequest.h"
#include "platform/foundation/Format.h"
#include "platform/net/HTTPStatusText.h"

namespace {

// The ad server's answers that are not failures have texts of their own.
std::string reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "no error";
    case 204:
        return "no content";
    case 301:
        return "moved permanently";
    case 302:
        return "found";
    case 304:
        return "not modified";
    default:
        return platform::httpStatusText(status);
    }
}

} // namespace

std::string ADNRequestError::localizedStringForErrorCode(int code) {
    std::string message;
    switch (code) {
    case kNoFill:
        message = "No ad to show.";
        break;
    case kNetworkError:
        message = "A network error occurred.";
        break;
    case kServerError:
        message = "Server error processing the request.";
        break;
    case kOSVersionTooLow: {
        int major = 0, minor = 0, bugFix = 0;
        ADNIdentifierUtilities::getOSMajor(&major, &minor, &bugFix);
        // The minimum of 3.0 is written in here and not taken from any check, so a change of the
        // supported version must change it too. A device on 2.2.1 reads "2.2.1" and "3.0" in this
        // text.
        message = platform::format("This device's OS is %i.%i.%i.  It is below the minimum of %i.%i.", major,
                                   minor, bugFix, 3, 0);
        break;
    }
    case kTimeout:
        message = "The AdNet Ad request was unable to be fulfilled before a timeout occurred.";
        break;
    case kInterstitialAlreadyUsed:
        message = "Will not send request because interstitial object has been used.";
        break;
    case kMediationError:
        message = "The Ad Mediation request could not be fulfilled";
        break;
    // Takes kInvalidRequest, which has no case of its own, and every code outside the table.
    default:
        message = "Invalid ad request parameter(s).  Check the Xcode console for details.";
        break;
    }
    return "Request Error: " + message;
}

ADNRequestError ADNRequestError::errorWithCode(int code, const ADNRequest* request, int httpStatusCode) {
    ADNRequestError error;
    error.m_code = code;
    std::string text = localizedStringForErrorCode(code);
    // The parameters go in first, so that one with the same name as a key set below cannot replace
    // the error's text. The request may be null, which just leaves them out.
    if (code == kInvalidRequest && request) {
        for (auto& [key, value] : request->parameters())
            error.m_userInfo[key] = value;
    }
    error.m_userInfo["NSLocalizedDescription"] = text;
    error.m_userInfo["NSLocalizedFailureReason"] = text;
    // Zero, the default, means no HTTP answer is known, and the key is left out. A status of 204
    // gives "HTTP status 204:  no content".
    if (httpStatusCode > 0)
        error.m_userInfo["HttpStatus"] =
            platform::format("HTTP status %i:  %@", httpStatusCode, reasonPhrase(httpStatusCode));
    return error;
}

std::string ADNRequestError::localizedDescription() const {
    auto text = m_userInfo.find("NSLocalizedDescription");
    if (text != m_userInfo.end() && text->second.isString())
        return text->second.asString();
    // Reached by an error that was default-constructed, whose user info is empty; its code 0 gives
    // the invalid-request text.
    return localizedStringForErrorCode(m_code);
}
