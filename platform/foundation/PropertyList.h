#pragma once

// Property-list files, in the platform's two formats: XML (the settings file) and binary
// ("bplist00", the container of keyed archives). Reading detects the format from the bytes.
//
//   auto settings = readPropertyListFile(path);           // Expected<Value>
//   if (!settings) ... settings.error().message ...        // already logged
//   writePropertyListFile(path, value, PropertyListFormat::Xml);
//
// Readers never trust their input: a missing, truncated or garbage file gives an Error that says
// why (and the reason is logged), never a crash. Null and Decimal values have no property-list
// form, and Uid values only a binary one; asking to write them gives an Error.
//
// XML is written as the platform writes it: tab indentation, reals in their shortest text that
// reads back bit-identical, dates as "2001-01-01T00:00:00Z" (whole seconds, as that form holds),
// data as base64. Binary output shares equal strings and numbers, as the platform's writer does.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class PropertyListFormat { Xml, Binary };

constexpr uint64_t kAnyArrayLength = UINT64_MAX;
// innerArrayLimit: see readBinaryPropertyList. XML has no shared entries, so its arrays cost their text
// and take no limit.
Expected<Value> parsePropertyList(const uint8_t* bytes, size_t size,
                                  uint64_t innerArrayLimit = kAnyArrayLength);
Expected<Value> parsePropertyList(const Data& bytes);
// A file larger than this is refused unread: no settings file or day comes near it, and a damaged one
// (a huge sparse file, a link to a device) must not fill the memory.
constexpr uint64_t kLargestPropertyListFile = uint64_t(32) << 20;
Expected<Value> readPropertyListFile(const std::string& path);

Expected<Data> serializePropertyList(const Value& value, PropertyListFormat format);
// Atomic: a reader sees the old file or the new one.
Expected<void> writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format);

} // namespace platform
