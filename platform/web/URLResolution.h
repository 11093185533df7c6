#pragma once

// URL references resolved against a base as RFC 3986 (section 5) says, and the scheme of a URL.

#include <string>
#include <string_view>

namespace platform {

// The lower-cased scheme ("http", "file"), or "" when the text has none.
std::string urlScheme(std::string_view url);
// The absolute URL that `reference` names when read on a page at `base`. With no usable base, a
// reference without a scheme stays as it is.
std::string resolveURL(std::string_view base, std::string_view reference);

} // namespace platform
