#pragma once

// Whole-file reading and atomic writing. Every file that holds user data is written through
// writeFileAtomically: the bytes go to a temporary file beside the target, are flushed to disk,
// and the temporary file is renamed over the target, so a reader sees the old file or the new
// one, never a torn one. Failures come back as errors (and are logged); nothing fails silently.
//
// Rewriting a file with the bytes this process last wrote to it writes nothing, as long as the
// file is still the one it wrote (same inode, size and modification time): the periodic saves of
// settings and days that did not change then cost a comparison, not a flush to disk. (Files over
// 8 MB, such as exports, are always written.)

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace platform {

Expected<Data> readFile(const std::string& path);

// Writes with owner-only permissions (0600) unless the target exists, whose mode is kept.
Expected<void> writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size);
Expected<void> writeFileAtomically(const std::string& path, const Data& bytes);
Expected<void> writeFileAtomically(const std::string& path, std::string_view text);

// How many times writeFileAtomically has replaced a file in this process; tests read it to see
// whether a save wrote.
uint64_t atomicWriteCount();

} // namespace platform
