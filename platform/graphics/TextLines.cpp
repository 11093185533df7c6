#include "platform/graphics/TextLines.h"

#include "platform/foundation/Unicode.h"

namespace platform {

bool isASCII(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string validUTF8(std::string_view s) {
    // Decoding turns each malformed byte (overlong forms, surrogates and code points past the last
    // plane included) into U+FFFD; encoding again gives the text back valid.
    std::string out = isValidUtf8(s) ? std::string(s) : utf16ToUtf8(utf8ToUtf16(s));
    for (size_t nul = out.find('\0'); nul != std::string::npos; nul = out.find('\0', nul))
        out.replace(nul, 1, "\xEF\xBF\xBD");
    return out;
}

std::string storableText(std::string_view typed) {
    const std::string text = validUTF8(typed);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += "\xEF\xBF\xBD";
        } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        lines.push_back(isASCII(line) ? std::string(line) : validUTF8(line));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace platform
