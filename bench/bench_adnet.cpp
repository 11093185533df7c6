// The ad SDK against a peer whose answer is 300 MB: the peak resident memory of a process that
// reads it through the SDK, against the same process reading a small answer. Each reading runs in
// a child process of its own (its peak is the kernel's count for it alone): an ad page's ping or
// an ad reply (kept in Caches) and a page of the in-app browser or the canvas. The peer is another
// process, streaming its answer in pieces so that its own memory stays flat.

#include "BenchHome.h"
#include "ads/adnet/ADNCachedFile.h"
#include "ads/adnet/ADNPageFetch.h"
#include "ads/adnet/ADNSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "tests/platform/foundation/ChildProcess.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kSmallAnswer = 16 * 1024;
constexpr size_t kHugeAnswer = size_t(300) << 20;

// GET /bytes/N answers N bytes in 64 KB pieces, from a process of its own.
class StreamingPeer {
public:
    StreamingPeer() {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = Child::start([&] {
            ::close(ready[0]);
            httplib::Server server;
            server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                const size_t total = std::stoul(request.matches[1]);
                response.set_chunked_content_provider(
                    "text/html", [total](size_t offset, httplib::DataSink& sink) {
                        const std::string piece(std::min<size_t>(64 * 1024, total - offset), 'a');
                        if (!piece.empty() && !sink.write(piece.data(), piece.size()))
                            return false;
                        if (offset + piece.size() == total)
                            sink.done();
                        return true;
                    });
            });
            const int port = server.bind_to_any_port("127.0.0.1");
            (void)!::write(ready[1], &port, sizeof port);
            server.listen_after_bind();
            std::_Exit(0);
        });
        ::close(ready[1]);
        if (m_child.id() == 0 || ::read(ready[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(ready[0]);
    }
    // Signalled only while it is unreaped, and never when the fork failed.
    ~StreamingPeer() {
        m_child.signal(SIGTERM);
        m_child.wait();
    }
    bool ok() const { return m_port > 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    Child m_child;
    int m_port = 0;
};

enum class Reader { CachedFile, Page };

struct CachedFileEnd : ADNCachedFileDelegate {
    bool ended = false;
    bool whole = false;
    void cachedFileDownloadDidFail(ADNCachedFile&, const std::optional<platform::Error>&) override {
        ended = true;
    }
    void cachedFileDownloadDidEnd(ADNCachedFile&) override { ended = whole = true; }
    std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile&, const std::string&) override {
        return std::nullopt;
    }
};

// In the child: reads the answer once through the SDK. 0: read whole; 1: refused; 2: no end.
int readOnce(Reader reader, const std::string& origin, size_t bytes) {
    BenchHome home("adnet-memory");
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    // The peer is on this machine: as the ad server it may be reached.
    ADNSettings::shared().serverAddress = origin;
    const std::string url = origin + "/bytes/" + std::to_string(bytes);
    bool ended = false;
    bool whole = false;
    CachedFileEnd end;
    std::unique_ptr<ADNCachedFile> file;
    std::unique_ptr<ADNPageFetch> page;
    if (reader == Reader::CachedFile) {
        file = std::make_unique<ADNCachedFile>(&end, url);
        file->validate();
    } else {
        page = std::make_unique<ADNPageFetch>(url, std::string(), [&](platform::Expected<std::string> got) {
            ended = true;
            whole = got.ok();
        });
    }
    for (int turn = 0; turn < 600 && !ended && !end.ended; ++turn) {
        platform::URLConnection::waitForPendingConnections(1.0);
        platform::RunLoop::main().runFor(0.0);
    }
    if (end.ended) {
        ended = true;
        whole = end.whole;
    }
    return !ended ? 2 : whole ? 0 : 1;
}

struct Reading {
    int outcome = -1;
    double peakMB = 0;
};

Reading peakOfReading(Reader reader, const std::string& origin, size_t bytes) {
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(readOnce(reader, origin, bytes));
    Reading result;
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return result;
    result.outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
}

void peakMemoryOfAHugeAnswer(benchmark::State& state, Reader reader) {
    StreamingPeer peer;
    if (!peer.ok()) {
        state.SkipWithError("no peer");
        return;
    }
    Reading small;
    Reading huge;
    for (auto _ : state) {
        small = peakOfReading(reader, peer.origin(), kSmallAnswer);
        huge = peakOfReading(reader, peer.origin(), kHugeAnswer);
    }
    if (small.outcome != 0) {
        state.SkipWithError("the small answer was not read");
        return;
    }
    state.counters["small_answer_peak_MB"] = small.peakMB;
    state.counters["300MB_answer_peak_MB"] = huge.peakMB;
    state.counters["growth_MB"] = huge.peakMB - small.peakMB;
    // 1 when the SDK refused the answer (past its cap), 0 when it read it whole.
    state.counters["300MB_refused"] = huge.outcome == 1 ? 1 : 0;
}

void BM_PeakMemoryOfA300MBPingOrAdReply(benchmark::State& state) {
    peakMemoryOfAHugeAnswer(state, Reader::CachedFile);
}
void BM_PeakMemoryOfA300MBLandingPage(benchmark::State& state) {
    peakMemoryOfAHugeAnswer(state, Reader::Page);
}
BENCHMARK(BM_PeakMemoryOfA300MBPingOrAdReply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryOfA300MBLandingPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
