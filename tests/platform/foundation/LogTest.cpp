// Where log lines go: warnings always reach standard error, marked; diagnostics only while they
// are shown; a log file takes every line.

#include "platform/foundation/Log.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

std::string readAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}

// Standard error goes into a temporary file while it lives.
class CapturedStandardError {
public:
    CapturedStandardError() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStandardError() {
        restore();
        std::fclose(m_file);
    }
    std::string text() {
        restore();
        return readAll(m_file);
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};

TEST(LogTest, warningsAlwaysReachStandardErrorAndTheFileTakesEveryLine) {
    struct Case {
        const char* name;
        bool shown;
        bool toFile;
        const char* standardError;
        const char* file;
    };
    const Case cases[] = {
        {"the default", true, false, "opened\nwarning: kept aside\n", ""},
        {"quiet", false, false, "warning: kept aside\n", ""},
        {"quiet with a file", false, true, "warning: kept aside\n", "opened\nwarning: kept aside\n"},
        {"shown with a file", true, true, "opened\nwarning: kept aside\n", "opened\nwarning: kept aside\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string standardError;
        {
            CapturedStandardError captured;
            platform::showDiagnostics(c.shown);
            if (c.toFile)
                platform::logTo(file);
            platform::log("opened");
            platform::warn("kept aside");
            platform::logTo(nullptr);
            platform::showDiagnostics(true);
            standardError = captured.text();
        }
        EXPECT_EQ(standardError, c.standardError);
        EXPECT_EQ(readAll(file), c.file);
        std::fclose(file);
    }
}

// A capture takes both kinds unmarked, and tells the warnings apart.
TEST(LogTest, aCaptureTellsTheWarningsApart) {
    platform::LogCapture capture;
    platform::log("opened");
    platform::warn("kept aside");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"opened", "kept aside"}));
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"kept aside"});
    capture.clear();
    EXPECT_TRUE(capture.warnings().empty());
}

// A warning is one line whatever its words hold: a line end or a terminal control in a path is
// shown escaped.
TEST(LogTest, aWarningStaysOneLine) {
    std::string standardError;
    {
        CapturedStandardError captured;
        platform::warn("cannot read /tmp/a\nb/\x1b[2Jc");
        standardError = captured.text();
    }
    EXPECT_EQ(standardError, "warning: cannot read /tmp/a\\x0ab/\\x1b[2Jc\n");
}

// A standing cause is warned once; a warning that only repeats it for another file goes with the
// diagnostics, until the causes are forgotten.
TEST(LogTest, aStandingCauseIsWarnedOnce) {
    const std::string cause = "the home is no longer the folder this run opened";
    std::string standardError;
    {
        CapturedStandardError captured;
        platform::showDiagnostics(false);
        platform::warnCause(cause);
        platform::warnCause(cause);
        platform::warn("Could not write /h/a: " + cause);
        platform::warn("kept aside");
        platform::forgetCauses();
        platform::warn("Could not write /h/b: " + cause);
        platform::showDiagnostics(true);
        standardError = captured.text();
    }
    EXPECT_EQ(standardError,
              "warning: " + cause + "\nwarning: kept aside\nwarning: Could not write /h/b: " + cause + "\n");
}

} // namespace
