// zirezudiz-soundgen: writes the application's sounds into the resource folder, as they are
// checked in: the cues in resources/sounds, the keep-alive's silence at the top level, where the
// keep-alive looks for it. Each cue is a short run of sine notes (22.05 kHz, 16-bit, mono, CAF);
// every note fades in and out over 5 ms so that it does not crack, and the percussive ones
// (click, tick, steps, pacer) decay exponentially instead of holding their level. The
// keep-alive's DSKSilence.wav is one second of silence.
//
//   zirezudiz-soundgen resources
//
// The output depends on nothing but this table, so running it again gives the same sounds.

#include "platform/device/tools/ToolOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Note {
    double hz; // 0: a pause
    double seconds;
    float level;    // peak, of full scale
    bool decays;    // percussive: falls to about 1 % by the note's end
    double vibrato; // Hz of pitch wobble (the whistle's trill), 0 for none
};

struct Cue {
    const char* file;
    std::vector<Note> notes;
};

const std::vector<Cue>& cues() {
    static const std::vector<Cue> table = {
        {"click.caf", {{2000, 0.025, 0.5f, true, 0}}},
        {"lock.caf", {{880, 0.07, 0.5f, false, 0}, {0, 0.02, 0, false, 0}, {660, 0.09, 0.5f, false, 0}}},
        {"unlock.caf", {{660, 0.07, 0.5f, false, 0}, {0, 0.02, 0, false, 0}, {880, 0.09, 0.5f, false, 0}}},
        {"start.caf", {{523, 0.12, 0.5f, false, 0}, {659, 0.12, 0.5f, false, 0}, {784, 0.2, 0.5f, false, 0}}},
        {"stopwatch.caf",
         {{1047, 0.15, 0.6f, false, 0},
          {0, 0.1, 0, false, 0},
          {1047, 0.15, 0.6f, false, 0},
          {0, 0.1, 0, false, 0},
          {1047, 0.3, 0.6f, false, 0}}},
        {"alarm.caf",
         {{988, 0.25, 0.7f, false, 0},
          {740, 0.25, 0.7f, false, 0},
          {988, 0.25, 0.7f, false, 0},
          {740, 0.25, 0.7f, false, 0}}},
        {"tick.caf", {{1500, 0.04, 0.5f, true, 0}}},
        {"step.caf", {{440, 0.06, 0.5f, true, 0}}},
        {"jog.caf", {{587, 0.06, 0.5f, true, 0}}},
        {"run.caf", {{784, 0.06, 0.5f, true, 0}}},
        {"whistle.caf", {{2500, 0.6, 0.5f, false, 25}}},
        {"pop1.caf", {{1200, 0.03, 0.6f, true, 0}}},
    };
    return table;
}

std::vector<float> render(const std::vector<Note>& notes) {
    std::vector<float> samples;
    const double fade = 0.005;
    for (const Note& note : notes) {
        const size_t count = size_t(std::lround(note.seconds * kRate));
        double phase = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / kRate;
            double envelope = std::min({1.0, t / fade, (note.seconds - t) / fade});
            if (note.decays)
                envelope *= std::exp(-4.6 * t / note.seconds);
            const double hz =
                note.hz +
                (note.vibrato > 0.0 ? 150.0 * std::sin(2 * std::numbers::pi * note.vibrato * t) : 0.0);
            phase += 2 * std::numbers::pi * hz / kRate;
            samples.push_back(note.hz > 0.0 ? float(note.level * envelope * std::sin(phase)) : 0.0f);
        }
    }
    return samples;
}

bool write(const std::string& path, int format, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "zirezudiz-soundgen: cannot create %s: %s\n", path.c_str(),
                     sf_strerror(nullptr));
        return false;
    }
    const bool ok =
        sf_writef_float(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    sf_close(file);
    if (!ok)
        std::fprintf(stderr, "zirezudiz-soundgen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: zirezudiz-soundgen RESOURCE_FOLDER\n";
    constexpr const char* kHelp =
        "usage: zirezudiz-soundgen RESOURCE_FOLDER\n"
        "\n"
        "Writes the application's sounds (WAV files) into RESOURCE_FOLDER/sounds, and\n"
        "RESOURCE_FOLDER/DSKSilence.wav, making the folders it needs and replacing files of the same\n"
        "names. The sounds in the checkout are its output for `resources`.\n"
        "Exit status: 0 written, 1 a file could not be written, 2 a usage error.\n";
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-soundgen", kHelp))
        return *answered;
    if (argc != 2 || argv[1][0] == '-')
        return platform::usageError(kUsage);
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder + "/sounds", error);
    bool ok = true;
    for (const Cue& cue : cues())
        ok = write(folder + "/sounds/" + cue.file, SF_FORMAT_CAF, render(cue.notes)) && ok;
    ok = write(folder + "/DSKSilence.wav", SF_FORMAT_WAV, std::vector<float>(kRate, 0.0f)) && ok;
    return ok ? 0 : 1;
}
