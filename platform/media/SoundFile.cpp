#include "platform/media/SoundFile.h"

#include <cerrno>
#include <filesystem>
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

Expected<void> open(const std::string& path, SndFile& sound) {
    if (path.empty())
        return Error{ENOENT, "no sound file given (empty path)"};
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return Error{ENOENT, "the sound file \"" + path + "\" does not exist"};
    sound.file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!sound.file)
        return Error{EIO, "the sound file \"" + path + "\" cannot be read: " + sf_strerror(nullptr)};
    if (sound.info.samplerate <= 0 || sound.info.channels <= 0)
        return Error{EIO, "the sound file \"" + path + "\" has no usable format"};
    return {};
}

} // namespace

Expected<SoundInfo> readSoundInfo(const std::string& path) {
    SndFile sound;
    if (auto opened = open(path, sound); !opened)
        return opened.error();
    return SoundInfo{double(sound.info.samplerate), int64_t(sound.info.frames), sound.info.channels};
}

Expected<MonoSound> readMonoSound(const std::string& path) {
    SndFile sound;
    if (auto opened = open(path, sound); !opened)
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
