#pragma once

// Outside text (a file name, a script's words, typed text) as a message or a dump shows it on a
// terminal: control bytes (an escape sequence, a bell, a carriage return), bytes that are not
// UTF-8, invisible byte-order marks and the invisible format characters (zero-width spaces,
// direction marks and overrides, line separators) are shown as \xNN, not acted on or lost. Line
// breaks stay.

#include <string>
#include <string_view>

namespace platform {

std::string printable(std::string_view text);

} // namespace platform
