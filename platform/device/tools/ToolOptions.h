#pragma once

// What every tool answers the same way: --help prints its usage on standard output and
// --version its name and the application's version; both end the program with status 0.
// Usage errors print the usage on standard error and end it with status 2.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#ifndef ZZ_VERSION
#define ZZ_VERSION "0"
#endif

namespace platform {

inline std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", name, ZZ_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

inline int usageError(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

// The usage, then what was wrong on the last line, where a reader looks.
inline int usageError(const char* usage, const char* tool, const std::string& why) {
    std::fputs(usage, stderr);
    std::fprintf(stderr, "%s: error: %s\n", tool, why.c_str());
    return 2;
}

} // namespace platform
