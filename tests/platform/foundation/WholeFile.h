#pragma once

// A file's bytes, read in blocks: an istreambuf_iterator reads a character at a time, which in the
// sanitizer build made reading the homes the run tests compare a fifth of their time.

#include <fstream>
#include <sstream>
#include <string>

// Empty when the file cannot be read.
inline std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    return std::move(bytes).str();
}
