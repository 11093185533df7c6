/*
 * Routes every log line through logLine, which picks its destination under one mutex; that mutex
 * also guards the capture chain, the file, the diagnostics switch and the list of causes. The
 * innermost LogCapture takes a line and ends its path there. Without a capture the line is escaped
 * and goes to the file, then to standard error. The mutex is not recursive, so a function here
 * must release it before it logs.
 */
#include "platform/foundation/Log.h"

#include "platform/foundation/Printable.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}
LogCapture* g_capture = nullptr;
std::FILE* g_file = nullptr;
bool g_showDiagnostics = true;
std::vector<std::string> g_causes;
constexpr std::string_view kWarningMark = "warning: ";

// Under logMutex. The cause itself is not a repeat: warnCause says it once.
bool repeatsACause(std::string_view line) {
    // With the cause "disk full" on the list, "disk full: a.txt" is a repeat, while "disk full"
    // itself is not.
    for (const std::string& cause : g_causes)
        if (line != cause && line.find(cause) != std::string_view::npos)
            return true;
    return false;
}

// One line whatever the words hold: printable() keeps line breaks, a log line may not.
std::string oneLine(std::string_view line) {
    std::string shown;
    for (char c : printable(line)) {
        if (c == '\n')
            shown += "\\x0a";
        else
            shown += c;
    }
    return shown;
}
} // namespace

void logLine(std::string_view line, bool warning) {
    std::lock_guard lock(logMutex());
    // A demoted warning loses its mark and obeys the diagnostics switch, but the file still gets
    // it.
    if (warning && repeatsACause(line))
        warning = false;
    // A capture gets the raw text, before escaping, and its warnings leave out the demoted ones.
    if (g_capture) {
        g_capture->m_lines.emplace_back(line);
        if (warning)
            g_capture->m_warnings.emplace_back(line);
        return;
    }
    const std::string shown = (warning ? std::string(kWarningMark) : std::string()) + oneLine(line);
    if (g_file) {
        std::fprintf(g_file, "%s\n", shown.c_str());
        // Flushed line by line, so that a later crash does not lose what was logged before it.
        std::fflush(g_file);
    }
    if (warning || g_showDiagnostics)
        std::fprintf(stderr, "%s\n", shown.c_str());
}

void log(std::string_view line) {
    logLine(line, false);
}

void warn(std::string_view line) {
    logLine(line, true);
}

void warnCause(std::string_view cause) {
    {
        std::lock_guard lock(logMutex());
        if (std::find(g_causes.begin(), g_causes.end(), cause) != g_causes.end())
            return;
        g_causes.emplace_back(cause);
    }
    // Called after the lock's scope has closed, since logLine locks the same mutex again.
    warn(cause);
}

void noteCause(std::string_view cause) {
    {
        std::lock_guard lock(logMutex());
        if (std::find(g_causes.begin(), g_causes.end(), cause) == g_causes.end())
            g_causes.emplace_back(cause);
    }
    log(cause);
}

void forgetCause(std::string_view cause) {
    std::lock_guard lock(logMutex());
    g_causes.erase(std::remove(g_causes.begin(), g_causes.end(), cause), g_causes.end());
}

void forgetCauses() {
    std::lock_guard lock(logMutex());
    g_causes.clear();
}

void logTo(std::FILE* file) {
    std::lock_guard lock(logMutex());
    g_file = file;
}

void showDiagnostics(bool shown) {
    std::lock_guard lock(logMutex());
    g_showDiagnostics = shown;
}

void logToStandardError(std::string_view line) {
    bool reaches = false;
    {
        std::lock_guard lock(logMutex());
        // A capture counts as reached: printing directly as well would let the line escape it.
        reaches = g_showDiagnostics || g_capture;
    }
    logLine(line, false);
    if (reaches)
        return;
    std::lock_guard lock(logMutex());
    std::fprintf(stderr, "%s\n", oneLine(line).c_str());
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex());
    // The captures form a stack linked through m_previous, so they must end in the reverse order
    // of their creation.
    m_previous = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    g_capture = m_previous;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(logMutex());
    // Copied under the lock, as another thread may be adding lines.
    return m_lines;
}

std::vector<std::string> LogCapture::warnings() const {
    std::lock_guard lock(logMutex());
    return m_warnings;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(logMutex());
    for (const auto& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex());
    m_lines.clear();
    m_warnings.clear();
}

} // namespace platform
