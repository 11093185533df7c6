#include "sharing/oauth/OADataFetcher.h"

#include "platform/net/AnswerCaps.h"

OADataFetcher::~OADataFetcher() {
    if (m_connection)
        m_connection->cancel();
}

void OADataFetcher::fetchDataWithRequest(std::unique_ptr<OAMutableURLRequest> request,
                                         FinishCallback didFinish, FailCallback didFail) {
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    m_request = std::move(request);
    m_didFinish = std::move(didFinish);
    m_didFail = std::move(didFail);
    m_response = {};
    m_responseData.clear();
    m_connection = sharenet::URLConnection::start(*m_request, this, platform::answercap::kOAuthToken);
    if (!m_connection) {
        // A request that cannot start is told as a failure at once: with no callback at all its
        // caller would wait for it for ever. Taken out first: the callback may destroy this fetcher.
        FailCallback fail = std::move(m_didFail);
        m_didFinish = nullptr;
        const OAServiceTicket ticket(m_request.get(), m_response, {}, false);
        if (fail)
            fail(ticket, platform::Error{-1, "unsupported URL: " + m_request->URL});
    }
}

void OADataFetcher::didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse& response) {
    m_response = response;
    m_responseData.clear();
}

void OADataFetcher::didReceiveData(sharenet::URLConnection&, const std::string& data) {
    m_responseData += data;
}

void OADataFetcher::didFinishLoading(sharenet::URLConnection&) {
    FinishCallback finish = std::move(m_didFinish);
    m_didFail = nullptr;
    const std::string data = std::move(m_responseData);
    // Any status below 400: the service went through with the request.
    const OAServiceTicket ticket(m_request.get(), m_response, data, m_response.statusCode < 400);
    if (finish)
        finish(ticket, data);
}

void OADataFetcher::didFailWithError(sharenet::URLConnection&, const platform::Error& error) {
    FailCallback fail = std::move(m_didFail);
    m_didFinish = nullptr;
    const OAServiceTicket ticket(m_request.get(), m_response, std::move(m_responseData), false);
    if (fail)
        fail(ticket, error);
}
