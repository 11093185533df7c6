#pragma once

// The zip component's logger: one shared instance; lines below `minimumLevel` (2 at start) or of a
// level without a label are dropped. A line reads "<time> [<pid>] <label> <message> (<file>:<line>)"
// and goes to the program's log (standard error when it shows its diagnostics there).
//
//   ZP_LOG(ZPLog::kError, "Stream error: " + name);
//
// With the user default "ZPLogToFile" on when the logger is first used, standard error (the
// logger's lines and everything else the process writes there) is appended to
// Library/Logs/<bundle identifier>.log instead, and the logger's own lines always reach it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class ZPLog {
public:
    static constexpr uint32_t kDebug = 1;
    static constexpr uint32_t kError = 2;
    static constexpr uint32_t kNotice = 3;

    static ZPLog& sharedInstance();
    ZPLog(const ZPLog&) = delete;
    ZPLog& operator=(const ZPLog&) = delete;
    ~ZPLog();

    uint32_t minimumLevel() const { return m_minimumLevel; }
    // Levels above kNotice are refused, and the refusal is logged.
    void setMinimumLevel(uint32_t level);
    int32_t pid() const { return m_pid; }
    // Empty unless the lines go to a file.
    const std::string& logFilePath() const { return m_logFilePath; }

    void logFile(const char* sourcePath, unsigned lineNumber, uint32_t level, std::string_view message);
    // The level's label, or null for a level that has none.
    static const char* levelToLabel(uint32_t level);

private:
    ZPLog();
    void openLogFile();

    uint32_t m_minimumLevel = kError;
    int32_t m_pid = 0;
    std::string m_logFilePath;
    std::FILE* m_logFilePointer = nullptr;
};

#define ZP_LOG(level, message) ZPLog::sharedInstance().logFile(__FILE__, __LINE__, (level), (message))
