/*
 * Runs one logical transfer as a chain of platform connections, one for each redirect hop, behind
 * a single ADNConnection. A redirect answer is checked and remembered in m_redirectTo, its body is
 * dropped, and the next hop starts when that answer has finished. The delegate is asked about each
 * redirect that passes the checks, but receives the response, data and finish only of the answer
 * that ends the chain. m_cancelled is final: once it is set, no platform report gets through and
 * the transfer cannot be started again.
 */
#include "ads/adnet/ADNMNSURLConnectionFactory.h"

#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNURL.h"
#include "platform/net/URLConnection.h"

#include <cerrno>

namespace {

// The tenth redirect is still followed; the eleventh ends the transfer with ELOOP.
constexpr int kMaximumRedirects = 10;

// A Location may be relative to the URL that answered.
std::string resolvedLocation(const std::string& base, const std::string& location) {
    if (ADNURL::parse(location))
        return location;
    auto url = ADNURL::parse(base);
    if (!url)
        return location;
    std::string origin = url->scheme + "://" + url->host + (url->port ? ":" + std::to_string(url->port) : "");
    // The three relative forms, most specific first, because "//host/x" also starts with "/". It
    // takes only the scheme from the base, while "/x" takes the whole origin, port included.
    if (location.starts_with("//"))
        return url->scheme + ":" + location;
    if (location.starts_with("/"))
        return origin + location;
    // Keeps the directory of the base path: "/a/b.html" with "c.html" gives "/a/c.html". With no
    // slash in the path, rfind gives npos, npos + 1 wraps to 0, and the empty result becomes "/".
    std::string path = url->path.substr(0, url->path.rfind('/') + 1);
    return origin + (path.empty() ? "/" : path) + location;
}

class ADNURLConnection : public ADNConnection, private platform::URLConnectionDelegate {
public:
    ADNURLConnection(ADNHTTPRequest request, ADNConnectionDelegate& delegate, bool startImmediately)
        : m_request(std::move(request)), m_delegate(delegate) {
        if (startImmediately)
            start();
    }
    ~ADNURLConnection() override { cancel(); }

    void cancel() override {
        // Set before the platform connections are cancelled, so a report raised by their cancel()
        // is already ignored.
        m_cancelled = true;
        if (m_connection)
            m_connection->cancel();
        for (auto& old : m_finished)
            old->cancel();
    }

    void start() override {
        // Starts once at most; a second call, or one after cancel(), does nothing.
        if (!m_begun && !m_cancelled)
            start(m_request.url);
    }

private:
    // Begins one hop. Headers and timeout are applied anew because each hop is a fresh platform
    // request.
    void start(const std::string& url) {
        m_begun = true;
        platform::URLRequest request(url);
        for (const auto& [name, value] : m_request.headers)
            request.setValue(value, name);
        request.timeoutInterval = m_request.timeout;
        request.handleCookies = false;
        // With the platform following redirects by itself, didReceiveResponse would not get to
        // apply its checks.
        request.followRedirects = false;
        // What the name resolves to counts, not how it reads: only the ad server may be private.
        auto parsed = ADNURL::parse(url);
        // Decided again for each hop, so a redirect from the ad server to another host loses the
        // exemption. A URL that does not parse gets none either.
        request.refusePrivateAddresses = !parsed || !ADNSettings::shared().isAdServer(*parsed);
        m_url = url;
        // url may be a reference to m_redirectTo itself, so this must come after its last use.
        // Left uncleared, the new hop's data would be dropped and its end taken for another
        // redirect.
        m_redirectTo.clear();
        if (m_connection)
            m_finished.push_back(std::move(m_connection)); // it may be the one calling us
        m_connection = std::make_unique<platform::URLConnection>(
            request, static_cast<platform::URLConnectionDelegate*>(this), kADNMaximumBodyBytes);
        m_connection->start();
    }

    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse& answer) override {
        if (m_cancelled)
            return;
        ADNHTTPResponse response;
        response.statusCode = answer.statusCode;
        response.url = answer.url.empty() ? m_url : answer.url;
        for (const auto& [name, value] : answer.headers)
            response.headers[name] = value;
        auto location = answer.valueForHeader("Location");
        // Only the redirects the platform itself follows: a 304 that named a Location was followed,
        // and the cached file never heard its copy was still good.
        if (platform::isFollowedRedirectStatus(answer.statusCode) && location) {
            // Resolved against the current hop's URL, not the one first requested.
            std::string next = resolvedLocation(m_url, *location);
            if (++m_hops > kMaximumRedirects) {
                // Cancelling first makes the failure the delegate's last report. Nothing of this
                // object is touched after the delegate's call.
                cancel();
                m_delegate.didFailWithError(
                    platform::Error{ELOOP, "too many redirects from " + m_request.url});
                return;
            }
            if (!ADNMNSURLConnectionFactory::mayFollowRedirect(m_url, next)) {
                cancel();
                m_delegate.didFailWithError(
                    platform::Error{EACCES, "not following a redirect from https down to " + next});
                return;
            }
            // Asked last, after the hop limit and the downgrade rule. A refusal ends the transfer
            // without a further report, since the delegate made the decision itself.
            if (!m_delegate.willSendRequest(next, response)) {
                cancel();
                return;
            }
            m_redirectTo = next; // followed once this answer has ended
            return;
        }
        m_delegate.didReceiveResponse(response);
    }

    void didReceiveData(platform::URLConnection&, const std::vector<uint8_t>& data) override {
        if (!m_cancelled && m_redirectTo.empty())
            m_delegate.didReceiveData(std::string(data.begin(), data.end()));
    }

    void didFinishLoading(platform::URLConnection&) override {
        if (m_cancelled)
            return;
        if (!m_redirectTo.empty()) {
            start(m_redirectTo);
            return;
        }
        m_delegate.didFinishLoading();
    }

    // A failure during a redirect's body ends the whole transfer; only a finished answer starts
    // the next hop.
    void didFailWithError(platform::URLConnection&, const platform::Error& error) override {
        if (!m_cancelled)
            m_delegate.didFailWithError(error);
    }

    ADNHTTPRequest m_request;
    ADNConnectionDelegate& m_delegate;
    std::unique_ptr<platform::URLConnection> m_connection;
    // Earlier hops' connections, kept until this object goes; the redirect limit bounds their
    // number.
    std::vector<std::unique_ptr<platform::URLConnection>> m_finished;
    std::string m_url;
    std::string m_redirectTo;
    // Counts over the whole transfer; a new hop does not reset it.
    int m_hops = 0;
    bool m_cancelled = false;
    bool m_begun = false;
};

} // namespace

std::unique_ptr<ADNConnection>
ADNMNSURLConnectionFactory::newConnectionWithRequest(const ADNHTTPRequest& request,
                                                     ADNConnectionDelegate& delegate, bool startImmediately) {
    // The request is copied, so the caller's may go. With startImmediately, the transfer begins
    // before the caller holds the connection.
    return std::make_unique<ADNURLConnection>(request, delegate, startImmediately);
}

bool ADNMNSURLConnectionFactory::mayFollowRedirect(const std::string& from, const std::string& to) {
    auto source = ADNURL::parse(from);
    auto target = ADNURL::parse(to);
    // Comparing neighbouring hops is enough to protect the whole chain, as each redirect passes
    // through here: http to https to http is refused at the second step.
    bool downgrade = source && target && source->lowerScheme() == "https" && target->lowerScheme() == "http";
    return !downgrade;
}

ADNMNSURLConnectionFactory& ADNMNSURLConnectionFactory::sharedFactory() {
    static auto* factory = new ADNMNSURLConnectionFactory; // lives for the process
    return *factory;
}
