/*
 * Quotes text in one pass: each quote or backslash gains a backslash, and a line break becomes the
 * two characters \n.
 */
#include "platform/foundation/Quoted.h"

namespace platform {

std::string quoted(std::string_view text) {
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
