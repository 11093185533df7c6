#pragma once

// Reads a strings table in the platform's text format:
//
//   /* Meter screen */
//   "meter__ START" = "Start";
//   "meter__ Slide back\nfor new lap" = "Slide back\nfor new lap";   // a line break in the key
//
// Keys and values are quoted (or plain words of letters, digits and "_.-/$:"); the escapes
// \" \\ \n \t \r and \Uxxxx (UTF-16, surrogate pairs joined) are understood. A file may be
// UTF-8 or UTF-16 with a byte-order mark. A malformed entry is logged with its line number and
// skipped; the entries after it still load. A later duplicate key replaces an earlier one.

#include <map>
#include <string>
#include <string_view>

namespace platform {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// `name` only labels the log lines.
StringsTable parseStringsTable(std::string_view bytes, std::string_view name);

} // namespace platform
