// The analytics upload against peers that redirect elsewhere or fail: the saved records leave the
// queue only for a 2xx from the service itself, and the report reaches nobody else.

#include "../diagnostics/analytics/AnalyticsTestSupport.h"
#include "../platform/net/MisbehavingPeers.h"
#include "diagnostics/analytics/UsageAdStateCallbacks.h"

#include <functional>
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

// Answers past their cap are cut there: a report answered 200 is delivered, and the service never
// gets to send the rest of an endless body.
TEST_F(AnalyticsUploadTableTest, anEndlessAnswerIsCutAtItsCap) {
    struct Case {
        const char* name;
        std::function<bool()> send;
    };
    const Case cases[] = {
        {"report",
         [] { return UsageSession::sendSessionsToServer(false, false, false, false, false, false); }},
        {"short report",
         [] { return UsageSession::sendSessionsToServer(true, false, false, false, false, false); }},
        {"ad-state callback",
         [this] {
             return UsageAdStateCallbacks::sendAdStateCompleted({m_peers.url("/endless/done"), 0});
         }},
    };
    auto session = UsageSession::createActiveUsageSession("KEY");
    UsageAnalytics::setServerURL(m_peers.url("/endless") + "/report");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsageSession::setSavedSessions({{1, 2, 3}, {4}});
        const size_t before = m_peers.endlessSent();
        EXPECT_TRUE(std::async(std::launch::async, c.send).get());
        EXPECT_LT(m_peers.endlessSent() - before, MisbehavingPeers::kEndlessBytes);
    }
}

} // namespace
