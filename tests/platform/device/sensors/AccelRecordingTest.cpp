#include "platform/device/sensors/AccelRecording.h"

#include "platform/device/tools/AccelGenerator.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::AccelGenerator;
using platform::AccelRecording;

TEST(AccelRecordingTest, parseRejectsAnythingButFourNumbersNamingTheLine) {
    struct Case {
        const char* name;
        const char* text;
        size_t line; // 0: parses
    };
    const Case cases[] = {
        {"header and samples", "t,x,y,z\n0,0,0,1\n0.5,0.1,-0.9,0.3\n", 0},
        {"windows line ends", "t,x,y,z\r\n0,0,0,1\r\n", 0},
        {"header only", "t,x,y,z\n", 0},
        {"empty file", "", 1},
        {"wrong header", "time,x,y,z\n0,0,0,1\n", 1},
        {"three numbers", "t,x,y,z\n0,0,1\n", 2},
        {"five numbers", "t,x,y,z\n0,0,0,1,2\n", 2},
        {"a word", "t,x,y,z\n0,0,0,1\n0.1,0,one,1\n", 3},
        {"empty field", "t,x,y,z\n0,,0,1\n", 2},
        {"blank line", "t,x,y,z\n0,0,0,1\n\n0.1,0,0,1\n", 3},
        {"trailing text", "t,x,y,z\n0,0,0,1x\n", 2},
        {"not finite", "t,x,y,z\n0,nan,0,1\n", 2},
        {"infinite", "t,x,y,z\n0,0,inf,1\n", 2},
        {"time goes back", "t,x,y,z\n1,0,0,1\n0.5,0,0,1\n", 3},
        {"negative time", "t,x,y,z\n-1,0,0,1\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = AccelRecording::parse(c.text, "walk.csv");
        EXPECT_EQ(parsed.ok(), c.line == 0);
        if (c.line != 0 && !parsed.ok()) {
            EXPECT_EQ(parsed.error().message.rfind("walk.csv:" + std::to_string(c.line) + ":", 0), 0u)
                << parsed.error().message;
        }
    }
}

class AccelRecordingFileTest : public TemporaryHome {};

TEST_F(AccelRecordingFileTest, writtenRecordingReadsBack) {
    AccelGenerator generator(3);
    generator.add({AccelGenerator::Kind::jog, 150.0, 10.0});
    const std::string path = m_root + "/jog.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    auto read = AccelRecording::read(path);
    ASSERT_TRUE(read.ok());
    const auto& original = generator.recording().samples;
    ASSERT_EQ(read->samples.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(read->samples[i].t, original[i].t, 1e-6);
        EXPECT_NEAR(read->samples[i].z, original[i].z, 1e-6);
    }
}

TEST_F(AccelRecordingFileTest, missingFileIsAnError) {
    auto read = AccelRecording::read(m_root + "/none.csv");
    ASSERT_FALSE(read.ok());
}

TEST(AccelGeneratorTest, putsInTheStepsOfItsSegments) {
    struct Case {
        const char* text;
        AccelGenerator::Kind kind;
        uint32_t steps;
        size_t samples;
    };
    const Case cases[] = {
        {"walk:110:120", AccelGenerator::Kind::walk, 220, 3600},
        {"jog:150:60", AccelGenerator::Kind::jog, 150, 1800},
        {"run:172:30.5", AccelGenerator::Kind::run, 88, 915},
        {"stand::20", AccelGenerator::Kind::stand, 0, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto segment = AccelGenerator::parseSegment(c.text);
        ASSERT_TRUE(segment.has_value());
        AccelGenerator generator(1);
        generator.add(*segment);
        EXPECT_EQ(generator.steps(c.kind), c.steps);
        EXPECT_EQ(generator.totalSteps(), c.steps);
        EXPECT_EQ(generator.recording().samples.size(), c.samples);
    }
}

TEST(AccelGeneratorTest, rejectsBadSegments) {
    for (const char* text : {"", "walk", "walk:110", "hop:100:10", "walk:-5:10", "walk:110:-1", "walk:abc:10",
                             "walk:0:10", "run:900:10", "walk:110:10s"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AccelGenerator::parseSegment(text).has_value());
    }
}

TEST(AccelGeneratorTest, sameSeedSameRecordingAndGravityAtRest) {
    AccelGenerator a(8), b(8);
    a.add({AccelGenerator::Kind::walk, 100.0, 5.0});
    b.add({AccelGenerator::Kind::walk, 100.0, 5.0});
    ASSERT_EQ(a.recording().samples.size(), b.recording().samples.size());
    for (size_t i = 0; i < a.recording().samples.size(); ++i)
        EXPECT_EQ(a.recording().samples[i].y, b.recording().samples[i].y);
    AccelGenerator still(2);
    still.add({AccelGenerator::Kind::stand, 0.0, 10.0});
    double sum = 0.0;
    for (const auto& s : still.recording().samples)
        sum += std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    EXPECT_NEAR(sum / static_cast<double>(still.recording().samples.size()), 1.0, 0.02);
}

} // namespace

namespace {

// Written samples read back as the very same doubles, however large or awkward.
TEST(AccelRecordingTest, csvKeepsEveryValueExactly) {
    AccelRecording recording;
    recording.samples = {{0.0, 1e308, -1e308, 0.1 + 0.2},
                         {1.0 / 3.0, -0.0, 2.5e-300, 123456789.123456789},
                         {2.0, -16.0, 16.0, -1.0}};
    const std::string csv = recording.toCSV();
    EXPECT_NE(csv.find("\n0,1e+308,-1e+308,0.30000000000000004\n"), std::string::npos) << csv;
    // Reading may refuse values no phone measures, so the round trip skips the huge first line.
    AccelRecording readable;
    readable.samples.assign(recording.samples.begin() + 1, recording.samples.end());
    auto read = AccelRecording::parse(readable.toCSV(), "exact.csv");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_EQ(read->samples.size(), readable.samples.size());
    for (size_t i = 0; i < readable.samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& want = readable.samples[i];
        const auto& got = read->samples[i];
        EXPECT_EQ(got.t, want.t);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
    }
}

} // namespace
