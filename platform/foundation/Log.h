#pragma once

// Log lines go to standard error, one line per call, as the platform's console log does, or to the
// file logTo names. Outside bytes in them (terminal controls, invisible and direction marks) are
// shown escaped, as printable() shows them.
// Tests capture them with a LogCapture, which takes every line logged on any thread while it
// lives (captures nest: the innermost one gets the lines).
//
//   platform::log("Could not write " + path);
//   {
//       platform::LogCapture capture;
//       doSomething();
//       EXPECT_TRUE(capture.contains("Could not write"));
//   }
//
// Never pass secrets to the log.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

void log(std::string_view line);
// Where the lines go from now on: an open file (the caller keeps it open until it hands back
// nullptr), or nullptr for standard error.
void logTo(std::FILE* file);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    friend void log(std::string_view line);
    // Where the lines go from now on: an open file (the caller keeps it open until it hands back
    // nullptr), or nullptr for standard error.
    void logTo(std::FILE* file);
    LogCapture* m_previous = nullptr;
    std::vector<std::string> m_lines;
};

} // namespace platform
