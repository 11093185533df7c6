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

int usage() {
    return platform::usageError(kUsage);
}

} // namespace

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-accelgen", kUsage))
        return *answered;
    std::string out;
    uint32_t seed = 1;
    std::vector<platform::AccelGenerator::Segment> segments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--seed" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (ec != std::errc() || ptr != text.data() + text.size())
                return usage();
        } else if (arg.starts_with("-")) {
            return usage();
        } else if (auto parsed = platform::AccelGenerator::parseSegment(arg)) {
            segments.push_back(*parsed);
        } else {
            std::fprintf(stderr, "zirezudiz-accelgen: bad segment \"%s\"\n", argv[i]);
            return usage();
        }
    }
    if (out.empty() || segments.empty())
        return usage();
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
