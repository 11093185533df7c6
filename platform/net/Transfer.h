#pragma once

// One HTTP exchange over libcurl on the calling thread, redirects and cookies included: the
// engine under URLConnection's three shapes. Not for direct use outside platform/net.

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::net_detail {

class TransferSink {
public:
    virtual ~TransferSink() = default;
    // The final answer's status and fields, before any of its body.
    virtual void response(const URLResponse& response) = 0;
    // False stops the exchange: the transfer then fails, and the sink knows why.
    virtual bool data(const uint8_t* bytes, size_t length) = 0;
};

// Why a GET may not follow a redirect from `from` to `to` (both absolute), or nothing when it may:
// it follows only to https, or to plain http on this machine from a plain http page.
std::optional<Error> redirectRefusal(const std::string& from, const std::string& to);

// How a transfer stopped at its cap fails: urlerror::kDataLengthExceedsMaximum.
Error answerOverCap(size_t maxBytes);

// Cancels every transfer under way, and every one started later (leaving the application): each
// fails with urlerror::kCancelled within a few dozen milliseconds.
void stopAllTransfers();

// Blocks until the exchange ends. `cancelled` (may be null) is polled while it runs.
Expected<void> performTransfer(URLRequest request, const std::atomic<bool>* cancelled, TransferSink& sink);

} // namespace platform::net_detail
