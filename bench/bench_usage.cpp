// The analytics agent: recording a long run of events into a session and building the report
// that carries it (event names, counts, the event log up to its limit, the CRC-32).

#include "BenchHome.h"
#include "diagnostics/analytics/UsageSession.h"
#include "platform/foundation/Clock.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void recordEventsAndBuildReport(benchmark::State& state) {
    BenchHome home("usage");
    platform::VirtualClock clock(platform::Date(375000000.0));
    platform::ScopedClock useClock(clock);
    const int64_t events = state.range(0);
    size_t reportBytes = 0;
    for (auto _ : state) {
        auto session = UsageSession::createActiveUsageSession("BENCHKEY");
        for (int64_t i = 0; i < events; ++i)
            session->recordEvent("event" + std::to_string(i % 50), nullptr, i % 7 == 0);
        session->setSessionReportsOnCloseEnabled(false);
        session->endSessionAndSend(false, false);
        platform::Data report = UsageSession::dataForSessions({*session->data()}, false, false, false, false);
        reportBytes = report.size();
        benchmark::DoNotOptimize(report.data());
        UsageSession::setCurrentSession(nullptr);
    }
    state.counters["report_bytes"] = double(reportBytes);
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(recordEventsAndBuildReport)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
