#pragma once

// Reads a decimal number the way std::from_chars does (general format), giving the very same
// double, only faster for the plain numbers recordings hold: digits that fit 64 bits and a
// power of ten within 27 are worked out exactly in extended precision; any other text, and the
// rare value that lands exactly halfway between two doubles there, goes to std::from_chars.

namespace platform {

// Returns the end of the number read from [first, last), or nullptr when no number starts at
// `first` or it is out of a double's range (as std::from_chars reports an error).
const char* scanDouble(const char* first, const char* last, double& value);

} // namespace platform
