/*
 * Runs shell commands for tests and returns their exit status with everything they print.
 * runPython saves its script to a temporary file and builds a quoted command line, and toolExists
 * and runPython both end in runCommand.
 */
#include "OutsideTool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {
// Inside single quotes the shell treats no character as special, so a quote has to close the
// string, add an escaped quote and reopen it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

bool toolExists(const std::string& name) {
    return runCommand("command -v " + shellQuoted(name)).status == 0;
}

std::optional<std::string> pythonPath() {
    if (::access("/usr/bin/python3", X_OK) == 0)
        return "/usr/bin/python3";
    if (toolExists("python3"))
        return "python3";
    return std::nullopt;
}

ToolResult runCommand(const std::string& command) {
    ToolResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // A shell ended by a signal has no exit code, so it gets the same -1 as a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ToolResult runPython(const std::string& script, const std::vector<std::string>& args) {
    auto python = pythonPath();
    if (!python)
        return {};
    const auto path =
        std::filesystem::temp_directory_path() / ("zz-check-" + std::to_string(::getpid()) + ".py");
    // The unnamed stream closes at the end of this statement, so the script is on disk before
    // Python starts.
    std::ofstream(path) << script;
    std::string command = shellQuoted(*python) + " " + shellQuoted(path.string());
    for (const auto& arg : args)
        command.append(1, ' ').append(shellQuoted(arg));
    ToolResult result = runCommand(command);
    std::filesystem::remove(path);
    return result;
}

} // namespace testing_support
