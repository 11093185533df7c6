/*
 * Escapes in a single pass over the input, so the ampersand of an entity just written is not
 * escaped again: "<" gives "&lt;", while an input that already reads "&lt;" gives "&amp;lt;".
 */
#include "platform/foundation/MarkupEscape.h"

namespace platform {

std::string escapeMarkup(std::string_view text, Apostrophe apostrophe) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            if (apostrophe == Apostrophe::Escape)
                out += "&#39;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace platform
