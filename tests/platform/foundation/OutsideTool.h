#pragma once

// Runs an outside tool (Python, xmllint) from a test so it can check the files we write.

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ToolResult {
    int status = -1;
    std::string output; // standard output and error together
};

// The Python interpreter to use: /usr/bin/python3 when present, else python3 from PATH; nothing
// when neither exists (tests then skip).
std::optional<std::string> pythonPath();
bool toolExists(const std::string& name);

// Runs the script with the arguments (each quoted for the shell).
ToolResult runPython(const std::string& script, const std::vector<std::string>& args);
ToolResult runCommand(const std::string& command);

} // namespace testing_support
