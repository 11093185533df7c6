#include "platform/foundation/Log.h"

#include "platform/foundation/Printable.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}
LogCapture* g_capture = nullptr;
std::FILE* g_file = nullptr;
} // namespace

void log(std::string_view line) {
    std::lock_guard lock(logMutex());
    if (g_capture) {
        g_capture->m_lines.emplace_back(line);
        return;
    }
    const std::string shown = printable(line);
    std::FILE* to = g_file ? g_file : stderr;
    std::fprintf(to, "%s\n", shown.c_str());
    if (g_file)
        std::fflush(g_file);
}

void logTo(std::FILE* file) {
    std::lock_guard lock(logMutex());
    g_file = file;
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex());
    m_previous = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    g_capture = m_previous;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(logMutex());
    return m_lines;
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
}

} // namespace platform
