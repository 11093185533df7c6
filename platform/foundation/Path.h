#pragma once

// Path text helpers in the platform's style: paths are plain strings with "/" between
// components, and an extension is what follows the last "." of the last component (a leading
// dot, as in ".usageStored", starts a name rather than an extension).

#include <string>
#include <string_view>

namespace platform {

std::string lastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);
std::string appendingPathExtension(std::string_view path, std::string_view extension);

} // namespace platform
