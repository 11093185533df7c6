#pragma once

// A fresh folder per test, small file helpers, and shell quoting for the outside checkers
// (run through testing_support::runCommand and runPython).

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ziptest {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() : m_path(makeTemporaryFolder("zipbox-test")) {}
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

inline void writeBytes(const std::string& path, const platform::Data& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, platform::Data(text.begin(), text.end()));
}

inline platform::Data readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Pins the process zone for one test and restores the one before.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (m_old.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", m_old.c_str(), 1);
        ::tzset();
    }

private:
    std::string m_old;
};

// Runs what has been queued to the main loop so far (reports from other threads, cancellations),
// on a clock held still so that nothing else comes due.
inline void runQueuedReports() {
    platform::VirtualClock clock(platform::now());
    platform::ScopedClock use(clock);
    platform::RunLoop::main().runFor(0);
}

inline uint32_t le32(const platform::Data& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
inline uint16_t le16(const platform::Data& d, size_t at) {
    return uint16_t(d[at] | d[at + 1] << 8);
}
inline uint64_t le64(const platform::Data& d, size_t at) {
    return le32(d, at) | uint64_t(le32(d, at + 4)) << 32;
}

} // namespace ziptest
