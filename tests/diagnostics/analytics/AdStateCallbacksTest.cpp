#include "../../platform/net/LoopbackPeer.h"
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageAdStateCallbacks.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/WorkerGroup.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Entry = UsageAdStateCallbacks::Entry;

class AdStateCallbacksTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        m_peer.get("/done", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        m_peer.get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        m_peer.get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            if (m_holdSlow)
                m_peer.holdUntilReleased();
            res.status = 500;
        });
        m_peer.start();
        UsageAnalytics::setServerURL(m_peer.url("/report"));
        UsageSession::createActiveUsageSession("KEY");
    }
    size_t requestsTo(const std::string& path) const {
        size_t count = 0;
        for (const auto& seen : m_peer.seen())
            count += seen.path == path ? 1 : 0;
        return count;
    }
    // A slow entry and a broken one, each tried once; the next pass hangs on the slow one until
    // the peer is released.
    void saveSlowAndBrokenThenHoldTheSlow() {
        UsageAdStateCallbacks::sendAdStateCompleted({slow(), 0});
        UsageAdStateCallbacks::sendAdStateCompleted({broken(), 0});
        ASSERT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(),
                  (std::vector<Entry>{{slow(), 1}, {broken(), 1}}));
        m_holdSlow = true;
    }
    // Until the pass's request for the slow entry arrived; the bound only ends a hang.
    void waitForTheSlowRetry() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (requestsTo("/slow") < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A retry pass run as the application runs it, which leaving cancels while the pass waits
    // for the slow entry's answer; whether the pass ended.
    bool cancelAPassWaitingOnTheSlowEntry() {
        auto& group = *new platform::WorkerGroup(); // never destroyed, as groups are not
        group.start([] { UsageAdStateCallbacks::sendSavedAdStateCallbacks(); });
        waitForTheSlowRetry();
        const bool ended = group.cancelAll(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        m_peer.release();
        return ended;
    }
    std::string slow() const { return m_peer.url("/slow"); }
    std::string broken() const { return m_peer.url("/broken"); }

    LoopbackPeer m_peer;
    std::atomic<bool> m_holdSlow{false};
};

TEST_F(AdStateCallbacksTest, aFailingCallbackGetsFiveAttemptsInAllThenGoes) {
    UsageAdStateCallbacks::asyncNotifyAdStateCompleted(m_peer.url("/broken"));
    ASSERT_TRUE(UsageAnalytics::waitForUploads());
    for (int pass = 1; pass <= 4; ++pass) {
        SCOPED_TRACE(pass);
        auto saved = UsageAdStateCallbacks::savedAdStateCallbacks();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].attempts, pass);
        // Kept on disk after every change: a new process finds it.
        UsageAdStateCallbacks::reset();
        UsageAdStateCallbacks::sendSavedAdStateCallbacks();
    }
    EXPECT_TRUE(UsageAdStateCallbacks::savedAdStateCallbacks().empty());
    EXPECT_EQ(requestsTo("/broken"), 5u);
}

TEST_F(AdStateCallbacksTest, aRetryPassThatSucceedsLeavesNothing) {
    UsageAdStateCallbacks::sendAdStateCompleted({m_peer.url("/broken"), 0});
    ASSERT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks().size(), 1u);
    UsageAdStateCallbacks::reset();
    ASSERT_TRUE(
        platform::writeFileAtomically(UsageSession::adStateCallbacksFilePath(), std::string_view("junk")));
    EXPECT_TRUE(UsageAdStateCallbacks::savedAdStateCallbacks().empty()); // a corrupt list goes
    EXPECT_FALSE(std::filesystem::exists(UsageSession::adStateCallbacksFilePath()));

    EXPECT_TRUE(UsageAdStateCallbacks::sendAdStateCompleted({m_peer.url("/done"), 2}));
    EXPECT_TRUE(UsageAdStateCallbacks::savedAdStateCallbacks().empty());
}

TEST_F(AdStateCallbacksTest, aProcessEndingDuringARetryPassKeepsTheUntriedEntries) {
    const std::string slow = this->slow();
    const std::string broken = this->broken();
    ASSERT_NO_FATAL_FAILURE(saveSlowAndBrokenThenHoldTheSlow());

    // The pass hangs on its first entry; what the file holds then is what a process that ends
    // at this moment leaves to the next launch.
    std::thread pass([] { UsageAdStateCallbacks::sendSavedAdStateCallbacks(); });
    waitForTheSlowRetry();
    auto midway = platform::readFile(UsageSession::adStateCallbacksFilePath());
    m_peer.release();
    pass.join();
    ASSERT_TRUE(midway.ok());
    // Finished, the pass left each entry once, with one more attempt counted.
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), (std::vector<Entry>{{slow, 2}, {broken, 2}}));

    ASSERT_TRUE(platform::writeFileAtomically(UsageSession::adStateCallbacksFilePath(), *midway));
    UsageAdStateCallbacks::reset();
    auto kept = UsageAdStateCallbacks::savedAdStateCallbacks();
    EXPECT_NE(std::find(kept.begin(), kept.end(), Entry{broken, 1}), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), Entry{slow, 1}), kept.end());

    // An entry can also be taken out by hand, every copy of it, on disk too.
    UsageAdStateCallbacks::removeAdStateCallbackIfExists({broken, 1});
    UsageAdStateCallbacks::reset();
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), (std::vector<Entry>{{slow, 1}}));
}

TEST_F(AdStateCallbacksTest, aPassCancelledAsTheApplicationLeavesSpendsNoTry) {
    const std::string slow = this->slow();
    const std::string broken = this->broken();
    ASSERT_NO_FATAL_FAILURE(saveSlowAndBrokenThenHoldTheSlow());

    // Leaving cancels the pass while the first entry waits for its answer, and the second is
    // never sent.
    ASSERT_TRUE(cancelAPassWaitingOnTheSlowEntry());
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), (std::vector<Entry>{{slow, 1}, {broken, 1}}));
    UsageAdStateCallbacks::reset();
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), (std::vector<Entry>{{slow, 1}, {broken, 1}}));
}

// More than half the list: copies made by the cancel would push the originals out of the hundred.
TEST_F(AdStateCallbacksTest, aCancelledPassOverALongListKeepsEveryEntryOnce) {
    UsageAdStateCallbacks::sendAdStateCompleted({slow(), 0});
    for (int i = 0; i < 59; ++i)
        UsageAdStateCallbacks::sendAdStateCompleted({m_peer.url("/broken?n=" + std::to_string(i)), 0});
    const auto before = UsageAdStateCallbacks::savedAdStateCallbacks();
    ASSERT_EQ(before.size(), 60u);
    m_holdSlow = true;

    ASSERT_TRUE(cancelAPassWaitingOnTheSlowEntry());
    ASSERT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks().size(), before.size());
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), before);
    UsageAdStateCallbacks::reset();
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), before);
}

TEST_F(AdStateCallbacksTest, theListKeepsTheNewestHundred) {
    for (int i = 0; i < 101; ++i)
        UsageAdStateCallbacks::sendAdStateCompleted({m_peer.url("/broken?n=" + std::to_string(i)), 0});
    auto saved = UsageAdStateCallbacks::savedAdStateCallbacks();
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(saved.front().url, m_peer.url("/broken?n=1"));
}

TEST_F(AdStateCallbacksTest, theListSetAndAddedToKeepsTheNewestHundredInItsFile) {
    auto numbered = [](int from, int to) {
        std::vector<Entry> list;
        for (int i = from; i < to; ++i)
            list.push_back({"n" + std::to_string(i), 0});
        return list;
    };
    EXPECT_EQ(UsageAdStateCallbacks::removeOldAdStateCallbacksIfNecessary(numbered(0, 3)), numbered(0, 3));
    EXPECT_EQ(UsageAdStateCallbacks::removeOldAdStateCallbacksIfNecessary(numbered(0, 102)),
              numbered(2, 102));

    // Each step is read back from the file.
    UsageAdStateCallbacks::setSavedAdStateCallbacks(numbered(0, 100));
    UsageAdStateCallbacks::reset();
    UsageAdStateCallbacks::addToSavedAdStateCallbacks({"n100", 0});
    UsageAdStateCallbacks::reset();
    EXPECT_EQ(UsageAdStateCallbacks::savedAdStateCallbacks(), numbered(1, 101));
}

TEST_F(AdStateCallbacksTest, onlyTheServicesOwnHostIsFetched) {
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"another host", "http://127.0.0.2:" + std::to_string(m_peer.port()) + "/done"},
        {"a file", "file:///etc/passwd"},
        {"another scheme", "ftp://127.0.0.1/done"},
        {"no address", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UsageAdStateCallbacks::isAllowed(c.url));
        EXPECT_FALSE(UsageAdStateCallbacks::sendAdStateCompleted({c.url, 0}));
    }
    EXPECT_TRUE(m_peer.seen().empty());
    EXPECT_TRUE(UsageAdStateCallbacks::isAllowed(m_peer.url("/done")));
}

} // namespace
