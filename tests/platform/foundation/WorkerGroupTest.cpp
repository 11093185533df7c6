/*
 * Runs real threads through a WorkerGroup to check counting, waiting and cancelling. A job finds
 * its cancel flag through the static cancelFlag, which is null on a thread that runs no job. Jobs
 * write to locals of the test by reference, so a test has to wait for them through finish,
 * cancelAll or waitUntil before it returns.
 */
#include "platform/foundation/WorkerGroup.h"

#include "../../diagnostics/NoNewThreads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <system_error>

using namespace platform;

namespace {

using std::chrono::steady_clock;

// Groups are never destroyed, as in the application.
WorkerGroup& newGroup() {
    return *new WorkerGroup();
}

// Until a job's flag is set (bounding a hang, not a speed).
bool cancelSeen(const std::atomic<bool>* flag) {
    // A null flag never counts as set, so the loop then runs to the limit and the result is false.
    const auto limit = steady_clock::now() + std::chrono::seconds(60);
    while (!(flag && flag->load()) && steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag && flag->load();
}

TEST(WorkerGroupTest, finishCancelsWhatStillRunsAndReturnsOnlyOnceEveryJobHasEnded) {
    WorkerGroup& group = newGroup();
    std::atomic<int> ended{0};
    std::atomic<bool> sawCancel{false};
    for (int i = 0; i < 3; ++i)
        group.start([&] {
            sawCancel = cancelSeen(WorkerGroup::cancelFlag());
            // Still busy for a while after the cancel: finish must wait for this too.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++ended;
        });
    // Each job is still waiting for a cancel that has not been given, so the count is exact here.
    EXPECT_EQ(group.running(), 3);
    EXPECT_FALSE(group.waitUntil(steady_clock::now()));
    // The deadline has already passed, so finish cancels at once. False means the jobs missed the
    // deadline, not that some are still running.
    EXPECT_FALSE(group.finish(steady_clock::now()));
    EXPECT_EQ(ended.load(), 3);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(group.running(), 0);
}

TEST(WorkerGroupTest, jobsThatEndInTimeAreNotCancelled) {
    WorkerGroup& group = newGroup();
    // Starts as true, so the check below passes only if the job really ran and stored false.
    std::atomic<bool> cancelled{true};
    group.start([&] { cancelled = WorkerGroup::cancelFlag()->load(); });
    EXPECT_TRUE(group.finish(steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_FALSE(cancelled.load());
    EXPECT_EQ(WorkerGroup::cancelFlag(), nullptr); // no job runs on this thread
}

TEST(WorkerGroupTest, cancellingReachesTheRunningJobsOnlyNotLaterOnes) {
    WorkerGroup& group = newGroup();
    std::atomic<bool> firstSawCancel{false};
    group.start([&] { firstSawCancel = cancelSeen(WorkerGroup::cancelFlag()); });
    EXPECT_TRUE(group.cancelAll(steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_TRUE(firstSawCancel.load());
    std::atomic<bool> laterCancelled{true};
    group.start([&] { laterCancelled = WorkerGroup::cancelFlag()->load(); });
    EXPECT_TRUE(group.waitUntil(steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_FALSE(laterCancelled.load());
}

TEST(WorkerGroupTest, aJobThatCannotGetAThreadIsNotCounted) {
    WorkerGroup& group = newGroup();
    {
        // While this object lives no thread can be started. A job counted before its thread failed
        // to start would leave the group waiting for something that never ends.
        NoNewThreads noThreads;
        EXPECT_THROW(group.start([] {}), std::system_error);
    }
    EXPECT_EQ(group.running(), 0);
    EXPECT_TRUE(group.waitUntil(steady_clock::now()));
}

} // namespace
