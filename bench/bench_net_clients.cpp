// Every network client as the main thread feels it: the longest main-loop turn (a start, a turn of
// due work, an end) while the client meets answers 200, 403, 404, 500, redirects elsewhere and a
// silent peer; and how long leaving the application takes with every client waiting on a silent
// peer, or on a name lookup that never answers.

#include "ChildExit.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/ui/Application.h"
#include "tests/network/NetworkClients.h"
#include "tests/platform/net/UnansweredLookup.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LongestMainLoopTurn(benchmark::State& state) {
    const NetworkClient client = networkClients().at(static_cast<size_t>(state.range(0)));
    state.SetLabel(client.name);
    ClientWorld world;
    MisbehavingPeers peers{"<html><body>page</body></html>", "text/html"};
    MainLoopTurns turns;
    for (auto _ : state)
        for (const auto& row : peerRows())
            runRow(client, row, peers, turns);
    peers.release();
    state.counters["longest_turn_ms"] = turns.longest() * 1000.0;
}
BENCHMARK(BM_LongestMainLoopTurn)
    ->DenseRange(0, static_cast<int64_t>(networkClients().size()) - 1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A child process starts every client against the silent peer, then terminates the application
// (the usage report's session ends) and returns from main; the time from the termination until it
// has ended. The peer never answers in that time.
void BM_ExitWithEveryClientWaiting(benchmark::State& state) {
    MisbehavingPeers peers;
    double longest = 0.0;
    for (auto _ : state) {
        const double seconds = secondsToLeave(
            [&peers] {
                // Left to the exit, under way, as the application leaves its own.
                new ClientWorld;
                auto* runs = new std::vector<std::unique_ptr<ClientRun>>;
                for (const auto& client : networkClients())
                    runs->push_back(client.start(peers.url("/silent")));
                MainLoopTurns().turnUntil([] { return false; }, 0.1);
            },
            [] {
                platform::Application::shared().terminate();
                platform::WorkerGroup::finishAll();
            });
        if (seconds < 0) {
            state.SkipWithError("no child process");
            return;
        }
        longest = std::max(longest, seconds);
    }
    peers.release();
    state.counters["exit_s"] = longest;
}
BENCHMARK(BM_ExitWithEveryClientWaiting)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every client's address a name whose lookup never answers (the child's own network
// has a name server that stays silent for a minute).
void BM_ExitWithEveryClientWaitingOnANameLookup(benchmark::State& state) {
    constexpr int kNoNamespace = 3;
    double longest = 0.0;
    for (auto _ : state) {
        int status = 0;
        const double seconds = secondsToLeave(
            [] {
                if (unanswered_lookup::makeLookupsUnanswered())
                    std::_Exit(kNoNamespace);
                new ClientWorld;
                auto* runs = new std::vector<std::unique_ptr<ClientRun>>;
                for (const auto& client : networkClients())
                    runs->push_back(
                        client.start(addressOffTheMachine(client, kUnansweredHost) + ":8/silent"));
                MainLoopTurns().turnUntil([] { return false; }, 0.1);
            },
            [] {
                platform::Application::shared().terminate();
                platform::WorkerGroup::finishAll();
            },
            &status);
        if (seconds < 0 || status == kNoNamespace) {
            state.SkipWithError("no child process in a network of its own (needs root)");
            return;
        }
        longest = std::max(longest, seconds);
    }
    state.counters["exit_s"] = longest;
}
BENCHMARK(BM_ExitWithEveryClientWaitingOnANameLookup)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
