#pragma once

// The Body tab's texts are keys of the resource bundle's strings table (empty default: a missing
// key shows as itself). Formats from the table go through the checked formatter, so a translated
// text with a wrong placeholder prints a marker rather than reading memory.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"

#include <string>
#include <string_view>

inline std::string bodyText(std::string_view key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// The key's text used as a format, numbers in the user's locale.
template <typename... Args> std::string bodyFormat(std::string_view key, const Args&... args) {
    return platform::localizedFormat(bodyText(key), args...);
}
