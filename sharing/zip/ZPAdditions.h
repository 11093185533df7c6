#pragma once

// Byte, date, text and file-attribute helpers shared by the zip records and archives. Integers are
// little-endian on disk, as the zip format requires, whatever the host order. Reading goes through
// ZPByteCursor, which checks every field against the end of the data.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

void zp_appendLittleInt16(platform::Data& data, uint32_t value);
void zp_appendLittleInt32(platform::Data& data, uint32_t value);
void zp_appendLittleInt64(platform::Data& data, uint64_t value);
void zp_appendBytes(platform::Data& data, std::string_view bytes);

// Unicode normalisation form C, so that a name typed with a combining accent and one typed
// precomposed are one name in the archive. Invalid UTF-8 comes back unchanged.
std::string zp_precomposed(std::string_view utf8);
void zp_appendPrecomposedUTF8String(platform::Data& data, std::string_view utf8);
uint32_t zp_precomposedUTF8Length(std::string_view utf8);

// Strict UTF-8 with at least one byte outside ASCII: a name that needs the "UTF-8" flag so that
// readers do not take it for the old DOS code page.
bool zp_needsUTF8Flag(std::string_view name);

// Names read from an archive: UTF-8 when valid, else every byte of 0x80 or more becomes '?'.
std::string zp_decodeName(const uint8_t* bytes, size_t length);
// The `length` bytes at `offset` decoded as a name is (above), and `offset` moved past them; no
// string for a length of 0 or for bytes that are not all in the data.
std::optional<std::string> zp_stringOffsetBy(const platform::Data& data, size_t& offset, size_t length);

uint32_t zp_crc32(const uint8_t* bytes, size_t length, uint32_t start = 0);
inline uint32_t zp_crc32(const platform::Data& data, uint32_t start = 0) {
    return zp_crc32(data.data(), data.size(), start);
}

// Raw deflate (no zlib header) at level 9, window bits -15, memory level 8, in one pass.
std::optional<platform::Data> zp_deflate(const platform::Data& data);
// Raw inflate; nothing unless the stream ends properly within `limit` output bytes, so a
// declared size bounds what a hostile stream can make us allocate.
std::optional<platform::Data> zp_inflate(const uint8_t* bytes, size_t length, uint64_t limit);

// The platform clock's time, for the date of a record made from nothing.
platform::Date zp_currentDate();

// MS-DOS date and time in local time (the process zone): date in the high 16 bits, time in the
// low 16 bits, seconds halved.
uint32_t zp_dosDate(platform::Date date);
platform::Date zp_dateWithDosDate(uint32_t dos);

// Positional reads and writes of a whole range, retried when interrupted or short.
bool zp_readFully(int fd, uint64_t offset, uint8_t* bytes, size_t length);
bool zp_writeFully(int fd, uint64_t offset, const uint8_t* bytes, size_t length);

// UNIX type and permission bits in the high half, 0x4000 in the low half.
uint32_t zp_externalFileAttributes(mode_t mode);

// The first path component is "__MACOSX".
bool zp_isResourceForkPath(std::string_view path);
