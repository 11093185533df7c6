#pragma once

// The music tab's own playlist file, "zirezudiz.player-archive" in Documents: a binary property
// list whose root is an array of song references (file names in the device's music library), in
// playlist order, the same song possibly more than once. The reader accepts nothing else: a file
// larger than kMaxFileSize, a root that is not an array, more than kMaxSongs entries, or an entry
// that is not a non-empty name of at most kMaxReferenceLength bytes without "/" fails the whole
// read, so a damaged or foreign file never becomes a half playlist. A missing file reads as an
// empty list. A name is a string, or its bytes (data) when it is not UTF-8. Writing replaces the
// file atomically; an empty playlist is no file at all.

#include "platform/foundation/Expected.h"

#include <cstddef>
#include <string>
#include <vector>

namespace PlaylistArchive {

inline constexpr size_t kMaxFileSize = 1u << 20;
inline constexpr size_t kMaxSongs = 10000;
inline constexpr size_t kMaxReferenceLength = 1024;

std::string path();

platform::Expected<std::vector<std::string>> read(const std::string& path);
// An empty list is refused: the caller erases the file instead.
platform::Expected<void> write(const std::string& path, const std::vector<std::string>& references);
// A missing file is no error.
platform::Expected<void> erase(const std::string& path);

} // namespace PlaylistArchive
