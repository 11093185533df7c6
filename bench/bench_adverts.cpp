// The advert clients' workers: what 300 finished jobs leave behind (address space and mappings,
// which must stay flat as each worker goes with its job), and how long leaving the application
// takes while requests hang on a service that never answers. And the adverts pager laying out
// the longest advert a reply can hold.

#include "BenchHome.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/GMPRTAdvertController.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "tests/ads/SilentPeer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// VmSize in kB and the number of mappings of this process.
std::pair<double, double> footprint() {
    double vmKB = 0, maps = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            vmKB = std::stod(line.substr(7));
    std::ifstream mapsFile("/proc/self/maps");
    for (std::string line; std::getline(mapsFile, line);)
        ++maps;
    return {vmKB, maps};
}

void waitUntilNoWorkerRuns() {
    while (RTAdvertService::workersRunning() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Rounds of 300 tracker runs against a closed port; nobody joins the workers, they end with their
// jobs. The first round grows the allocator's per-thread arenas (address space, bounded by the
// number of cores); later rounds must add nothing.
void finishedJobsLeaveNothing(benchmark::State& state) {
    BenchHome home("adverts");
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    AdvertSettings::shared().trackStateAddress = "http://127.0.0.1:9/track/state.php";
    waitUntilNoWorkerRuns();
    auto [vmBefore, mapsBefore] = footprint();
    std::vector<std::pair<double, double>> rounds;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 300; ++i)
                RTAdsTrack::track();
            waitUntilNoWorkerRuns();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            rounds.push_back(footprint());
        }
    }
    state.counters["vm_MB_before"] = vmBefore / 1024.0;
    state.counters["maps_before"] = mapsBefore;
    for (size_t i = 0; i < rounds.size() && i < 3; ++i) {
        const std::string n = std::to_string((i + 1) * 300);
        state.counters["vm_MB_after_" + n] = rounds[i].first / 1024.0;
        state.counters["maps_after_" + n] = rounds[i].second;
    }
    AdvertSettings::reload();
}
BENCHMARK(finishedJobsLeaveNothing)->Iterations(1)->Unit(benchmark::kMillisecond);

// Leaving the application with three requests waiting on a peer that takes connections and never
// answers (their time-out is an hour).
void leavingWithASilentService(benchmark::State& state) {
    BenchHome home("adverts-exit");
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    SilentPeer silent;
    const std::string peer = silent.address();
    AdvertSettings& settings = AdvertSettings::shared();
    settings.serviceAddress = peer;
    settings.trackStateAddress = peer + "/track/state.php";
    settings.requestTimeout = 3600.0;
    bool allEnded = true;
    for (auto _ : state) {
        state.PauseTiming();
        RTAdvertService::checkNewAdvertsMessagesWithDelegate(nullptr);
        RTAdvertService::checkNewAdvertsScreensWithDelegate(nullptr);
        RTAdsTrack::track();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all three are waiting
        state.ResumeTiming();
        allEnded = RTAdvertService::cancelWorkers() && allEnded;
    }
    state.counters["all_ended"] = allEnded ? 1 : 0;
    AdvertSettings::reload();
}
BENCHMARK(leavingWithASilentService)->Iterations(5)->Unit(benchmark::kMillisecond);

// The pager laying out an advert whose title and text are each one word of a megabyte (a
// reply's most), as it does when the advert comes into view: on the main thread, so it must take
// no noticeable time.
void layingOutAMegabyteOneWordAdvert(benchmark::State& state) {
    BenchHome home("adverts-pager");
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    Config config(false);
    GMPRTAdvertController pager(config);
    pager.loadNibBackground();
    if (!pager.title || !pager.text) {
        state.SkipWithError("the pager's interface did not load");
        return;
    }
    const std::string word(1 << 20, 'W');
    for (auto _ : state) {
        pager.layOutTexts(word, word);
        benchmark::DoNotOptimize(pager.text->text().size());
    }
    state.counters["title_chars_shown"] = double(pager.title->text().size());
    state.counters["text_chars_shown"] = double(pager.text->text().size());
}
BENCHMARK(layingOutAMegabyteOneWordAdvert)->Unit(benchmark::kMillisecond);

} // namespace
