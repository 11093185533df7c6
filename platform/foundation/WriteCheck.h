#pragma once

// The check every writer of the home passes before it changes a file or makes a folder: the
// program that holds the home (a run) says whether the folder is still the one it opened and
// locked, and locks a folder the first time anything is written in it, a folder made meanwhile
// included. Without a check set (tests of the file layer, the tools) every write may go on.
//
//   platform::setWriteCheck([&](const std::string& folder) { return home.checkWrite(folder); });
//   ... if (auto allowed = platform::checkWrite(folderOf(path)); !allowed) return allowed.error();

#include "platform/foundation/Expected.h"

#include <functional>
#include <string>

namespace platform {

using WriteCheck = std::function<Expected<void>(const std::string& folder)>;

// Replaces the check (an empty one removes it). Calls are made one at a time, from any thread.
void setWriteCheck(WriteCheck check);
// Whether a file may be made, replaced or removed in `folder` (or `folder` itself, just made,
// written in); the error says why not.
Expected<void> checkWrite(const std::string& folder);

} // namespace platform
