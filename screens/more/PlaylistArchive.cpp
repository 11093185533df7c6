/*
 * Stores a playlist as a binary property list and loads it back, with the same rules applied in
 * both directions. Reading goes from file checks through parsing to a check of each entry, and the
 * first failure ends the read with an error instead of a partial list. Writing checks the whole
 * list and the serialized size before it touches the file. Entries pass through one shared test
 * for a song reference, so the two sides agree on what a valid name is.
 */
#include "screens/more/PlaylistArchive.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Unicode.h"
#include "platform/graphics/TextLines.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace PlaylistArchive {

namespace {

// Errors found by the checks here carry EINVAL with the path in front of the reason; file system
// errors keep their own codes.
platform::Error invalid(const std::string& path, const std::string& why) {
    return platform::Error{EINVAL, path + ": " + why};
}

// A reference must be a single path component, so separators and the two dot names are refused.
// The length is counted in bytes, not characters, and an embedded NUL is refused because it would
// end the name early in a C string.
bool isReference(const std::string& text) {
    return !text.empty() && text.size() <= kMaxReferenceLength && text != "." && text != ".." &&
           text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

// A file name is bytes: one that is not UTF-8 (a Latin-1 name from another system) cannot be a
// string of the archive, so it is stored as its bytes.
std::optional<std::string> referenceIn(const platform::Value& entry) {
    std::string text;
    if (entry.isString())
        text = entry.asString();
    else if (entry.isData())
        text.assign(entry.asData().begin(), entry.asData().end());
    else
        return std::nullopt;
    // Both forms pass the same test, so storing a name as data does not get round the limits.
    if (!isReference(text))
        return std::nullopt;
    return text;
}

} // namespace

std::string path() {
    return platform::appendingPathComponent(platform::Home::documents(), "zirezudiz.player-archive");
}

platform::Expected<std::vector<std::string>> read(const std::string& path) {
    // Looked at directly, not through readFile: an autosave's write must be in place first.
    platform::settleWrites();
    // The status of the path itself is taken, without following a link, so a symbolic link is
    // refused below even when its target is a regular file.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return std::vector<std::string>{};
    if (status.type() != std::filesystem::file_type::regular)
        return invalid(path, "not a regular file");
    // The size is checked before the file is loaded, which bounds the memory used for it.
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return platform::Error{error.value(), path + ": " + error.message()};
    if (size > kMaxFileSize)
        return invalid(path, "larger than " + std::to_string(kMaxFileSize) + " bytes");
    auto bytes = platform::readFile(path);
    if (!bytes)
        return bytes.error();
    auto root = platform::parsePropertyList(*bytes);
    if (!root)
        return invalid(path, root.error().message);
    if (!root->isArray())
        return invalid(path, "the root is not a list of songs");
    const platform::Array& entries = root->asArray();
    if (entries.size() > kMaxSongs)
        return invalid(path, "more than " + std::to_string(kMaxSongs) + " songs");
    std::vector<std::string> references;
    references.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        auto reference = referenceIn(entries[i]);
        // One bad entry fails the whole read; the index in the message counts from 0.
        if (!reference)
            return invalid(path, "entry " + std::to_string(i) + " is not a song reference");
        references.push_back(std::move(*reference));
    }
    return references;
}

// Returns before the file is touched if any check fails, so a refused playlist leaves the previous
// file as it was.
platform::Expected<void> write(const std::string& path, const std::vector<std::string>& references) {
    if (references.empty())
        return invalid(path, "an empty playlist is stored as no file");
    if (references.size() > kMaxSongs)
        return invalid(path, "more than " + std::to_string(kMaxSongs) + " songs");
    platform::Array entries;
    entries.reserve(references.size());
    for (const auto& reference : references) {
        if (!isReference(reference))
            return invalid(path, "\"" + platform::validUTF8(reference) + "\" is not a song reference");
        if (platform::isValidUtf8(reference))
            entries.emplace_back(reference);
        else
            entries.emplace_back(platform::Data(reference.begin(), reference.end()));
    }
    auto bytes = platform::serializePropertyList(platform::Value(std::move(entries)),
                                                 platform::PropertyListFormat::Binary);
    if (!bytes)
        return bytes.error();
    // The count and length limits do not ensure this one: 10000 names of 1024 bytes come to about
    // 10 MB, while the reader stops at 1048576 bytes.
    if (bytes->size() > kMaxFileSize)
        return invalid(path, "the playlist is too large to store");
    return platform::writeFileAtomically(path, *bytes);
}

platform::Expected<void> erase(const std::string& path) {
    return platform::removeWrittenFile(path);
}

} // namespace PlaylistArchive
