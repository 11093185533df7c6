// The tests' own child processes: a signal reaches the child a test started and no other process.

#include "tests/platform/foundation/ChildProcess.h"

#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// A child that becomes `sleep SECONDS`.
Child sleeping(const char* seconds) {
    return Child::start([seconds] { ::execl("/bin/sleep", "sleep", seconds, nullptr); });
}

// Whether a process of that id is there (a zombie included).
bool present(pid_t id) {
    return ::kill(id, 0) == 0 || errno != ESRCH;
}

// A fork that failed leaves no child: nothing is signalled (kill(-1) reaches every process the
// test may signal) and nothing waited for (waitpid(-1) takes the end of another child).
TEST(ChildProcessTest, aForkThatFailedSignalsAndWaitsForNothing) {
    // Another child that has ended and is not yet waited for: what waitpid(-1) would take.
    Child other = Child::start([] { ::_exit(3); });
    ASSERT_NE(other.id(), 0);
    for (int tick = 0; tick < 12000 && !other.hasEnded(); ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(other.hasEnded());
    Child none(-1);
    EXPECT_EQ(none.id(), 0);
    EXPECT_FALSE(none.signal(0));
    EXPECT_EQ(none.wait(), -1);
    EXPECT_EQ(exitStatus(other.wait()), 3);
}

// Once waited for, its id may be another process's: the child is not signalled again, and its
// status stays.
TEST(ChildProcessTest, aChildWaitedForIsNotSignalledAgain) {
    Child child = Child::start([] { ::_exit(5); });
    ASSERT_NE(child.id(), 0);
    EXPECT_EQ(exitStatus(child.wait()), 5);
    EXPECT_EQ(child.id(), 0);
    EXPECT_FALSE(child.signal(0));
    EXPECT_EQ(exitStatus(child.wait()), 5);
    EXPECT_TRUE(child.hasEnded());
}

// One still running as it goes (a test stopped by a failed assertion) is ended and waited for at
// once, not left running nor as a zombie; moved, it is the new owner's.
TEST(ChildProcessTest, aChildStillRunningEndsWithItsOwner) {
    pid_t id = 0;
    {
        Child child = sleeping("600");
        id = child.id();
        ASSERT_NE(id, 0);
        EXPECT_FALSE(child.hasEnded());
        EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(20)));
        Child owner = std::move(child);
        EXPECT_EQ(child.id(), 0);
        EXPECT_FALSE(child.signal(0));
        EXPECT_TRUE(owner.signal(0));
        EXPECT_TRUE(present(id));
    }
    EXPECT_FALSE(present(id));
}

// A signal ends it as it would any program; its status says which.
TEST(ChildProcessTest, aSignalReachesTheChild) {
    Child child = sleeping("600");
    ASSERT_TRUE(child.signal(SIGTERM));
    const auto status = child.waitFor(std::chrono::minutes(2));
    ASSERT_TRUE(status);
    EXPECT_EQ(exitStatus(*status), 128 + SIGTERM);
}

// A spawned child has exactly the environment given, reads nothing, and writes its output and
// error into the files named, emptied first; one that cannot be started ends with 127, as a shell
// says, its reason in the error file.
TEST(ChildProcessTest, aSpawnedChildHasTheEnvironmentAndFilesItWasGiven) {
    TemporaryFolder folder("zz-spawn");
    ASSERT_FALSE(folder.path().empty());
    const std::string out = folder.file("out"), err = folder.file("err");
    std::ofstream(out) << "left from before, longer than what comes";
    Child child = Child::spawn({"/bin/sh", "-c", "echo \"[$ZZ_ONE] [$HOME]\"; cat; echo said >&2; exit 4"},
                               {"ZZ_ONE=a b"}, out, err);
    ASSERT_NE(child.id(), 0);
    EXPECT_EQ(exitStatus(child.wait()), 4);
    EXPECT_EQ(wholeFile(out), "[a b] []\n");
    EXPECT_EQ(wholeFile(err), "said\n");

    const std::string missing = folder.file("no-such-program");
    Child none = Child::spawn({missing}, {}, out, err);
    EXPECT_EQ(none.id(), 0);
    EXPECT_EQ(exitStatus(none.wait()), 127);
    EXPECT_EQ(wholeFile(err), "cannot run " + missing + ": No such file or directory\n");
}

} // namespace
