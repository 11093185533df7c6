#pragma once

// Small text helpers for header fields and URL parts, shared inside platform/net.

#include <string>

namespace platform::net_detail {

// Without leading and trailing blanks, tabs and line ends.
std::string trimmed(const std::string& text);
std::string lowered(std::string text);
bool equalsIgnoringCase(const std::string& a, const std::string& b);

} // namespace platform::net_detail
