#pragma once

// Runs a Python snippet with the system interpreter, as an outside reader of our files. The
// snippet gets its arguments in sys.argv[1:]; what it prints comes back.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct PythonResult {
    int status = -1;
    std::string output;
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline PythonResult runPython(const std::string& script, const std::vector<std::string>& arguments = {}) {
    std::string command = "/usr/bin/python3 -c " + shellQuoted(script);
    for (const auto& argument : arguments)
        command.append(1, ' ').append(shellQuoted(argument));
    command += " 2>&1";
    PythonResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), read);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
