#include "platform/media/Speaker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/media/SoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sndfile.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int64_t kBlockFrames = Speaker::kSampleRate;

struct State {
    std::mutex mutex;
    SNDFILE* file = nullptr;
    std::string path;
    // Written beside the file and renamed over it when closed: a run that fails leaves the file
    // that was there, and a name that is a hard link to another file leaves that file alone.
    std::string temporary;
    double openedAt = 0.0;
    std::vector<PlaybackRecord> records;
    float volume = 1.0f;
    // While open: the output volume from each moment on, the first at the opening.
    std::vector<std::pair<double, float>> volumes;
};

State& state() {
    static State s;
    return s;
}

int64_t frameAt(double seconds) {
    const double frames = std::round(seconds * Speaker::kSampleRate);
    return frames <= 0.0 ? 0 : frames >= 9.0e15 ? int64_t(9.0e15) : int64_t(frames);
}

// One playback placed on the speaker's timeline.
struct Placed {
    const PlaybackRecord* record;
    const MonoSound* sound;
    int64_t first; // first and past-the-last frame on the speaker
    int64_t last;
};

void mixInto(float* block, int64_t blockStart, int64_t blockEnd, const Placed& p) {
    const auto& samples = p.sound->samples;
    const double step = p.sound->sampleRate / Speaker::kSampleRate;
    const double size = double(samples.size());
    const float volume = p.record->volume;
    for (int64_t f = std::max(blockStart, p.first); f < std::min(blockEnd, p.last); ++f) {
        double position = p.record->offset * p.sound->sampleRate + double(f - p.first) * step;
        position = std::fmod(position, size);
        const size_t i = size_t(position);
        const double fraction = position - double(i);
        const float a = samples[i];
        const float b = samples[i + 1 < samples.size() ? i + 1 : 0];
        block[f - blockStart] += volume * float(a + (b - a) * fraction);
    }
}

// The output volume as frames of the file: from frame `first` on, `volume`.
struct VolumeStep {
    int64_t first;
    float volume;
};

void applyVolume(float* block, int64_t blockStart, int64_t blockEnd, const std::vector<VolumeStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const int64_t from = std::max(blockStart, steps[i].first);
        const int64_t to = std::min(blockEnd, i + 1 < steps.size() ? steps[i + 1].first : blockEnd);
        for (int64_t f = from; f < to; ++f)
            block[f - blockStart] *= steps[i].volume;
    }
}

} // namespace

Expected<void> Speaker::open(const std::string& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file)
        return Error{EBUSY, "the speaker is already open (writing \"" + s.path + "\")"};
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Through a link, as a shell's redirection writes: the link stays, its file is replaced.
    auto beside = createFileBeside(path);
    if (!beside)
        return Error{beside.error().code,
                     "cannot create the speaker file \"" + path + "\": " + beside.error().message};
    s.file = sf_open_fd(beside->fd, SFM_WRITE, &info, SF_TRUE);
    if (!s.file) {
        ::unlink(beside->temporary.c_str());
        return Error{EIO, "cannot create the speaker file \"" + path + "\": " + sf_strerror(nullptr)};
    }
    s.path = std::move(beside->target);
    s.temporary = std::move(beside->temporary);
    // The file is as long as the device ran: a date set forward or back neither pads nor empties it.
    s.openedAt = monotonicNow();
    s.records.clear();
    s.volumes.assign(1, {s.openedAt, s.volume});
    return {};
}

float Speaker::outputVolume() {
    std::lock_guard lock(state().mutex);
    return state().volume;
}

void Speaker::setOutputVolume(float volume) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (std::isnan(volume))
        return;
    s.volume = std::clamp(volume, 0.0f, 1.0f);
    if (s.file)
        s.volumes.emplace_back(monotonicNow(), s.volume);
}

bool Speaker::isOpen() {
    std::lock_guard lock(state().mutex);
    return state().file != nullptr;
}

void Speaker::played(const PlaybackRecord& record) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file)
        s.records.push_back(record);
}

void Speaker::cut(uint64_t id, double time) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto it = s.records.rbegin(); it != s.records.rend(); ++it) {
        if (it->id == id) {
            it->end = std::min(it->end, time);
            return;
        }
    }
}

Expected<void> Speaker::close() {
    State& s = state();
    SNDFILE* file;
    std::string path;
    std::string temporary;
    double openedAt;
    std::vector<PlaybackRecord> records;
    std::vector<std::pair<double, float>> volumes;
    {
        std::lock_guard lock(s.mutex);
        if (!s.file)
            return {};
        file = std::exchange(s.file, nullptr);
        path = std::move(s.path);
        temporary = std::move(s.temporary);
        openedAt = s.openedAt;
        records = std::move(s.records);
        s.records.clear();
        volumes = std::move(s.volumes);
        s.volumes.clear();
    }
    std::vector<VolumeStep> steps;
    for (const auto& [time, volume] : volumes)
        steps.push_back({frameAt(time - openedAt), volume});
    const double closedAt = monotonicNow();
    const int64_t total = frameAt(closedAt - openedAt);

    std::map<std::string, MonoSound> sounds;
    std::vector<Placed> placed;
    for (const auto& record : records) {
        auto it = sounds.find(record.path);
        if (it == sounds.end()) {
            auto sound = readMonoSound(record.path);
            if (!sound)
                warn("Speaker: " + sound.error().message);
            it = sounds.emplace(record.path, sound ? std::move(*sound) : MonoSound{}).first;
        }
        if (it->second.samples.empty() || !(record.volume > 0.0f))
            continue;
        const int64_t first = frameAt(record.start - openedAt);
        const int64_t last = std::min(frameAt(std::min(record.end, closedAt) - openedAt), total);
        if (first < last)
            placed.push_back({&record, &it->second, first, last});
    }
    std::sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first < b.first; });

    std::vector<float> block(static_cast<size_t>(kBlockFrames));
    std::vector<Placed> active;
    size_t next = 0;
    bool failed = false;
    std::string problem;
    for (int64_t start = 0; start < total && !failed; start += kBlockFrames) {
        const int64_t end = std::min(total, start + kBlockFrames);
        std::fill(block.begin(), block.end(), 0.0f);
        while (next < placed.size() && placed[next].first < end)
            active.push_back(placed[next++]);
        std::erase_if(active, [start](const Placed& p) { return p.last <= start; });
        for (const auto& p : active)
            mixInto(block.data(), start, end, p);
        applyVolume(block.data(), start, end, steps);
        for (auto& sample : block)
            sample = std::clamp(sample, -1.0f, 1.0f);
        if (const int why = faultPoint(FileOperation::write, temporary)) {
            failed = true;
            problem = std::strerror(why);
        } else if (sf_writef_float(file, block.data(), end - start) != end - start) {
            failed = true;
            problem = sf_strerror(file);
        }
    }
    if (sf_close(file) != 0 && !failed) {
        failed = true;
        problem = "closing failed";
    }
    if (const int why = failed ? 0 : renamePath(temporary, path)) {
        failed = true;
        problem = std::strerror(why);
    }
    if (failed) {
        ::unlink(temporary.c_str());
        return Error{EIO, "cannot write the speaker file \"" + path + "\": " + problem};
    }
    return {};
}

void Speaker::discard() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.file)
        return;
    sf_close(std::exchange(s.file, nullptr));
    ::unlink(s.temporary.c_str());
    s.path.clear();
    s.temporary.clear();
    s.records.clear();
    s.volumes.clear();
}

} // namespace platform
