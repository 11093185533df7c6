#pragma once

// Log lines, one line per call, as the platform's console log has them. Two kinds:
//  - log(): a diagnostic, what the application and its libraries say as they go;
//  - warn(): a warning, something the user has to know: a file not read, set aside or not
//    saved, an input cut short, a run undone.
// Every line goes to standard error, a warning marked "warning: ", and into the file logTo names
// if any. A program may keep the diagnostics off standard error (showDiagnostics(false)): the
// warnings still go there. Outside bytes in them (terminal
// controls, invisible and direction marks) are shown escaped, as printable() shows them.
// Tests capture them with a LogCapture, which takes every line logged on any thread while it
// lives, unmarked (captures nest: the innermost one gets the lines).
//
//   platform::warn("Could not write " + path);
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
void warn(std::string_view line);

// A cause that stands from now on, such as a home the run may no longer write: warned once however
// often it is given, and a later warning that holds its words (the same cause, for another file)
// goes with the diagnostics. forgetCauses() ends them all.
void warnCause(std::string_view cause);
// A cause told already in other words (another file on a disk said to be full): it goes with the
// diagnostics, and so does a later warning that holds its words, until it is forgotten.
void noteCause(std::string_view cause);
// The cause no longer stands (the file it names was written since): said again when it comes back.
void forgetCause(std::string_view cause);
void forgetCauses();

// A file that takes every line from now on, as well as standard error (the caller keeps it open
// until it hands back nullptr).
void logTo(std::FILE* file);
// Whether diagnostics go to standard error (they do by default; warnings always do).
void showDiagnostics(bool shown);
// A diagnostic that standard error gets even while diagnostics are kept off it: for a library
// that has put standard error onto a log file of its own.
void logToStandardError(std::string_view line);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    std::vector<std::string> warnings() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    friend void logLine(std::string_view line, bool warning);
    LogCapture* m_previous = nullptr;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_warnings;
};

} // namespace platform
