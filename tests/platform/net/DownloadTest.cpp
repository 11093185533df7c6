/*
 * Runs downloadToFile and downloadToMemory against an HTTP peer on loopback and checks the size
 * cap, the timeout, error statuses and what is left on disk. The fixture gives each test its own
 * folder and a peer that serves bodies of a chosen length, a 404 and a stream that stalls. A test
 * downloads into that folder and then compares the result with the folder's listing, since a
 * leftover partial file would show only there. Routes are registered before the peer starts, and
 * teardown lets a held handler go before it clears the folder.
 */
#include "platform/net/Download.h"

#include "LoopbackPeer.h"
#include "NetTestSupport.h"
#include "platform/foundation/FileIO.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using platform::URLRequest;
namespace fs = std::filesystem;
namespace urlerror = platform::urlerror;

namespace {

// 65536 bytes. The chunked route sends pieces of 4096, so 16 of them land exactly on the cap and
// kCap + 1 needs a 17th piece of one byte.
constexpr size_t kCap = 64 * 1024;

class DownloadTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_folder =
            fs::temp_directory_path() / ("zz-download-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and test name keep concurrent runs apart, but an id can come round again,
        // so a folder left by an earlier run is cleared first.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // /bytes/N: N bytes with a Content-Length; /chunked/N: the same, streamed without one.
        m_peer.get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "image/png");
        });
        m_peer.get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider("image/png", [total](size_t offset, httplib::DataSink& sink) {
                // `offset` is how much has gone out so far, so the last piece shrinks to the
                // remainder: for 65537 bytes the call at offset 65536 sends min(4096, 1) = 1 byte.
                const std::string piece(std::min<size_t>(4096, total - offset), 'y');
                sink.write(piece.data(), piece.size());
                // Without done() the chunked body would never be closed and the provider would be
                // called again with nothing left to send.
                if (offset + piece.size() == total)
                    sink.done();
                return true;
            });
        });
        m_peer.get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // Part of a body, then nothing until the test lets go.
        m_peer.get("/stalls", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/png", [this](size_t offset, httplib::DataSink& sink) {
                // The first call, at offset 0, sends ten bytes. The next arrives with offset 10
                // and waits there, and returning false afterwards breaks the body off instead of
                // ending it properly.
                if (offset > 0) {
                    m_peer.holdUntilReleased();
                    return false;
                }
                sink.write("first part", 10);
                return true;
            });
        });
        m_peer.start();
    }
    void TearDown() override {
        // Comes before the base teardown, which waits for pending connections: a handler still
        // holding its answer is woken first.
        m_peer.release();
        fs::remove_all(m_folder);
        NetTest::TearDown();
    }

    std::string target() const { return (m_folder / "picture.png").string(); }
    // Everything in the folder: a refused download must leave no temporary file behind.
    std::vector<std::string> folderContents() const {
        // Directory order is unspecified. That does not matter while the tests expect either
        // nothing or a single name; a longer expected list would need sorting.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    LoopbackPeer m_peer;
    fs::path m_folder;
};

TEST_F(DownloadTest, aBodyUpToTheCapIsKeptAndOneByteMoreIsRefused) {
    struct Case {
        const char* path;
        size_t size;
        bool kept;
    };
    // With /bytes/ the Content-Length gives the size away before the body comes; /chunked/
    // declares none, so an excess can only show while the bytes arrive. Both routes are tried at
    // the cap and one byte past it.
    const Case cases[] = {
        {"/bytes/", 0, true},         {"/bytes/", kCap, true},   {"/bytes/", kCap + 1, false},
        {"/bytes/", 4 * kCap, false}, {"/chunked/", kCap, true}, {"/chunked/", kCap + 1, false},
    };
    for (const Case& c : cases) {
        const std::string address = m_peer.url(c.path + std::to_string(c.size));
        SCOPED_TRACE(address);
        // The file kept by the previous case would otherwise still be in the folder and break the
        // empty listing that a refused case expects. Removing a file that isn't there is no error,
        // so the first case passes through too.
        fs::remove(target());

        auto toFile = platform::downloadToFile(URLRequest(address), target(), kCap);
        auto toMemory = platform::downloadToMemory(URLRequest(address), kCap);
        if (c.kept) {
            ASSERT_TRUE(toFile.ok()) << toFile.error().message;
            EXPECT_EQ(toFile->statusCode, 200);
            // file_size throws when the file is missing, so the case of 0 bytes also requires that
            // an empty body still creates a file.
            EXPECT_EQ(fs::file_size(target()), c.size);
            EXPECT_EQ(folderContents(), std::vector<std::string>{"picture.png"});
            ASSERT_TRUE(toMemory.ok()) << toMemory.error().message;
            EXPECT_EQ(toMemory->body.size(), c.size);
        } else {
            ASSERT_FALSE(toFile.ok());
            EXPECT_EQ(toFile.error().code, urlerror::kDataLengthExceedsMaximum);
            EXPECT_TRUE(folderContents().empty());
            ASSERT_FALSE(toMemory.ok());
            EXPECT_EQ(toMemory.error().code, urlerror::kDataLengthExceedsMaximum);
        }
    }
}

// The target already exists here, so the test shows that a failed download neither truncates nor
// deletes it, and the listing shows that no second file stays beside it.
TEST_F(DownloadTest, aRefusedDownloadLeavesTheEarlierFileAlone) {
    ASSERT_TRUE(platform::writeFileAtomically(target(), std::string_view("earlier picture")).ok());
    auto result = platform::downloadToFile(URLRequest(m_peer.url("/bytes/" + std::to_string(kCap + 1))),
                                           target(), kCap);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(contents(target()), "earlier picture");
    EXPECT_EQ(folderContents(), std::vector<std::string>{"picture.png"});
}

TEST_F(DownloadTest, aPeerThatStallsMidBodyTimesOutAndItsPartIsRemoved) {
    URLRequest request(m_peer.url("/stalls"));
    // Far shorter than the 60 seconds for which the handler may hold, so the client's timeout is
    // what ends the request.
    request.timeoutInterval = 0.3;
    auto result = platform::downloadToFile(request, target(), kCap);
    m_peer.release();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kTimedOut);
    EXPECT_TRUE(folderContents().empty());
}

// A 404 counts as a completed download: the result is ok and the error page is written to the
// target. A caller that wants only good content has to look at statusCode itself.
TEST_F(DownloadTest, anErrorStatusIsAnAnswerWithItsBody) {
    auto result = platform::downloadToFile(URLRequest(m_peer.url("/missing")), target(), kCap);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->statusCode, 404);
    EXPECT_EQ(contents(target()), "not here");
}

TEST_F(DownloadTest, aFileThatCannotBeWrittenFailsWithoutSending) {
    // The parent folder is never created, so no file can be opened at this path.
    const std::string nowhere = (m_folder / "no such folder" / "picture.png").string();
    auto result = platform::downloadToFile(URLRequest(m_peer.url("/bytes/10")), nowhere, kCap);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kCannotWriteToFile);
    // The peer records a request before its handler runs, so an empty list means the failure came
    // before any request was delivered.
    EXPECT_TRUE(m_peer.seen().empty());
}

} // namespace
