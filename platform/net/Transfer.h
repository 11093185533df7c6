#pragma once

// One HTTP exchange over libcurl on the calling thread, redirects and cookies included: the
// engine under URLConnection's three shapes. Not for direct use outside platform/net.

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::net_detail {

class TransferSink {
public:
    virtual ~TransferSink() = default;
    // The final answer's status and fields, before any of its body.
    virtual void response(const URLResponse& response) = 0;
    // False stops the exchange: the transfer then fails, and the sink knows why.
    virtual bool data(const uint8_t* bytes, size_t length) = 0;
};

// Blocks until the exchange ends. `cancelled` (may be null) is polled while it runs.
Expected<void> performTransfer(URLRequest request, const std::atomic<bool>* cancelled, TransferSink& sink);

} // namespace platform::net_detail
