/*
 * Checks the bundled sound files. Twelve cue files are looked up through the main bundle, opened
 * by the player, and measured for length and loudness, while one wav file must hold only zero
 * samples. The last test runs the generator into the test's own folder and compares its output
 * byte for byte with the files in the source tree. The fixture points the main bundle at that
 * tree's resources before each test.
 */
#include "MediaTest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/SoundFile.h"

#include <algorithm>
#include <cstdlib>

namespace {

class SoundResourcesTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    }
    static float peak(const std::string& path) {
        auto sound = platform::readMonoSound(path);
        EXPECT_TRUE(sound.ok());
        float peak = 0.0f;
        // After a failed read the loop runs over an empty vector and the result is 0. The silence
        // test would accept that value, so the expectation above is what makes an unreadable file
        // fail.
        for (float s : sound ? sound->samples : std::vector<float>{})
            peak = std::max(peak, std::abs(s));
        return peak;
    }
};

constexpr const char* kSounds[] = {"click", "lock", "unlock", "start", "stopwatch", "alarm",
                                   "tick",  "step", "jog",    "run",   "whistle",   "pop1"};

TEST_F(SoundResourcesTest, everyCueIsAShortAudibleCafInTheSoundsFolder) {
    for (const char* name : kSounds) {
        SCOPED_TRACE(name);
        const std::string path =
            platform::Bundle::main().pathForResource(name, "caf", "raz_resources.bundle/sounds");
        ASSERT_FALSE(path.empty());
        auto player = platform::AudioPlayer::create(path);
        ASSERT_TRUE(player.ok());
        EXPECT_GT((*player)->duration(), 0.01);
        EXPECT_LT((*player)->duration(), 2.0);
        EXPECT_GT(peak(path), 0.1f);
    }
}

TEST_F(SoundResourcesTest, keepAliveSilenceIsATopLevelSilentWav) {
    const std::string path = platform::Bundle::main().pathForResource("DSKSilence", "wav");
    ASSERT_FALSE(path.empty());
    auto info = platform::readSoundInfo(path);
    ASSERT_TRUE(info.ok());
    EXPECT_GT(info->duration(), 0.0);
    EXPECT_EQ(peak(path), 0.0f);
}

// The checked-in files are exactly what the generator makes.
TEST_F(SoundResourcesTest, generatorReproducesTheCheckedInFiles) {
    const std::string command =
        std::string(ZZ_BINARY_DIR "/platform/device/tools/zirezudiz-soundgen ") + m_root;
    // A missing tool or a nonzero exit stops the test here, before files that were never made are
    // compared.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> files = {"DSKSilence.wav"};
    for (const char* name : kSounds)
        files.push_back(std::string("sounds/") + name + ".caf");
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        auto made = platform::readFile(m_root + "/" + file);
        auto kept = platform::readFile(ZZ_SOURCE_DIR "/resources/" + file);
        ASSERT_TRUE(made.ok());
        ASSERT_TRUE(kept.ok());
        EXPECT_TRUE(*made == *kept);
    }
}

} // namespace
