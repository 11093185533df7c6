#pragma once

// The journal of a run: while it is open, every path the file layer (writeFileAtomically, the
// FileManager) is about to write, replace, remove or move is noted, made absolute, so that a
// failed run can undo exactly what it changed and leave alone what other programs wrote
// meanwhile. Writers that go around the file layer (a log appended in place) note their paths
// themselves.
//
//   platform::openJournal(); ... the run ...; auto changed = platform::closeJournal();

#include <string>
#include <vector>

namespace platform {

void openJournal();
void noteChange(const std::string& path);
// The paths noted since openJournal(), each once, in the order first noted; the journal closes.
// Waits for the deferred writes first: they are the run's too.
std::vector<std::string> closeJournal();

} // namespace platform
