#pragma once

// Names for return addresses in the running program, from its own full symbol table, so that a
// crash notice names file-local functions too, not only those the program exports.
//
//   crnotifier::prepareProgramSymbols();                  // once, outside any handler
//   crnotifier::writeStackLines(fd, frames, count);       // in a signal handler
//   auto lines = crnotifier::stackLines(frames, count);  // elsewhere
//
// Lines have the C library's shape, "/path/program(_ZN1X1yEv+0x1a)[0x4005d1]"; a frame outside
// the program, or in a part of it that no symbol covers, is named as the C library names it.

#include <cstddef>
#include <string>
#include <vector>

namespace crnotifier {

// Maps the program's symbol table and notes where the program lies in memory. Safe to call again;
// the first call does the work. Without a table (a stripped program) nothing changes.
void prepareProgramSymbols();

// Writes one line per frame. Async-signal-safe once prepareProgramSymbols() has run; frames
// outside the program are named by the C library's backtrace_symbols_fd, as before.
void writeStackLines(int fd, void* const* frames, int count);

// The same lines as strings, without their line breaks, for code that may allocate.
std::vector<std::string> stackLines(void* const* frames, int count);

} // namespace crnotifier
