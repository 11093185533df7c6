// zirezudiz-gpxgen: writes a synthetic GPX track and tells the route's length.
//
//   zirezudiz-gpxgen [--seed N] [--start LAT,LON] [--bad T]... [--spike T]... [--gap T:SECONDS]...
//                    [--error T:CODE]... --out FILE SEGMENT...
//   SEGMENT: walk|jog|run:KM_PER_HOUR:SECONDS, or stand::SECONDS

#include "platform/device/tools/GpxGenerator.h"
#include "platform/device/tools/ToolOptions.h"
#include "platform/foundation/Clock.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zirezudiz-gpxgen [--seed N] [--start LAT,LON] [--bad T] [--spike T]\n"
    "                        [--gap T:SECONDS] [--error T:CODE] --out FILE SEGMENT...\n"
    "  SEGMENT: walk|jog|run:KM_PER_HOUR:SECONDS or stand::SECONDS\n";

// The synopsis repeats kUsage, and the defaults for --seed and --start repeat the initial values
// in main; change them together.
constexpr const char* kHelp =
    "usage: zirezudiz-gpxgen [--seed N] [--start LAT,LON] [--bad T] [--spike T]\n"
    "                        [--gap T:SECONDS] [--error T:CODE] --out FILE SEGMENT...\n"
    "\n"
    "Writes a GPX 1.1 track for zirezudiz --gpx: one fix a second along a route that turns a right\n"
    "angle at each segment, starting 2001-01-01T00:00:00Z; prints the route's length.\n"
    "\n"
    "  SEGMENT           walk|jog|run:KM_PER_HOUR:SECONDS, or stand::SECONDS (no movement)\n"
    "  --out FILE        the track to write (required)\n"
    "  --seed N          the noise's seed (default 1); the same seed writes the same file\n"
    "  --start LAT,LON   the first fix, degrees (default 46.0569,14.5058)\n"
    "  --bad T           the fix T seconds from the start has an accuracy of 150 m (ignored)\n"
    "  --spike T         the fix at T lies 250 m off the route\n"
    "  --gap T:SECONDS   no fixes for SECONDS from T\n"
    "  --error T:CODE    a location error at T in place of the fix: 0 location unknown, 1 access\n"
    "                    denied, 2 network\n"
    "Each of --bad, --spike, --gap and --error may be given more than once.\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a usage error.\n";

// The usage, then what was wrong on the last line.
int usage(const std::string& why) {
    // The status returned here goes straight out of main as the exit status.
    return platform::usageError(kUsage, "zirezudiz-gpxgen", why);
}

// Degrees on the globe: a latitude of 91 or a longitude of nan would make a track of nonsense.
bool onTheGlobe(const platform::Coordinate& at) {
    // Comparisons with nan are false, so testing for being inside the range refuses nan, where
    // testing for being outside would let it through.
    return at.latitude >= -90.0 && at.latitude <= 90.0 && at.longitude >= -180.0 && at.longitude <= 180.0;
}

// True only if the whole text is one number of type T. Empty text, a leading space or plus sign,
// and trailing characters fail, as does a number outside the type's range, such as -1 or
// 4294967296 for the seed. A false result can still have changed `value`: "12x" stores 12.
template <typename T> bool parse(std::string_view text, T& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// "A<sep>B" into two numbers.
template <typename A, typename B> bool parsePair(std::string_view text, char sep, A& a, B& b) {
    // Splits at the first separator; a second one ends up in B's text and makes its parse fail.
    // `a` may already be stored when `b` fails, which does no harm here because main then stops
    // with a usage error.
    const size_t at = text.find(sep);
    return at != std::string_view::npos && parse(text.substr(0, at), a) && parse(text.substr(at + 1), b);
}

} // namespace

// Collects all arguments first and builds the generator afterwards, because its constructor needs
// the final seed and start. Options may therefore stand before, between or after the segments;
// only the order of the segments themselves shapes the route.
int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-gpxgen", kHelp))
        return *answered;
    std::string out;
    uint32_t seed = 1;
    platform::Coordinate start{46.0569, 14.5058};
    std::vector<platform::GpxGenerator::Segment> segments;
    std::vector<double> bad, spikes;
    std::vector<std::pair<double, double>> gaps;
    std::vector<std::pair<double, int>> errors;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // The value is taken as it stands, even with a leading dash, so a southern start such as
        // "--start -33.9,151.2" works.
        const std::string_view value = hasValue ? std::string_view(argv[i + 1]) : std::string_view();
        double t = 0.0, seconds = 0.0;
        int code = 0;
        // Each condition in this chain both matches the option and stores its parsed value, which
        // is why the --seed branch has an empty body. A value that does not parse makes the
        // condition false and falls through to the branch that names all the options. A repeated
        // --out, --seed or --start replaces the earlier one.
        if (arg == "--out" && hasValue) {
            out = value;
        } else if (arg == "--seed" && hasValue && parse(value, seed)) {
        } else if (arg == "--start" && hasValue && parsePair(value, ',', start.latitude, start.longitude)) {
            // The pair has already parsed here, so the message speaks of the range and not of the
            // form.
            if (!onTheGlobe(start))
                return usage("--start " + std::string(value) + ": latitude -90 to 90, longitude -180 to 180");
        } else if (arg == "--bad" && hasValue && parse(value, t)) {
            // Kept in a list, as are spikes, gaps and errors, so the option can be repeated.
            bad.push_back(t);
        } else if (arg == "--spike" && hasValue && parse(value, t)) {
            spikes.push_back(t);
        } else if (arg == "--gap" && hasValue && parsePair(value, ':', t, seconds)) {
            gaps.emplace_back(t, seconds);
        } else if (arg == "--error" && hasValue && parsePair(value, ':', t, code)) {
            errors.emplace_back(t, code);
        } else if (arg == "--out" || arg == "--seed" || arg == "--start" || arg == "--bad" ||
                   arg == "--spike" || arg == "--gap" || arg == "--error") {
            // Known options arrive here for one of two reasons: nothing follows them, or what
            // follows did not parse. This branch must come before the test for a leading dash,
            // which would report them as unknown.
            if (!hasValue)
                return usage(std::string(arg) + " needs a value after it");
            // --out takes any value, so it lands here only without one.
            const char* takes = arg == "--seed"    ? "a whole number from 0 to 4294967295"
                                : arg == "--start" ? "LAT,LON in degrees"
                                : arg == "--gap"   ? "T:SECONDS, both in seconds"
                                : arg == "--error" ? "T:CODE, seconds and a whole number"
                                                   : "T in seconds";
            return usage(std::string(arg) + " \"" + std::string(value) + "\": give " + takes);
        } else if (arg.starts_with("-")) {
            return usage("unknown option \"" + std::string(arg) + "\"");
        } else if (auto segment = platform::GpxGenerator::parseSegment(arg)) {
            segments.push_back(*segment);
            // A segment is a single argument, so it skips the extra increment below.
            continue;
        } else {
            return usage("bad segment \"" + std::string(arg) +
                         "\": give walk|jog|run:KM_PER_HOUR:SECONDS or stand::SECONDS");
        }
        // Steps over the value that the option has used up.
        ++i;
    }
    // An empty value given to --out is refused here as well.
    if (out.empty())
        return usage("--out FILE is required");
    if (segments.empty())
        return usage("give at least one SEGMENT");
    // A fixed start time: the receiver replays offsets, not dates, so the file stays reproducible.
    platform::GpxGenerator gen(seed, start, platform::Date(0.0));
    for (const auto& segment : segments)
        gen.add(segment);
    // The generator holds one fault per second and a later one replaces an earlier, so with
    // several at the same second an error wins over a spike and a spike over a bad fix, whatever
    // their order on the command line.
    for (double at : bad)
        gen.addBadFix(at);
    for (double at : spikes)
        gen.addSpike(at);
    for (const auto& [at, length] : gaps)
        gen.addGap(at, length);
    for (const auto& [at, errorCode] : errors)
        gen.addError(at, errorCode);
    // Built once, after all segments and faults are in, so the file and the summary describe the
    // same points.
    const platform::GpxTrack track = gen.track();
    if (auto written = track.write(out); !written) {
        std::fprintf(stderr, "zirezudiz-gpxgen: %s\n", written.error().message.c_str());
        return 1;
    }
    // The point count leaves out fixes lost in gaps but includes errors, while the route length
    // covers the whole route, gaps included.
    std::printf("%s: %.0f s, %zu points, route %.1f m\n", out.c_str(), track.duration(), track.points.size(),
                gen.routeLength());
    return 0;
}
