/*
 * Converts between UTF-8 and UTF-16, composes accents and trims space. The hand-written converters
 * never fail: malformed input becomes U+FFFD, with decodeOne() and appendUtf8() as the shared
 * halves for reading and writing one code point. Composition goes through ICU instead and hands
 * back its input unchanged when ICU reports an error.
 */
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; returns kReplacement (and advances by one) on a
// malformed sequence, and sets ok to false.
char32_t decodeOne(std::string_view text, size_t& i, bool& ok) {
    // Plain char may be signed, which would break the comparisons and shifts below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    // The smallest value that needs this length. Longer spellings of a smaller value are refused:
    // C0 80 decodes to 0, below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ok = false;
        ++i;
        return kReplacement;
    }
    if (text.size() - i < length) {
        ok = false;
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        // Only the lead byte is given up, so the next byte gets its own chance: E2 41 42 yields
        // U+FFFD, then A and B.
        if ((next & 0xC0) != 0x80) {
            ok = false;
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ok = false;
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

} // namespace

// Stops at the first malformed sequence; empty text is valid.
bool isValidUtf8(std::string_view text) {
    bool ok = true;
    for (size_t i = 0; i < text.size() && ok;)
        decodeOne(text, i, ok);
    return ok;
}

// Surrogates and values past U+10FFFF have no UTF-8 form and are written as U+FFFD. Each trailing
// byte carries six bits, so U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes.
    out.reserve(text.size());
    bool ok = true;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = decodeOne(text, i, ok);
        if (cp >= 0x10000) {
            // The 20 bits left are split in two: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Steps over the low half, which has been used. An unpaired half falls through to
            // appendUtf8(), which replaces it.
            ++i;
            continue;
        }
        appendUtf8(out, unit);
    }
    return out;
}

namespace {
bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}
} // namespace

// Returns the text in NFC, so that "e" followed by U+0301 becomes the single U+00E9 and both
// spellings compare equal. ASCII is already in that form and skips ICU.
std::string precomposedString(std::string_view utf8) {
    if (isAscii(utf8))
        return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // ICU takes its lengths as int32_t, so longer text is returned as it came.
    if (U_FAILURE(status) || utf8.size() > INT32_MAX / 2)
        return std::string(utf8);
    std::u16string wide(utf8.size() + 1, u'\0');
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    // Composition never lengthens a string beyond a few code units per character; size generously.
    std::u16string composed(static_cast<size_t>(wideLength) * 3 + 4, u'\0');
    int32_t composedLength = unorm2_normalize(nfc, wide.data(), wideLength, composed.data(),
                                              static_cast<int32_t>(composed.size()), &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    // A UTF-16 unit needs at most three bytes, as a pair takes four for its two units; the extra
    // byte leaves room for a terminator.
    std::string out(static_cast<size_t>(composedLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, composed.data(), composedLength,
                &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    out.resize(static_cast<size_t>(outLength));
    return out;
}

bool isWhitespaceOrNewline(char32_t codePoint) {
    // Tab to carriage return and U+0085 are control characters to Unicode, so the category test
    // below would miss them. That test does accept the no-break space.
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85)
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(codePoint));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Notes where the first kept character starts and where the last one ends, so inner space
// survives: " a b " gives first 1 and last 4, hence "a b". Malformed bytes are kept. With nothing
// to keep, first stays at the size and last at 0, and the result is empty.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8) {
    size_t first = utf8.size();
    size_t last = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        bool ok = true;
        if (!isWhitespaceOrNewline(decodeOne(utf8, i, ok)) || !ok) {
            first = std::min(first, at);
            last = i;
        }
    }
    return first < last ? std::string(utf8.substr(first, last - first)) : std::string();
}

} // namespace platform
