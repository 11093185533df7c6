#include "platform/net/URLConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Transfer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Started connections whose last callback the main thread has not taken yet, and a count of
// hand-overs so that a waiter can sleep until the next one.
// Never destroyed: detached workers may still touch it while the process exits.
struct HandOvers {
    std::atomic<int> pending{0};
    std::mutex mutex;
    std::condition_variable handedOver;
    uint64_t count = 0;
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

// Runs what is due on the main loop without moving a virtual clock.
void runDueMainWork() {
    if (dynamic_cast<VirtualClock*>(&currentClock()))
        RunLoop::main().runFor(0.0);
    else
        RunLoop::main().runFor(0.005);
}

// Collects a whole answer.
class WholeAnswer final : public net_detail::TransferSink {
public:
    void response(const URLResponse& response) override { result.response = response; }
    bool data(const uint8_t* bytes, size_t length) override {
        result.body.insert(result.body.end(), bytes, bytes + length);
        return true;
    }

    URLResult result;
};

} // namespace

namespace {

using DelegateCall = std::function<void(URLConnectionDelegate&, URLConnection&)>;
using Deliver = std::function<void(DelegateCall)>;

// Hands each piece of the answer on as a delegate call.
class DelegateSink final : public net_detail::TransferSink {
public:
    explicit DelegateSink(const Deliver& deliver) : m_deliver(deliver) {}
    void response(const URLResponse& response) override {
        m_deliver(
            [response](URLConnectionDelegate& d, URLConnection& c) { d.didReceiveResponse(c, response); });
    }
    bool data(const uint8_t* bytes, size_t length) override {
        std::vector<uint8_t> piece(bytes, bytes + length);
        m_deliver([piece = std::move(piece)](URLConnectionDelegate& d, URLConnection& c) {
            d.didReceiveData(c, piece);
        });
        return true;
    }

private:
    const Deliver& m_deliver;
};

} // namespace

struct URLConnection::Shared {
    std::atomic<bool> cancelled{false};
    URLConnection* owner = nullptr; // main thread only; null once the connection is gone
};

URLConnection::URLConnection(URLRequest request, URLConnectionDelegate* delegate)
    : m_request(std::move(request)), m_delegate(delegate), m_shared(std::make_shared<Shared>()) {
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
    handOvers().pending.fetch_add(1);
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
    std::thread([shared, deliver, request = m_request] {
        DelegateSink sink(deliver);
        Expected<void> outcome = net_detail::performTransfer(request, &shared->cancelled, sink);
        handToMain([shared, outcome = std::move(outcome)] {
            handOvers().pending.fetch_sub(1);
            URLConnection* owner = shared->owner;
            if (!owner || shared->cancelled.load(std::memory_order_acquire) || !owner->m_delegate)
                return;
            // Nothing may follow the last call, even if the delegate starts over.
            shared->cancelled.store(true, std::memory_order_release);
            if (outcome)
                owner->m_delegate->didFinishLoading(*owner);
            else
                owner->m_delegate->didFailWithError(*owner, outcome.error());
        });
    }).detach();
}

void URLConnection::sendAsynchronousRequest(URLRequest request, Completion completion) {
    handOvers().pending.fetch_add(1);
    std::thread([request = std::move(request), completion = std::move(completion)]() mutable {
        WholeAnswer answer;
        Expected<void> outcome = net_detail::performTransfer(std::move(request), nullptr, answer);
        Expected<URLResult> result =
            outcome ? Expected<URLResult>(std::move(answer.result)) : Expected<URLResult>(outcome.error());
        handToMain([completion = std::move(completion), result = std::move(result)]() mutable {
            handOvers().pending.fetch_sub(1);
            if (completion)
                completion(std::move(result));
        });
    }).detach();
}

Expected<URLResult> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                          const std::atomic<bool>* cancelled) {
    WholeAnswer answer;
    Expected<void> outcome = net_detail::performTransfer(request, cancelled, answer);
    if (!outcome)
        return outcome.error();
    return std::move(answer.result);
}

int URLConnection::pendingConnections() {
    return handOvers().pending.load();
}

bool URLConnection::waitForPendingConnections(double realSecondsLimit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSecondsLimit);
    HandOvers& state = handOvers();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(state.mutex);
            seen = state.count;
        }
        runDueMainWork();
        if (state.pending.load() == 0)
            return true;
        std::unique_lock lock(state.mutex);
        if (!state.handedOver.wait_until(lock, deadline, [&] { return state.count != seen; }))
            return false;
    }
}

} // namespace platform
