// The crash notifier's post against peers that redirect elsewhere or fail: a notice leaves the
// device only for a 2xx from the service itself, and neither it nor its key reaches anyone else.
// (Rows for 403 and 404, which still drop the notice unsent, come with the notifier's own mend.)

#include "../diagnostics/crash/CrashTestSupport.h"
#include "../platform/net/LoopbackPeer.h"
#include "platform/net/Reachability.h"

namespace {

class CrashPostTableTest : public CrashTest {
protected:
    void SetUp() override {
        CrashTest::SetUp();
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        auto landing = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        };
        m_elsewhere.get("/landing", landing);
        m_elsewhere.post("/landing", landing);
        m_elsewhere.start();
        m_service.post("/notifier_api/v2/notices", [this](const httplib::Request&, httplib::Response& res) {
            res.status = m_status;
            const int where = m_where;
            if (where == kOther)
                res.set_header("Location",
                               "http://localhost:" + std::to_string(m_elsewhere.port()) + "/landing");
            else if (where == kPlain)
                res.set_header("Location", "http://192.0.2.2:9/landing");
            res.set_content("answer", "text/plain");
        });
        m_service.start();
        writeInfo(m_service.url(""));
        CRNotifier::startNotifierWithAPIKey("0123456789abcdef0123456789abcdef", "Release", true, nullptr,
                                            false, false, false);
    }
    void TearDown() override {
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        CrashTest::TearDown();
    }

    std::string writeNotice() {
        CRException exception{"std::runtime_error", "boom", {"0   crash_helper   0x10 main + 1"}};
        const auto before = noticeFiles();
        CRNotifier::logException(exception);
        for (const auto& path : noticeFiles())
            if (std::find(before.begin(), before.end(), path) == before.end())
                return path;
        ADD_FAILURE() << "no notice written";
        return {};
    }

    std::atomic<int> m_status{200};
    static constexpr int kNowhere = 0, kOther = 1, kPlain = 2; // where a redirect points
    std::atomic<int> m_where{kNowhere};
    LoopbackPeer m_service;
    LoopbackPeer m_elsewhere;
};

struct Row {
    int status;
    const char* location;
    bool kept;
};

TEST_F(CrashPostTableTest, onlyA2xxFromTheServiceItselfRemovesTheNotice) {
    const Row kRows[] = {
        {200, "", false},     {500, "", true},      {301, "other", true},
        {302, "other", true}, {303, "other", true}, {307, "other", true},
        {308, "other", true}, {302, "plain", true}, {307, "plain", true},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.location);
        std::filesystem::remove_all(noticesFolder());
        const std::string path = writeNotice();
        m_status = row.status;
        m_where = std::string(row.location) == "other"   ? kOther
                  : std::string(row.location) == "plain" ? kPlain
                                                         : kNowhere;
        platform::LogCapture capture;
        std::thread([&] { CRNotifier::postNoticeWithContentsOfFile(path, CRNotifier::postingURL()); }).join();
        EXPECT_EQ(std::filesystem::exists(path), row.kept);
        EXPECT_EQ(capture.contains("[CrashNotifier] Crash report posted"), !row.kept);
    }
    EXPECT_EQ(m_service.seen().size(), std::size(kRows));
    EXPECT_TRUE(m_elsewhere.seen().empty());
}

} // namespace
