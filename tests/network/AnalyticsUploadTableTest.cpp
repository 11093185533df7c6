// The analytics upload against peers that redirect elsewhere or fail: the saved records leave the
// queue only for a 2xx from the service itself, and the report reaches nobody else.

#include "../diagnostics/analytics/AnalyticsTestSupport.h"
#include "../platform/net/MisbehavingPeers.h"

#include <future>

namespace {

class AnalyticsUploadTableTest : public AnalyticsTest {
protected:
    MisbehavingPeers m_peers;
};

struct Row {
    const char* answer; // as MisbehavingPeers spells it
    bool delivered;
};

TEST_F(AnalyticsUploadTableTest, onlyA2xxFromTheServiceItselfEmptiesTheQueue) {
    constexpr Row kRows[] = {
        {"/status/200", true}, {"/status/403", false}, {"/status/404", false}, {"/status/500", false},
        {"/other/301", false}, {"/other/302", false},  {"/other/303", false},  {"/other/307", false},
        {"/other/308", false}, {"/plain/302", false},  {"/plain/307", false},
    };
    auto session = UsageSession::createActiveUsageSession("KEY");
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.answer);
        UsageSession::setSavedSessions({{1, 2, 3}, {4}});
        UsageAnalytics::setServerURL(m_peers.url(row.answer) + "/report");
        const bool delivered =
            std::async(std::launch::async, [] {
                return UsageSession::sendSessionsToServer(false, false, false, false, false, false);
            }).get();
        EXPECT_EQ(delivered, row.delivered);
        EXPECT_EQ(UsageSession::savedSessions().empty(), row.delivered);
    }
    EXPECT_EQ(m_peers.service.seen().size(), std::size(kRows));
    EXPECT_TRUE(m_peers.seenElsewhere().empty());
}

} // namespace
