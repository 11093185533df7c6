/*
 * Checks the generated heart signal against the generator's own list of beat times. The samples
 * are turned into the 16-bit view and run through the beat detector, which must find each listed
 * beat at its place. Other tests check that equal settings give equal output, that the signal
 * loops evenly, that the stored sample still matches, and that a failed write is reported.
 */
#include "platform/device/tools/HeartGenerator.h"

#include "platform/media/SoundFile.h"
#include "tests/platform/media/InputUnitClient.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using platform::HeartGenerator;

// The 16-bit view the application's detector takes of 8.24 input.
std::vector<int16_t> view(const std::vector<float>& samples) {
    // Scaling by 2^24 and dropping 16 bits leaves the sample times 256: 0.5 becomes 128, and a
    // threshold of -200 stands for about -0.78.
    std::vector<int16_t> out;
    for (float s : samples)
        out.push_back(int16_t(int32_t(std::lround(double(s) * (1 << 24))) >> 16));
    return out;
}

TEST(HeartGeneratorTest, everyPulseIsOneBeatAtItsTime) {
    struct Case {
        const char* name;
        double bpm, noise, rate;
        int threshold;
    } cases[] = {
        {"resting", 50.0, 0.03, 8000.0, -200},
        {"walking", 72.0, 0.03, 8000.0, -200},
        {"running fast", 180.0, 0.05, 8000.0, -200},
        {"noisy, 44.1 kHz", 100.0, 0.1, 44100.0, -200},
        {"test-mode threshold", 72.0, 0.03, 8000.0, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeartGenerator::Settings settings;
        settings.bpm = c.bpm;
        settings.noise = c.noise;
        settings.sampleRate = c.rate;
        settings.seconds = 30.0;
        const auto times = HeartGenerator::beatTimes(settings);
        // For example, 50 beats a minute for 30 s gives 25 times, and 180 gives 90.
        EXPECT_EQ(times.size(), size_t(30.0 * c.bpm / 60.0));
        const auto beats =
            testing_audio::detectBeats(view(HeartGenerator::generate(settings)), c.rate, c.threshold);
        // The first pulse only arms the detector (no dip came before it); every later one beats
        // right after its dip.
        ASSERT_EQ(beats.size(), times.size());
        // A beat is expected one lobe after its listed time, to within 2 ms.
        for (size_t i = 0; i < beats.size(); ++i)
            EXPECT_NEAR(double(beats[i]) / c.rate, times[i] + HeartGenerator::kLobeSeconds, 0.002) << i;
    }
}

TEST(HeartGeneratorTest, repeatableAndLoopsWithoutASeam) {
    HeartGenerator::Settings settings;
    EXPECT_EQ(HeartGenerator::generate(settings), HeartGenerator::generate(settings));
    const auto times = HeartGenerator::beatTimes(settings);
    const double period = 60.0 / settings.bpm;
    ASSERT_EQ(times.size(), 72u);
    // The gap over the loop's seam is a period, give or take the jitter.
    EXPECT_NEAR(settings.seconds - times.back() + times.front(), period, 2 * settings.jitter + 1e-9);
    // The seed alone must move the beats, as the other settings stay the same.
    settings.seed = 2;
    EXPECT_NE(HeartGenerator::beatTimes(settings), times);
}

// The checked-in sample is what the generator makes with its defaults.
TEST(HeartGeneratorTest, sampleRecordingMatchesTheGenerator) {
    auto sound = platform::readMonoSound(ZZ_SOURCE_DIR "/samples/heart-72bpm.wav");
    ASSERT_TRUE(sound.ok());
    EXPECT_EQ(sound->sampleRate, 8000.0);
    const auto expected = HeartGenerator::generate({});
    // The lengths must agree before the loop below may index both by the same i.
    ASSERT_EQ(sound->samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(sound->samples[i], expected[i], 2.0 / 32768.0) << i; // 16-bit
}

TEST(HeartGeneratorTest, writeFailsOnAnUnwritablePath) {
    auto written = HeartGenerator::write("/no/such/folder/heart.wav", {0.0f}, 8000.0);
    // The folder does not exist, so the write must fail with an error that names the path.
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().message.find("/no/such/folder/heart.wav"), std::string::npos);
}

} // namespace
