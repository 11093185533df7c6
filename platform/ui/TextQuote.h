#pragma once

#include <string>
#include <string_view>

namespace platform {

// A text in double quotes for the text dump, with quotes, backslashes and line breaks escaped so
// that every view stays on one line.
inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

} // namespace platform
