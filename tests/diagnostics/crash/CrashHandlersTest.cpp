/*
 * Checks what the notifier leaves on disk when a process dies or an exception is logged. The
 * deadly cases run in a child process, the crash helper, which shares the fixture's home and
 * bundle folders, so the parent can read the notice after the child is gone. The other tests start
 * the notifier in this process, log an exception or call its parts directly, and read the file
 * back through CRNotice. Starting comes before logging in these tests, and the fixture resets the
 * notifier around each of them.
 */
#include "CrashTestSupport.h"
#include "diagnostics/crash/CRNotifierDelegate.h"
#include "diagnostics/crash/CRNotifierState.h"
#include "diagnostics/crash/CRProgramSymbols.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Thread.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Adds to the common fixture the means to run the helper on the same home and bundle, so that
// noticeFiles() finds what the child wrote.
class CrashHandlersTest : public CrashTest {
protected:
    // Runs the helper to its death; the status, or -1 when it hung. A sanitized child on a loaded
    // machine may take seconds to die; only a hang reaches the bound.
    int runHelper(const std::string& mode) {
        Child child = Child::start([&] {
            // Under the address sanitizer, the child's faults are the notifier's to handle.
            setenv(
                "ASAN_OPTIONS",
                "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0",
                1);
            // The helper expects exactly HOME, BUNDLE and MODE after its own name, and the null
            // pointer ends the list. On success execl does not return.
            execl(CRASH_HELPER, CRASH_HELPER, m_home.c_str(), m_bundle.c_str(), mode.c_str(), nullptr);
        });
        // Any result but -1 is in the encoding of wait, to be taken apart with WIFSIGNALED and
        // WTERMSIG.
        return waitForChild(child, std::chrono::seconds(60));
    }
};

// One way to die and what must be found afterwards. The signal and the notice type are separate
// because an uncaught exception ends in SIGABRT and yet leaves an exception notice.
struct CrashCase {
    const char* mode;
    int signal;         // what ends the child
    int32_t noticeType; // what the notice file says
    const char* exceptionName;
    const char* actionFunction; // a function of the helper the action must name, or null
};

TEST_F(CrashHandlersTest, eachWayOfDyingLeavesOneNotice) {
    // For signals the expected name is the C library's own text from strsignal, so the table does
    // not fix its wording. A null last field marks the exception cases, which take the other
    // branch at the end of the loop.
    const CrashCase cases[] = {
        {"segv", SIGSEGV, CRNotifier::kSignalNotice, strsignal(SIGSEGV), "touchBadMemory"},
        {"segv-in-a-file-local-function", SIGSEGV, CRNotifier::kSignalNotice, strsignal(SIGSEGV),
         "(anonymous namespace)::touchBadMemoryInAFileLocalFunction()"},
        {"bus", SIGBUS, CRNotifier::kSignalNotice, strsignal(SIGBUS), "touchPastTheEndOfAMappedFile"},
        {"abort", SIGABRT, CRNotifier::kSignalNotice, strsignal(SIGABRT), "abortNow"},
        {"fpe", SIGFPE, CRNotifier::kSignalNotice, strsignal(SIGFPE), "raiseFloatingPointSignal"},
        // The abort after an uncaught exception writes no second notice.
        {"exception", SIGABRT, CRNotifier::kExceptionNotice, "std::runtime_error", nullptr},
        {"worker-exception", SIGABRT, CRNotifier::kExceptionNotice, "std::runtime_error", nullptr},
        {"segv-while-main-holds-the-lock", SIGSEGV, CRNotifier::kSignalNotice, strsignal(SIGSEGV),
         "touchBadMemory"},
        {"two-threads-segv", SIGSEGV, CRNotifier::kSignalNotice, strsignal(SIGSEGV), "touchBadMemory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each mode needs an empty folder, because the count of one below would otherwise include
        // the notice of the mode before.
        std::filesystem::remove_all(noticesFolder());
        const int status = runHelper(c.mode);
        // Must come before WIFSIGNALED, since -1 is not a wait status and would be decoded into
        // nonsense.
        ASSERT_NE(status, -1) << "the child hung instead of dying";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);

        auto files = noticeFiles();
        // One file even where two things go wrong: the abort that follows an exception and the
        // second thread's fault must not add another.
        ASSERT_EQ(files.size(), 1u);
        auto bytes = platform::readFile(files[0]);
        ASSERT_TRUE(bytes.ok());
        ASSERT_GE(bytes->size(), 16u);
        // The file starts with three 32-bit integers, so the archive begins at byte 3 * 4 = 12.
        // Only the version and the type are compared here.
        int32_t head[3];
        std::memcpy(head, bytes->data(), sizeof head);
        EXPECT_EQ(head[0], CRNotifier::kNoticeVersion);
        EXPECT_EQ(head[1], c.noticeType);
        // The user-data block is a keyed archive: a binary property list.
        EXPECT_EQ(std::string(bytes->begin() + 12, bytes->begin() + 20), "bplist00");
        // The mask keeps the nine read, write and execute bits, so this asks for exactly 0600: no
        // other user may read a notice.
        EXPECT_EQ(std::filesystem::status(files[0]).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->exceptionName, c.exceptionName);
        EXPECT_EQ(notice->environmentName, "Release");
        EXPECT_EQ(notice->bundleVersion, "230");
        EXPECT_EQ(notice->executable, "crash_helper");
        // Put together from the short version 2.3.0 and the bundle version 230 that writeInfo puts
        // in Info.plist.
        EXPECT_EQ(notice->environmentInfo["Application Version"].asString(), "2.3.0 (230)");
        EXPECT_FALSE(notice->callStack.empty());
        EXPECT_LE(notice->callStack.size(), 128u);
        if (c.actionFunction) {
            ASSERT_TRUE(notice->action.has_value());
            EXPECT_NE(notice->action->find(c.actionFunction), std::string::npos) << *notice->action;
            // For a signal the reason repeats the action, and the action must be the function that
            // failed. The handler's own frame is also on the stack at that moment and must not be
            // taken for it.
            EXPECT_EQ(notice->exceptionReason, notice->action);
            EXPECT_EQ(notice->action->find("ht_handle_signal"), std::string::npos);
        } else {
            EXPECT_EQ(notice->exceptionReason, "the reason <of> it & all");
            EXPECT_TRUE(notice->environmentInfo.count("Resident Memory Size"));
        }
        // The exception's reason contains <, > and &, so those cases also show that the text is
        // escaped on its way into the XML.
        const std::string xml = notice->crashXMLString();
        EXPECT_TRUE(xmllintAccepts(xml)) << xml;
    }
}

TEST_F(CrashHandlersTest, aFaultInsideTheHandlerEndsTheProcessInsteadOfHanging) {
    // This mode makes the handler itself fault while it writes, so no notice is asked for: only
    // that the child ends by a signal within the time limit.
    const int status = runHelper("fault-in-handler");
    ASSERT_NE(status, -1) << "the child hung in its signal handler";
    ASSERT_TRUE(WIFSIGNALED(status));
    // The second fault ends it, or the first one once the handler gave up.
    EXPECT_TRUE(WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT) << WTERMSIG(status);
}

TEST_F(CrashHandlersTest, aLongerFileAlreadyAtTheSignalPathLeavesNoTail) {
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, nullptr, false, false);
    const std::string path = CRNotifier::pathForNewNoticeWithName("stale");
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(std::string(100000, 'Z'))));
    // Opening for a signal notice must cut the old file to nothing. Otherwise the 100000 bytes
    // would still follow the few written here, and the reader would take them for stack lines.
    int fd = crnotifier::openNoticeFile(path.c_str(), CRNotifier::kSignalNotice, false);
    ASSERT_GE(fd, 0);
    int32_t signalNumber = SIGSEGV;
    // The file ends right after the signal number, with no stack at all. It must still be readable
    // as a notice, as when a handler gets no further than this.
    ASSERT_TRUE(crnotifier::writeAll(fd, &signalNumber, sizeof signalNumber));
    close(fd);
    auto notice = CRNotice::noticeWithContentsOfFile(path);
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->callStack.empty()); // no 'Z' lines from the old file
    EXPECT_LT(std::filesystem::file_size(path), 100000u);
    // Exception notices get fresh names and never open an existing file.
    EXPECT_LT(crnotifier::openNoticeFile(path.c_str(), CRNotifier::kExceptionNotice, true), 0);
}

TEST_F(CrashHandlersTest, theSixSignalsGoToTheHandlerThatTheNoticeReaderKnowsByName) {
    // Alone among the starts in this process, this one passes true as the sixth argument, and it
    // then finds the handlers in place.
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, nullptr, false, true, false);
    for (int number : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP}) {
        SCOPED_TRACE(strsignal(number));
        struct sigaction installed {};
        // With a null new action, sigaction changes nothing and only reports the present one.
        ASSERT_EQ(sigaction(number, nullptr, &installed), 0);
        // Checked before sa_sigaction is used: without SA_SIGINFO the handler would be held in
        // sa_handler instead, which may share the same storage.
        ASSERT_TRUE(installed.sa_flags & SA_SIGINFO);
        // Named as a frame inside it would be, from the program's own symbol table.
        void* inside = reinterpret_cast<char*>(installed.sa_sigaction) + 1;
        const auto lines = crnotifier::stackLines(&inside, 1);
        ASSERT_EQ(lines.size(), 1u);
        // The signal cases check that no action contains this name. That check would prove nothing
        // if the handler were called something else.
        EXPECT_NE(lines[0].find("ht_handle_signal"), std::string::npos) << lines[0];
    }
}

TEST_F(CrashHandlersTest, theTestNoticeCarriesTheExceptionThatAnEmptyArrayRaised) {
    // The expected text is taken from the same exception raised here, so the test does not repeat
    // its wording.
    std::string expectedReason;
    try {
        (void)platform::Array().at(4294967295u);
    } catch (const std::out_of_range& e) {
        expectedReason = e.what();
    }
    // Also fails if nothing was thrown, as the text is then still empty. The index is 2^32 - 1,
    // the largest a 32-bit unsigned number holds, and it must appear unchanged.
    ASSERT_NE(expectedReason.find("4294967295"), std::string::npos) << expectedReason;
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, nullptr, false, false, false);
    CRNotifier::writeTestNotice();
    const auto files = noticeFiles();
    ASSERT_EQ(files.size(), 1u);
    auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->exceptionName, "std::out_of_range");
    EXPECT_EQ(notice->exceptionReason, expectedReason);
    // The stack of the place it was caught, this test below it.
    const auto& stack = notice->callStack;
    // The symbol is looked for in the fourth field of a frame. Frames with fewer fields are passed
    // over, as index 3 would lie beyond their end.
    EXPECT_TRUE(std::any_of(stack.begin(), stack.end(), [](const CRNotice::Frame& frame) {
        return frame.size() > 3 && frame[3].find("CRNotifier::writeTestNotice") != std::string::npos;
    }));
}

TEST_F(CrashHandlersTest, thePlatformAndSystemAreReadOnceAndKnownMachinesGoByTheirNames) {
    // Both values are asked for before the device is altered, so they are the ones that must be
    // given again afterwards.
    const std::string platformName = CRNotifier::platformName();
    const std::string system = CRNotifier::operatingSystemVersion();
    platform::Device& device = platform::Device::current();
    // A copy, not a second reference: the device is shared by the whole process and is put back
    // from this below.
    const platform::Device before = device;
    // The replacement is chosen to differ from what was just read, otherwise an equal answer would
    // prove nothing. For "Version 9.9" the new system version is 8.8, and for anything else it is
    // 9.9.
    device.model = platformName == "iPad" ? "iPod1,1" : "iPad1,1";
    device.systemVersion = system == "Version 9.9" ? "8.8" : "9.9";
    EXPECT_EQ(CRNotifier::platformName(), platformName);
    EXPECT_EQ(CRNotifier::operatingSystemVersion(), system);
    // Reached even after a mismatch, since EXPECT does not leave the test as ASSERT would. Later
    // tests therefore get the real device back.
    device = before;

    // Machine identifiers and the names they must give. Those without a name of their own come
    // back unchanged, as the last two rows show.
    const std::pair<const char*, const char*> kMachines[] = {
        {"iPhone1,1", "iPhone"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPod4,1", "iPod Touch (4th generation)"},
        {"iPhone5,1", "iPhone5,1"}, // a later model goes as it is
        {"x86_64", "x86_64"},
    };
    for (const auto& [machine, name] : kMachines)
        EXPECT_EQ(CRNotifier::platformNameForMachine(machine), name) << machine;
}

// Notes which exceptions it is told of and whether the call came on the main thread. With `fails`
// set it throws after noting them, to stand for a delegate that breaks in the middle of logging.
class HearingDelegate : public CRNotifierDelegate {
public:
    void notifierDidLogException(const CRException& exception) override {
        heard.push_back(exception.name);
        onMain.push_back(platform::Thread::isMainThread());
        if (fails)
            throw std::runtime_error("the delegate gave up");
    }
    std::vector<std::string> heard;
    std::vector<bool> onMain;
    bool fails = false;
};

// Counts the entries of /proc/self/fd, Linux's list of this process's open descriptors. The
// descriptor the iterator itself uses is counted as well, at every call alike, so only the
// difference between two counts has a meaning.
size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST_F(CrashHandlersTest, aThrowWhileWritingAnExceptionNoticeIsLoggedAndTheFileStillClosed) {
    HearingDelegate delegate;
    delegate.fails = true;
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, &delegate, false, false, false);
    platform::LogCapture capture;
    // Taken after the notifier and the log capture are set up, so that descriptors they may open
    // do not look like a leak.
    const size_t before = openDescriptors();
    // On the main thread the delegate is called inside logException, without a turn of the main
    // loop. Its exception must therefore be caught there and not reach the caller.
    EXPECT_NO_THROW(CRNotifier::logException(CRException{"std::range_error", "boom", {}}));
    EXPECT_EQ(openDescriptors(), before);
    // Compared as a whole list, so a further line or another order fails too.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"[CrashNotifier] Exception encountered while logging exception",
                                        "[CrashNotifier] the delegate gave up"}));
    // What was written before the throw stays.
    const auto files = noticeFiles();
    ASSERT_EQ(files.size(), 1u);
    auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->exceptionName, "std::range_error");
}

TEST_F(CrashHandlersTest, environmentEntriesChangedAfterTheStartGoWithLaterNotices) {
    // Before the start there is no environment to change.
    CRNotifier::setEnvironmentValue(platform::Value("early"), "Build");
    EXPECT_FALSE(CRNotifier::environmentValueForKey("Build").has_value());

    CRNotifier::startNotifierWithAPIKey("k", "Release", true, nullptr, false, false, false);
    // The value offered before the start was not put aside for later: the new environment does not
    // have it.
    EXPECT_FALSE(CRNotifier::environmentValueForKey("Build").has_value());
    CRNotifier::setEnvironmentValue(platform::Value("nightly"), "Build");
    CRNotifier::addEnvironmentEntriesFromDictionary({{"Tester", "ana"}, {"Lane", "3"}});
    EXPECT_EQ(CRNotifier::environmentValueForKey("Lane"), platform::Value("3"));
    CRNotifier::removeEnvironmentValueForKey("Tester");
    // "Absent" was never set. A key that is not there must not keep the others in the list from
    // being removed.
    CRNotifier::removeEnvironmentValuesForKeys({"Lane", "Absent"});
    EXPECT_FALSE(CRNotifier::environmentValueForKey("Tester").has_value());
    EXPECT_FALSE(CRNotifier::environmentValueForKey("Lane").has_value());

    CRNotifier::logException(CRException{"std::logic_error", "late", {}});
    const auto files = noticeFiles();
    ASSERT_EQ(files.size(), 1u);
    auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
    ASSERT_TRUE(notice.has_value());
    const platform::Dictionary& environment = notice->environmentInfo;
    // Stops the test if the key is missing, since at() below would throw.
    ASSERT_EQ(environment.count("Build"), 1u);
    EXPECT_EQ(environment.at("Build"), platform::Value("nightly"));
    // Counts cannot be negative, so a sum of 0 means that both keys are gone.
    EXPECT_EQ(environment.count("Tester") + environment.count("Lane"), 0u);
    // The notifier's own entries must survive the changes made to the environment around them.
    EXPECT_EQ(environment.count(CRNotifier::kPlatform), 1u);
}

// The notices folder removed while the process runs (by the user, another program, a clean-up) is
// made again for the next notice, which is written, not lost.
TEST_F(CrashHandlersTest, aNoticeAfterTheFolderWasRemovedIsStillWritten) {
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, nullptr, false, false, false);
    // Shows that the start made the folder, so the removal below really takes something away.
    ASSERT_TRUE(std::filesystem::is_directory(noticesFolder()));
    std::filesystem::remove_all(noticesFolder());
    CRNotifier::logException(CRException{"std::logic_error", "after the folder went", {}});
    const auto files = noticeFiles();
    ASSERT_EQ(files.size(), 1u);
    auto notice = CRNotice::noticeWithContentsOfFile(files[0]);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->exceptionReason, "after the folder went");
}

TEST_F(CrashHandlersTest, theDelegateHearsOfANoticeWrittenOnAnotherThreadOnTheMainThread) {
    HearingDelegate delegate;
    CRNotifier::startNotifierWithAPIKey("k", "Release", true, &delegate, false, false, false);
    // The exception has no reason, only a name. Joining the thread makes sure that logging is over
    // before the file is looked for.
    std::thread([] { CRNotifier::logException(CRException{"std::logic_error", std::nullopt, {}}); }).join();
    // Written on the faulting thread, heard of on the main one.
    EXPECT_EQ(noticeFiles().size(), 1u);
    EXPECT_TRUE(delegate.heard.empty());
    // The call to the delegate was queued for the main loop, and nothing has turned that loop so
    // far. This one turn delivers it, which is why `heard` is empty just before and filled just
    // after.
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(delegate.heard, std::vector<std::string>{"std::logic_error"});
    EXPECT_EQ(delegate.onMain, std::vector<bool>{true});
}

} // namespace
