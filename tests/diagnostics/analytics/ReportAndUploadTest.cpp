/*
 * Checks the agent's session report from its bytes to its delivery: how records and the report
 * head are laid out, which answers count as delivered, and what becomes of the queue of saved
 * records. The fixture's peer answers /report with a status, redirect or delay that tests set
 * through atomics, since its handler runs on another thread than the test. Uploads through the
 * worker helper return whether delivery succeeded; success empties the queue and failure keeps it.
 * Further tests cover the parsers that walk a reply, and recorded answers that replace the request
 * altogether.
 */
#include "../../platform/net/LoopbackPeer.h"
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageHTTPResponse.h"
#include "diagnostics/analytics/UsageProtocolData.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "tests/platform/foundation/WholeFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace {

class ReportAndUploadTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        // The settings are read again for each request, so a test can change the status between
        // uploads without registering the route anew. A Location field needs both a 3xx status and
        // a redirect port, so the 304 used below carries none.
        m_peer.post("/report", [this](const httplib::Request&, httplib::Response& res) {
            if (m_hold)
                m_peer.holdUntilReleased();
            res.status = m_status;
            if (m_status >= 300 && m_status < 400 && m_redirectPort != 0)
                res.set_header("Location", "http://127.0.0.1:" + std::to_string(m_redirectPort) + "/moved");
        });
        m_peer.start();
        // Each test has a peer of its own, so the address is set anew each time.
        UsageAnalytics::setServerURL(m_peer.url("/report"));
    }

    // Runs a full upload on a worker thread, as the agent does.
    bool upload(bool sendCurrent = false) {
        // The test thread sits in get() and does not turn the main loop, so this helper fits
        // uploads over a direct connection, not the hidden-page one, which needs the main thread.
        return std::async(std::launch::async,
                          [&] {
                              return UsageSession::sendSessionsToServer(false, false, false, false, false,
                                                                        sendCurrent);
                          })
            .get();
    }

    LoopbackPeer m_peer;
    std::atomic<int> m_status{200};
    // Zero means that redirect statuses go out without a Location field.
    std::atomic<int> m_redirectPort{0};
    // While true, a new /report request waits in the handler until the test calls release().
    std::atomic<bool> m_hold{false};
};

TEST_F(ReportAndUploadTest, aSessionRecordHasItsFieldsInOrder) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    m_clock.advance(2.0);
    session->setSessionReportsOnCloseEnabled(false);
    // Ending the session is what makes its record available from data(), dereferenced on the next
    // line. The two seconds on the test clock become the 2000 ms expected below.
    session->endSessionAndSend(false, false);
    platform::Data record = *session->data();
    platform::Data expected;
    using P = UsageProtocolData;
    // The expected start of the record is built with the append functions, whose own output is
    // checked byte by byte in ProtocolDataTest.
    P::appendUshort(1, expected);
    P::appendString("230", expected);
    P::appendTimestamp(session->snapshot().startTime, expected);
    P::appendLong(2000, expected);
    P::appendLong(0, expected);
    // Ends the test on a short record, so the range taken below stays inside it.
    ASSERT_GE(record.size(), expected.size());
    EXPECT_EQ(hex(platform::Data(record.begin(), record.begin() + long(expected.size()))), hex(expected));
    // The tail: no events, complete log, no errors, no impressions of either kind.
    EXPECT_EQ(hex(platform::Data(record.end() - 15, record.end())),
              "00 00 00 00 01 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(ReportAndUploadTest, theAdRequestBlockNamesOneKind) {
    struct Case {
        const char* name;
        bool appCircle, video, appSpot, reEngage;
        const char* block;
    };
    // With all four flags on, the block equals the one that the call without flags gives at the
    // end of the test.
    constexpr Case kCases[] = {
        {"none", false, false, false, false, "00 00"},
        {"video and app circle", true, true, false, false, "00 03 00 03 00 00"},
        {"app spot only", false, false, true, false, "00 03 00 00 00 01"},
        {"re-engagement wins", true, true, true, true, "00 03 00 05 00 01"},
    };
    UsageSession::createActiveUsageSession("KEY");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The block stands near the front of the report, so an empty list of records is enough.
        platform::Data report =
            UsageSession::dataForSessions({}, c.appCircle, c.video, c.appSpot, c.reEngage);
        // Each byte takes three characters of hex text except the last, which has no space after
        // it: "00 00" has 5 characters, and 5 / 3 + 1 = 2 bytes; 17 characters give 6. The block
        // starts at offset 2, behind the report's first two bytes.
        const size_t blockLength = std::string(c.block).size() / 3 + 1;
        EXPECT_EQ(hex(platform::Data(report.begin() + 2, report.begin() + 2 + long(blockLength))), c.block);
    }
    // Without the flags every kind is asked for.
    const platform::Data everyKind = UsageSession::dataForSessions({});
    EXPECT_EQ(hex(platform::Data(everyKind.begin() + 2, everyKind.begin() + 8)), "00 03 00 05 00 01");
}

TEST_F(ReportAndUploadTest, theScreenPropertiesAreTheMainScreenUpright) {
    UsageSession::createActiveUsageSession("KEY");
    // The status bar turned to landscape right turns the agent's canvas, not the screen.
    for (int orientation : {1, 3}) {
        SCOPED_TRACE(orientation);
        platform::Application::shared().setStatusBarOrientation(orientation);
        const platform::Data report = UsageSession::dataForSessions({}, false, false, false, false);
        const ReportHead head = readReportHead(std::string(report.begin(), report.end()));
        // An exact count, so an added property fails here as well as a lost one.
        EXPECT_EQ(head.properties.size(), 4u);
        EXPECT_EQ(head.properties.at("scr.width"), "320");
        EXPECT_EQ(head.properties.at("scr.height"), "480");
    }
}

TEST_F(ReportAndUploadTest, anOutsideReaderDecodesTheReport) {
    auto session = UsageSession::createActiveUsageSession("QK4 KEY");
    session->recordEvent("lap", nullptr, false);
    m_clock.advance(1.0);
    session->setSessionReportsOnCloseEnabled(false);
    session->endSessionAndSend(false, false);
    // The same record goes in twice, so the reader must find the exact end of the first to read
    // the second. All kinds are switched off, which is why the script expects a zero right after
    // the leading 22.
    const platform::Data report =
        UsageSession::dataForSessions({*session->data(), *session->data()}, false, false, false, false);
    const std::string path = m_root + "/report.bin";
    ASSERT_TRUE(platform::writeFileAtomically(path, report));
    // Python's struct and zlib read the header, both records and the checksum on their own.
    const std::string script = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at = 0
def take(fmt):
    global at
    values = struct.unpack_from('>' + fmt, data, at)
    at += struct.calcsize('>' + fmt)
    return values if len(values) > 1 else values[0]
def text():
    n = take('H')
    global at
    s = data[at:at + n].decode('utf-8'); at += n
    return s
assert take('H') == 22
assert take('H') == 0
assert take('q') == 0 and take('H') == 0
assert take('H') == 2 and take('H') == 79
take('q')
key, version = text(), text()
assert take('H') == 3
for kind in (2, 4):
    assert take('H') == kind
    n = take('H'); at += n
assert take('H') == 3
identifier = text(); status = take('b')
assert identifier.startswith('ID') and len(identifier) == 38 and status in (1, 2)
take('q'); take('q')
props = {}
for _ in range(take('H')):
    k = text(); props[k] = text()
assert props['device.model.1'] == 'iPhone4,1'
records = take('H')
for _ in range(records):
    assert take('H') == 1
    assert text() == '230'
    take('q'); length = take('q'); assert length == 1000
    take('q'); text(); text(); take('?'); text(); take('?'); take('d'); take('d'); take('f')
    take('i'); take('b')
    if take('?'): take('q')
    for _ in range(take('H')): text(); take('i')
    for _ in range(take('H')):
        take('H'); name = text(); assert name == 'lap'
        for _ in range(take('H')): text(); text()
        take('q'); take('q')
    take('?'); take('i')
    for _ in range(take('H')): take('H'); take('q'); text(); text(); text()
    for _ in range(2):
        for _ in range(take('H')): n = take('H'); at += n
crc = take('I')
assert crc == zlib.crc32(data[:at - 4]) & 0xffffffff, 'checksum'
assert at == len(data), 'trailing bytes'
print(key, version, records)
)PY";
    ASSERT_TRUE(platform::writeFileAtomically(m_root + "/decode.py", std::string_view(script)));
    // 2>&1 sends a Python traceback into the same pipe, so the failure message below can print it.
    FILE* pipe = popen(("python3 '" + m_root + "/decode.py' '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    std::string output;
    // The output is read to its end before pclose(), whose result is 0 only when the script ran
    // through without a failed assert.
    while (fgets(line, sizeof line, pipe))
        output += line;
    EXPECT_EQ(pclose(pipe), 0) << output;
    // The key with its space, the version 230 and the record count 2, as the script prints them.
    EXPECT_EQ(output, "QK4 KEY 230 2\n");
}

TEST_F(ReportAndUploadTest, onlyATwoHundredAnswerEmptiesTheQueue) {
    struct Case {
        int status;
        bool delivered;
    };
    constexpr Case kCases[] = {{200, true}, {204, true}, {304, false}, {404, false}, {500, false}};
    auto session = UsageSession::createActiveUsageSession("KEY");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.status);
        // The queue is refilled for each row because a delivered row empties it. The upload takes
        // the records as plain bytes, so they need not be real ones.
        UsageSession::setSavedSessions({{1, 2, 3}, {4}});
        m_status = c.status;
        EXPECT_EQ(upload(), c.delivered);
        EXPECT_EQ(UsageSession::savedSessions().empty(), c.delivered);
        // The flag follows the outcome of the upload, not the state of the network: a 404 or 500
        // clears it although the service was reached.
        EXPECT_EQ(session->snapshot().internetAvailable, c.delivered);
    }
    // Still true after the three failed rows at the end, so a later failure does not take back an
    // earlier delivery.
    EXPECT_TRUE(UsageSession::sentSession());
    auto seen = m_peer.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/octet-stream");
}

TEST_F(ReportAndUploadTest, aRedirectIsNoDeliveryAndIsNotFollowed) {
    // Where the redirects point: a GET whose 2xx must not count, and a second service that must
    // not get the report re-posted.
    LoopbackPeer elsewhere;
    elsewhere.get("/moved", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    elsewhere.post("/moved", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    elsewhere.start();
    // From here on the fixture's handler adds a Location field that points at the second peer.
    m_redirectPort = elsewhere.port();
    UsageSession::createActiveUsageSession("KEY");
    // A client may turn a POST into a GET on 301, 302 and 303, while 307 and 308 keep the method,
    // so the second peer has a route for either case.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        UsageSession::setSavedSessions({{1, 2, 3}, {4}});
        m_status = status;
        EXPECT_FALSE(upload());
        // Both records are still queued, so the next upload can send them.
        EXPECT_EQ(UsageSession::savedSessions().size(), 2u);
    }
    EXPECT_FALSE(UsageSession::sentSession());
    // Not one request arrived there in any of the five rounds, whatever its method.
    EXPECT_TRUE(elsewhere.seen().empty());
}

TEST_F(ReportAndUploadTest, aFailedUploadKeepsItsRecordsForTheNextOne) {
    UsageSession::createActiveUsageSession("KEY");
    UsageSession::setSavedSessions({{7}});
    // Without any reachability flag the device counts as offline. The upload fails, and the record
    // must still be there once the flag returns.
    platform::Reachability::setDeviceFlags(0);
    EXPECT_FALSE(upload());
    EXPECT_EQ(UsageSession::savedSessions().size(), 1u);
    EXPECT_FALSE(UsageSession::currentSession()->snapshot().internetAvailable);
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
    // Passing true adds the current session to the saved record, which makes the two records
    // counted below.
    EXPECT_TRUE(upload(true));
    EXPECT_TRUE(UsageSession::savedSessions().empty());
    // The report carried the saved record and the current one.
    const std::string body = m_peer.seen().back().body;
    // Counts back from the end of the body: 4 bytes of checksum, 1 for the saved record {7}, the
    // current record, and 2 for the count itself. This holds because the records directly follow
    // their count and the checksum directly follows them.
    const size_t countAt = body.size() - 4 - 1 - UsageSession::currentSession()->data()->size() - 2;
    EXPECT_EQ((uint8_t(body[countAt]) << 8) | uint8_t(body[countAt + 1]), 2);
}

TEST_F(ReportAndUploadTest, theAdditionalInfoUploadGoesThroughAHiddenPageAndLeavesTheQueue) {
    // Saving the first session queues one record; the second session then becomes the current one
    // for the upload.
    UsageSession::createActiveUsageSession("KEY")->saveSession();
    UsageSession::createActiveUsageSession("KEY");
    ASSERT_EQ(UsageSession::savedSessions().size(), 1u);
    auto sent = std::async(std::launch::async, [] { UsageSession::sendSessionsToServerForAdditionalInfo(); });
    // The upload waits for the main thread to take its request over; the bound only ends a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limit)
        platform::RunLoop::main().runFor(0.0);
    // Waits for the peer rather than the worker, which may be done before the page's request
    // arrives.
    ASSERT_TRUE(platform::URLConnection::waitUntil([&] { return !m_peer.seen().empty(); }, 30.0));
    const auto seen = m_peer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/octet-stream");
    EXPECT_EQ(readReportHead(seen[0].body).apiKey, "KEY");
    // Nobody reads the page's answer: the queue stays as it was.
    EXPECT_EQ(UsageSession::savedSessions().size(), 1u);
}

TEST_F(ReportAndUploadTest, aSecondUploadWhileOneRunsIsSkipped) {
    UsageSession::createActiveUsageSession("KEY");
    // Has to be set before the first upload starts, so that its request stays in the handler and
    // the upload stays under way.
    m_hold = true;
    auto first = std::async(std::launch::async, [] {
        return UsageSession::sendSessionsToServer(false, false, false, false, false, true);
    });
    // A request seen by the peer proves that the first upload has taken the lock; without this
    // wait the second call might win it.
    while (m_peer.seen().empty())
        std::this_thread::yield();
    platform::LogCapture capture;
    UsageAnalytics::setDebugLogEnabled(true);
    // Runs on the test thread and has to return at once. If it waited for the lock the test would
    // hang, because the first upload is released further down.
    EXPECT_FALSE(UsageSession::sendSessionsToServer(false, false, false, false, false, true));
    UsageAnalytics::setDebugLogEnabled(false);
    EXPECT_TRUE(capture.contains("Could not acquire network lock. Skipping"));
    // The first upload can finish only after this, so get() has to follow it.
    m_peer.release();
    EXPECT_TRUE(first.get());
    // The skipped upload sent nothing.
    EXPECT_EQ(m_peer.seen().size(), 1u);
}

TEST_F(ReportAndUploadTest, theReplyWalkMovesForwardAndStaysInside) {
    struct Case {
        const char* name;
        platform::Data body;
        size_t step; // what the parser claims to take
        size_t walked;
    };
    // Two blocks of four bytes move the walk from 0 to 4 to 8. A step of 0 would never advance,
    // and a step of 5 passes the 4 bytes left, so either ends the walk with nothing counted. A tag
    // takes two bytes, so a single one is not looked at further.
    const Case cases[] = {
        {"two blocks", {0x01, 0x02, 9, 9, 0x01, 0x02, 9, 9}, 4, 8},
        {"a parser taking nothing stops", {0x01, 0x02, 9, 9}, 0, 0},
        {"a parser claiming too much stops", {0x01, 0x02, 9, 9}, 5, 0},
        {"an unknown tag stops", {0x7F, 0x7F, 0x01, 0x02}, 2, 0},
        {"a lone byte is no tag", {0x01}, 1, 0},
        {"nothing", {}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just one parser is set and just one of the four flags below is true, so the walked
        // length comes from this parser's steps alone.
        UsageSession::ReplyParsers parsers;
        parsers.appCircle = [&](const uint8_t* block, size_t remaining) {
            EXPECT_EQ(block[0], 0x01); // handed the block it is to read, not the body's start
            EXPECT_GE(remaining, 2u);
            return c.step;
        };
        EXPECT_EQ(
            UsageSession::parseReplyBlocks(c.body.data(), c.body.size(), parsers, true, false, false, false),
            c.walked);
    }
}

// Each setter fills its own slot, keeps the other three and writes its own line; the walk then
// reads what the slots hold.
TEST_F(ReportAndUploadTest, eachParserSetterFillsItsOwnSlotAndSaysSo) {
    using Slot = UsageSession::ReplyParser UsageSession::ReplyParsers::*;
    // The slot is a pointer to member, which lets one loop check any of the four parsers by row.
    struct Case {
        const char* line;
        void (*set)(UsageSession::ReplyParser);
        Slot slot;
    };
    const Case cases[] = {
        {"UsageAnalytics: AppCircleAdParser set", UsageSession::setAppCircleAdParser,
         &UsageSession::ReplyParsers::appCircle},
        {"UsageAnalytics: ClipsVideoAdParser set", UsageSession::setVideoAdParser,
         &UsageSession::ReplyParsers::video},
        {"UsageAnalytics: AppSpotAdParser set", UsageSession::setAppSpotAdParser,
         &UsageSession::ReplyParsers::appSpot},
        {"UsageAnalytics: ReEngageAdParser set", UsageSession::setReEngageAdParser,
         &UsageSession::ReplyParsers::reEngage},
    };
    // The parsers are static state: one left over from another test would break the check for
    // empty slots. The end of the test empties them again for the same reason.
    emptyReplyParsers();
    UsageAnalytics::setDebugLogEnabled(true);
    // Each slot's parser claims a number of bytes of its own: 1 for the first slot set, and so on.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        platform::LogCapture capture;
        // The index is captured by value because the parser outlives this turn of the loop.
        c.set([i](const uint8_t*, size_t) { return i + 1; });
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
        const UsageSession::ReplyParsers held = UsageSession::replyParsers();
        for (size_t j = 0; j < std::size(cases); ++j) {
            const UsageSession::ReplyParser& parser = held.*(cases[j].slot);
            // Rows are set in table order, so after row i exactly the slots up to i are filled.
            // After the second row the first two parsers return 1 and 2, and the other two slots
            // are empty.
            ASSERT_EQ(bool(parser), j <= i) << cases[j].line;
            if (parser) {
                EXPECT_EQ(parser(nullptr, 0), j + 1) << cases[j].line;
            }
        }
    }
    // Emptying one slot leaves the others and is said too.
    {
        platform::LogCapture capture;
        UsageSession::setVideoAdParser({});
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"UsageAnalytics: ClipsVideoAdParser set"});
    }
    const UsageSession::ReplyParsers held = UsageSession::replyParsers();
    EXPECT_FALSE(held.video);
    // The other three parsers are still in place after the video slot was emptied.
    EXPECT_TRUE(held.appCircle && held.appSpot && held.reEngage);
    UsageAnalytics::setDebugLogEnabled(false);
    emptyReplyParsers();
}

} // namespace

namespace {

// Takes over the peer, the settings and the worker helper unchanged.
class RecordedAnswerTest : public ReportAndUploadTest {};

TEST_F(RecordedAnswerTest, aRecordedAnswerTakesThePlaceOfTheServiceAndSurvivesItsFile) {
    UsageSession::createActiveUsageSession("KEY");
    UsageHTTPResponse recorded({1, 2}, 204, {{"X-Kind", "recorded"}}, std::nullopt);
    auto path = recorded.saveToDisk();
    ASSERT_TRUE(path.has_value());
    // Reading goes through a file address made from the returned path, and status, body and
    // headers must all come back as they were saved.
    auto read = UsageHTTPResponse::readFromURL("file://" + *path);
    EXPECT_EQ(read.statusCode, 204);
    EXPECT_EQ(read.body, (platform::Data{1, 2}));
    EXPECT_EQ(read.headers, (platform::Dictionary{{"X-Kind", "recorded"}}));
    // A missing file gives a response with status 0 rather than an exception.
    EXPECT_EQ(UsageHTTPResponse::readFromURL(m_root + "/missing").statusCode, 0);

    UsageSession::setSavedSessions({{5}});
    // The upload now takes the file as the service's answer. Its recorded 204 counts as delivery,
    // so the queue empties without a request.
    UsageAnalytics::setSavedResponseURL("file://" + *path);
    EXPECT_TRUE(upload());
    EXPECT_TRUE(m_peer.seen().empty()); // nothing went out
    EXPECT_TRUE(UsageSession::savedSessions().empty());
}

// The recorded answer is read wherever its address names it: a file, or a web address whose 2xx
// answer is the file.
TEST_F(RecordedAnswerTest, aRecordedAnswerIsReadFromAFileOrAWebAddress) {
    UsageHTTPResponse recorded({1, 2}, 204, {{"X-Kind", "recorded"}}, std::nullopt);
    const auto path = recorded.saveToDisk();
    ASSERT_TRUE(path.has_value());
    // The saved file is served byte for byte, so the file rows and the web row read the same
    // content.
    const std::string bytes = wholeFile(*path);
    LoopbackPeer files;
    files.get("/saved", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/octet-stream");
    });
    // The body is a readable recording with status 200, so the 0 expected for this address shows
    // that the 404 alone rules it out.
    files.get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(
            "<plist version=\"1.0\"><dict><key>statusCode</key><integer>200</integer></dict></plist>",
            "text/xml");
    });
    // The opposite case: the web request succeeds, but its content cannot be read as a recording.
    files.get("/garbled", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("not a property list", "text/plain");
    });
    files.start();
    struct Case {
        std::string address;
        int32_t status;
    };
    const Case kCases[] = {
        {"file://" + *path, 204},   {*path, 204},
        {files.url("/saved"), 204}, {files.url("/gone"), 0},
        {files.url("/garbled"), 0}, {m_root + "/missing", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        const UsageHTTPResponse read = UsageHTTPResponse::readFromURL(c.address);
        EXPECT_EQ(read.statusCode, c.status);
        // Status 0 marks an address that gave no recording. Body and headers are then empty, and
        // the error stays unset, so callers have to look at the status.
        const bool found = c.status != 0;
        EXPECT_EQ(read.body, found ? recorded.body : platform::Data());
        EXPECT_EQ(read.headers, found ? recorded.headers : platform::Dictionary());
        EXPECT_FALSE(read.error.has_value());
    }
    // The upload takes the answer from there and sends no report.
    UsageSession::createActiveUsageSession("KEY");
    UsageSession::setSavedSessions({{5}});
    // The files come from a peer of their own, so an empty list on m_peer means that no report was
    // sent.
    UsageAnalytics::setSavedResponseURL(files.url("/saved"));
    EXPECT_TRUE(upload());
    EXPECT_TRUE(m_peer.seen().empty());
    EXPECT_TRUE(UsageSession::savedSessions().empty());
}

TEST_F(RecordedAnswerTest, aRecordedStatusIsTheWholePartOfAnyNumber) {
    struct Case {
        const char* name;
        platform::Value stored;
        int32_t status;
    };
    // Fractions are cut toward zero: 302.9 gives 302, and -1.5 gives -1 rather than -2. A number
    // too large for 32 bits is held at the maximum instead of wrapping. Text and booleans are not
    // numbers, so even "200" gives 0.
    const Case kCases[] = {
        {"integer", 204, 204},
        {"real", 204.0, 204},
        {"real with a fraction", 302.9, 302},
        {"negative real", -1.5, -1},
        {"past the 32-bit range", 1e12, INT32_MAX},
        {"text", "200", 0},
        {"boolean", true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "/recorded.plist";
        // The property list is written directly because a response object holds its status as an
        // integer and could not carry the other kinds of value.
        ASSERT_TRUE(platform::writePropertyListFile(
            path,
            platform::Value(platform::Dictionary{{"statusCode", c.stored}, {"body", platform::Data{7}}}),
            platform::PropertyListFormat::Xml));
        const UsageHTTPResponse read = UsageHTTPResponse::readFromURL("file://" + path);
        EXPECT_EQ(read.statusCode, c.status);
        // The body is read even when the stored status is unusable.
        EXPECT_EQ(read.body, platform::Data{7});
    }
}

struct SuccessCase {
    int32_t status;
    bool success;
};

TEST_F(RecordedAnswerTest, onlyTwoHundredsAreSuccesses) {
    // The rows sit on both edges of the range: 199 fails, 200 and 299 pass, 302 fails. Zero, the
    // status of a request that got no answer, is no success either.
    constexpr SuccessCase kCases[] = {{199, false}, {200, true},  {204, true},  {299, true},
                                      {302, false}, {400, false}, {500, false}, {0, false}};
    for (const auto& c : kCases) {
        // No error is set, so isError() has to come from the status alone.
        UsageHTTPResponse response({}, c.status, {}, std::nullopt);
        EXPECT_EQ(response.isSuccess(), c.success) << c.status;
        EXPECT_EQ(response.isError(), !c.success) << c.status;
    }
}

} // namespace
