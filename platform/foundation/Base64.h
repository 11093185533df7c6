#pragma once

// Base64 (RFC 4648, standard alphabet, with padding), as property lists store data.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string base64Encode(const Data& bytes);

// Whitespace is ignored (stored text is wrapped in lines); anything else outside the alphabet, or
// padding in the wrong place, gives nothing.
std::optional<Data> base64Decode(std::string_view text);

// The value (0-63) of one character of the alphabet, or -1 for any other character.
int base64Sextet(char c);

} // namespace platform
