#pragma once

// Which failed writes a program names itself as it ends (a run's day files, its settings, a mail):
// a failed write of such a file goes with the diagnostics rather than as a warning, so that it is
// said once, in the program's own error. FileIO's writers ask the rule; without one (nullptr)
// every failure is warned.
//
//   platform::setFailuresNamedAtEnd([](const std::string& path) { return path == settings; });
//   ... the run, then its error naming the settings file ...
//   platform::setFailuresNamedAtEnd(nullptr);

#include <functional>
#include <string>

namespace platform {

void setFailuresNamedAtEnd(std::function<bool(const std::string& path)> named);

} // namespace platform
