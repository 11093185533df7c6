// Every network client the main thread starts, against peers that fail, redirect elsewhere or stay
// silent: no start and no turn of the main loop waits for the peer, only a 2xx counts as delivered
// or loaded (a web page shows whatever page the server answered with), and nothing reaches another
// host but a GET without credentials where a client may follow one.

#include "platform/foundation/WorkerGroup.h"
#include "platform/ui/Application.h"
#include "tests/network/NetworkClients.h"
#include "tests/platform/net/UnansweredLookup.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

// A start or a turn of the main loop that waited on the silent peer would last until the client
// gave up (its outcome then comes before the peer is let go: endedInSilence) or until the peer gave
// up holding (its answer then comes unasked: silenceBroken). Either fails the row however slow the
// machine is, so nothing here times the turns; how long they take is measured in bench_net_clients.

class ClientTableTest : public ::testing::Test {
protected:
    void TearDown() override { m_peers.release(); }

    ClientWorld m_world;
    MisbehavingPeers m_peers{"<html><body>page</body></html>", "text/html"};
};

TEST_F(ClientTableTest, noClientWaitsOnThePeerAndOnlyA2xxSucceeds) {
    for (const auto& client : networkClients()) {
        MainLoopTurns turns;
        for (const auto& row : peerRows()) {
            SCOPED_TRACE(std::string(client.name) + " against " + row.path);
            const RowOutcome outcome = runRow(client, row, m_peers, turns);
            if (outcome.skipped)
                continue;
            EXPECT_FALSE(outcome.endedInSilence);
            EXPECT_FALSE(outcome.silenceBroken);
            ASSERT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.succeeded, expectedSuccess(client, row.answer));
            EXPECT_TRUE(outcome.serviceAsked);
            const bool mayFollow =
                row.answer == Answer::redirectOther && client.onRedirect == OnRedirect::follows;
            EXPECT_EQ(outcome.reachedElsewhere, mayFollow);
        }
    }
    for (const auto& seen : m_peers.seenElsewhere()) {
        EXPECT_EQ(seen.method, "GET");
        EXPECT_TRUE(seen.body.empty());
        EXPECT_EQ(seen.headers.count("Authorization"), 0u);
        EXPECT_EQ(seen.headers.count("Cookie"), 0u);
    }
    EXPECT_TRUE(m_peers.plain.seen().empty());
}

// An endless answer: each client reads it only up to its cap, and refuses it there or keeps it cut.
TEST_F(ClientTableTest, noClientReadsAnAnswerPastItsCap) {
    for (const auto& client : networkClients()) {
        SCOPED_TRACE(client.name);
        const size_t before = m_peers.endlessSent();
        auto run = client.start(m_peers.url("/endless"));
        ASSERT_TRUE(MainLoopTurns().turnUntil([&] { return run->ended(); }, 60.0));
        EXPECT_EQ(run->succeeded(), client.keepsCutAnswer);
        run.reset();
        ClientWorld::settle();
        EXPECT_LT(m_peers.endlessSent() - before, MisbehavingPeers::kEndlessBytes);
    }
}

// The row of a name lookup that never answers: leaving the application with the client's
// request still waiting on it ends the process within the exit's own moment, for nothing waits on
// the lookup. Each client runs in a child process with a network of its own.
TEST(ClientTableLookupTest, leavingWhileANameLookupNeverAnswersEndsTheProcess) {
    // The children's homes, which they leave behind.
    std::string scratch = (std::filesystem::temp_directory_path() / "zz-lookup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    for (const auto& client : networkClients()) {
        SCOPED_TRACE(client.name);
        const ChildRun run = runWhereLookupsNeverAnswer(
            [&client, &scratch] {
                ::setenv("TMPDIR", scratch.c_str(), 1);
                // Left under way to the exit, as the application leaves its own.
                static ClientWorld* world = new ClientWorld;
                static ClientRun* request =
                    client.start(addressOffTheMachine(client, kUnansweredHost) + ":8/silent").release();
                (void)world;
                (void)request;
                MainLoopTurns().turnUntil([] { return false; }, 0.2);
                platform::Application::shared().terminate();
                platform::WorkerGroup::finishAll();
                return 0;
            },
            kEndsBeforeTheLookupBound);
        if (run.skipReason) {
            std::filesystem::remove_all(scratch);
            GTEST_SKIP() << "needs a private network namespace: " << *run.skipReason;
        }
        EXPECT_TRUE(run.ended) << "still running after " << run.seconds << " s";
        EXPECT_EQ(run.exitStatus, 0);
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
