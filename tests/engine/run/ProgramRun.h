#pragma once

// Running a built program as a child process, as a user runs it: what it said and how it ended.

#include "tests/engine/run/FileFlags.h"

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a child: becomes the program arguments[0] with its arguments.
[[noreturn]] inline void execute(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}
