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

constexpr const char* kUsage = "usage: zirezudiz-accelgen [--seed N] --out FILE SEGMENT...\n"
                               "  SEGMENT: walk|jog|run:STEPS_PER_MINUTE:SECONDS or stand::SECONDS\n";

// The usage, then what was wrong on the last line.
int usage(const std::string& why) {
    return platform::usageError(kUsage, "zirezudiz-accelgen", why);
}

} // namespace

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-accelgen", kUsage))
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
