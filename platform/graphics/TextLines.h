#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Cairo gives up on malformed UTF-8 and its context stays broken for every later text, so text
// from outside (a page, a file name, a reply) is made valid first: each bad byte becomes U+FFFD,
// as do overlong forms, surrogates, code points past the last plane and NUL.
std::string validUTF8(std::string_view text);
bool isASCII(std::string_view text);
// Text every stored format carries (keyed archives and XML property lists): validUTF8, and U+FFFD
// in place of each C0 control but tab, line feed and carriage return, and of U+FFFE and U+FFFF,
// which XML 1.0 has no way to write, even escaped.
std::string storableText(std::string_view text);

// Splits a text at '\n' into lines cairo can measure and draw: valid UTF-8 with U+FFFD in place of
// each noncharacter too; an empty text is one empty line, so it still takes a line's height.
std::vector<std::string> splitLines(std::string_view text);

} // namespace platform
