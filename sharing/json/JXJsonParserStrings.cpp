/*
 * Reads the inside of a JSON string after its opening quote, and holds the UTF-8 check that the
 * whole text passes before scanning starts. Because of that check, scanRestOfString can copy plain
 * runs as they are and stop only for a quote, a backslash or a control byte. Unicode escapes go
 * down through scanUnicodeChar and scanHexQuad and come back as UTF-8 bytes; a bad hex digit adds
 * an error at each of these levels.
 */
#include "sharing/json/JXJsonCharacters.h"
#include "sharing/json/JXJsonParser.h"

#include <cstdio>

namespace {

// Surrogates must be sorted out before the call. For 0x20AC the three-byte branch gives E2 82 AC:
// the top 4 bits, the middle 6 and the low 6.
void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The format must hold exactly one conversion for an unsigned value; a message over 63 characters
// would be cut short.
std::string hexMessage(const char* format, unsigned byte) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, byte);
    return buffer;
}

// The character that a one-letter escape stands for; NUL for a letter outside the list.
char decodeEscape(char letter) {
    switch (letter) {
    case '"':
    case '/':
    case '\\':
        return letter;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return '\0';
    }
}

int hexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace

bool JXJsonParser::scanRestOfString(std::string& string) {
    for (;;) {
        const char* run = c;
        c = json::findStringStop(c, m_end);
        string.append(run, static_cast<size_t>(c - run));

        if (!atEnd() && *c == '"') {
            ++c;
            return true;
        }
        if (atEnd() || *c != '\\') {
            // The end of the text counts as a NUL byte.
            unsigned byte = atEnd() ? 0 : static_cast<unsigned char>(*c);
            addErrorWithCode(5, hexMessage("Unescaped control character '0x%x'", byte));
            return false;
        }
        ++c;
        // Kept apart from decodeEscape, whose NUL result means failure, while the escape u0000 is
        // allowed and puts a NUL byte into the string.
        if (!atEnd() && *c == 'u') {
            ++c;
            if (!scanUnicodeChar(string)) {
                addErrorWithCode(6, "Broken unicode character");
                return false;
            }
        } else {
            // The end of the text reads as a NUL byte, which is no escape letter.
            char escape = atEnd() ? '\0' : *c;
            char decoded = decodeEscape(escape);
            if (decoded == '\0') {
                addErrorWithCode(
                    8, hexMessage("Illegal escape sequence '0x%x'", static_cast<unsigned char>(escape)));
                return false;
            }
            string += decoded;
            ++c;
        }
        // Reached only after an escape. Text that stops in a plain run, such as "ab without its
        // closing quote, has already failed above with code 5 and 0x0.
        if (atEnd()) {
            addErrorWithCode(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

bool JXJsonParser::scanUnicodeChar(std::string& string) {
    uint32_t unit;
    if (!scanHexQuad(unit)) {
        addErrorWithCode(6, "Missing hex quad");
        return false;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        uint32_t low;
        bool escaped = m_end - c >= 2 && c[0] == '\\' && c[1] == 'u';
        if (escaped)
            c += 2;
        // low is set only if scanHexQuad runs, and the order of this test makes sure of that
        // before low is read below.
        if (!escaped || !scanHexQuad(low)) {
            addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            addErrorWithCode(6, "Invalid low surrogate char");
            return false;
        }
        // Each half carries 10 bits. D83D DE00 gives 0x3D shifted to 0xF400, plus 0x200, plus
        // 0x10000, which is 0x1F600.
        appendUtf8(string, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        addErrorWithCode(6, "Invalid high character in surrogate pair");
        return false;
    }
    appendUtf8(string, unit);
    return true;
}

// Takes exactly four digits of either case, so unit is at most 0xFFFF. For 20AC it runs through 2,
// 32, 522 and 8364.
bool JXJsonParser::scanHexQuad(uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = atEnd() ? -1 : hexDigitValue(*c);
        if (digit < 0) {
            addErrorWithCode(6, "Missing hex digit in quad");
            return false;
        }
        ++c;
        unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool JXJsonParser::isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        // Most JSON is ASCII: skip it eight bytes at a time.
        if (end - p >= 8) {
            uint64_t bytes;
            // Copied out because p may be unaligned. A block with any high bit set falls through
            // to the steps below, which take one character.
            std::memcpy(&bytes, p, 8);
            if ((bytes & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        // C0 and C1 are left out because they could only start overlong forms. The narrower
        // second-byte ranges do the rest: E0 and F0 exclude overlong forms, ED the surrogates, F4
        // what lies above U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so a character cut off by the end of the text is refused
        // before its missing bytes are read.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}
