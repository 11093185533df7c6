#pragma once

// One request, whole, on a worker thread, its outcome handed to the main loop: for everything the
// main thread must not wait for (page loads, pictures, pings, uploads).
//
//   m_load = platform::URLTask::fetch(request, 2 << 20, [this](platform::Expected<platform::URLResult> r) {
//       if (r && r->response.succeeded()) show(r->bodyText());
//   });
//   m_picture = platform::URLTask::download(request, path, 4 << 20, [this](auto response) {...});
//   m_load.reset();   // or m_load->cancel(): the completion is then never called
//
// The answer is capped as Download.h describes (urlerror::kDataLengthExceedsMaximum past
// `maxBytes`, a file only in place when whole) and follows the redirect rules of URLConnection.h.
// The completion runs once, on the main loop, unless the task was cancelled or destroyed first;
// the transfer stops within a few dozen milliseconds of that and its thread is joined when it ends.
// Start, cancel and destroy on the main thread. URLConnection::waitForPendingConnections() also
// waits for tasks.

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class URLTask {
public:
    using Completion = std::function<void(Expected<URLResult>)>;
    using FileCompletion = std::function<void(Expected<URLResponse>)>;

    static std::unique_ptr<URLTask> fetch(URLRequest request, size_t maxBytes, Completion completion);
    static std::unique_ptr<URLTask> download(URLRequest request, std::string path, size_t maxBytes,
                                             FileCompletion completion);

    ~URLTask();
    URLTask(const URLTask&) = delete;
    URLTask& operator=(const URLTask&) = delete;

    void cancel();
    // The completion ran, or the task was cancelled.
    bool isFinished() const;

    struct Shared;

private:
    explicit URLTask(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
