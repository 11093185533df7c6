/*
 * Checks how URLTask work ends: by completing, by hitting a size cap, by being cancelled or
 * destroyed, or by the application leaving. Completions are delivered while
 * waitForPendingConnections runs, so tests start their work, wait there, and then read what the
 * callbacks recorded. Leaks are found by comparing the process's thread count before and after.
 * The leaving and unanswered-lookup cases run in child processes, which report through their exit
 * status.
 */
#include "LoopbackPeer.h"
#include "NetTestSupport.h"
#include "UnansweredLookup.h"
#include "platform/foundation/Thread.h"
#include "platform/net/URLTask.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using platform::URLConnection;
using platform::URLRequest;
using platform::URLTask;
namespace urlerror = platform::urlerror;

namespace {

// Threads of this process, from the kernel's own list. The peers' pools start their threads
// with their first connection, so a count to compare with is taken after one answer.
size_t threadCount() {
    // Each entry under /proc/self/task is one live thread, so the calling thread is counted too.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Gives each test a started peer and a directory of its own for downloaded files.
class TaskTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_peer.get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>page</p>", "text/html");
        });
        m_peer.get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'b'), "application/octet-stream");
        });
        // Holds its answer until release(), which TearDown calls, so a transfer to this route
        // stays open for the whole test body.
        m_peer.get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            m_peer.holdUntilReleased();
            res.set_content("late", "text/plain");
        });
        m_peer.start();
        // Process id and test name keep parallel runs apart: process 4321 running a test called t
        // would use zz-task-4321-t.
        m_home = std::filesystem::temp_directory_path() /
                 ("zz-task-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_home);
    }
    void TearDown() override {
        // Held handlers are let go first, so that nothing is still parked in the peer when the
        // rest is taken down.
        m_peer.release();
        NetTest::TearDown();
        std::filesystem::remove_all(m_home);
    }

    LoopbackPeer m_peer;
    std::filesystem::path m_home;
};

TEST_F(TaskTest, aFetchCompletesOnceOnTheMainLoopWithTheCappedAnswer) {
    // Text, thread and call count are recorded in the callback and checked after the wait.
    struct Outcome {
        std::string text;
        bool onMain = false;
        int calls = 0;
    } page, big;
    // The inner lambda refers to the caller's Outcome, not to a copy, so page and big must live
    // until both completions have run.
    auto record = [](Outcome& outcome) {
        return [&outcome](platform::Expected<platform::URLResult> r) {
            ++outcome.calls;
            outcome.onMain = platform::Thread::isMainThread();
            outcome.text = r ? std::to_string(r->response.statusCode) + " " + r->bodyText()
                             : "error " + std::to_string(r.error().code);
        };
    };
    // The cap is 1000 bytes: the 11 bytes of /page fit, the 5000 of /big do not and end in an
    // error instead of a shortened body.
    auto first = URLTask::fetch(URLRequest(m_peer.url("/page")), 1000, record(page));
    auto second = URLTask::fetch(URLRequest(m_peer.url("/big")), 1000, record(big));
    // Completion needs the main loop, which has not run since the fetch, so the task cannot be
    // finished yet however fast the peer was.
    EXPECT_FALSE(first->isFinished());
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_EQ(page.text, "200 <p>page</p>");
    EXPECT_EQ(big.text, "error " + std::to_string(urlerror::kDataLengthExceedsMaximum));
    // Both texts were filled in, so each callback ran at least once. A sum of 2 then means exactly
    // once each.
    EXPECT_EQ(page.calls + big.calls, 2);
    EXPECT_TRUE(page.onMain && big.onMain);
    EXPECT_TRUE(first->isFinished() && second->isFinished());
}

TEST_F(TaskTest, aDownloadLandsInItsFileOnlyWhole) {
    const auto whole = m_home / "whole.bin";
    const auto cut = m_home / "cut.bin";
    std::vector<int> statuses;
    // Stores the HTTP status or the error code in one list, so a single comparison covers both
    // downloads.
    auto note = [&statuses](platform::Expected<platform::URLResponse> r) {
        statuses.push_back(r ? r->statusCode : r.error().code);
    };
    auto a = URLTask::download(URLRequest(m_peer.url("/big")), whole.string(), 10000, note);
    // The same 5000 bytes under a cap of 100, so this one must fail and leave no partial file
    // behind.
    auto b = URLTask::download(URLRequest(m_peer.url("/big")), cut.string(), 100, note);
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    // The two downloads may finish in either order. Sorting puts the error code, which is below
    // 200, first.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{urlerror::kDataLengthExceedsMaximum, 200}));
    EXPECT_EQ(std::filesystem::file_size(whole), 5000u);
    EXPECT_FALSE(std::filesystem::exists(cut));
}

TEST_F(TaskTest, aCancelledOrDestroyedTaskNeverCompletesAndItsThreadEnds) {
    // Sent only to get the peer's thread pool running before the count is taken.
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/page"))).ok());
    const size_t before = threadCount();
    int completions = 0;
    auto count = [&completions](platform::Expected<platform::URLResult>) { ++completions; };
    auto cancelled = URLTask::fetch(URLRequest(m_peer.url("/silent")), 1000, count);
    auto destroyed = URLTask::fetch(URLRequest(m_peer.url("/silent")), 1000, count);
    // Waits until both requests have reached the peer, so that cancelling hits transfers in
    // progress rather than ones not yet sent.
    while (m_peer.seen().size() < 2)
        std::this_thread::yield();
    cancelled->cancel();
    // Drops the only owner, so the task is destroyed with its transfer still open. This must
    // silence the completion just as cancel() does.
    destroyed.reset();
    // The peer still holds both answers: the transfers end by being cancelled, not answered.
    ASSERT_TRUE(URLConnection::waitForPendingConnections(60.0));
    EXPECT_EQ(completions, 0);
    // A cancelled task counts as finished although its completion never ran.
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(threadCount(), before);
}

TEST_F(TaskTest, everyWorkerThreadIsJoinedWhenItsJobEnds) {
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/page"))).ok());
    const size_t before = threadCount();
    // Keeps the tasks owned until the wait is over. Dropping one earlier would cancel it and its
    // completion would be missing from the count.
    std::vector<std::unique_ptr<URLTask>> tasks;
    int done = 0;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(URLTask::fetch(URLRequest(m_peer.url("/page")), 1000,
                                       [&done](platform::Expected<platform::URLResult>) { ++done; }));
    for (int i = 0; i < 4; ++i)
        URLConnection::sendAsynchronousRequest(URLRequest(m_peer.url("/page")),
                                               [&done](platform::Expected<platform::URLResult>) { ++done; });
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    // 8 fetches and 4 asynchronous requests make 12 completions.
    EXPECT_EQ(done, 12);
    EXPECT_EQ(threadCount(), before);
}

// Starts a request of every kind against a peer that never answers, leaves, and reports.
[[noreturn]] void leaveWithSilentPeer() {
    // This process does not go through the NetTest fixture, so it sets the device as reachable
    // itself.
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
    httplib::Server silent;
    silent.Get("/", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        res.set_content("late", "text/plain");
    });
    silent.Get("/hello",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    // Binding and listening are separate steps so that the port is known before the serving thread
    // starts.
    const int port = silent.bind_to_any_port("127.0.0.1");
    std::thread serving([&silent] { silent.listen_after_bind(); });
    while (!silent.is_running())
        std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // An answered request first, so the server's pool threads are part of the count below. Status
    // 2 tells a failed setup from the failed check, which gives 1.
    if (!URLConnection::sendSynchronousRequest(URLRequest(url + "hello")))
        std::_Exit(2);
    const size_t before = threadCount();

    class Quiet : public platform::URLConnectionDelegate {
    } delegate;
    URLConnection connection(URLRequest(url), &delegate);
    connection.start();
    auto task = URLTask::fetch(URLRequest(url), 1000, [](platform::Expected<platform::URLResult>) {});
    // Starts as an error with code 0, which cannot be mistaken for kCancelled if the send never
    // stores its result.
    platform::Expected<platform::URLResult> blocking = platform::Error{0, "not run"};
    std::thread client([&] { blocking = URLConnection::sendSynchronousRequest(URLRequest(url)); });

    // The handler sleeps 30 seconds, so 0.3 is bound to run out, and the expected result is false.
    // The client thread may send only after this call, and even then its request fails as
    // cancelled.
    const bool inTime = URLConnection::finishPendingTransfers(0.3);
    // Joined before blocking is read, since that thread writes it, and before threads are counted.
    client.join();
    std::ostringstream report;
    report << "inTime=" << inTime << " blocking=" << (blocking ? 0 : blocking.error().code)
           << " threads=" << threadCount() - before;
    std::fputs(report.str().c_str(), stderr);
    // Exits without running destructors. The serving thread is never joined, so destroying its
    // std::thread object would end the process abnormally.
    std::_Exit(
        !inTime && !blocking && blocking.error().code == urlerror::kCancelled && threadCount() == before ? 0
                                                                                                         : 1);
}

// Leaving the application stops whatever is still waiting for a peer. Run in a child process:
// afterwards every transfer of that process fails as cancelled.
TEST(FinishTransfersTest, leavingStopsEveryTransferAndJoinsItsThread) {
    // Runs the test binary afresh for the child instead of continuing from a plain fork, which
    // would carry over only the forking thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's stderr, so it must agree with the report written
    // there. -999 is the value of kCancelled.
    EXPECT_EXIT(leaveWithSilentPeer(), ::testing::ExitedWithCode(0), "inTime=0 blocking=-999 threads=0");
}

// A name lookup that never answers holds neither a send's time-out nor its cancel: each ends the
// send as it would with any silent peer, while the lookup still waits.
TEST(UnansweredLookupTest, aTimeOutOrACancelEndsASendWhoseLookupNeverAnswers) {
    struct Case {
        const char* name;
        double timeout;
        bool cancel;
        int code;
    };
    // The 600 seconds of the second case lie far beyond the 90 second bound on the child, so only
    // the cancel can end that send in time.
    const Case cases[] = {
        {"its time-out passes", 1.0, false, urlerror::kTimedOut},
        {"it is cancelled", 600.0, true, urlerror::kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = runWhereLookupsNeverAnswer(
            [&c] {
                URLRequest request("http://" + std::string(kUnansweredHost) + ":8/page");
                request.timeoutInterval = c.timeout;
                std::atomic<bool> cancelled{false};
                std::thread canceller([&] {
                    // The thread is started in both cases to keep one code path. Without a cancel
                    // it returns at once and is simply joined.
                    if (!c.cancel)
                        return;
                    // Half a second lets the send get into its lookup before the flag is set.
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    cancelled.store(true);
                });
                auto result = URLConnection::sendSynchronousRequest(request, &cancelled);
                canceller.join();
                // Becomes the child's exit status: 0 only if the send failed with exactly the
                // expected code.
                return !result && result.error().code == c.code ? 0 : 1;
            },
            kEndsBeforeTheLookupBound);
        // Returns from the whole test, so the second case is not tried either.
        if (run.skipReason)
            GTEST_SKIP() << "needs a private network namespace: " << *run.skipReason;
        EXPECT_TRUE(run.ended) << "still running after " << run.seconds << " s";
        EXPECT_EQ(run.exitStatus, 0);
    }
}

} // namespace
