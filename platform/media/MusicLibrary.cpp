#include "platform/media/MusicLibrary.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sndfile.h>

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_folder;

bool isMusicFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".wav" || extension == ".flac" || extension == ".ogg" || extension == ".oga";
}

std::string tag(SNDFILE* file, int which) {
    const char* text = sf_get_string(file, which);
    return text ? std::string(text) : std::string();
}

std::optional<MediaItem> readItem(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        log("MusicLibrary: leaving out " + path.string() + ": " + sf_strerror(nullptr));
        return std::nullopt;
    }
    MediaItem item;
    item.reference = path.filename().string();
    item.path = path.string();
    item.title = tag(file, SF_STR_TITLE);
    item.artist = tag(file, SF_STR_ARTIST);
    item.album = tag(file, SF_STR_ALBUM);
    if (item.title.empty())
        item.title = path.stem().string();
    item.playbackDuration = info.samplerate > 0 ? double(info.frames) / double(info.samplerate) : 0.0;
    sf_close(file);
    return item;
}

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
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isMusicFile(it->path()))
            paths.push_back(it->path());
    }
    if (error)
        log("MusicLibrary: cannot read the folder " + root + ": " + error.message());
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

} // namespace platform
