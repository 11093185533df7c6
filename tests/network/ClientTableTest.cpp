// Every network client the main thread starts, against peers that fail, redirect elsewhere or stay
// silent: no start and no turn of the main loop waits for the peer, only a 2xx counts as delivered
// or loaded, and nothing reaches another host but a GET without credentials where a client may
// follow one.

#include "tests/network/NetworkClients.h"
#include "tests/platform/net/MisbehavingPeers.h"

#include <gtest/gtest.h>

namespace {

// The longest a main-loop turn may take here. Waiting on a peer takes as long as the peer holds
// its answer (seconds), while a turn's own work takes milliseconds; the bound leaves room for
// sanitizer builds on a loaded machine. The turns measured are in bench_net_clients.
constexpr double kTurnBound = 0.5;
// How long a silent peer holds its answer while the main loop turns.
constexpr double kSilence = 0.2;
// More than any outcome needs; a run that takes it fails its row.
constexpr double kOutcomeLimit = 10.0;

enum class Kind { success, error, redirectOther, redirectPlain, silent };

struct Row {
    const char* answer; // as MisbehavingPeers spells it
    Kind kind;
};

bool expectedSuccess(const NetworkClient& client, Kind kind) {
    switch (kind) {
    case Kind::success:
        return true;
    case Kind::redirectOther:
        return client.onRedirect != OnRedirect::fails;
    case Kind::redirectPlain:
        return client.onRedirect == OnRedirect::endsThere;
    case Kind::error:
    case Kind::silent:
        break;
    }
    return false;
}

class ClientTableTest : public ::testing::Test {
protected:
    void TearDown() override { m_peers.release(); }

    ClientWorld m_world;
    MisbehavingPeers m_peers{"<html><body>page</body></html>", "text/html"};
};

TEST_F(ClientTableTest, noClientWaitsOnThePeerAndOnlyA2xxSucceeds) {
    constexpr Row kRows[] = {
        {"/status/200", Kind::success},      {"/status/403", Kind::error},
        {"/status/404", Kind::error},        {"/status/500", Kind::error},
        {"/other/302", Kind::redirectOther}, {"/other/307", Kind::redirectOther},
        {"/plain/302", Kind::redirectPlain}, {"/plain/307", Kind::redirectPlain},
        {"/silent", Kind::silent},
    };
    for (const auto& client : networkClients()) {
        MainLoopTurns turns;
        for (const auto& row : kRows) {
            if (row.kind == Kind::success && !client.anyBodyWillDo)
                continue;
            SCOPED_TRACE(std::string(client.name) + " against " + row.answer);
            const size_t seenBefore = m_peers.service.seen().size();
            const int silentBefore = m_peers.answeredSilent.load();
            const size_t elsewhereBefore = m_peers.seenElsewhere().size();
            auto run = turns.measure([&] { return client.start(m_peers.url(row.answer)); });
            if (row.kind == Kind::silent) {
                EXPECT_FALSE(turns.turnUntil([&] { return run->ended(); }, kSilence));
                EXPECT_EQ(m_peers.answeredSilent.load(), silentBefore);
                m_peers.release();
            }
            ASSERT_TRUE(turns.turnUntil([&] { return run->ended(); }, kOutcomeLimit));
            EXPECT_EQ(run->succeeded(), expectedSuccess(client, row.kind));
            EXPECT_GT(m_peers.service.seen().size(), seenBefore);
            if (row.kind != Kind::redirectOther || client.onRedirect != OnRedirect::follows) {
                EXPECT_EQ(m_peers.seenElsewhere().size(), elsewhereBefore);
            }
            turns.measure([&] { run.reset(); });
            ClientWorld::settle();
            m_peers.holdAgain();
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
