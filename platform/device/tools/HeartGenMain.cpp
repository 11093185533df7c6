// zirezudiz-heartgen: writes a recording of the heart-rate sensor's signal (a WAV file for the
// device's audio jack, --audio-in) at a chosen heart rate, with noise.
//
//   zirezudiz-heartgen [--bpm 72] [--seconds 60] [--rate 8000] [--noise 0.03] [--jitter 0.02]
//                      [--seed 1] --out FILE.wav
//
// samples/heart-72bpm.wav was made with the defaults; the device loops it for longer runs.

#include "platform/device/tools/HeartGenerator.h"
#include "platform/device/tools/ToolOptions.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: zirezudiz-heartgen [--bpm 72] [--seconds 60] [--rate 8000] [--noise 0.03]\n"
    "                          [--jitter 0.02] [--seed 1] --out FILE.wav\n";

int usage() {
    return platform::usageError(kUsage);
}

template <typename T> bool parse(std::string_view text, T& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-heartgen", kUsage))
        return *answered;
    platform::HeartGenerator::Settings settings;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string_view value = argv[++i];
        bool ok = true;
        if (arg == "--out")
            out = value;
        else if (arg == "--bpm")
            ok = parse(value, settings.bpm) && settings.bpm >= 20.0 && settings.bpm <= 300.0;
        else if (arg == "--seconds")
            ok = parse(value, settings.seconds) && settings.seconds > 0.0 && settings.seconds <= 3600.0;
        else if (arg == "--rate")
            ok = parse(value, settings.sampleRate) && settings.sampleRate >= 4000.0 &&
                 settings.sampleRate <= 96000.0;
        else if (arg == "--noise")
            ok = parse(value, settings.noise) && settings.noise >= 0.0 && settings.noise <= 1.0;
        else if (arg == "--jitter")
            ok = parse(value, settings.jitter) && settings.jitter >= 0.0 && settings.jitter <= 1.0;
        else if (arg == "--seed")
            ok = parse(value, settings.seed);
        else
            return usage();
        if (!ok) {
            std::fprintf(stderr, "zirezudiz-heartgen: bad value \"%s\" for %s\n", argv[i], argv[i - 1]);
            return usage();
        }
    }
    if (out.empty())
        return usage();
    auto written = platform::HeartGenerator::write(out, platform::HeartGenerator::generate(settings),
                                                   settings.sampleRate);
    if (!written) {
        std::fprintf(stderr, "zirezudiz-heartgen: %s\n", written.error().message.c_str());
        return 1;
    }
    std::printf("%zu beats at %.1f per minute in %.1f s\n",
                platform::HeartGenerator::beatTimes(settings).size(), settings.bpm, settings.seconds);
    return 0;
}
