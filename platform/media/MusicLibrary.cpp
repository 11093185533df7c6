/*
 * Lists the music in one folder, reading the files afresh on every request; just the folder's name
 * is kept between calls. items() walks the folder and itemWithReference() looks up one file name,
 * and both build their entries with readItem(). That takes tags and length from libsndfile, and
 * the cover from embeddedPicture(), which reads the FLAC blocks itself. A file that cannot be
 * opened is left out, while a picture that cannot be used merely leaves its item without artwork.
 */
#include "platform/media/MusicLibrary.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sndfile.h>

namespace platform {

namespace {

// Guards g_folder alone. Readers copy the name through folder() and do their file work unlocked,
// so a change of folder does not affect a listing under way.
std::mutex g_mutex;
std::string g_folder;

bool isMusicFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lower-cased so that "SONG.WAV" counts too. The lambda takes unsigned char because
    // std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".wav" || extension == ".flac" || extension == ".ogg" || extension == ".oga";
}

// A missing tag becomes an empty string. The text is copied because libsndfile owns it, so this
// has to run before sf_close().
std::string tag(SNDFILE* file, int which) {
    const char* text = sf_get_string(file, which);
    return text ? std::string(text) : std::string();
}

// FLAC metadata: "fLaC", then blocks of a one-byte header (last-block flag, type) and a 24-bit
// big-endian length. A PICTURE block (type 6) holds big-endian 32-bit fields: picture type, MIME
// length and text, description length and text, width, height, depth, colours, data length, data.
constexpr uint8_t kPictureBlock = 6;
constexpr uint32_t kFrontCover = 3;
// Far more than a cover needs; a larger picture is not read.
constexpr uint32_t kMostPictureBytes = 8u << 20;

// The bytes 00 01 2C give 300. Up to four bytes fit the result.
uint32_t bigEndian(const uint8_t* at, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

struct Picture {
    uint32_t type = 0;
    std::string mime;
    std::vector<uint8_t> data;
};

std::optional<Picture> parsePicture(const std::vector<uint8_t>& block) {
    // Never passes block.size(), because each step checks before it advances. That keeps
    // block.size() - at from wrapping, and comparing lengths with this remainder avoids an
    // overflow in at + length.
    size_t at = 0;
    auto field = [&](uint32_t& out) {
        if (block.size() - at < 4)
            return false;
        out = bigEndian(block.data() + at, 4);
        at += 4;
        return true;
    };
    auto skip = [&](uint32_t length, std::string* text) {
        if (block.size() - at < length)
            return false;
        if (text)
            text->assign(reinterpret_cast<const char*>(block.data() + at), length);
        at += length;
        return true;
    };
    Picture picture;
    uint32_t length = 0;
    uint32_t ignored = 0;
    // The fields are read strictly left to right, and length is reused: first for the MIME text,
    // then for the description, which is passed over.
    if (!field(picture.type) || !field(length) || !skip(length, &picture.mime) || !field(length) ||
        !skip(length, nullptr))
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (!field(ignored))
            return std::nullopt;
    // A data length beyond the end of the block rejects the whole picture; bytes left over after
    // the data are ignored.
    if (!field(length) || block.size() - at < length)
        return std::nullopt;
    picture.data.assign(block.begin() + std::ptrdiff_t(at), block.begin() + std::ptrdiff_t(at + length));
    return picture;
}

std::shared_ptr<const Image> artworkOf(const std::filesystem::path& path) {
    std::string mime;
    std::vector<uint8_t> bytes = MusicLibrary::embeddedPicture(path.string(), &mime);
    if (bytes.empty())
        return nullptr;
    if (mime != "image/png") {
        log("MusicLibrary: the picture in " + path.string() + " is " + mime + ", which is not shown");
        return nullptr;
    }
    auto image =
        Image::fromPNGData(std::string(bytes.begin(), bytes.end()), path.filename().string() + " artwork");
    if (!image) {
        log("MusicLibrary: " + image.error().message);
        return nullptr;
    }
    return *image;
}

std::optional<MediaItem> readItem(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With no file open, sf_strerror(nullptr) describes the last failed sf_open().
        warn("MusicLibrary: leaving out " + path.string() + ": " + sf_strerror(nullptr));
        return std::nullopt;
    }
    MediaItem item;
    item.reference = path.filename().string();
    item.path = path.string();
    item.title = tag(file, SF_STR_TITLE);
    item.artist = tag(file, SF_STR_ARTIST);
    item.album = tag(file, SF_STR_ALBUM);
    // An untitled "song.flac" is shown as "song"; artist and album simply stay empty.
    if (item.title.empty())
        item.title = path.stem().string();
    // 441000 frames at 44100 Hz make 10 seconds; a rate of 0 gives 0 instead of a division by
    // zero.
    item.playbackDuration = info.samplerate > 0 ? double(info.frames) / double(info.samplerate) : 0.0;
    sf_close(file);
    item.artwork = artworkOf(path);
    return item;
}

// A reference must name an entry directly in the folder. A slash could lead elsewhere, as in
// "../a.wav", and a leading one would make the path join discard the folder altogether. A NUL
// would cut the name short in system calls.
bool isPlainName(const std::string& reference) {
    return !reference.empty() && reference != "." && reference != ".." &&
           reference.find('/') == std::string::npos && reference.find('\0') == std::string::npos;
}

} // namespace

void MusicLibrary::setFolder(std::string folder) {
    std::lock_guard lock(g_mutex);
    g_folder = std::move(folder);
}

std::string MusicLibrary::folder() {
    std::lock_guard lock(g_mutex);
    return g_folder;
}

std::vector<MediaItem> MusicLibrary::items() {
    const std::string root = folder();
    std::vector<MediaItem> found;
    if (root.empty())
        return found;
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    // The error_code forms report failure without throwing. An error in advancing ends the walk
    // with a warning, and the files found up to then are still listed.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isMusicFile(it->path()))
            paths.push_back(it->path());
    }
    if (error)
        warn("MusicLibrary: cannot read the folder " + root + ": " + error.message());
    // Directory order is unspecified; sorting gives the same list each time for the same files.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        if (auto item = readItem(path))
            found.push_back(std::move(*item));
    }
    return found;
}

std::optional<MediaItem> MusicLibrary::itemWithReference(const std::string& reference) {
    const std::string root = folder();
    if (root.empty() || !isPlainName(reference))
        return std::nullopt;
    const std::filesystem::path path = std::filesystem::path(root) / reference;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !isMusicFile(path))
        return std::nullopt;
    return readItem(path);
}

// Returns no bytes for a file that does not begin as FLAC or has no usable picture. mimeType may
// be null, and is written only when a picture is found.
std::vector<uint8_t> MusicLibrary::embeddedPicture(const std::string& path, std::string* mimeType) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4) || std::string(magic, 4) != "fLaC")
        return {};
    std::optional<Picture> chosen;
    for (bool last = false; !last;) {
        uint8_t header[4] = {};
        if (!in.read(reinterpret_cast<char*>(header), 4))
            break;
        // A header byte of 0x86 means the last block, of type 6.
        last = (header[0] & 0x80) != 0;
        const uint8_t type = header[0] & 0x7F;
        const uint32_t length = bigEndian(header + 1, 3);
        // The extra 4096 bytes leave room for the fields and texts around the image data. Seeking
        // beyond the end is harmless here, as the next header read then fails and ends the loop.
        if (type != kPictureBlock || length > kMostPictureBytes + 4096) {
            in.seekg(length, std::ios::cur);
            continue;
        }
        std::vector<uint8_t> block(length);
        // A file that breaks off inside a block still yields a picture chosen earlier.
        if (!in.read(reinterpret_cast<char*>(block.data()), std::streamsize(length)))
            break;
        auto picture = parsePicture(block);
        // The block has been read in full, so the stream already stands at the next header.
        if (!picture) {
            log("MusicLibrary: a damaged picture block in " + path + " is skipped");
            continue;
        }
        // The first picture holds until a front cover turns up, and the first front cover is
        // final: of types 4, 3, 3 the second is taken.
        if (!chosen || (chosen->type != kFrontCover && picture->type == kFrontCover))
            chosen = std::move(picture);
    }
    if (!chosen)
        return {};
    if (mimeType)
        *mimeType = chosen->mime;
    return std::move(chosen->data);
}

} // namespace platform
