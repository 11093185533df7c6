// The analytics upload against peers that redirect elsewhere or fail: the saved records leave the
// queue only for a 2xx from the service itself, and the report reaches nobody else.

#include "../diagnostics/analytics/AnalyticsTestSupport.h"
#include "../platform/net/LoopbackPeer.h"

#include <future>

namespace {

class AnalyticsUploadTableTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        auto landing = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        };
        m_elsewhere.get("/landing", landing);
        m_elsewhere.post("/landing", landing);
        m_elsewhere.start();
        m_service.post("/report", [this](const httplib::Request&, httplib::Response& res) {
            res.status = m_status;
            const int where = m_where;
            if (where == kOther)
                res.set_header("Location",
                               "http://localhost:" + std::to_string(m_elsewhere.port()) + "/landing");
            else if (where == kPlain)
                res.set_header("Location", "http://192.0.2.2:9/landing");
        });
        m_service.start();
        UsageAnalytics::setServerURL(m_service.url("/report"));
    }

    static constexpr int kNowhere = 0, kOther = 1, kPlain = 2; // where a redirect points
    std::atomic<int> m_status{200};
    std::atomic<int> m_where{kNowhere};
    LoopbackPeer m_service;
    LoopbackPeer m_elsewhere;
};

struct Row {
    int status;
    int where;
    bool delivered;
};

TEST_F(AnalyticsUploadTableTest, onlyA2xxFromTheServiceItselfEmptiesTheQueue) {
    constexpr Row kRows[] = {
        {200, kNowhere, true}, {403, kNowhere, false}, {404, kNowhere, false}, {500, kNowhere, false},
        {301, kOther, false},  {302, kOther, false},   {303, kOther, false},   {307, kOther, false},
        {308, kOther, false},  {302, kPlain, false},   {307, kPlain, false},
    };
    auto session = UsageSession::createActiveUsageSession("KEY");
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::to_string(row.status) + " to " + std::to_string(row.where));
        UsageSession::setSavedSessions({{1, 2, 3}, {4}});
        m_status = row.status;
        m_where = row.where;
        const bool delivered =
            std::async(std::launch::async, [] {
                return UsageSession::sendSessionsToServer(false, false, false, false, false, false);
            }).get();
        EXPECT_EQ(delivered, row.delivered);
        EXPECT_EQ(UsageSession::savedSessions().empty(), row.delivered);
    }
    EXPECT_EQ(m_service.seen().size(), std::size(kRows));
    EXPECT_TRUE(m_elsewhere.seen().empty());
}

} // namespace
