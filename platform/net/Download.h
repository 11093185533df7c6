#pragma once

// Blocking transfers with a bound on what an answer may cost, for worker threads that fetch from
// peers they do not control (pictures, small JSON or XML replies):
//
//   platform::URLRequest request(pictureURL);
//   request.timeoutInterval = 20.0;                          // the whole exchange, real seconds
//   auto reply = platform::downloadToFile(request, path, 4 << 20);
//   if (!reply) ...                                          // nothing was left at `path`
//   else if (reply->statusCode != 200) ...                   // the body is at `path` all the same
//
// The body streams as it arrives, so a large answer never sits in memory. An answer longer than
// `maxBytes` is refused with urlerror::kDataLengthExceedsMaximum the moment it passes the cap,
// never handed over cut short. A download to a file goes to a temporary file beside `path` that
// is renamed into place only once the whole body is in: a refused, timed-out or broken download
// removes what it wrote and leaves a file already at `path` untouched.
//
// As with URLConnection, any HTTP status is an answer and only transport failures are errors.

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace platform {

Expected<URLResponse> downloadToFile(const URLRequest& request, const std::string& path, size_t maxBytes,
                                     const std::atomic<bool>* cancelled = nullptr);

Expected<URLResult> downloadToMemory(const URLRequest& request, size_t maxBytes,
                                     const std::atomic<bool>* cancelled = nullptr);

// The answer's status and fields alone: the transfer stops as soon as they have come, before any
// byte of the body, so neither the body's size nor a connection lost during it changes the answer.
Expected<URLResponse> fetchResponseHead(const URLRequest& request,
                                        const std::atomic<bool>* cancelled = nullptr);

} // namespace platform
