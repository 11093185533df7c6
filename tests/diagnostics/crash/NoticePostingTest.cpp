/*
 * Follows stored notices from the disk to a local HTTP peer and checks when each is sent, kept or
 * deleted. Most tests write a notice through the notifier, choose the peer's answer through the
 * fixture's fields, post, and then look at the files, the log and the requests the peer saw. Some
 * post a single file on a worker thread; others let the notifier run a whole pass, started by a
 * setting, by reachability or by a button of the prompt. Passes announce themselves through the
 * main loop, so those tests have to turn it before they look.
 */
#include "../../platform/net/LoopbackPeer.h"
#include "../NoNewThreads.h"
#include "CrashTestSupport.h"
#include "diagnostics/crash/CRNotifierDelegate.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Keeps the calls in one list, to which the fixture also adds a notification, so that the order
// between the two can be checked.
class RecordingDelegate : public CRNotifierDelegate {
public:
    void notifierWillPostNotices() override { calls.push_back("willPost"); }
    void notifierDidPostNotices() override { calls.push_back("didPost"); }
    void notifierWillDisplayAlert() override { calls.push_back("willDisplay"); }
    void notifierDidDismissAlert() override { calls.push_back("didDismiss"); }
    std::vector<std::string> calls;
};

// Runs a peer in place of the crash service, with its address in the bundle. The peer answers on
// its own thread, so the fields its handler reads are atomic or guarded by m_cookieMutex.
class NoticePostingTest : public CrashTest {
protected:
    void SetUp() override {
        // Comes first, since writeInfo below needs the bundle folder that it creates.
        CrashTest::SetUp();
        // Passes can start at once by default. Tests about an unreachable service set the flags to
        // 0 themselves.
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        m_peer.post("/notifier_api/v2/notices", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Held only for the cookie fields. The block ends before the request may be held,
                // so a test can take the lock meanwhile.
                std::lock_guard lock(m_cookieMutex);
                m_cookiesSent = req.get_header_value("Cookie");
                if (!m_cookieToSet.empty())
                    res.set_header("Set-Cookie", m_cookieToSet);
            }
            if (m_hold)
                m_peer.holdUntilReleased();
            res.status = m_status;
            // Only redirects to a chosen port get a Location. The 304 in the table of outcomes
            // comes without one, as no port is set there.
            if (m_status >= 300 && m_status < 400 && m_redirectPort != 0)
                res.set_header("Location", "http://127.0.0.1:" + std::to_string(m_redirectPort) + "/moved");
            res.set_content("ignored", "text/plain");
        });
        m_peer.start();
        // Replaces the Info.plist without an address that the base fixture wrote, now that the
        // peer is started and has an address to give.
        writeInfo(m_peer.url(""));
        m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            this, note::CRNotifierDidPostNotices, [this](auto&) { ++m_passesDone; }));
        m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            this, note::CRNotifierWillDisplayAlert,
            [this](auto&) { m_delegate.calls.push_back("willDisplayNote"); }));
    }
    void TearDown() override {
        // A handler that still holds a request must be let go first, or it would keep waiting
        // while the fixture is taken down.
        m_peer.release();
        // The observers capture `this`, so they are removed before the fixture goes away.
        m_tokens.clear();
        platform::Application::shared().reset();
        CrashTest::TearDown();
    }

    // A real notice, as the exception handler writes it.
    std::string writeNotice() {
        CRException exception{"std::runtime_error", "boom", {"0   crash_helper   0x10 main + 1"}};
        const auto before = noticeFiles();
        CRNotifier::logException(exception);
        auto after = noticeFiles();
        // The notifier chooses the file name itself, so the new notice is found as the one path
        // that was not there before. Notices left from earlier steps do no harm.
        for (const auto& path : after)
            if (std::find(before.begin(), before.end(), path) == before.end())
                return path;
        ADD_FAILURE() << "no notice written";
        return {};
    }

    // With `prompt` false the notifier sends without asking. The flag is passed on as its seventh
    // argument.
    void start(bool prompt = true) {
        CRNotifier::startNotifierWithAPIKey("0123456789abcdef0123456789abcdef", "Release", true, &m_delegate,
                                            false, false, prompt);
    }

    // Starts the notifier and gives the one prompt it shows, or null (with a failure) when it shows
    // none or more.
    platform::AlertView* startAndFindPrompt() {
        start();
        // The prompt may wait for the main loop, so the loop is turned once before the panels are
        // counted.
        platform::RunLoop::main().runFor(0.0);
        const auto& panels = platform::ChoicePanel::visiblePanels();
        EXPECT_EQ(panels.size(), 1u);
        // Null as well when the only panel is not an alert, so callers check the result before
        // they use it.
        return panels.size() == 1 ? dynamic_cast<platform::AlertView*>(panels[0]) : nullptr;
    }

    // Posts on a worker thread, as the pass does, and waits for it.
    void postOne(const std::string& path, const std::string& url) {
        // The posting method raises an error on the main thread, hence the worker. After the join
        // the file, its count and the log are settled.
        std::thread([&] { CRNotifier::postNoticeWithContentsOfFile(path, url); }).join();
    }

    LoopbackPeer m_peer;
    // Set by the test's thread and read by the peer's while it answers.
    std::atomic<int> m_status{200};
    std::atomic<int> m_redirectPort{0};
    std::atomic<bool> m_hold{false};
    std::mutex m_cookieMutex;
    std::string m_cookiesSent;
    std::string m_cookieToSet;
    RecordingDelegate m_delegate;
    std::vector<platform::ObserverToken> m_tokens;
    // Raised by the notification at the end of a pass, which arrives through the main loop. Tests
    // wait for it with runMainUntil.
    int m_passesDone = 0;
};

// An answer of the service, whether the notice must still be on disk after it, and the line that
// must be logged.
struct OutcomeCase {
    int status;
    bool kept;
    const char* logLine;
};

TEST_F(NoticePostingTest, onlyAnAcceptedOrInvalidNoticeIsRemovedAtOnce) {
    // The 2xx answers and 422 remove the notice, and the others keep it for another try. Removal
    // and success are not the same: 201 and 204 remove the notice and still log an unexpected
    // status, and only 200 logs that the report was posted.
    constexpr OutcomeCase kCases[] = {
        {200, false, "[CrashNotifier] Crash report posted"},
        {201, false, "[CrashNotifier] Encountered unexpected status code: 201"},
        {204, false, "[CrashNotifier] Encountered unexpected status code: 204"},
        {304, true, "[CrashNotifier] Encountered unexpected status code: 304"},
        {400, true, "[CrashNotifier] Encountered unexpected status code: 400"},
        {403, true, "[CrashNotifier] Please make sure that your API key is correct"},
        {404, true, "[CrashNotifier] Encountered unexpected status code: 404"},
        {422, false, "[CrashNotifier] The posted notice payload is invalid."},
        {500, true, "[CrashNotifier] Encountered unexpected status code: 500"},
        {503, true, "[CrashNotifier] Encountered unexpected status code: 503"},
        {429, true, "[CrashNotifier] Encountered unexpected status code: 429"},
        {408, true, "[CrashNotifier] Encountered unexpected status code: 408"},
    };
    start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.status);
        const std::string path = writeNotice();
        m_status = c.status;
        platform::LogCapture capture;
        postOne(path, CRNotifier::postingURL());
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        EXPECT_TRUE(capture.contains(c.logLine));
        EXPECT_EQ(capture.contains("[CrashNotifier] Crash report posted"), c.status == 200);
        // A first pass that keeps the notice starts its count without a word on standard error.
        EXPECT_EQ(capture.warnings(), std::vector<std::string>{});
        // A kept notice has had one try. For a removed one there must be no count left, and "" is
        // what is read then.
        EXPECT_EQ(wholeFile(path + ".tries"), c.kept ? "1" : "");
        // Takes away the notice and its count together, so each status begins with a first try.
        // The next writeNotice makes the folder again.
        std::filesystem::remove_all(noticesFolder());
    }
    // What the service got is well-formed notice XML with the key in it.
    auto seen = m_peer.seen();
    // Request 0 belongs to the first row, the one answered with 200.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "text/xml");
    EXPECT_TRUE(xmllintAccepts(seen[0].body));
    EXPECT_NE(seen[0].body.find("<api-key>0123456789abcdef0123456789abcdef</api-key>"), std::string::npos);
}

TEST_F(NoticePostingTest, theNoticePostSendsAndKeepsCookiesAsAnyRequestDoes) {
    // The jar is shared by the whole process, so it is emptied before the test and again at its
    // end.
    auto& jar = platform::HTTPCookieStorage::shared();
    jar.deleteAllCookies();
    platform::HTTPCookie visit;
    visit.name = "visit";
    visit.value = "7";
    visit.domain = "127.0.0.1";
    jar.setCookie(visit);
    // Names no domain, so the cookie belongs to the host that set it and must be found under the
    // posting address.
    m_cookieToSet = "seen=1; Path=/";
    start();
    postOne(writeNotice(), CRNotifier::postingURL());
    {
        // The peer's thread wrote this text under the same lock.
        std::lock_guard lock(m_cookieMutex);
        EXPECT_EQ(m_cookiesSent, "visit=7");
    }
    const auto kept = jar.cookiesForURL(CRNotifier::postingURL());
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const platform::HTTPCookie& cookie) {
        return cookie.name == "seen" && cookie.value == "1";
    }));
    jar.deleteAllCookies();
}

TEST_F(NoticePostingTest, aRedirectIsNoDeliveryAndIsNotFollowed) {
    // Where the redirects point: a GET that would "accept" a body-less request, and a second
    // service that would take a re-posted notice and its key.
    LoopbackPeer elsewhere;
    // Both methods are answered with 200 because clients that follow redirects commonly turn a
    // POST into a GET for 301, 302 and 303, while 307 and 308 ask for the same POST again. Either
    // would show up in elsewhere.seen().
    elsewhere.get("/moved", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    elsewhere.post("/moved", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    elsewhere.start();
    // From here on a 3xx status carries a Location that points at the second peer.
    m_redirectPort = elsewhere.port();
    start();
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string path = writeNotice();
        m_status = status;
        platform::LogCapture capture;
        postOne(path, CRNotifier::postingURL());
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_FALSE(capture.contains("[CrashNotifier] Crash report posted"));
        EXPECT_TRUE(capture.contains("[CrashNotifier] Encountered unexpected status code: " +
                                     std::to_string(status)));
        EXPECT_EQ(capture.warnings(), std::vector<std::string>{});
        // A redirect counts as a failed try, just like an error status.
        EXPECT_EQ(wholeFile(path + ".tries"), "1");
        std::filesystem::remove_all(noticesFolder());
    }
    EXPECT_TRUE(elsewhere.seen().empty());
}

TEST_F(NoticePostingTest, aNoticeTheServiceKeepsFailingOnIsDroppedAfterFiveTriesAndSaysSo) {
    start();
    const std::string path = writeNotice();
    m_status = 500;
    // Each round is one try. After rounds 1 to 4 the notice is still there, and the fifth removes
    // it and logs the reason.
    for (int pass = 1; pass <= 5; ++pass) {
        SCOPED_TRACE(pass);
        platform::LogCapture capture;
        postOne(path, CRNotifier::postingURL());
        EXPECT_EQ(std::filesystem::exists(path), pass < 5);
        EXPECT_EQ(
            capture.contains("[CrashNotifier] The notice was turned away 5 times and is dropped unsent."),
            pass == 5);
    }
    // The count must go with its notice, or it would stay behind with nothing to count for.
    EXPECT_FALSE(std::filesystem::exists(path + ".tries"));
}

// Only a count that is not there yet goes unsaid: one that is there and cannot be read is warned of,
// and counting starts again.
TEST_F(NoticePostingTest, aCountThatIsThereButCannotBeReadIsWarnedOf) {
    start();
    const std::string path = writeNotice();
    // A FIFO exists but is no regular file, and opening one to read normally blocks until a writer
    // comes. The notifier has to notice this and go on.
    ASSERT_EQ(::mkfifo((path + ".tries").c_str(), 0600), 0);
    m_status = 500;
    platform::LogCapture capture;
    postOne(path, CRNotifier::postingURL());
    EXPECT_TRUE(std::filesystem::exists(path));
    const auto warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings.back());
    EXPECT_EQ(warnings[0], "Not read: " + path + ".tries is not a regular file");
    // The unreadable count is treated as none, so this try is number 1 and the FIFO has given way
    // to a readable count.
    EXPECT_EQ(wholeFile(path + ".tries"), "1");
}

// A peer that answers anything with bytes that are no HTTP.
class GarbagePeer {
public:
    // Port 0 in the address lets the system choose a free port, which getsockname then reports.
    // The port is stored before the thread starts, and the thread serves a single connection.
    GarbagePeer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            (void)::read(client, buffer, sizeof buffer);
            const char junk[] = "\x01\x02garbage\xff\r\n\r\n";
            (void)::write(client, junk, sizeof junk - 1);
            ::close(client);
        });
    }
    // If no client ever came, the thread is still blocked in accept. On Linux the shutdown wakes
    // it, so that the join can return.
    ~GarbagePeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port = 0;

private:
    int m_fd = -1;
    std::thread m_thread;
};

TEST_F(NoticePostingTest, noAnswerOrAGarbledOneKeepsTheNoticeAndSaysWhy) {
    start();
    GarbagePeer garbage;
    // Two ways to get no usable answer: a port where nobody listens refuses the connection, and
    // the garbage peer accepts it but sends no HTTP.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort()) + "/notifier_api/v2/notices",
        "http://127.0.0.1:" + std::to_string(garbage.port) + "/notifier_api/v2/notices",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        // The first URL's notice is still on disk in the second round, and writeNotice returns
        // only the new one.
        const std::string path = writeNotice();
        platform::LogCapture capture;
        postOne(path, url);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(capture.contains("[CrashNotifier] Encountered error while posting notice."));
    }
}

TEST_F(NoticePostingTest, aCorruptNoticeIsRemovedWithoutARequest) {
    start();
    // The path comes from the notifier and only the content is wrong, so it is the reading that
    // fails. That must happen before any request is made.
    const std::string path = CRNotifier::pathForNewNoticeWithName("corrupt");
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("not a notice")));
    postOne(path, CRNotifier::postingURL());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(m_peer.seen().empty());
}

TEST_F(NoticePostingTest, onlyHttpsOrALoopbackPeerIsPostedTo) {
    struct Case {
        const char* address;
        const char* url;
    };
    // Plain HTTP is accepted for the loopback address only, and an empty result means that there
    // is nowhere to post. The first row also shows that a slash at the end of the address is not
    // doubled in the URL.
    const Case cases[] = {
        {"https://crashes.example.com/", "https://crashes.example.com/notifier_api/v2/notices"},
        {"http://crashes.example.com", ""},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/notifier_api/v2/notices"},
        {"ftp://crashes.example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        writeInfo(c.address);
        EXPECT_EQ(CRNotifier::postingURL(), c.url);
    }
}

TEST_F(NoticePostingTest, alwaysSendPostsEveryNoticeInOnePassWithoutAsking) {
    // Set before the start, since the notifier decides then whether to ask.
    platform::UserDefaults::standard().setBool(CRNotifier::kAlwaysSendKey, true);
    const std::string notices[] = {writeNotice(), writeNotice(), writeNotice()};
    start();
    // The three notices must share one pass: one announcement at each end and three requests in
    // between.
    ASSERT_TRUE(runMainUntil([&] { return m_passesDone == 1; }));
    EXPECT_TRUE(noticeFiles().empty());
    EXPECT_EQ(m_peer.seen().size(), 3u);
    EXPECT_EQ(m_delegate.calls, (std::vector<std::string>{"willPost", "didPost"}));
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
    // The background task that covers the pass must have ended along with it.
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);

    // Reachable again in the same run: no second pass. A pass starts on a thread of its own, so
    // with none to be had, one that started would say so at once.
    platform::LogCapture capture;
    {
        NoNewThreads noThreads;
        // Going from unreachable to reachable is what starts a waiting pass, as the next test
        // shows. Here the run has already had its pass.
        platform::Reachability::setDeviceFlags(0);
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        writeNotice();
        platform::RunLoop::main().runFor(0.0);
    }
    EXPECT_FALSE(capture.contains("[CrashNotifier] Could not start posting the notices"));
    EXPECT_EQ(m_passesDone, 1);
    // The notice written after the pass stays where it is.
    EXPECT_EQ(noticeFiles().size(), 1u);
}

TEST_F(NoticePostingTest, anUnreachableServiceIsNotAskedUntilItIsReachable) {
    platform::Reachability::setDeviceFlags(0);
    writeNotice();
    // Without a prompt only reachability holds the pass back, so a count of 0 after turning the
    // loop can have no other cause.
    start(false);
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(m_passesDone, 0);
    // A mobile connection is enough; the notifier does not wait for another kind.
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable |
                                           platform::Reachability::kIsWWAN);
    ASSERT_TRUE(runMainUntil([&] { return m_passesDone == 1; }));
    EXPECT_TRUE(noticeFiles().empty());
}

// A button of the prompt, whether pressing it sends the notices, and the value the "always send"
// setting must have afterwards.
struct PromptCase {
    const char* name;
    int button;
    const char* title;
    bool posted;
    bool alwaysSendAfter;
};

TEST_F(NoticePostingTest, thePromptsButtonsSendOrDropTheNotices) {
    constexpr PromptCase kCases[] = {
        {"always send", 0, "Always Send", true, true},
        {"send", 1, "Send", true, false},
        {"don't send", 2, "Don't Send", false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each button needs a notifier that has not asked yet, and a setting that does not answer
        // in place of the user. Both are put back for every case.
        CRNotifier::reset();
        m_delegate.calls.clear();
        m_passesDone = 0;
        platform::UserDefaults::standard().setBool(CRNotifier::kAlwaysSendKey, false);
        // The peer keeps the requests of earlier cases, so only the difference is compared: 2 when
        // sent, 0 when not.
        const size_t requestsBefore = m_peer.seen().size();
        writeNotice();
        writeNotice();
        platform::AlertView* alert = startAndFindPrompt();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->numberOfButtons(), 3);
        EXPECT_EQ(alert->cancelButtonIndex(), 2);
        EXPECT_EQ(alert->title(), "Crash Detected");
        // The name is CFBundleDisplayName from the test's Info.plist.
        EXPECT_EQ(alert->message(), "Zirezudiz crashed last time. Send a report?");
        EXPECT_EQ(alert->buttonTitleAtIndex(c.button), c.title);
        // The delegate hears of the alert before the notification goes out.
        EXPECT_EQ(m_delegate.calls, (std::vector<std::string>{"willDisplay", "willDisplayNote"}));
        ASSERT_TRUE(alert->answer(c.button));
        if (c.posted) {
            // Only these cases have a pass to wait for. After "Don't Send" none starts, and the
            // wait would fail.
            ASSERT_TRUE(runMainUntil([&] { return m_passesDone == 1; }));
        }
        platform::RunLoop::main().runFor(0.0);
        // Empty in all three cases, because the notices were either sent or thrown away.
        EXPECT_TRUE(noticeFiles().empty());
        EXPECT_EQ(m_peer.seen().size() - requestsBefore, c.posted ? 2u : 0u);
        EXPECT_EQ(platform::UserDefaults::standard().boolForKey(CRNotifier::kAlwaysSendKey),
                  c.alwaysSendAfter);
        // Follows the two "willDisplay" entries checked above, so it is the first thing heard
        // after the answer.
        EXPECT_EQ(m_delegate.calls[2], "didDismiss");
        EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
    }
}

TEST_F(NoticePostingTest, eachThreadRuleBrokenRaisesWithItsText) {
    const std::string path = writeNotice();
    // Gives the text of the logic_error that the call raises, or a fixed text when it raises none,
    // so that a missing check shows up as a plain mismatch.
    auto raised = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "nothing raised";
    };
    std::string fromWorker;
    std::thread([&] {
        // Caught inside the worker, since an exception that leaves a thread's function ends the
        // program.
        fromWorker = raised([&] { CRNotifier::showNoticeAlertForNoticesWithPaths({path}); });
    }).join();
    EXPECT_EQ(fromWorker, "This method must be called on the main thread");
    EXPECT_EQ(raised([&] { CRNotifier::postNoticesWithPaths({path}); }),
              "This method must not be called on the main thread");
    EXPECT_EQ(raised([&] { CRNotifier::postNoticeWithContentsOfFile(path, CRNotifier::postingURL()); }),
              "This method must not be called on the main thread");
    // Nothing was shown, sent or removed.
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
    EXPECT_TRUE(m_peer.seen().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(NoticePostingTest, aPassThatCannotStartKeepsTheNoticesAndTheAppRunning) {
    // The peer's workers start with its first connection; they must not be refused below.
    (void)httplib::Client("127.0.0.1", m_peer.port()).Get("/ready");
    writeNotice();
    platform::AlertView* alert = startAndFindPrompt();
    ASSERT_NE(alert, nullptr);
    platform::LogCapture capture;
    {
        NoNewThreads noThreads;
        // Answered while no thread can be created, so the pass that the button asks for fails to
        // start. The failure must not reach the caller, and the notice must remain.
        ASSERT_TRUE(alert->answer(1)); // "Send"
    }
    platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(capture.contains("[CrashNotifier] Could not start posting the notices"));
    EXPECT_EQ(noticeFiles().size(), 1u);
    EXPECT_TRUE(m_peer.seen().empty());
}

// Leaving the application while a pass waits on the service, the main loop no longer turning:
// the pass is cancelled and ends without the main loop, and its notice stays for the next run.
TEST_F(NoticePostingTest, aPassCancelledAsTheApplicationLeavesEndsAndKeepsItsNotice) {
    start(); // the notifier's own pass waits for an answer to its prompt
    const std::string path = writeNotice();
    // Keeps the peer from answering, so that the pass is still waiting on the service when it is
    // cancelled.
    m_hold = true;
    platform::WorkerGroup& passes = *new platform::WorkerGroup(); // never destroyed, as the notifier's
    passes.start([path] { CRNotifier::postNoticesWithPaths({path}); });
    // The main loop announces the pass; then the service holds the notice.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_peer.seen().empty() && std::chrono::steady_clock::now() < limit) {
        platform::RunLoop::main().runFor(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(m_peer.seen().size(), 1u);
    // The time limit is already over, so finish() reports that the pass had not ended by itself.
    // That no pass is running afterwards shows that it was cancelled and did not merely stay
    // behind.
    EXPECT_FALSE(passes.finish(std::chrono::steady_clock::now()));
    EXPECT_EQ(passes.running(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The end of the pass, which it could no longer hand to the main loop, is never announced.
    platform::RunLoop::main().runFor(0.0);
    const auto& calls = m_delegate.calls;
    // The start was announced while the loop above was turning, so one "willPost" stands without
    // its "didPost".
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "willPost"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "didPost"), 0);
}

} // namespace
