// zirezudiz-accelgen: writes a synthetic accelerometer recording and tells how many steps of each
// kind it put in.
//
//   zirezudiz-accelgen [--seed N] --out FILE SEGMENT...
//   SEGMENT: walk|jog|run:STEPS_PER_MINUTE:SECONDS, or stand::SECONDS

#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/ToolOptions.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSynopsis = "usage: zirezudiz-accelgen [--seed N] --out FILE SEGMENT...\n";

// A usage error shows the form of a segment, the slip most often made.
const std::string kUsage =
    std::string(kSynopsis) + "  SEGMENT: walk|jog|run:STEPS_PER_MINUTE:SECONDS or stand::SECONDS\n";

const std::string kHelp =
    std::string(kSynopsis) +
    "\n"
    "Writes a synthetic accelerometer recording for zirezudiz --accel: a phone in a trouser pocket,\n"
    "30 samples a second, as CSV with the header t,x,y,z (t in seconds from 0, x y z in g, gravity\n"
    "included), one heel strike per step over low noise. The segments follow one another. Prints\n"
    "the recording's length and how many steps of each kind it holds.\n"
    "\n"
    "  SEGMENT           KIND:STEPS_PER_MINUTE:SECONDS, one or more: KIND walk, jog or run (each\n"
    "                    strikes harder than the one before), STEPS_PER_MINUTE above 0 up to 300,\n"
    "                    SECONDS from 0 to 604800 (a week); stand::SECONDS holds the phone still.\n"
    "                    zirezudiz replays at most a week in all\n"
    "  --out FILE        the recording to write (required); an existing file is replaced whole\n"
    "  --seed N          the seed of the noise and of each step's strength, a whole number from 0\n"
    "                    to 4294967295 (default 1); the same seed and segments write the same file\n"
    "\n"
    "Example: zirezudiz-accelgen --seed 7 --out walk.csv walk:110:120 stand::30 run:170:60\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a usage error.\n";

// The usage, then what was wrong on the last line.
int usage(const std::string& why) {
    return platform::usageError(kUsage.c_str(), "zirezudiz-accelgen", why);
}

} // namespace

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-accelgen", kHelp.c_str()))
        return *answered;
    std::string out;
    uint32_t seed = 1;
    std::vector<platform::AccelGenerator::Segment> segments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" || arg == "--seed") {
            if (i + 1 >= argc)
                return usage(arg + " needs a value after it");
            const std::string_view text = argv[++i];
            if (arg == "--out") {
                out = text;
                continue;
            }
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (ec != std::errc() || ptr != text.data() + text.size())
                return usage("--seed \"" + std::string(text) +
                             "\": give a whole number from 0 to 4294967295");
        } else if (arg.starts_with("-")) {
            return usage("unknown option \"" + arg + "\"");
        } else if (auto parsed = platform::AccelGenerator::parseSegment(arg)) {
            segments.push_back(*parsed);
        } else {
            return usage("bad segment \"" + arg +
                         "\": give walk|jog|run:STEPS_PER_MINUTE:SECONDS or stand::SECONDS");
        }
    }
    if (out.empty())
        return usage("--out FILE is required");
    if (segments.empty())
        return usage("give at least one SEGMENT");
    platform::AccelGenerator gen(seed);
    platform::AccelGenerator* generator = &gen;
    for (const auto& segment : segments)
        generator->add(segment);
    // Six decimals of g and of a second lie far below any sensor's noise and keep a recording half
    // the size of the shortest exact text; the bundled sample was written so.
    if (auto written = generator->recording().write(out, 6); !written) {
        std::fprintf(stderr, "zirezudiz-accelgen: %s\n", written.error().message.c_str());
        return 1;
    }
    using Kind = platform::AccelGenerator::Kind;
    std::printf("%s: %.1f s, %u steps (walk %u, jog %u, run %u)\n", out.c_str(),
                generator->recording().duration(), generator->totalSteps(), generator->steps(Kind::walk),
                generator->steps(Kind::jog), generator->steps(Kind::run));
    return 0;
}
