/*
 * Picks the XML or binary reader or writer for a property list and adds file access and logging
 * around it. Both the in-memory and the file reading go through parse, which detects the format
 * but logs nothing, so each caller logs a failure in its own words. Errors pass back as values,
 * and the file functions put the path in front of a parsing or serializing message.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/XmlPropertyList.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

Expected<Value> parse(const uint8_t* bytes, size_t size, uint64_t innerArrayLimit) {
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0)
        return readBinaryPropertyList(bytes, size, innerArrayLimit);
    // The byte-order mark and white space are skipped just to find the first "<"; the XML reader
    // still receives the bytes from the start.
    size_t i = 0;
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i < size && bytes[i] == '<')
        return readXmlPropertyList(bytes, size);
    return Error{EINVAL,
                 size == 0 ? "empty property list" : "not a property list (neither XML nor bplist00)"};
}

} // namespace

Expected<Value> parsePropertyList(const uint8_t* bytes, size_t size, uint64_t innerArrayLimit) {
    auto value = parse(bytes, size, innerArrayLimit);
    // A diagnostic: the caller knows which file it was and warns, once, naming it.
    if (!value)
        log("Could not parse property list: " + value.error().message);
    return value;
}

Expected<Value> parsePropertyList(const Data& bytes) {
    return parsePropertyList(bytes.data(), bytes.size());
}

Expected<Value> readPropertyListFile(const std::string& path) {
    auto bytes = readFile(path, kLargestPropertyListFile);
    if (!bytes)
        return bytes.error();
    // Calls parse rather than parsePropertyList, which would log the same failure a second time
    // without the path.
    auto value = parse(bytes->data(), bytes->size(), kAnyArrayLength);
    if (!value) {
        log("Could not read property list " + path + ": " + value.error().message);
        return Error{value.error().code, path + ": " + value.error().message};
    }
    return value;
}

Expected<Data> serializePropertyList(const Value& value, PropertyListFormat format) {
    auto bytes =
        format == PropertyListFormat::Xml ? writeXmlPropertyList(value) : writeBinaryPropertyList(value);
    if (!bytes)
        warn("Could not write property list: " + bytes.error().message);
    return bytes;
}

Expected<void> writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format) {
    auto bytes = serializePropertyList(value, format);
    // A value that cannot be serialized returns here, before the file at path is touched.
    if (!bytes)
        return Error{bytes.error().code, path + ": " + bytes.error().message};
    return writeFileAtomically(path, std::move(*bytes));
}

} // namespace platform
