// Delegate reports reach the delegate on the main thread: directly when the job runs there,
// through the main run loop when it runs elsewhere, and never after the archive is gone.

#include "ZipTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "sharing/zip/ZPFileArchive.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Notes each report and whether it came on the main thread ("!" marks one that did not).
class MainThreadRecorder : public ZPArchiveDelegate {
public:
    bool zpDelegateWantsSizes() override { return true; }
    void onZPArchiveDidBeginZip(ZPArchive&) override { note("begin zip"); }
    void willZipPath(ZPArchive&, const std::string& p) override {
        note("zip " + fs::path(p).filename().string());
    }
    void onZPArchiveDidEndZip(ZPArchive&) override { note("end zip"); }
    void onZPArchiveDidCancel(ZPArchive&) override { note("cancel"); }
    void onZPArchiveDidFail(ZPArchive&) override { note("fail"); }
    void didUpdateTotalSize(ZPArchive&, uint64_t n) override { note("size " + std::to_string(n)); }
    void didUpdateTotalCount(ZPArchive&, uint64_t n) override { note("count " + std::to_string(n)); }
    void didUpdateBytesWritten(ZPArchive&, uint64_t n) override { note("bytes " + std::to_string(n)); }

    std::vector<std::string> events;
    // Stops the main loop once this many reports have come.
    size_t stopAfter = 0;

private:
    void note(std::string event) {
        events.push_back(platform::Thread::isMainThread() ? event : "!" + event);
        if (events.size() == stopAfter)
            platform::RunLoop::main().stop();
    }
};

class Cancelled : public ZPInvoker {
public:
    bool isCancelled() const override { return true; }
};

// Runs `job` on a worker thread and waits for it.
void onWorker(std::function<void()> job) {
    platform::Thread worker("zip job", std::move(job));
    worker.start();
    worker.join();
}

class ZPReports : public ::testing::Test {
protected:
    void SetUp() override {
        ziptest::writeText(folder / "a.day", "first day");
        ziptest::writeText(folder / "b.day", "second day");
        ziptest::runQueuedReports(); // nothing left over from earlier tests
    }

    ziptest::TempFolder folder;
    MainThreadRecorder recorder;
};

} // namespace

TEST_F(ZPReports, aJobOnAWorkerThreadReportsThroughTheMainLoop) {
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    archive->delegate = &recorder;
    onWorker([&] {
        archive->deflateFile(folder / "a.day", folder.path().string(), false);
        archive->deflateFile(folder / "missing", folder.path().string(), false);
    });
    EXPECT_TRUE(recorder.events.empty()) << "nothing is reported before the main loop runs";
    ziptest::runQueuedReports();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"zip a.day", "bytes 9"}));

    Cancelled cancelled;
    archive->invoker = &cancelled;
    recorder.events.clear();
    onWorker([&] { archive->deflateFile(folder / "b.day", folder.path().string(), false); });
    ziptest::runQueuedReports();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"zip b.day", "cancel"}));
}

TEST_F(ZPReports, onTheMainThreadOnlyTheCancellationWaitsForTheLoop) {
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    archive->delegate = &recorder;
    ASSERT_EQ(archive->deflateFile(folder / "a.day", folder.path().string(), false), 1);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"zip a.day", "bytes 9"}));

    Cancelled cancelled;
    archive->invoker = &cancelled;
    ASSERT_EQ(archive->deflateFile(folder / "b.day", folder.path().string(), false), 0);
    EXPECT_EQ(recorder.events.back(), "zip b.day");
    ziptest::runQueuedReports();
    EXPECT_EQ(recorder.events.back(), "cancel");
}

TEST_F(ZPReports, reportsQueuedForADestroyedArchiveAreDropped) {
    auto archive = ZPFileArchive::archiveWithArchivePath(folder / "out.zip");
    archive->delegate = &recorder;
    onWorker([&] { archive->deflateFile(folder / "a.day", folder.path().string(), false); });
    archive.reset();
    ziptest::runQueuedReports();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(ZPFileArchive::archiveWithArchivePath(folder / "out.zip")) << "the archive is complete";
}

// The counting thread runs in real time; the main loop waits for its reports (and no longer).
TEST_F(ZPReports, aZipJobTotalsItsPathsOnAThreadOfItsOwn) {
    recorder.stopAfter = 8;
    auto archive = ZPFileArchive::process({folder / "a.day", folder / "b.day"}, false, nullptr, &recorder);
    ASSERT_TRUE(archive);
    // The job's own reports come at once; the totals only through the main loop, from the thread
    // that counted them (every path counts 0 bytes and 0 items).
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin zip", "zip a.day", "bytes 9", "zip b.day",
                                                         "bytes 10", "end zip"}));
    platform::RunLoop::main().runFor(30.0); // returns at the eighth report
    ASSERT_EQ(recorder.events.size(), 8u);
    EXPECT_EQ(recorder.events[6], "size 0");
    EXPECT_EQ(recorder.events[7], "count 0");

    // Extraction knows its totals from the directory and reports them at once.
    MainThreadRecorder unzipping;
    auto back = ZPFileArchive::process({archive->archivePath}, false, nullptr, &unzipping);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::string>(unzipping.events.begin(), unzipping.events.begin() + 2),
              (std::vector<std::string>{"size 19", "count 2"}));
}

TEST_F(ZPReports, aZipJobOnAWorkerThreadReportsEverythingThroughTheMainLoop) {
    recorder.stopAfter = 6;
    std::unique_ptr<ZPFileArchive> archive;
    onWorker([&] { archive = ZPFileArchive::process({folder / "a.day"}, false, nullptr, &recorder); });
    ASSERT_TRUE(archive);
    platform::RunLoop::main().runFor(30.0);
    std::vector<std::string> events = recorder.events;
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin zip", "bytes 9", "count 0", "end zip", "size 0", "zip a.day"}))
        << "all on the main thread, none lost";
}
