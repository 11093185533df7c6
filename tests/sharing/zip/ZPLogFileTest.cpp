// The log file is chosen when the shared logger is first made, and it takes over standard error
// for the whole process, so each case runs in a child process of its own.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "sharing/zip/ZPLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Exit codes tell the parent which check failed.
enum Outcome { kFine = 0, kWrongPath = 2, kDefaultNotRegistered = 3, kUnwantedFile = 4, kWrongContents = 5 };

// `shown`: whether the program shows its diagnostics on standard error (as with --verbose); the
// logger's lines reach its file either way, once.
[[noreturn]] void logOnce(bool toFile, bool shown = true) {
    platform::showDiagnostics(shown);
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    std::string folder = platform::Home::library() + "/Logs";
    std::string expected = folder + "/com.zirezudiz.app.log";
    if (toFile) {
        platform::UserDefaults::standard().setBool("ZPLogToFile", true);
        fs::create_directories(folder);
        std::ofstream(expected) << "an earlier run\n";
    }

    ZPLog& log = ZPLog::sharedInstance();
    if (log.logFilePath() != (toFile ? expected : std::string()))
        std::exit(kWrongPath);
    auto registered = platform::UserDefaults::standard().objectForKey("ZPLogToFile");
    if (!registered)
        std::exit(kDefaultNotRegistered);
    ZP_LOG(ZPLog::kError, "into the log");
    std::fputs("other output\n", stderr);
    std::fflush(stderr);
    if (!toFile)
        std::exit(fs::exists(folder) ? kUnwantedFile : kFine);

    std::ifstream in(expected);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool appended = text.rfind("an earlier run\n", 0) == 0;
    const std::string wanted = "] <ERROR-> into the log (ZPLogFileTest.cpp:";
    const size_t first = text.find(wanted);
    bool line = first != std::string::npos && text.find(wanted, first + 1) == std::string::npos;
    bool other = text.find("other output\n") != std::string::npos;
    std::exit(appended && line && other ? kFine : kWrongContents);
}

} // namespace

TEST(ZPLogFile, standardErrorGoesToTheLogFileOnlyWhenAsked) {
    // A fresh process per case: the logger is made once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logOnce(true, true), ::testing::ExitedWithCode(kFine), "");
    EXPECT_EXIT(logOnce(true, false), ::testing::ExitedWithCode(kFine), "");
    EXPECT_EXIT(logOnce(false), ::testing::ExitedWithCode(kFine), "into the log");
}
