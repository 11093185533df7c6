#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a text at '\n'; an empty text is one empty line, so it still takes a line's height.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace platform
