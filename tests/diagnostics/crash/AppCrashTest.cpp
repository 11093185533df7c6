// The program itself, killed by a fault mid-run: its notice must name the program's functions,
// and the next run with the network on must post it once. The program runs from a folder of its
// own whose resources point every service at this machine.

#include "../../platform/net/LoopbackPeer.h"
#include "CrashTestSupport.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/PropertyList.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AppCrashTest : public CrashTest {
protected:
    void SetUp() override {
        CrashTest::SetUp();
        m_peer.post("/notifier_api/v2/notices",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        m_peer.post("/report", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        m_peer.start();
        ASSERT_NO_FATAL_FAILURE(makeProgramFolder());
    }

    // The program (linked, else copied, so that it finds the resources beside it) and its resources,
    // with every address of a service moved to the loopback peer or to a port where nobody listens.
    void makeProgramFolder() {
        namespace fs = std::filesystem;
        m_program = m_root + "/app/zirezudiz";
        fs::create_directories(m_root + "/app/resources");
        std::error_code error;
        fs::create_hard_link(ZIREZUDIZ, m_program, error);
        if (error)
            fs::copy_file(ZIREZUDIZ, m_program);
        for (const auto& entry : fs::directory_iterator(ZZ_SOURCE_DIR "/resources"))
            if (entry.path().filename() != "Info.plist")
                fs::create_symlink(entry.path(),
                                   fs::path(m_root) / "app" / "resources" / entry.path().filename());
        auto info = platform::readPropertyListFile(ZZ_SOURCE_DIR "/resources/Info.plist");
        ASSERT_TRUE(info.ok());
        platform::Dictionary settings = info->asDictionary();
        const std::string nowhere = "http://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort());
        for (auto& [key, value] : settings)
            if (key.ends_with("Address") && value.isString())
                value = platform::Value(nowhere);
        settings["ZZCrashReportAddress"] = m_peer.url("");
        settings["ZZAnalyticsAddress"] = m_peer.url("/report");
        ASSERT_TRUE(platform::writePropertyListFile(m_root + "/app/resources/Info.plist",
                                                    platform::Value(settings),
                                                    platform::PropertyListFormat::Xml));
    }

    // Starts the program in real time on the given script; its standard error is read from the
    // returned descriptor.
    Child startProgram(const std::string& script, int& errorOutput) {
        const std::string scriptPath = m_root + "/run.script";
        std::ofstream(scriptPath) << script;
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        Child child = Child::start([&] {
            // The run's report and screen dumps are of no interest here; the crash notifier's
            // lines are diagnostics, on standard error with --verbose.
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(pipeEnds[1], STDERR_FILENO);
            ::close(pipeEnds[0]);
            setenv(
                "ASAN_OPTIONS",
                "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0",
                1);
            execl(m_program.c_str(), m_program.c_str(), "--home", m_home.c_str(), "--accel",
                  ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv", "--script", scriptPath.c_str(),
                  "--real-time", "--verbose", nullptr);
        });
        ::close(pipeEnds[1]);
        errorOutput = pipeEnds[0];
        return child;
    }

    // Reads the program's standard error until it holds `text`; false when the output ended or
    // 60 s passed first (the test then fails on what it saw).
    static bool readUntil(int fd, const std::string& text, std::string& seen) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[512];
        while (seen.find(text) == std::string::npos) {
            pollfd wait{fd, POLLIN, 0};
            if (std::chrono::steady_clock::now() > limit || ::poll(&wait, 1, 100) < 0)
                return false;
            if (!(wait.revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            seen.append(buffer, size_t(got));
        }
        return true;
    }

    LoopbackPeer m_peer;
    std::string m_program;
};

TEST_F(AppCrashTest, aRealCrashLeavesANoticeNamingTheProgramsFunctionsAndTheNextRunPostsItOnce) {
    int errorOutput = -1;
    Child child = startProgram("wait 120\n", errorOutput);
    std::string seen;
    ASSERT_TRUE(readUntil(errorOutput, "ready to catch errors", seen)) << seen;
    // Where the signal lands is chance (start-up, the main loop's wait, a sanitizer's runtime, a
    // file-local function): the checks below hold wherever it does.
    child.signal(SIGSEGV);
    const int status = waitForChild(child, std::chrono::seconds(60));
    ::close(errorOutput);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    auto files = noticeFiles();
    ASSERT_EQ(files.size(), 1u);
    auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->executable, "zirezudiz");
    // The program's frames carry their functions' names, exported or file-local: somewhere in
    // the stack its own code shows by name. Where the signal lands is chance (a stub that no
    // symbol covers, a sanitizer's runtime), so the frame nearest the fault may be unnamed.
    size_t named = 0;
    for (const auto& frame : notice->callStack)
        if (frame.size() > 3 && frame[2] == "zirezudiz" && frame[3].find("::") != std::string::npos)
            ++named;
    EXPECT_GE(named, 3u) << notice->description();
    ASSERT_TRUE(notice->action.has_value());

    // The next run: the network comes on, the prompt asks, "Send" posts the notice; then the run
    // is ended as a user ends it.
    child = startProgram("wait 1\nnetwork on\nwait 1\nalert 1\nwait 120\n", errorOutput);
    seen.clear();
    EXPECT_TRUE(readUntil(errorOutput, "[CrashNotifier] Crash report posted", seen)) << seen;
    child.signal(SIGTERM);
    EXPECT_NE(waitForChild(child, std::chrono::seconds(60)), -1);
    ::close(errorOutput);
    EXPECT_TRUE(noticeFiles().empty());
    std::vector<LoopbackPeer::Seen> posts;
    for (const auto& request : m_peer.seen())
        if (request.path == "/notifier_api/v2/notices")
            posts.push_back(request);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("<class>Segmentation fault</class>"), std::string::npos);
    // The notice's texts travel as XML element content, so a name such as `f<int>` is escaped.
    const std::string action = platform::escapeMarkup(*notice->action);
    EXPECT_NE(posts[0].body.find(action), std::string::npos) << action;
}

} // namespace
