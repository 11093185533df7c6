// The network layer as the main thread feels it: the longest main-loop turn while requests wait
// on a silent peer or meet redirects and errors, how long a cancel takes to free its worker, and
// how long leaving the application takes with a silent peer.

#include "ChildExit.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLTask.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using Seconds = std::chrono::duration<double>;

namespace {

// A loopback service: /silent never answers (until it is stopped), /to/N redirects, /status/N
// answers N.
class Service {
public:
    Service() {
        m_server.Get("/silent", [this](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(m_mutex);
            m_stop.wait(lock, [this] { return m_stopping; });
        });
        m_server.Get(R"(/to/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "http://192.0.2.2:9/");
        });
        m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~Service() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
};

// Starts requests of every asynchronous kind and turns the main loop until the answering ones
// are in; reports the longest single turn.
void BM_LongestMainLoopTurn(benchmark::State& state) {
    Reachability::setDeviceFlags(Reachability::kReachable);
    class Quiet : public URLConnectionDelegate {
    } quiet;
    double longest = 0.0;
    for (auto _ : state) {
        // A service of its own each time: silent answers hold a thread of its pool until it stops.
        Service service;
        std::vector<std::unique_ptr<URLConnection>> connections;
        std::vector<std::unique_ptr<URLTask>> tasks;
        int answered = 0;
        for (const char* path :
             {"/silent", "/to/302", "/to/307", "/status/403", "/status/404", "/status/500"}) {
            connections.push_back(std::make_unique<URLConnection>(URLRequest(service.url(path)), &quiet));
            const auto before = std::chrono::steady_clock::now();
            connections.back()->start();
            tasks.push_back(URLTask::fetch(URLRequest(service.url(path)), 1 << 16,
                                           [&answered](Expected<URLResult>) { ++answered; }));
            longest = std::max(longest, Seconds(std::chrono::steady_clock::now() - before).count());
        }
        while (answered < 5) {
            const auto before = std::chrono::steady_clock::now();
            RunLoop::main().runFor(0.001);
            longest = std::max(longest, Seconds(std::chrono::steady_clock::now() - before).count() - 0.001);
        }
        const auto before = std::chrono::steady_clock::now();
        connections.clear();
        tasks.clear();
        longest = std::max(longest, Seconds(std::chrono::steady_clock::now() - before).count());
        URLConnection::waitForPendingConnections(5.0);
    }
    state.counters["longest_turn_ms"] = longest * 1000.0;
}
BENCHMARK(BM_LongestMainLoopTurn)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// From cancel() to the worker's last hand-over, with the peer silent.
void BM_CancelSilentTransfer(benchmark::State& state) {
    Reachability::setDeviceFlags(Reachability::kReachable);
    for (auto _ : state) {
        state.PauseTiming();
        auto service = std::make_unique<Service>();
        state.ResumeTiming();
        auto task = URLTask::fetch(URLRequest(service->url("/silent")), 1000, [](Expected<URLResult>) {});
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        task->cancel();
        URLConnection::waitForPendingConnections(5.0);
        state.PauseTiming();
        service.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CancelSilentTransfer)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// A child process starts requests to the silent peer and returns from main; the time until it
// has ended.
void BM_ExitWithSilentPeer(benchmark::State& state) {
    Service service;
    double longest = 0.0;
    for (auto _ : state) {
        const double seconds = secondsToLeave([&service] {
            Reachability::setDeviceFlags(Reachability::kReachable);
            class Quiet : public URLConnectionDelegate {
            } quiet;
            auto* connection = new URLConnection(URLRequest(service.url("/silent")), &quiet);
            connection->start();
            // Under way at the exit, as the application leaves it.
            new auto(URLTask::fetch(URLRequest(service.url("/silent")), 1000, [](Expected<URLResult>) {}));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        if (seconds < 0) {
            state.SkipWithError("no child process");
            return;
        }
        longest = std::max(longest, seconds);
    }
    state.counters["exit_s"] = longest;
}
BENCHMARK(BM_ExitWithSilentPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
