#pragma once

// How the ad SDK reaches the network: a factory makes one connection per HTTP request, and the
// connection reports to its delegate on the main run loop, in this order:
//
//   willSendRequest(newURL, redirect)*   for each redirect; answer false to stop there
//   didReceiveResponse(response)         the final response's status and headers
//   didReceiveData(bytes)*               its body, in pieces
//   didFinishLoading()  or  didFailWithError(error)
//
// Nothing follows cancel(). The factory in use is the device's HTTP client unless a test sets
// its own; a factory that cannot make a connection answers nullptr, and the fetch fails.
//
// No body is read past kADNMaximumBodyBytes (2 MiB): ad replies, the support script and landing
// pages are far smaller, and a page must not be able to fill the phone's memory or its Caches
// with a ping. A longer answer stops being read at the cap and fails with
// platform::urlerror::kDataLengthExceedsMaximum; what came before it is not used.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/net/AnswerCaps.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr size_t kADNMaximumBodyBytes = platform::answercap::kAdNetwork;

struct ADNHeaderLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using ADNHeaders = std::map<std::string, std::string, ADNHeaderLess>;

struct ADNHTTPRequest {
    std::string url;
    ADNHeaders headers;
    // Always above 0: a request that never ends would hold its slot for ever.
    double timeout = 30.0;
};

struct ADNHTTPResponse {
    int statusCode = 0;
    std::string url;
    ADNHeaders headers;
};

class ADNConnectionDelegate {
public:
    virtual ~ADNConnectionDelegate() = default;
    virtual bool willSendRequest(const std::string& newURL, const ADNHTTPResponse& redirect) = 0;
    virtual void didReceiveResponse(const ADNHTTPResponse& response) = 0;
    virtual void didReceiveData(const std::string& bytes) = 0;
    virtual void didFinishLoading() = 0;
    virtual void didFailWithError(const platform::Error& error) = 0;
};

class ADNConnection {
public:
    virtual ~ADNConnection() = default;
    virtual void cancel() = 0;
    // Begins a connection made not to start at once; nothing for one already begun.
    virtual void start() {}
};

class ADNMConnectionFactory {
public:
    virtual ~ADNMConnectionFactory() = default;
    // A new connection owned by the caller; one made with startImmediately false waits for start().
    virtual std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                                    ADNConnectionDelegate& delegate,
                                                                    bool startImmediately = true) = 0;
    // A connection that starts at once.
    std::unique_ptr<ADNConnection> connectionWithRequest(const ADNHTTPRequest& request,
                                                         ADNConnectionDelegate& delegate) {
        return newConnectionWithRequest(request, delegate, true);
    }

    // The factory every fetch uses (not owned); setting nullptr restores the device's.
    static ADNMConnectionFactory* sharedFactory();
    static void setSharedFactory(ADNMConnectionFactory* factory);
};
