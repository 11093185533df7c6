/*
 * Performs one OAuth call and sorts its reply into success, OAuth problem or error. perform builds
 * the request and gives it to a new fetcher, whose callbacks lead to callFinished or callFailed; a
 * reply with a failing status passes from the first to the second. The callbacks capture this, so
 * the call must not be moved while a fetch is running.
 */
#include "sharing/oauth/OACall.h"

#include "platform/foundation/Log.h"
#include "sharing/oauth/OAParameterAdditions.h"

void OACall::perform(const OAConsumer& consumer, std::optional<OAToken> token,
                     std::optional<std::string> realm, OACallDelegate* delegate, FinishCallback didFinish) {
    m_delegate = delegate;
    m_finished = std::move(didFinish);
    m_ticket.reset();
    auto request =
        std::make_unique<OAMutableURLRequest>(m_url, consumer, std::move(token), std::move(realm), nullptr);
    // An empty method leaves the request's own default in place.
    if (!m_method.empty())
        request->HTTPMethod = m_method;
    if (!m_parameters.empty())
        setParameters(*request, m_parameters);
    // A fetcher still running for an earlier perform goes with its outcome.
    m_fetcher = std::make_unique<OADataFetcher>();
    m_fetcher->fetchDataWithRequest(
        std::move(request),
        [this](const OAServiceTicket& ticket, const std::string& data) { callFinished(ticket, data); },
        [this](const OAServiceTicket& ticket, const platform::Error& error) { callFailed(ticket, &error); });
}

void OACall::callFinished(const OAServiceTicket& ticket, const std::string& data) {
    m_ticket = ticket;
    if (!ticket.didSucceed) {
        callFailed(ticket, nullptr);
        return;
    }
    // Taken out first: the receiver may destroy this call.
    FinishCallback finished = std::move(m_finished);
    if (finished)
        finished(*this, data);
}

void OACall::callFailed(const OAServiceTicket& ticket, const platform::Error* error) {
    platform::log("error body: " + OAToken::withoutSecret(ticket.body().value_or("")));
    // Stored before the delegate is called, so that it can read ticket(); without a delegate this
    // is the only trace kept in the call.
    m_ticket = ticket;
    if (!m_delegate)
        return;
    // A problem named in the body takes precedence over the error passed in.
    if (const std::optional<OAProblem> problem =
            OAProblem::problemWithResponseBody(ticket.body().value_or("")))
        m_delegate->callFailedWithProblem(*this, *problem);
    else
        m_delegate->callFailedWithError(*this, error);
}
