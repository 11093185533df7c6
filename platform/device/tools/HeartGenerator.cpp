/*
 * Builds a pulse signal in memory and stores it through libsndfile. generate fills a buffer with
 * noise, then lays a two-part pulse over it at each time that beatTimes returns, and write saves
 * such a buffer. Each call seeds its own random engine from the settings, so no state passes
 * between calls.
 */
#include "platform/device/tools/HeartGenerator.h"

#include <cerrno>
#include <cmath>
#include <numbers>
#include <random>
#include <sndfile.h>

namespace platform {

namespace {

// Uniform in -1 ... 1 from the engine's raw bits, the same on every standard library.
double uniform(std::mt19937& engine) {
    // The engine gives 0 to 4294967295: 0 becomes -1 and the largest becomes 2 - 1 = 1.
    return double(engine()) / 2147483647.5 - 1.0;
}

} // namespace

std::vector<double> HeartGenerator::beatTimes(const Settings& settings) {
    std::vector<double> times;
    // Written as negations so that NaN is turned away too.
    if (!(settings.bpm > 0.0) || !(settings.seconds > 0.0))
        return times;
    const double period = 60.0 / settings.bpm;
    std::mt19937 engine(settings.seed);
    // Only whole periods get a beat; the 1e-9 keeps rounding from losing the last one. At 72 a
    // minute, 60 s hold k = 0 to 71.
    for (double k = 0.0; (k + 1.0) * period <= settings.seconds + 1e-9; k += 1.0)
        times.push_back((k + 0.5) * period + settings.jitter * uniform(engine));
    return times;
}

std::vector<float> HeartGenerator::generate(const Settings& settings) {
    const double rate = settings.sampleRate;
    if (!(rate > 0.0) || !(settings.seconds > 0.0) || settings.seconds * rate > 1e9)
        return {};
    std::vector<float> samples(size_t(std::lround(settings.seconds * rate)));
    // Seeded differently from the engine in beatTimes, so the noise does not repeat the jitter's
    // sequence.
    std::mt19937 engine(settings.seed ^ 0x5a5a5a5au);
    for (auto& sample : samples)
        sample = float(settings.noise * uniform(engine));
    // At 8000 samples a second a lobe is 200 samples, a pulse 400.
    const double lobe = kLobeSeconds * rate;
    for (double beat : beatTimes(settings)) {
        const double first = beat * rate;
        for (double i = 0.0; i < 2.0 * lobe; i += 1.0) {
            const size_t at = size_t(first + i);
            if (first + i < 0.0 || at >= samples.size())
                continue;
            const bool dip = i < lobe;
            const double shape = std::sin(std::numbers::pi * (dip ? i : i - lobe) / lobe);
            // Replaces the noise instead of adding to it, so the noise cannot shift the dip's
            // depth.
            samples[at] = float((dip ? kDipDepth : kSwingHeight) * shape);
        }
    }
    return samples;
}

Expected<void> HeartGenerator::write(const std::string& path, const std::vector<float>& samples,
                                     double sampleRate) {
    SF_INFO info{};
    info.samplerate = int(std::lround(sampleRate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return Error{EIO, "cannot create \"" + path + "\": " + sf_strerror(nullptr)};
    const auto count = sf_count_t(samples.size());
    const bool ok = sf_writef_float(file, samples.data(), count) == count;
    // sf_close stands first so that the file is closed even after a short write.
    if (sf_close(file) != 0 || !ok)
        return Error{EIO, "cannot write \"" + path + "\""};
    return {};
}

} // namespace platform
