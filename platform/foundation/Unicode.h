#pragma once

// UTF-8 and UTF-16 conversions for the file formats that store text in either (property lists).
// Strings in Value are UTF-8; these helpers check and convert them without trusting the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// Appends one code point; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// Expects valid UTF-8 (check with isValidUtf8 first); anything else becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD, as a lenient reader of foreign files must do.
std::string utf16ToUtf8(std::u16string_view text);

// Canonical composition (NFC), as the platform's precomposed string mapping: names that differ
// only in how accents are encoded become one. Invalid UTF-8 comes back unchanged.
std::string precomposedString(std::string_view utf8);

// The platform's white space and newline set: the Unicode separators (categories Zs, Zl, Zp),
// tab, and the line breaks LF, VT, FF, CR and NEL.
bool isWhitespaceOrNewline(char32_t codePoint);
// The text without that set's characters at either end. Malformed bytes are kept, as text.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

} // namespace platform
