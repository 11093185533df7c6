#include "platform/device/sensors/AccelRecording.h"

#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Log.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::AccelGenerator;
using platform::AccelRecording;

struct LineCase {
    const char* name;
    const char* text;
    size_t line; // 0: reads
};
constexpr LineCase kLineCases[] = {
    {"header and samples", "t,x,y,z\n0,0,0,1\n0.5,0.1,-0.9,0.3\n", 0},
    {"windows line ends", "t,x,y,z\r\n0,0,0,1\r\n", 0},
    {"no line end at the end", "t,x,y,z\n0,0,0,1\n0.5,0,0,1", 0},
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
    {"a gap of a day", "t,x,y,z\n1,0,0,1\n86401,0,0,1\n", 0},
    {"a gap of more than a day", "t,x,y,z\n1,0,0,1\n86401.001,0,0,1\n", 3},
    {"a huge time", "t,x,y,z\n0,0,0,1\n1e300,0,0,1\n", 3},
    // The replay plays every second up to the last sample: a far first time or a long span in a tiny
    // file would play for ever.
    {"a first sample a day after the start", "t,x,y,z\n86400,0,0,1\n", 0},
    {"a first sample more than a day after the start", "t,x,y,z\n86400.5,0,0,1\n", 2},
    {"a first sample far away", "t,x,y,z\n1e15,0,0,-1\n", 2},
    {"a week",
     "t,x,y,z\n0,0,0,1\n86400,0,0,1\n172800,0,0,1\n259200,0,0,1\n345600,0,0,1\n432000,0,0,1\n518400,0,0,"
     "1\n604800,0,0,1\n",
     0},
    {"more than a week",
     "t,x,y,z\n0,0,0,1\n86400,0,0,1\n172800,0,0,1\n259200,0,0,1\n345600,0,0,1\n432000,0,0,1\n518400,0,0,"
     "1\n604800,0,0,1\n604800.5,0,0,1\n",
     10},
    {"16 g", "t,x,y,z\n0,16,-16,16\n", 0},
    {"beyond 16 g", "t,x,y,z\n0,0,0,1\n0.1,0,-16.01,1\n", 3},
    {"a huge value", "t,x,y,z\n0,0,0,1e308\n", 2},
    // Some editors start a UTF-8 file with a byte-order mark.
    {"a byte-order mark before the header", "\xEF\xBB\xBFt,x,y,z\n0,0,0,1\n", 0},
    {"a byte-order mark before a sample",
     "t,x,y,z\n\xEF\xBB\xBF"
     "0,0,0,1\n",
     2},
};

TEST(AccelRecordingTest, parseRejectsAnythingButFourNumbersNamingTheLine) {
    for (const LineCase& c : kLineCases) {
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
    EXPECT_FALSE(platform::AccelFile::open(m_root + "/none.csv").ok());
}

// The file is checked as a whole when opened, line by line as parse() checks text.
TEST_F(AccelRecordingFileTest, openedFileIsCheckedLikeParsedText) {
    const std::string path = m_root + "/walk.csv";
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        auto opened = platform::AccelFile::open(path);
        EXPECT_EQ(opened.ok(), c.line == 0);
        if (c.line != 0 && !opened.ok()) {
            EXPECT_EQ(opened.error().message.rfind(path + ":" + std::to_string(c.line) + ":", 0), 0u)
                << opened.error().message;
        }
        if (!opened.ok())
            continue;
        // It then gives the samples that parsing gives, as many times as it is played.
        const auto parsed = AccelRecording::parse(c.text, path);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(opened->sampleCount(), parsed->samples.size());
        EXPECT_EQ(opened->duration(), parsed->duration());
        for (int pass = 0; pass < 2; ++pass) {
            opened->rewind();
            platform::AccelSample sample;
            size_t i = 0;
            for (; opened->next(sample); ++i) {
                ASSERT_LT(i, parsed->samples.size());
                EXPECT_EQ(sample.t, parsed->samples[i].t);
                EXPECT_EQ(sample.z, parsed->samples[i].z);
            }
            EXPECT_EQ(i, parsed->samples.size());
        }
    }
}

// A time column in another unit than seconds gives samples no accelerometer gives: refused, with
// the spacing found, also where the times pass a day's gap or a week before a hundred samples
// have told the rate. A handful of samples says nothing of a rate.
TEST_F(AccelRecordingFileTest, samplesAtARateNoAccelerometerGivesAreRefused) {
    const auto evenly = [](size_t samples, double spacing, double first = 0.0) {
        std::string text = "t,x,y,z\n";
        for (size_t i = 0; i < samples; ++i)
            text += std::to_string(first + static_cast<double>(i) * spacing) + ",0,0,-1\n";
        return text;
    };
    const std::string slow = ", where an accelerometer gives 1 to 1000 samples a second";
    // Two days without a sample, at the 300th of an ordinary recording.
    std::string gap = evenly(300, 1.0 / 30.0);
    gap += evenly(300, 1.0 / 30.0, 172800.0).substr(std::string_view("t,x,y,z\n").size());
    const struct {
        const char* name;
        std::string text;
        std::string message; // after the file's name; empty: reads
    } cases[] = {
        {"30 a second", evenly(600, 1.0 / 30.0), ""},
        {"1 a second", evenly(600, 1.0), ""},
        {"1000 a second", evenly(600, 0.001), ""},
        {"30 a second timed in milliseconds", evenly(600, 1000.0 / 30.0),
         ": the samples are 33.33 s apart (0.03 a second)" + slow + "; t is in seconds, not milliseconds"},
        // Past a week at the 605th sample.
        {"1 a second timed in milliseconds", evenly(700, 1000.0),
         ": the samples are 1000 s apart (0.001 a second)" + slow + "; t is in seconds, not milliseconds"},
        // Past a week at the 20th sample.
        {"30 a second timed in microseconds", evenly(600, 1e6 / 30.0),
         ": the samples are 3.333e+04 s apart (3e-05 a second)" + slow +
             "; t is in seconds, not microseconds"},
        // More than a day from each sample to the next.
        {"1 a second timed in microseconds", evenly(600, 1e6),
         ": the samples are 1e+06 s apart (1e-06 a second)" + slow + "; t is in seconds, not microseconds"},
        {"30 a second timed in nanoseconds", evenly(600, 1e9 / 30.0),
         ": the samples are 3.333e+07 s apart (3e-08 a second)" + slow +
             "; t is in seconds, not nanoseconds"},
        // The first sample more than a day after the start.
        {"timed in nanoseconds from one second on", evenly(600, 1e9 / 30.0, 1e9),
         ": the samples are 3.333e+07 s apart (3e-08 a second)" + slow +
             "; t is in seconds, not nanoseconds"},
        {"one a minute", evenly(600, 60.0),
         ": the samples are 60 s apart (0.01667 a second)" + slow + "; t is in seconds, not milliseconds"},
        {"2000 a second", evenly(600, 0.0005), ": the samples are 0.0005 s apart (2000 a second)" + slow},
        {"all at one time", evenly(600, 0.0), ": most samples have the time of the sample before" + slow},
        {"a few samples a minute apart", evenly(50, 60.0), ""},
        // At an ordinary rate a gap of two days is the line's own fault.
        {"two days without a sample at 30 a second", gap,
         ":302: more than a day passes since the sample before"},
    };
    const std::string path = m_root + "/rate.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        auto parsed = AccelRecording::parse(c.text, path);
        auto opened = platform::AccelFile::open(path);
        if (c.message.empty()) {
            EXPECT_TRUE(parsed.ok()) << parsed.error().message;
            EXPECT_TRUE(opened.ok()) << opened.error().message;
            continue;
        }
        ASSERT_FALSE(parsed.ok());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(parsed.error().message, path + c.message);
        EXPECT_EQ(opened.error().message, path + c.message);
    }
}

TEST_F(AccelRecordingFileTest, longRecordingStreamsAcrossItsReadBuffer) {
    AccelGenerator generator(5);
    // Some 60,000 lines: many times the reader's buffer.
    generator.add({AccelGenerator::Kind::walk, 110.0, 2000.0});
    const std::string path = m_root + "/long.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    auto opened = platform::AccelFile::open(path);
    ASSERT_TRUE(opened.ok());
    const auto& original = generator.recording().samples;
    ASSERT_EQ(opened->sampleCount(), original.size());
    platform::AccelSample sample;
    size_t i = 0;
    for (; opened->next(sample); ++i)
        ASSERT_NEAR(sample.x, original[i].x, 1e-6) << i;
    EXPECT_EQ(i, original.size());
    // One line longer than the buffer is refused, naming it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "t,x,y,z\n0,0,0,1\n0,0,0," << std::string(3 << 20, '1') << "\n";
    auto refused = platform::AccelFile::open(path);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind(path + ":3:", 0), 0u) << refused.error().message;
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
                         {1.0 / 3.0, -0.0, 2.5e-300, 15.999999999999998},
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

namespace {

using platform::AccelFile;
using platform::AccelSample;

// The bits of a sample: a replayed value must be the very double that parsing gives.
std::array<uint64_t, 4> bitsOf(const AccelSample& s) {
    return {std::bit_cast<uint64_t>(s.t), std::bit_cast<uint64_t>(s.x), std::bit_cast<uint64_t>(s.y),
            std::bit_cast<uint64_t>(s.z)};
}

std::vector<AccelSample> replayAll(AccelFile& file) {
    std::vector<AccelSample> samples;
    AccelSample sample;
    while (file.next(sample))
        samples.push_back(sample);
    return samples;
}

void expectSameSamples(const std::vector<AccelSample>& got, const std::vector<AccelSample>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "sample " << i;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The check cut into pieces finds what the check of the whole text finds: the first fault in
// file order with its line, wherever the pieces start. Each fault is put on every line in turn, so
// it lands on the first line of a piece, the last, and beside a piece start, for each piece count.
TEST_F(AccelRecordingFileTest, checkInPiecesFindsTheFirstFaultOfTheWholeFile) {
    const std::string path = m_root + "/pieces.csv";
    constexpr size_t kSamples = 14;
    struct Fault {
        const char* name;
        // The line put in place of sample i, whose time would be 0.5 * i.
        std::string (*line)(size_t i);
    };
    const Fault faults[] = {
        {"none", [](size_t i) { return std::to_string(0.5 * i) + ",0.1,-0.2,0.9"; }},
        {"not a number", [](size_t) { return std::string("0,x,0,1"); }},
        {"blank line", [](size_t) { return std::string(); }},
        {"time goes back", [](size_t i) { return std::to_string(0.5 * i - 0.75) + ",0,0,1"; }},
        {"negative time", [](size_t) { return std::string("-0.25,0,0,1"); }},
        {"more than a day later", [](size_t i) { return std::to_string(0.5 * i + 86401.0) + ",0,0,1"; }},
        {"beyond 16 g", [](size_t i) { return std::to_string(0.5 * i) + ",0,16.5,1"; }},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (const Fault& fault : faults) {
            for (size_t at = 0; at < kSamples; ++at) {
                std::string text = std::string("t,x,y,z") + lineEnd;
                for (size_t i = 0; i < kSamples; ++i) {
                    text += i == at ? fault.line(i) : std::to_string(0.5 * i) + ",0.01,-0.98,0.12";
                    // Lines of different lengths move the piece starts about.
                    text += std::string(i % 3, '0');
                    if (i + 1 < kSamples || at % 2 == 0)
                        text += lineEnd;
                }
                writeText(path, text);
                const auto whole = AccelRecording::parse(text, path);
                for (size_t pieces : {1, 2, 3, 7, 40}) {
                    SCOPED_TRACE(std::string(fault.name) + (lineEnd[0] == '\r' ? ", CRLF" : ", LF") +
                                 ", sample " + std::to_string(at) + ", pieces " + std::to_string(pieces));
                    auto opened = AccelFile::open(path, pieces);
                    ASSERT_EQ(opened.ok(), whole.ok());
                    if (!whole.ok()) {
                        EXPECT_EQ(opened.error().message, whole.error().message);
                        continue;
                    }
                    EXPECT_EQ(opened->sampleCount(), whole->samples.size());
                    EXPECT_EQ(opened->duration(), whole->duration());
                }
                if (std::string_view(fault.name) != "none") {
                    // A first sample is far from the start as the others are from the sample before.
                    const size_t line = at + 2;
                    ASSERT_FALSE(whole.ok()) << fault.name;
                    EXPECT_EQ(whole.error().message.rfind(path + ":" + std::to_string(line) + ":", 0), 0u)
                        << whole.error().message;
                }
            }
        }
    }
}

// Files whose whole text is a line or two: pieces beyond the lines there are stay empty.
TEST_F(AccelRecordingFileTest, checkInPiecesOfATinyFile) {
    const std::string path = m_root + "/tiny.csv";
    const char* const texts[] = {"",
                                 "t,x,y,z",
                                 "t,x,y,z\n",
                                 "t,x,y,z\r\n",
                                 "\n",
                                 "x\n",
                                 "t,x,y,z\n0,0,0,1",
                                 "t,x,y,z\n\n",
                                 "t,x,y,z\n1",
                                 "t,x,y,z\r\n0,0,0,1\r\n1,0,0,1\r",
                                 "t,x,y,z\n\r\n"};
    for (const char* text : texts) {
        writeText(path, text);
        const auto whole = AccelRecording::parse(text, path);
        for (size_t pieces : {1, 2, 3, 7}) {
            SCOPED_TRACE(std::string("\"") + text + "\", pieces " + std::to_string(pieces));
            auto opened = AccelFile::open(path, pieces);
            ASSERT_EQ(opened.ok(), whole.ok());
            if (!whole.ok())
                EXPECT_EQ(opened.error().message, whole.error().message);
            else
                expectSameSamples(replayAll(*opened), whole->samples);
        }
    }
}

TEST_F(AccelRecordingFileTest, aFolderIsAReadError) {
    for (size_t pieces : {0, 1, 3}) {
        auto opened = AccelFile::open(m_root, pieces);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, EIO);
        EXPECT_EQ(opened.error().message, m_root + ": could not read the recording");
    }
}

// A line as long as the read buffer fails where it starts, however the file is cut.
TEST_F(AccelRecordingFileTest, overlongLineFailsInEveryPiece) {
    const std::string path = m_root + "/overlong.csv";
    std::string text = "t,x,y,z\n";
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i) + ",0,0,1\n";
    text += "300,0,0," + std::string(3 << 20, '1') + "\n301,0,0,1\n";
    writeText(path, text);
    for (size_t pieces : {0, 1, 2, 5}) {
        SCOPED_TRACE(pieces);
        auto opened = AccelFile::open(path, pieces);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message,
                  path + ":302: the number " + std::string(40, '1') +
                      "... is out of range (too large); expected four numbers t,x,y,z");
    }
}

// A sample on a line longer than a reader first takes in, but within the read buffer, is read whole
// wherever the file is cut, as parsing the text reads it.
TEST_F(AccelRecordingFileTest, aLongLineWithinTheReadBufferIsOneSample) {
    const std::string path = m_root + "/long-line.csv";
    const std::string text = "t,x,y,z\n0,0,0,1\n0.5,0.25" + std::string(300000, '0') + ",0,1\n1,0,0,1\n";
    writeText(path, text);
    for (size_t pieces : {1, 2, 3}) {
        SCOPED_TRACE(pieces);
        auto opened = AccelFile::open(path, pieces);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        EXPECT_EQ(opened->sampleCount(), 3u);
        AccelSample sample;
        ASSERT_TRUE(opened->next(sample) && opened->next(sample));
        EXPECT_EQ(sample.t, 0.5);
        EXPECT_EQ(sample.x, 0.25);
    }
}

// Every sample recording of the project replays as the very doubles parsing its text gives, cut
// into pieces or not, from the start again after a rewind midway.
TEST_F(AccelRecordingFileTest, sampleRecordingsReplayAsParsed) {
    size_t recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZZ_SOURCE_DIR "/samples")) {
        if (entry.path().extension() != ".csv")
            continue;
        ++recordings;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        auto parsed = AccelRecording::read(path);
        ASSERT_TRUE(parsed.ok());
        for (size_t pieces : {0, 1, 3}) {
            auto opened = AccelFile::open(path, pieces);
            ASSERT_TRUE(opened.ok()) << opened.error().message;
            EXPECT_EQ(opened->sampleCount(), parsed->samples.size());
            EXPECT_EQ(opened->duration(), parsed->duration());
            expectSameSamples(replayAll(*opened), parsed->samples);
            opened->rewind();
            AccelSample sample;
            for (size_t i = 0; i < parsed->samples.size() / 2; ++i)
                ASSERT_TRUE(opened->next(sample));
            opened->rewind();
            expectSameSamples(replayAll(*opened), parsed->samples);
        }
    }
    EXPECT_GT(recordings, 0u);
}

class AccelReplayTest : public AccelRecordingFileTest {
protected:
    // Some 60,000 samples: many blocks of the replay's reader.
    void SetUp() override {
        AccelRecordingFileTest::SetUp();
        AccelGenerator generator(9);
        generator.add({AccelGenerator::Kind::jog, 150.0, 2000.0});
        m_path = m_root + "/day.csv";
        ASSERT_TRUE(generator.recording().write(m_path).ok());
        auto parsed = AccelRecording::read(m_path);
        ASSERT_TRUE(parsed.ok());
        m_samples = std::move(parsed->samples);
    }

    std::string m_path;
    std::vector<AccelSample> m_samples;
};

TEST_F(AccelReplayTest, fileChangedAfterTheCheckEndsTheReplayAtTheChangedLine) {
    auto opened = AccelFile::open(m_path);
    ASSERT_TRUE(opened.ok());
    // Sample 50,000 (line 50,002) becomes a word of the same length, in place.
    std::fstream file(m_path, std::ios::in | std::ios::out | std::ios::binary);
    std::string line;
    for (int i = 0; i < 50001; ++i)
        std::getline(file, line);
    const auto at = file.tellg();
    std::getline(file, line);
    file.seekp(at);
    file << std::string(line.size(), 'w');
    file.close();
    platform::LogCapture log;
    const auto replayed = replayAll(*opened);
    expectSameSamples(replayed, std::vector<AccelSample>(m_samples.begin(), m_samples.begin() + 50000));
    EXPECT_TRUE(log.contains(m_path + " changed after it was checked; the replay ends at line 50002"));
    // The end stays the end.
    AccelSample sample;
    EXPECT_FALSE(opened->next(sample));
}

// The reader is stopped wherever it is: ahead of the player, waiting for room, or not started.
TEST_F(AccelReplayTest, replayStopsCleanlyWhenMovedRewoundOrDestroyedMidway) {
    AccelSample sample;
    for (size_t played : {0, 1, 5000, 30000}) {
        SCOPED_TRACE(played);
        auto opened = AccelFile::open(m_path);
        ASSERT_TRUE(opened.ok());
        for (size_t i = 0; i < played; ++i)
            ASSERT_TRUE(opened->next(sample));
        // Moved on: the new owner goes on where the old one was.
        AccelFile moved = std::move(opened.value());
        std::vector<AccelSample> rest = replayAll(moved);
        expectSameSamples(rest, std::vector<AccelSample>(m_samples.begin() + static_cast<ptrdiff_t>(played),
                                                         m_samples.end()));
        moved.rewind();
        for (size_t i = 0; i < played; ++i)
            ASSERT_TRUE(moved.next(sample));
        // Assigned over, mid-replay, by a file that is mid-replay too.
        auto other = AccelFile::open(m_path);
        ASSERT_TRUE(other.ok());
        for (size_t i = 0; i < 10; ++i)
            ASSERT_TRUE(other->next(sample));
        moved = std::move(other.value());
        ASSERT_TRUE(moved.next(sample));
        EXPECT_EQ(bitsOf(sample), bitsOf(m_samples[10]));
        // Destroyed here with its reader running ahead.
    }
}

// A number beyond a double's range reads as a number to whoever typed it: the message names it.
TEST_F(AccelRecordingFileTest, aNumberOutOfRangeIsNamed) {
    const std::string path = m_root + "/walk.csv";
    const std::string longTiny = "0." + std::string(400, '0') + "1";
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"too small", "t,x,y,z\n0,0,0,1\n0.1,0,1e-400,1\n",
         ":3: the number 1e-400 is out of range (too close to zero); expected four numbers t,x,y,z"},
        {"too large a time", "t,x,y,z\n1e400,0,0,1\n",
         ":2: the number 1e400 is out of range (too large); expected four numbers t,x,y,z"},
        {"too large and negative", "t,x,y,z\n0,0,0,-1e999\n",
         ":2: the number -1e999 is out of range (too large); expected four numbers t,x,y,z"},
        {"a long one, cut", "t,x,y,z\n0,0,0," + longTiny + "\n",
         ":2: the number " + longTiny.substr(0, 40) +
             "... is out of range (too close to zero); expected four numbers t,x,y,z"},
        {"a word is no number", "t,x,y,z\n0,0,zero,1\n", ":2: expected four numbers t,x,y,z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = AccelRecording::parse(c.text, path);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, path + c.message);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        auto opened = platform::AccelFile::open(path);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message, path + c.message);
    }
}

} // namespace
