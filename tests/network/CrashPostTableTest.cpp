// The crash notifier's post against peers that redirect elsewhere or fail: a notice leaves the
// device only for a 2xx from the service itself, and neither it nor its key reaches anyone else.

#include "../diagnostics/crash/CrashTestSupport.h"
#include "../platform/net/MisbehavingPeers.h"
#include "platform/net/Reachability.h"

#include <filesystem>
#include <thread>

namespace {

class CrashPostTableTest : public CrashTest {
protected:
    void SetUp() override {
        CrashTest::SetUp();
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        writeInfo(m_peers.url(""));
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

    MisbehavingPeers m_peers;
};

struct Row {
    const char* answer; // as MisbehavingPeers spells it
    bool kept;
};

TEST_F(CrashPostTableTest, onlyA2xxFromTheServiceItselfRemovesTheNotice) {
    constexpr Row kRows[] = {
        {"/status/200", false}, {"/status/403", true}, {"/status/404", true}, {"/status/500", true},
        {"/other/301", true},   {"/other/302", true},  {"/other/303", true},  {"/other/307", true},
        {"/other/308", true},   {"/plain/302", true},  {"/plain/307", true},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.answer);
        std::filesystem::remove_all(noticesFolder());
        const std::string path = writeNotice();
        const std::string url = m_peers.url(row.answer) + "/notifier_api/v2/notices";
        platform::LogCapture capture;
        std::thread([&] { CRNotifier::postNoticeWithContentsOfFile(path, url); }).join();
        EXPECT_EQ(std::filesystem::exists(path), row.kept);
        EXPECT_EQ(capture.contains("[CrashNotifier] Crash report posted"), !row.kept);
    }
    EXPECT_EQ(m_peers.service.seen().size(), std::size(kRows));
    EXPECT_TRUE(m_peers.seenElsewhere().empty());
}

// Only the status of the answer counts, and only the status is read: an endless 200 delivers the
// notice, and the service never gets to send the body.
TEST_F(CrashPostTableTest, anAnswerIsReadNoFurtherThanItsStatus) {
    const std::string path = writeNotice();
    const std::string url = m_peers.url("/endless") + "/notifier_api/v2/notices";
    std::thread([&] { CRNotifier::postNoticeWithContentsOfFile(path, url); }).join();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_LT(m_peers.endlessSent(), MisbehavingPeers::kEndlessBytes);
}

} // namespace
