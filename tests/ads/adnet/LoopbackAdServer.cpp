/*
 * Request handlers run on httplib's threads while the client side runs on the main run loop, so
 * the canned replies and the recorded requests are touched only under m_mutex. A test may
 * therefore set a reply or count requests while the server is running. On the client side a
 * connection's constructor only schedules run(), which then blocks on each loopback request and
 * reports to its delegate before it returns.
 */
#include "LoopbackAdServer.h"

#include "ads/adnet/ADNURL.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/net/URLResponse.h"

LoopbackAdServer::LoopbackAdServer() {
    // One handler serves the GET requests whatever their path; a path with no canned reply gets a
    // 404 with an empty body.
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.path = request.path;
        // The query is cut from the raw target so that its escapes survive: "/ad?x=a%20b" records
        // "x=a%20b".
        size_t question = request.target.find('?');
        if (question != std::string::npos)
            recorded.query = request.target.substr(question + 1);
        for (const auto& [name, value] : request.headers)
            recorded.headers[name] = value;
        CannedReply reply;
        reply.status = 404;
        {
            // The request is recorded before the answer goes out, so a test that has its answer
            // also finds the request. The reply is copied out, so the lock needn't be held while
            // the response is filled in.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(recorded);
            if (auto found = m_replies.find(request.path); found != m_replies.end())
                reply = found->second;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        if (!reply.body.empty())
            response.set_content(reply.body, reply.contentType);
    });
    // Binding here, before the thread starts, means address() has the real port once the
    // constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Without this wait, a destructor that came early could find no running server to stop and
    // then hang in join().
    while (!m_server.is_running())
        std::this_thread::yield();
}

LoopbackAdServer::~LoopbackAdServer() {
    m_server.stop();
    m_thread.join();
}

void LoopbackAdServer::reply(const std::string& path, CannedReply reply) {
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

std::vector<RecordedRequest> LoopbackAdServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LoopbackAdServer::countFor(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const auto& request : m_requests)
        count += request.path == path;
    return count;
}

namespace {

class LoopbackConnection : public ADNConnection {
public:
    LoopbackConnection(ADNHTTPRequest request, ADNConnectionDelegate& delegate)
        : m_request(std::move(request)), m_delegate(delegate) {
        // Even a zero delay puts run() off to a later turn of the run loop, so the delegate hears
        // nothing before the caller has received the connection.
        m_later.performAfterDelay(0, [this] { run(); });
    }
    void cancel() override {
        // Cancelling the delayed call only helps while run() hasn't started. Once it has, the flag
        // stops it, for instance when the delegate cancels from inside a callback.
        m_cancelled = true;
        m_later.cancelPreviousPerformRequests();
    }

private:
    void run() {
        std::string url = m_request.url;
        for (int hop = 0; hop < 10 && !m_cancelled; ++hop) {
            auto parsed = ADNURL::parse(url);
            // This is checked on every hop, so a redirect can't lead a test out to another host
            // either.
            if (!parsed || !parsed->isHttp() || parsed->host != "127.0.0.1") {
                m_delegate.didFailWithError(
                    platform::Error{EINVAL, "only the loopback server answers: " + url});
                return;
            }
            httplib::Client client("127.0.0.1", parsed->port);
            // httplib must hand redirects back instead of following them, because the delegate
            // decides on each one in willSendRequest.
            client.set_follow_location(false);
            httplib::Headers headers;
            for (const auto& [name, value] : m_request.headers)
                headers.emplace(name, value);
            std::string target = parsed->path.empty() ? "/" : parsed->path;
            if (parsed->hasQuery)
                target += "?" + parsed->query;
            auto result = client.Get(target, headers);
            if (!result) {
                m_delegate.didFailWithError(platform::Error{ECONNREFUSED, "no answer from " + url});
                return;
            }
            ADNHTTPResponse response;
            response.statusCode = result->status;
            response.url = url;
            for (const auto& [name, value] : result->headers)
                response.headers[name] = value;
            if (platform::isFollowedRedirectStatus(result->status) && result->has_header("Location")) {
                std::string next = result->get_header_value("Location");
                if (!m_delegate.willSendRequest(next, response) || m_cancelled)
                    return;
                url = next;
                continue;
            }
            m_delegate.didReceiveResponse(response);
            if (m_cancelled)
                return;
            // An empty body brings no data callback: the delegate goes straight from the response
            // to the end.
            if (!result->body.empty())
                m_delegate.didReceiveData(result->body);
            if (m_cancelled)
                return;
            m_delegate.didFinishLoading();
            return;
        }
    }

    ADNHTTPRequest m_request;
    ADNConnectionDelegate& m_delegate;
    bool m_cancelled = false;
    platform::DelayedCalls m_later;
};

class SilentConnection : public ADNConnection {
public:
    void cancel() override {}
};

} // namespace

std::unique_ptr<ADNConnection>
LoopbackConnectionFactory::newConnectionWithRequest(const ADNHTTPRequest& request,
                                                    ADNConnectionDelegate& delegate, bool) {
    ++made; // tests ask only for connections that start at once
    return std::make_unique<LoopbackConnection>(request, delegate);
}

std::unique_ptr<ADNConnection>
SilentConnectionFactory::newConnectionWithRequest(const ADNHTTPRequest& request, ADNConnectionDelegate&,
                                                  bool) {
    urls.push_back(request.url);
    return std::make_unique<SilentConnection>();
}
