#pragma once

// The device's music library: the audio files of one folder (the run option --music DIR), WAV,
// FLAC and Ogg as libsndfile reads them. A song's stable reference is its file name within the
// folder; its title, artist and album come from the file's tags, the title from the file name when
// the file has none. The folder is read on each items() call, in file-name order; files that are not
// sounds are logged and left out. Without a folder the library is empty.
//
// A song's artwork is the picture a FLAC file carries in its metadata (the front cover when it
// has several pictures, else the first); only PNG pictures are shown, and a song without one has
// no artwork (null). libsndfile reads no pictures, so the FLAC metadata blocks are read here,
// with every length checked against the file.
//
//   platform::MusicLibrary::setFolder("samples/music");
//   for (const auto& song : platform::MusicLibrary::items()) ...
//   auto song = platform::MusicLibrary::itemWithReference("intro.wav"); // std::nullopt when gone

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

struct MediaItem {
    std::string reference; // the file name within the library folder
    std::string path;
    std::string title;
    std::string artist;
    std::string album;
    double playbackDuration = 0.0; // seconds
    std::shared_ptr<const Image> artwork;

    // Two items are the same song when they reference the same library file.
    bool operator==(const MediaItem& other) const { return reference == other.reference; }
};

class MusicLibrary {
public:
    static void setFolder(std::string folder);
    static std::string folder();

    static std::vector<MediaItem> items();
    // Only a plain file name of the folder resolves: no separators, no "..".
    static std::optional<MediaItem> itemWithReference(const std::string& reference);

    // The picture bytes a FLAC file's metadata holds (see above), empty when it holds none or is
    // not a FLAC file; `mimeType` tells their kind.
    static std::vector<uint8_t> embeddedPicture(const std::string& path, std::string* mimeType = nullptr);
};

} // namespace platform
