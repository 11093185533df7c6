#pragma once

// The crash notifier. Started once at launch, it writes a notice file for every uncaught C++
// exception and every fatal signal (SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP), and on a
// later start, once the crash-report service is reachable, asks the user and posts the notices.
//
//   CRNotifier::startNotifierWithAPIKey(key, "Release", true, delegate);   // once, at launch
//   ...the process dies; next start:
//   reachability reports the service -> prompt (or "AlwaysSendCrashReports") -> posting pass on a
//   worker thread -> each notice removed once the service took it.
//
// Notices live in Library/"Crash Notices" as "<unique name>.crashnotice" files (owner-only). The
// file starts with the notice version (5), its type (1 signal, 2 exception) and two keyed-archive
// blocks (user data, environment), each after its 32-bit length, in the host's byte order; a
// signal notice then holds the signal number and the stack as text lines, an exception notice
// the length and keyed archive of the exception dictionary.
//
// The signal handler only uses what start() prepared (the path of the signal notice and both
// blocks, in plain buffers) and only async-signal-safe calls: open, write, close, backtrace,
// backtrace_symbols_fd, sigaction, raise. It takes no lock, allocates nothing and never waits
// for the main thread. Exceptions are written on the thread that has them.
//
// The service's address comes from the "ZZCrashReportAddress" setting of the main bundle's
// information dictionary; notices go only over https (or plain http to a loopback peer).

#include "diagnostics/crash/CRException.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CRNotifierDelegate;

class CRNotifier {
public:
    static constexpr const char* kNotifierVersion = "3.1";
    static constexpr const char* kNoticeExtension = "crashnotice";
    static constexpr const char* kAlwaysSendKey = "AlwaysSendCrashReports";
    static constexpr const char* kAddressSetting = "ZZCrashReportAddress";
    static constexpr int32_t kNoticeVersion = 5;
    static constexpr int32_t kSignalNotice = 1;
    static constexpr int32_t kExceptionNotice = 2;

    // Dictionary keys of the notice blocks.
    static constexpr const char* kEnvironmentName = "Environment Name";
    static constexpr const char* kBundleVersion = "Bundle Version";
    static constexpr const char* kExecutable = "Executable";
    static constexpr const char* kPlatform = "Platform";
    static constexpr const char* kOperatingSystem = "Operating System";
    static constexpr const char* kApplicationVersion = "Application Version";
    static constexpr const char* kExceptionName = "Exception Name";
    static constexpr const char* kExceptionReason = "Exception Reason";
    static constexpr const char* kCallStack = "Call Stack";
    static constexpr const char* kExceptionParameters = "Exception Parameters";
    static constexpr const char* kController = "Controller";

    // How the notifier of this process was started, when it was.
    struct Started {
        std::string apiKey;
        std::string environmentName;
        bool useSSL = false;
        CRNotifierDelegate* delegate = nullptr;
        bool exceptionHandler = false;
        bool signalHandler = false;
        bool userPrompt = false;
    };

    static void startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                        bool useSSL, CRNotifierDelegate* delegate);
    static void startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                        bool useSSL, CRNotifierDelegate* delegate,
                                        bool installExceptionHandler, bool installSignalHandler,
                                        bool displayUserPrompt = true);
    static const std::optional<Started>& started();

    static std::optional<std::string> APIKey();
    static CRNotifierDelegate* delegate();

    // Writes one exception notice (any thread).
    static void logException(const CRException& exception, const platform::Dictionary* parameters = nullptr);
    static void writeTestNotice();

    static void addEnvironmentEntriesFromDictionary(const platform::Dictionary& entries);
    static void setEnvironmentValue(const platform::Value& value, const std::string& key);
    static std::optional<platform::Value> environmentValueForKey(const std::string& key);
    static void removeEnvironmentValueForKey(const std::string& key);
    static void removeEnvironmentValuesForKeys(const std::vector<std::string>& keys);
    // Prepares the environment block the signal handler writes.
    static void cacheUserDataDictionary();

    static std::string pathForNoticesDirectory();
    static std::string pathForNewNoticeWithName(const std::string& name);
    static std::vector<std::string> pathsForAllNotices();

    // The environment values, computed once per process and kept.
    static std::optional<std::string> applicationVersion();
    static std::string applicationName();
    static std::string platformName();
    static std::string operatingSystemVersion();
    // The name people know a machine identifier ("iPhone4,1") by; an unknown one as it is.
    static std::string platformNameForMachine(const std::string& machine);

    // Posting.
    static bool isReachable(uint32_t flags);
    // Main thread: the prompt with its three buttons.
    static void showNoticeAlertForNoticesWithPaths(const std::vector<std::string>& paths);
    // A worker thread: posts each notice in turn.
    static void postNoticesWithPaths(const std::vector<std::string>& paths);
    static void postNoticeWithContentsOfFile(const std::string& path, const std::string& url);
    // The address notices are posted to, or empty when the setting is missing or not allowed.
    static std::string postingURL();

    // Tests: as if the process had just begun (handlers uninstalled, state cleared).
    static void reset();
};
