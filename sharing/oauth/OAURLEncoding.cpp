/*
 * Percent-encodes and decodes URL text byte by byte, and strips quotes or a query. Both encoders
 * share one loop and differ only in the bytes they keep; since neither keeps '%', decoding
 * reverses both. No state is held between calls.
 */
#include "sharing/oauth/OAURLEncoding.h"

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string percentEncoded(std::string_view text, bool (*keep)(unsigned char)) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned bytes keep both kHex indexes within 0 to 15: 0xE9 gives 14 and 9, so "%E9".
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

std::string encodedURLParameterString(std::string_view text) {
    return percentEncoded(text, isUnreserved);
}

std::string encodedURLString(std::string_view text) {
    // Text already encoded is encoded again: "%20" becomes "%2520".
    static const std::string_view kAlsoKept = "!*'();:@$,/";
    return percentEncoded(text, [](unsigned char c) {
        return isUnreserved(c) || kAlsoKept.find(static_cast<char>(c)) != kAlsoKept.npos;
    });
}

std::string decodedURLString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A cut-off or non-hex escape, such as "%4" or "%zz", passes through unchanged, as does
        // '+'.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string removeQuotes(std::string_view text) {
    // The size check stops a lone quote from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::string URLStringWithoutQuery(std::string_view url) {
    // Without a '?', find returns npos and substr keeps everything.
    return std::string(url.substr(0, url.find('?')));
}
