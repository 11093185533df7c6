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

// Also the opening lines of kHelp, so a changed option is edited here once for both texts.
constexpr const char* kUsage =
    "usage: zirezudiz-heartgen [--bpm 72] [--seconds 60] [--rate 8000] [--noise 0.03]\n"
    "                          [--jitter 0.02] [--seed 1] --out FILE.wav\n";

// Joined at start-up, before main runs, and kept for the whole run, so main can pass its c_str().
// The ranges and defaults in the text are typed by hand: change them together with the checks in
// main and the defaults in HeartGenerator::Settings.
const std::string kHelp =
    std::string(kUsage) +
    "\n"
    "Writes a heart-rate sensor's signal for zirezudiz --audio-in, which plays it looped into the\n"
    "headset socket: a 16-bit mono WAV file, low noise with a deep dip and a swing back per\n"
    "heartbeat. Prints how many beats it holds.\n"
    "\n"
    "  --out FILE.wav    the file to write (required); an existing file is replaced\n"
    "  --bpm N           heartbeats a minute, from 20 to 300 (default 72)\n"
    "  --seconds S       the signal's length in seconds, above 0 up to 3600 (default 60); a length\n"
    "                    of whole beats (60 s at 72) loops without a seam\n"
    "  --rate HZ         samples a second, from 4000 to 96000 (default 8000)\n"
    "  --noise A         the noise's peak as a fraction of full scale, from 0 to 1 (default 0.03);\n"
    "                    a beat's dip reaches 0.9\n"
    "  --jitter S        how far each beat may fall from its even place, in seconds, from 0 to 1\n"
    "                    (default 0.02)\n"
    "  --seed N          the seed of the noise and the jitter, a whole number from 0 to 4294967295\n"
    "                    (default 1); the same options write the same file\n"
    "\n"
    "Example: zirezudiz-heartgen --bpm 90 --seconds 120 --out heart-90bpm.wav\n"
    "(samples/heart-72bpm.wav is its output with the defaults.)\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a usage error.\n";

// The usage, then what was wrong on the last line.
int usage(const std::string& why) {
    // Gives back the exit status 2, so main can return the call directly.
    return platform::usageError(kUsage, "zirezudiz-heartgen", why);
}

// True only when the whole text is one number. from_chars stops at the first character it cannot
// use, so "72x" leaves ptr short of the end and fails, as do an empty text, a leading space or a
// plus sign. A refused text may still have changed value ("72x" stores 72), so the caller has to
// stop on false.
template <typename T> bool parse(std::string_view text, T& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    // Looks through all the arguments before any is checked, so --help answers even after a
    // mistyped option.
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-heartgen", kHelp.c_str()))
        return *answered;
    platform::HeartGenerator::Settings settings;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Tested before the value is looked for, so an unknown option at the end of the line is
        // reported as unknown and not as lacking a value.
        const bool known = arg == "--out" || arg == "--bpm" || arg == "--seconds" || arg == "--rate" ||
                           arg == "--noise" || arg == "--jitter" || arg == "--seed";
        if (!known && !arg.starts_with("-"))
            return usage("unexpected word \"" + std::string(arg) + "\"; every value follows its option");
        if (!known)
            return usage("unknown option \"" + std::string(arg) + "\"");
        if (i + 1 >= argc)
            return usage(std::string(arg) + " needs a value after it");
        // Steps over the value, so the loop's own increment lands on the next option. A value may
        // begin with a dash: "--noise -1" gets as far as the range check and its message. An
        // option given twice keeps the last value.
        const std::string_view value = argv[++i];
        bool ok = true;
        const char* takes = "";
        if (arg == "--out") {
            out = value;
        } else if (arg == "--bpm") {
            // from_chars also reads "nan" into a double. Asking whether the value lies inside the
            // range, rather than outside it, refuses that too, since every comparison with NaN is
            // false.
            ok = parse(value, settings.bpm) && settings.bpm >= 20.0 && settings.bpm <= 300.0;
            takes = "a number from 20 to 300";
        } else if (arg == "--seconds") {
            // The longest signal at the highest rate, 3600 s at 96000, is 345.6 million samples,
            // below the 1e9 at which generate returns nothing.
            ok = parse(value, settings.seconds) && settings.seconds > 0.0 && settings.seconds <= 3600.0;
            takes = "a number above 0, up to 3600";
        } else if (arg == "--rate") {
            ok = parse(value, settings.sampleRate) && settings.sampleRate >= 4000.0 &&
                 settings.sampleRate <= 96000.0;
            takes = "a number from 4000 to 96000";
        } else if (arg == "--noise" || arg == "--jitter") {
            double& target = arg == "--noise" ? settings.noise : settings.jitter;
            ok = parse(value, target) && target >= 0.0 && target <= 1.0;
            takes = "a number from 0 to 1";
        } else {
            // The field's type sets the range: 4294967296 does not fit in 32 bits and from_chars
            // reports an error, and for an unsigned type it takes no minus sign.
            ok = parse(value, settings.seed);
            takes = "a whole number from 0 to 4294967295";
        }
        if (!ok)
            return usage(std::string(arg) + " \"" + std::string(value) + "\": give " + takes);
    }
    // Catches an empty name after --out as well as a missing option.
    if (out.empty())
        return usage("--out FILE is required");
    // The samples carry no rate of their own, so write must get the one generate used, or the
    // beats would play back at another speed.
    auto written = platform::HeartGenerator::write(out, platform::HeartGenerator::generate(settings),
                                                   settings.sampleRate);
    if (!written) {
        std::fprintf(stderr, "zirezudiz-heartgen: %s\n", written.error().message.c_str());
        return 1;
    }
    // Draws the beats a second time just to count them. beatTimes depends on the settings alone,
    // so these are the beats in the file: 72 with the defaults.
    std::printf("%s: %zu beats at %.1f per minute in %.1f s\n", out.c_str(),
                platform::HeartGenerator::beatTimes(settings).size(), settings.bpm, settings.seconds);
    return 0;
}
