// Every network client the main thread starts, against peers that fail, redirect elsewhere or stay
// silent: no start and no turn of the main loop waits for the peer, only a 2xx counts as delivered
// or loaded, and nothing reaches another host but a GET without credentials where a client may
// follow one.

#include "tests/network/NetworkClients.h"

#include <gtest/gtest.h>

namespace {

// The longest a main-loop turn may take here. A turn that waits on the silent peer lasts until the
// peer answers (a minute) or the client gives up (10 s at the soonest, the crash notices' time-out),
// while a turn's own work takes milliseconds, or a second or two on a loaded machine running a
// sanitizer. The turns measured are in bench_net_clients.
constexpr double kTurnBound = 4.0;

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
        EXPECT_LT(turns.longest(), kTurnBound) << client.name;
    }
    for (const auto& seen : m_peers.seenElsewhere()) {
        EXPECT_EQ(seen.method, "GET");
        EXPECT_TRUE(seen.body.empty());
        EXPECT_EQ(seen.headers.count("Authorization"), 0u);
        EXPECT_EQ(seen.headers.count("Cookie"), 0u);
    }
    EXPECT_TRUE(m_peers.plain.seen().empty());
}

} // namespace
