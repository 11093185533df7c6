#include "platform/media/SoundFile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sndfile.h>

namespace platform {

namespace {

struct SndFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    ~SndFile() {
        if (file)
            sf_close(file);
    }
};

uint64_t wordAt(std::string_view bytes, size_t at, size_t size, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

// The samples a second a WAV or CAF header declares, read by hand: libsndfile refuses a rate it
// cannot hold with a message about its own internals, not the rate.
std::optional<double> declaredRate(const std::string& path) {
    std::string bytes(4096, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    const std::string_view head(bytes);
    if (head.size() >= 12 &&
        (head.starts_with("RIFF") || head.starts_with("RIFX") || head.starts_with("RF64")) &&
        head.substr(8, 4) == "WAVE") {
        const bool big = head.starts_with("RIFX");
        for (size_t at = 12; at + 16 <= head.size();) {
            const uint64_t size = wordAt(head, at + 4, 4, big);
            if (head.substr(at, 4) == "fmt ")
                return double(wordAt(head, at + 12, 4, big));
            at += 8 + size + (size & 1);
        }
    } else if (head.size() >= 32 && head.starts_with("caff") && head.substr(8, 4) == "desc") {
        const uint64_t pattern = wordAt(head, 20, 8, true);
        double rate = 0.0;
        static_assert(sizeof rate == sizeof pattern);
        std::memcpy(&rate, &pattern, sizeof rate);
        return rate;
    }
    return std::nullopt;
}

bool playableRate(double rate) {
    return std::isfinite(rate) && rate <= double(INT_MAX) && std::lrint(rate) >= 1;
}

std::string rateText(double rate) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, rate).ptr);
}

Expected<void> openSound(const std::string& path, SndFile& sound) {
    if (path.empty())
        return Error{ENOENT, "no sound file given (empty path)"};
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return Error{ENOENT, "the sound file \"" + path + "\" does not exist"};
    sound.file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (const auto rate = sound.file ? std::nullopt : declaredRate(path); rate && !playableRate(*rate))
        return Error{EINVAL, "the sound file \"" + path + "\" declares " + rateText(*rate) +
                                 " samples a second; a sound has from 1 to " + std::to_string(INT_MAX)};
    if (!sound.file)
        return Error{EIO, "the sound file \"" + path + "\" cannot be read: " + sf_strerror(nullptr)};
    if (sound.info.samplerate <= 0 || sound.info.channels <= 0)
        return Error{EIO, "the sound file \"" + path + "\" has no usable format"};
    return {};
}

} // namespace

Expected<SoundInfo> readSoundInfo(const std::string& path) {
    SndFile sound;
    if (auto opened = openSound(path, sound); !opened)
        return opened.error();
    return SoundInfo{double(sound.info.samplerate), int64_t(sound.info.frames), sound.info.channels};
}

Expected<MonoSound> readMonoSound(const std::string& path) {
    SndFile sound;
    if (auto opened = openSound(path, sound); !opened)
        return opened.error();
    const int channels = sound.info.channels;
    MonoSound mono;
    mono.sampleRate = double(sound.info.samplerate);
    mono.samples.reserve(size_t(sound.info.frames));
    std::vector<float> block(size_t(4096) * size_t(channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(sound.file, block.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += block[size_t(f) * size_t(channels) + size_t(c)];
            mono.samples.push_back(sum / float(channels));
        }
    }
    if (sf_error(sound.file) != SF_ERR_NO_ERROR)
        return Error{EIO, "the sound file \"" + path + "\" cannot be read: " + sf_strerror(sound.file)};
    return mono;
}

} // namespace platform
