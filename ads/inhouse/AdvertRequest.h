#pragma once

// How the advert, tracking and rich-media clients talk to their services: one blocking exchange
// on the calling (worker) thread, over the platform's connections, with the reply's size capped.
// A reply over the cap is a failure, not a truncated success; a picture streams straight into its
// file so that it never sits in memory.
//
// Only https is spoken, or plain http to this machine (the loopback peers of tests and of the
// simulated device): any other address is refused before anything is sent. Failures name the
// address without its query, which carries identifiers.
//
// The services keep no session, so no cookies are kept or sent. A GET follows redirects as the
// platform's connections do: to https, or to plain http on this machine from a plain http
// address, never from https down to http, so nothing sent over https is handed on in the clear.
// A redirect the platform refuses fails the exchange, and only the final answer's status is
// the reply's. The tracker's POST is never sent on: a redirect answer to it fails it, for its
// body (the installation id among it) goes only to the address given.

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace advertrequest {

// A GET of `url` with the time-out for the whole exchange.
platform::URLRequest make(const std::string& url, double timeout);

struct Reply {
    int status = 0;
    std::string body;
};

// The address as failure reports name it: without its query, which carries identifiers.
std::string withoutQuery(const std::string& url);

// The flag that cancels this thread's exchanges while it is set (null: none); the advert
// service's workers set it for their jobs.
void setCancelFlag(const std::atomic<bool>* cancelled);

// Transport failures (no network, time-out, too big, bad address) are errors; any HTTP status is
// a reply, which the caller judges.
platform::Expected<Reply> fetch(const platform::URLRequest& request, size_t maxBytes);
// The answer's status alone: its body is never read.
platform::Expected<int> fetchStatus(const platform::URLRequest& request);
// The body goes to `file`; on failure nothing is left there. The reply's body is empty.
platform::Expected<Reply> fetchToFile(const platform::URLRequest& request, const std::string& file,
                                      size_t maxBytes);

} // namespace advertrequest

// Percent-escapes everything but the unreserved characters of RFC 3986 (letters, digits, - . _ ~).
std::string percentEscape(std::string_view text);
// key=value pairs, each side escaped, joined with "&": a query or an
// application/x-www-form-urlencoded body.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);
