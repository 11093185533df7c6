#pragma once

// The zip component's remaining byte-buffer, file-handle and file-manager helpers: booleans and
// single integers as little-endian bytes, checked reads at a caller's offset, a file's CRC-32
// read in blocks (cancellable), a writing handle that creates its file, and the attributes the
// archive records of an item.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/zip/ZPInvoker.h"

#include <cstdint>
#include <optional>
#include <string>

void zp_appendLittleBool(platform::Data& data, bool value);
platform::Data zp_dataWithLittleInt16(uint32_t value);
platform::Data zp_dataWithLittleInt32(uint32_t value);
platform::Data zp_dataWithLittleInt64(uint64_t value);

// Reads at `offset` and advances it; a read that would pass the end gives nothing and leaves
// the offset where it was.
std::optional<uint16_t> zp_hostInt16OffsetBy(const platform::Data& data, size_t& offset);
std::optional<uint32_t> zp_hostInt32OffsetBy(const platform::Data& data, size_t& offset);
std::optional<uint64_t> zp_hostInt64OffsetBy(const platform::Data& data, size_t& offset);
// A 32-bit value; true when it is not 0.
std::optional<bool> zp_hostBoolOffsetBy(const platform::Data& data, size_t& offset);

// When nothing is at the path: creates its parent folders and an empty file; then opens the file
// for writing. The caller owns (and closes) the descriptor.
platform::Expected<int> zp_newFileHandleForWritingAtPath(const std::string& path);

// CRC-32 of a file read in blocks of 1 MiB (a leading "~" is the home folder); 0 when the path
// is missing, is a folder or cannot be read, or when the invoker cancels after a block. Sleeps
// the given seconds after each block.
uint32_t zp_crcForPath(const std::string& path, const ZPInvoker* invoker = nullptr,
                       double throttleThreadSleepTime = 0.0);

// The item itself (a link, not its target): type and permission bits for the archive.
uint32_t zp_externalFileAttributesAtPath(const std::string& path);
std::optional<uint32_t> zp_posixPermissionsAtPath(const std::string& path);
std::optional<platform::Date> zp_modificationDateForPath(const std::string& path);
std::optional<uint64_t> zp_dataSizeAtFilePath(const std::string& path);
// Links followed.
bool zp_isDirAtPath(const std::string& path);
bool zp_isSymLinkAtPath(const std::string& path);
