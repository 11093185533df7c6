#pragma once

// A text made safe to stand in markup, as element content or as a double-quoted attribute value.

#include <string>
#include <string_view>

namespace platform {

enum class Apostrophe { Keep, Escape };

// Escapes & < > and " as entities; ' too (as &#39;) when asked, for single-quoted HTML attributes.
std::string escapeMarkup(std::string_view text, Apostrophe apostrophe = Apostrophe::Keep);

} // namespace platform
