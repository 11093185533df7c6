#include "platform/net/URLConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/Download.h"
#include "platform/net/Transfer.h"
#include "platform/net/URLTask.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Started connections whose last callback the main thread has not taken yet, and a count of
// hand-overs so that a waiter can sleep until the next one.
// Never destroyed: workers may still touch it while the process exits.
struct HandOvers {
    std::atomic<int> pending{0};
    std::mutex mutex;
    std::condition_variable handedOver;
    uint64_t count = 0;
    // Every worker thread not joined yet, by a number of its own.
    std::map<uint64_t, std::thread> workers;
    uint64_t lastWorker = 0;
    int running = 0; // workers whose job has not ended
    bool exitHookSet = false;
};

HandOvers& handOvers() {
    static auto* state = new HandOvers();
    return *state;
}

void handToMain(std::function<void()> call) {
    HandOvers& state = handOvers();
    RunLoop::performOnMain(std::move(call));
    {
        std::lock_guard lock(state.mutex);
        ++state.count;
    }
    state.handedOver.notify_all();
}

void joinWorker(uint64_t number) {
    HandOvers& state = handOvers();
    std::thread worker;
    {
        std::lock_guard lock(state.mutex);
        auto found = state.workers.find(number);
        if (found == state.workers.end())
            return; // joined already, by finishPendingTransfers
        worker = std::move(found->second);
        state.workers.erase(found);
    }
    // Its last act was handing this call over: it is ending, if not gone already.
    worker.join();
}

// Leaving waits for one moment shared with the other clients' workers, not a span of its own.
void finishAtExit() {
    const std::chrono::duration<double> left = WorkerGroup::exitDeadline() - std::chrono::steady_clock::now();
    URLConnection::finishPendingTransfers(std::max(0.0, left.count()));
}

// Runs `job` on a thread of its own. When the job is done, `then` runs on the main loop, after
// the thread has been joined; until then the work counts as pending. Main thread.
void startWorker(std::function<void()> job, std::function<void()> then) {
    HandOvers& state = handOvers();
    // The loop the workers hand over to must outlive the wait at exit, so it is made first.
    RunLoop::main();
    state.pending.fetch_add(1);
    std::lock_guard lock(state.mutex);
    if (!state.exitHookSet) {
        state.exitHookSet = true;
        std::atexit(finishAtExit);
    }
    ++state.running;
    const uint64_t number = ++state.lastWorker;
    state.workers.emplace(number,
                          std::thread([number, job = std::move(job), then = std::move(then)]() mutable {
                              job();
                              {
                                  std::lock_guard lock(handOvers().mutex);
                                  --handOvers().running;
                              }
                              handToMain([number, then = std::move(then)] {
                                  joinWorker(number);
                                  handOvers().pending.fetch_sub(1);
                                  then();
                              });
                          }));
}

// Runs what is due on the main loop without moving a virtual clock.
void runDueMainWork() {
    if (dynamic_cast<VirtualClock*>(&currentClock()))
        RunLoop::main().runFor(0.0);
    else
        RunLoop::main().runFor(0.005);
}

// Collects a whole answer, up to the cap.
class WholeAnswer final : public net_detail::TransferSink {
public:
    explicit WholeAnswer(size_t maxBytes = std::numeric_limits<size_t>::max()) : m_maxBytes(maxBytes) {}
    void response(const URLResponse& response) override { result.response = response; }
    bool data(const uint8_t* bytes, size_t length) override {
        const size_t room = m_maxBytes - result.body.size();
        if (length > room) {
            result.body.insert(result.body.end(), bytes, bytes + room);
            overCap = true;
            return false;
        }
        result.body.insert(result.body.end(), bytes, bytes + length);
        return true;
    }

    URLResult result;
    bool overCap = false;

private:
    size_t m_maxBytes;
};

} // namespace

namespace {

using DelegateCall = std::function<void(URLConnectionDelegate&, URLConnection&)>;
using Deliver = std::function<void(DelegateCall)>;

// Hands each piece of the answer on as a delegate call, up to the cap: the pieces wait for the
// main loop, so a body past it must stop here rather than pile up there.
class DelegateSink final : public net_detail::TransferSink {
public:
    DelegateSink(const Deliver& deliver, size_t maxBytes) : m_deliver(deliver), m_maxBytes(maxBytes) {}
    void response(const URLResponse& response) override {
        m_deliver(
            [response](URLConnectionDelegate& d, URLConnection& c) { d.didReceiveResponse(c, response); });
    }
    bool data(const uint8_t* bytes, size_t length) override {
        if (length > m_maxBytes - m_received) {
            overCap = true;
            return false;
        }
        m_received += length;
        std::vector<uint8_t> piece(bytes, bytes + length);
        m_deliver([piece = std::move(piece)](URLConnectionDelegate& d, URLConnection& c) {
            d.didReceiveData(c, piece);
        });
        return true;
    }

    bool overCap = false;

private:
    const Deliver& m_deliver;
    size_t m_maxBytes;
    size_t m_received = 0;
};

} // namespace

struct URLConnection::Shared {
    std::atomic<bool> cancelled{false};
    URLConnection* owner = nullptr; // main thread only; null once the connection is gone
};

URLConnection::URLConnection(URLRequest request, URLConnectionDelegate* delegate, size_t maxBytes)
    : m_request(std::move(request)), m_delegate(delegate), m_maxBytes(maxBytes),
      m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

URLConnection::~URLConnection() {
    cancel();
    m_shared->owner = nullptr;
}

void URLConnection::cancel() {
    m_shared->cancelled.store(true, std::memory_order_release);
}

void URLConnection::start() {
    if (m_started || m_shared->cancelled.load())
        return;
    m_started = true;
    std::shared_ptr<Shared> shared = m_shared;
    // Runs on the main thread: the delegate call happens only while the connection lives and
    // has not been cancelled.
    Deliver deliver = [shared](DelegateCall call) {
        handToMain([shared, call = std::move(call)] {
            URLConnection* owner = shared->owner;
            if (!owner || shared->cancelled.load(std::memory_order_acquire) || !owner->m_delegate)
                return;
            call(*owner->m_delegate, *owner);
        });
    };
    auto outcome = std::make_shared<Expected<void>>();
    startWorker(
        [shared, deliver, outcome, request = m_request, maxBytes = m_maxBytes] {
            DelegateSink sink(deliver, maxBytes);
            *outcome = net_detail::performTransfer(request, &shared->cancelled, sink);
            if (sink.overCap)
                *outcome = net_detail::answerOverCap(maxBytes);
        },
        [shared, outcome] {
            URLConnection* owner = shared->owner;
            if (!owner || shared->cancelled.load(std::memory_order_acquire) || !owner->m_delegate)
                return;
            // Nothing may follow the last call, even if the delegate starts over.
            shared->cancelled.store(true, std::memory_order_release);
            if (*outcome)
                owner->m_delegate->didFinishLoading(*owner);
            else
                owner->m_delegate->didFailWithError(*owner, outcome->error());
        });
}

void URLConnection::sendAsynchronousRequest(URLRequest request, Completion completion) {
    auto result = std::make_shared<Expected<URLResult>>(URLResult{});
    startWorker(
        [result, request = std::move(request)]() mutable {
            WholeAnswer answer;
            Expected<void> outcome = net_detail::performTransfer(std::move(request), nullptr, answer);
            *result = outcome ? Expected<URLResult>(std::move(answer.result))
                              : Expected<URLResult>(outcome.error());
        },
        [result, completion = std::move(completion)] {
            if (completion)
                completion(std::move(*result));
        });
}

Expected<URLResult> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                          const std::atomic<bool>* cancelled, size_t maxBytes,
                                                          OverCap overCap) {
    WholeAnswer answer(maxBytes);
    Expected<void> outcome = net_detail::performTransfer(request, cancelled, answer);
    if (answer.overCap && !(cancelled && cancelled->load(std::memory_order_acquire))) {
        if (overCap == OverCap::refuse)
            return net_detail::answerOverCap(maxBytes);
        return std::move(answer.result);
    }
    if (!outcome)
        return outcome.error();
    return std::move(answer.result);
}

struct URLTask::Shared {
    std::atomic<bool> cancelled{false};
    bool finished = false; // main thread only
};

URLTask::URLTask(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

URLTask::~URLTask() {
    cancel();
}

void URLTask::cancel() {
    m_shared->cancelled.store(true, std::memory_order_release);
    m_shared->finished = true;
}

bool URLTask::isFinished() const {
    return m_shared->finished;
}

namespace {

// Runs `job` on a worker; its result goes to `completion` on the main loop unless the task was
// cancelled first.
template <typename Result>
std::shared_ptr<URLTask::Shared> startTask(std::function<Expected<Result>(const std::atomic<bool>*)> job,
                                           std::function<void(Expected<Result>)> completion) {
    auto shared = std::make_shared<URLTask::Shared>();
    auto result = std::make_shared<Expected<Result>>(Result{});
    startWorker([shared, result, job = std::move(job)] { *result = job(&shared->cancelled); },
                [shared, result, completion = std::move(completion)] {
                    if (shared->cancelled.load(std::memory_order_acquire))
                        return;
                    shared->finished = true;
                    if (completion)
                        completion(std::move(*result));
                });
    return shared;
}

} // namespace

std::unique_ptr<URLTask> URLTask::fetch(URLRequest request, size_t maxBytes, Completion completion) {
    return std::unique_ptr<URLTask>(new URLTask(startTask<URLResult>(
        [request = std::move(request), maxBytes](const std::atomic<bool>* cancelled) {
            return downloadToMemory(request, maxBytes, cancelled);
        },
        std::move(completion))));
}

std::unique_ptr<URLTask> URLTask::download(URLRequest request, std::string path, size_t maxBytes,
                                           FileCompletion completion) {
    return std::unique_ptr<URLTask>(new URLTask(startTask<URLResponse>(
        [request = std::move(request), path = std::move(path), maxBytes](const std::atomic<bool>* cancelled) {
            return downloadToFile(request, path, maxBytes, cancelled);
        },
        std::move(completion))));
}

bool URLConnection::finishPendingTransfers(double realSecondsLimit) {
    HandOvers& state = handOvers();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSecondsLimit);
    std::map<uint64_t, std::thread> workers;
    bool finished;
    {
        std::unique_lock lock(state.mutex);
        finished = state.handedOver.wait_until(lock, deadline, [&state] { return state.running == 0; });
        if (!finished)
            net_detail::stopAllTransfers();
        workers.swap(state.workers);
    }
    // A stopped transfer ends within a few dozen milliseconds, and its worker right after.
    for (auto& [number, worker] : workers)
        worker.join();
    return finished;
}

int URLConnection::pendingConnections() {
    return handOvers().pending.load();
}

bool URLConnection::waitUntil(const std::function<bool()>& done, double realSecondsLimit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSecondsLimit);
    HandOvers& state = handOvers();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(state.mutex);
            seen = state.count;
        }
        runDueMainWork();
        if (done())
            return true;
        if (state.pending.load() == 0)
            return false;
        std::unique_lock lock(state.mutex);
        if (!state.handedOver.wait_until(lock, deadline, [&] { return state.count != seen; }))
            return done();
    }
}

std::optional<Error> URLConnection::redirectRefusal(const std::string& from, const std::string& to) {
    return net_detail::redirectRefusal(from, to);
}

bool URLConnection::waitForPendingConnections(double realSecondsLimit) {
    return waitUntil([] { return handOvers().pending.load() == 0; }, realSecondsLimit);
}

} // namespace platform
