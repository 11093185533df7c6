/*
 * Starts short-lived workers and checks what a thread knows about itself: its name, whether it is
 * the main one, its state and its priority. Cancelling only sets a flag that the body has to poll,
 * so the bodies that loop do so until they see it.
 */
#include "platform/foundation/Thread.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

TEST(ThreadTest, BodyRunsOnANamedWorker) {
    std::string name;
    bool onMain = true;
    Thread* current = nullptr;
    // At 29 characters the name is longer than the 15 that Linux keeps for a thread, so it must
    // come back uncut.
    Thread worker("pacer thread with a long name", [&] {
        name = Thread::currentName();
        onMain = Thread::isMainThread();
        current = Thread::current();
    });
    EXPECT_FALSE(worker.isExecuting());
    worker.start();
    worker.start(); // a second start does nothing
    // The body writes plain variables; the join makes them readable here without a race.
    worker.join();
    EXPECT_EQ(name, "pacer thread with a long name");
    EXPECT_FALSE(onMain);
    EXPECT_EQ(current, &worker);
    EXPECT_TRUE(worker.isFinished());
    EXPECT_FALSE(worker.isExecuting());
    EXPECT_TRUE(Thread::isMainThread());
    EXPECT_EQ(Thread::currentName(), "main");
    EXPECT_EQ(Thread::current(), nullptr);
}

TEST(ThreadTest, CancellationIsPolledByTheBody) {
    std::atomic<bool> running{false};
    std::atomic<int> passes{0};
    Thread worker("worker", [&] {
        running = true;
        while (!Thread::current()->isCancelled()) {
            ++passes;
            Thread::sleepForTimeInterval(0.0);
        }
    });
    worker.start();
    // Waits until the body is running, so that the checks below see a started, unfinished thread.
    while (!running)
        std::this_thread::yield();
    EXPECT_FALSE(worker.isCancelled());
    EXPECT_FALSE(worker.isFinished());
    worker.cancel();
    worker.join();
    EXPECT_TRUE(worker.isCancelled());
    EXPECT_TRUE(worker.isFinished());
}

TEST(ThreadTest, DestroyingAStartedThreadStopsIt) {
    std::atomic<bool> stopped{false};
    {
        Thread worker("worker", [&] {
            while (!Thread::current()->isCancelled())
                std::this_thread::yield();
            stopped = true;
        });
        worker.start();
    }
    // Leaving the block must both cancel and wait: without the cancel the body would spin for
    // good, and without the wait this flag could still be false.
    EXPECT_TRUE(stopped);
    Thread neverStarted("idle", [] {});
}

TEST(ThreadTest, PriorityIsPerThreadAndClamped) {
    struct Case {
        double requested;
        double kept;
    };
    // Out-of-range values go to the nearer end of 0 to 1, and NaN, which no comparison can clamp,
    // gives 0.5.
    const Case cases[] = {{0.5, 0.5}, {0.2, 0.2}, {1.0, 1.0}, {2.0, 1.0}, {-1.0, 0.0}, {std::nan(""), 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        // Lies outside the valid range, so a body that did not run would fail the check.
        double kept = -1.0;
        Thread worker("priority", [&] {
            Thread::setThreadPriority(c.requested);
            kept = Thread::threadPriority();
        });
        worker.start();
        worker.join();
        EXPECT_EQ(kept, c.kept);
    }
    EXPECT_EQ(Thread::threadPriority(), 0.5);
}
