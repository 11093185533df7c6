#pragma once

// The ad network's servers for the tests, on 127.0.0.1: cpp-httplib answers with the replies a
// test sets per path and records every request it receives. The connections of the SDK reach it
// through LoopbackConnectionFactory, which makes each request when the main run loop next turns
// and reports redirects, the response, the body and the end as the device's HTTP client does.
// SilentConnectionFactory's connections never answer (a server that holds the request).

#include "ads/adnet/ADNConnection.h"

#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
    std::string path;
    std::string query; // raw
    std::map<std::string, std::string> headers;
    std::string target() const { return query.empty() ? path : path + "?" + query; }
};

struct CannedReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
};

class LoopbackAdServer {
public:
    LoopbackAdServer();
    ~LoopbackAdServer();

    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void reply(const std::string& path, CannedReply reply);
    std::vector<RecordedRequest> requests() const;
    size_t countFor(const std::string& path) const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, CannedReply> m_replies;
    std::vector<RecordedRequest> m_requests;
};

class LoopbackConnectionFactory : public ADNMConnectionFactory {
public:
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                            ADNConnectionDelegate& delegate,
                                                            bool startImmediately = true) override;
    int made = 0;
};

class SilentConnectionFactory : public ADNMConnectionFactory {
public:
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                            ADNConnectionDelegate& delegate,
                                                            bool startImmediately = true) override;
    std::vector<std::string> urls;
};
