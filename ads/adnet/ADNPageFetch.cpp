/*
 * Loads one page through a connection that reports to the fetch itself, gathering the body piece
 * by piece. The address is checked before a connection is made and again at each redirect.
 * Success, refusal and failure all go through end(), which takes the callback away, so the first
 * outcome is the one delivered.
 */
#include "ads/adnet/ADNPageFetch.h"

#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNURL.h"
#include "platform/web/WebView.h"

bool ADNPageFetch::mayFetch(const std::string& url) {
    auto parsed = ADNURL::parse(url);
    return parsed && ADNSettings::shared().isAllowedPingURL(*parsed);
}

ADNPageFetch::ADNPageFetch(const std::string& url, const std::string& referrerHost, Done done,
                           Answers answers)
    : m_done(std::move(done)), m_answers(answers) {
    if (!mayFetch(url)) {
        end(platform::Error{kRefused, "the ad's screens do not open " + url});
        return;
    }
    ADNHTTPRequest request;
    request.url = url;
    if (!referrerHost.empty())
        request.headers["Referer"] = referrerHost;
    m_connection = ADNMConnectionFactory::sharedFactory()->newConnectionWithRequest(request, *this);
    // A null connection makes no delegate calls, so the failure has to be reported from here.
    if (!m_connection)
        end(platform::Error{platform::WebView::kErrorUnsupportedURL, "cannot load " + url});
}

ADNPageFetch::~ADNPageFetch() {
    // Cleared before the cancel, so that a delegate call made during it finds no callback and
    // end() does nothing.
    m_done = nullptr;
    if (m_connection)
        m_connection->cancel();
}

bool ADNPageFetch::willSendRequest(const std::string& newURL, const ADNHTTPResponse&) {
    if (mayFetch(newURL))
        return true;
    // The refusal is settled before the connection hears false, so kRefused stands even if the
    // connection then reports an error of its own.
    end(platform::Error{kRefused, "the ad's screens do not follow a redirect to " + newURL});
    return false;
}

void ADNPageFetch::didReceiveResponse(const ADNHTTPResponse& response) {
    m_status = response.statusCode;
    // Bytes gathered under an earlier response must not lead this one's page.
    m_body.clear();
}

void ADNPageFetch::didReceiveData(const std::string& bytes) {
    m_body += bytes;
}

void ADNPageFetch::didFinishLoading() {
    // Only a 2xx is the page: an error answer must not stand in for an ad or a landing page.
    if (m_answers == Answers::SuccessOnly && (m_status < 200 || m_status >= 300)) {
        end(platform::Error{m_status,
                            "the page could not be loaded: HTTP status " + std::to_string(m_status)});
        return;
    }
    end(std::move(m_body));
}

void ADNPageFetch::didFailWithError(const platform::Error& error) {
    end(error);
}

void ADNPageFetch::end(platform::Expected<std::string> page) {
    if (!m_done)
        return;
    // Called once, and never from inside the constructor or a connection's own call: the web
    // view may replace (destroy) this fetch from `done`.
    auto done = std::make_shared<Done>(std::move(m_done));
    // A moved-from std::function may still hold something, so it is emptied by hand for the test
    // above to stop a second ending.
    m_done = nullptr;
    auto answer = std::make_shared<platform::Expected<std::string>>(std::move(page));
    m_later.performAfterDelay(0, [done, answer] { (*done)(std::move(*answer)); });
}
