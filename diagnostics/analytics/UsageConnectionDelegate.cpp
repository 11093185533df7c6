/*
 * Replays a finished blocking send as the calls a live connection would make, so that the
 * response, body and error end up in the same fields either way.
 */
#include "diagnostics/analytics/UsageConnectionDelegate.h"

#include "diagnostics/analytics/UsageUtil.h"

std::string UsageConnectionDelegate::describe(const platform::URLResponse& response) {
    return "{ URL: " + response.url + " } { status code: " + std::to_string(response.statusCode) + " }";
}

void UsageConnectionDelegate::didReceiveResponse(const platform::URLResponse& response) {
    UsageUtil::debugLog("UsageAnalytics: HTTP connection delegate received response[" + describe(response) +
                        "]");
    // A later response replaces an earlier one; the body keeps what came before.
    m_response = response;
}

void UsageConnectionDelegate::didReceiveData(const std::vector<uint8_t>& data) {
    m_body.insert(m_body.end(), data.begin(), data.end());
}

void UsageConnectionDelegate::didFailWithError(const platform::Error& error) {
    m_error = error;
    m_done = true;
}

void UsageConnectionDelegate::receive(const platform::Expected<platform::URLResult>& result) {
    // A failed result skips the response and body calls: only the error is set. Both paths end
    // with isDone() true, so a reader must look at error() to tell them apart.
    if (!result) {
        didFailWithError(result.error());
        return;
    }
    didReceiveResponse(result->response);
    if (!result->body.empty())
        didReceiveData(result->body);
    didFinishLoading();
}
