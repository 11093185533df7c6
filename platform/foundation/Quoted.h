#pragma once

// A text in double quotes, with quotes, backslashes and line breaks escaped, so that it stays on
// one line: how descriptions of values and the screen's text dump print strings.

#include <string>
#include <string_view>

namespace platform {

std::string quoted(std::string_view text);

} // namespace platform
