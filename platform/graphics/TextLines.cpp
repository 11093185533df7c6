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

namespace {

// The noncharacters: U+FDD0 to U+FDEF, and the last two code points of every plane. Valid UTF-8,
// but cairo refuses them as it refuses malformed bytes, and its context stays broken after.
bool isNoncharacterAt(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (byte(0) == 0xEF && i + 2 < s.size())
        return (byte(1) == 0xB7 && byte(2) >= 0x90 && byte(2) <= 0xAF) ||
               (byte(1) == 0xBF && (byte(2) & 0xFE) == 0xBE);
    if (byte(0) >= 0xF0 && i + 3 < s.size())
        return (byte(1) & 0x0F) == 0x0F && byte(2) == 0xBF && (byte(3) & 0xFE) == 0xBE;
    return false;
}

// Valid UTF-8 that cairo also takes: each noncharacter becomes U+FFFD.
std::string drawableUTF8(std::string_view line) {
    std::string text = validUTF8(line);
    for (size_t i = 0; i < text.size(); ++i) {
        if (isNoncharacterAt(text, i))
            text.replace(i, static_cast<unsigned char>(text[i]) >= 0xF0 ? 4 : 3, "\xEF\xBF\xBD");
    }
    return text;
}

} // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        lines.push_back(isASCII(line) ? std::string(line) : drawableUTF8(line));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace platform
