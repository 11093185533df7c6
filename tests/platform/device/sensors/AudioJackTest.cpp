/*
 * Drives the shared jack on a virtual clock, so seconds of sound pass without waiting. Most tests
 * give the jack a recording, plug it in, start an input unit and run the main loop; the samples
 * pass through the unit to the client, whose 16-bit view is compared with the recording. Scheduled
 * events pull the plug or interrupt the session on the way. The last two tests need no unit: they
 * check which recordings play() accepts.
 */
#include "platform/device/sensors/AudioJack.h"

#include "platform/device/tools/HeartGenerator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/media/InputUnitClient.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::AudioInputUnit;
using platform::AudioJack;
using platform::AudioSession;
using testing_audio::Client;

constexpr double kRate = 8000.0;

class AudioJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSession::shared().reset();
        AudioInputUnit::clearFailures();
    }
    // The jack outlives the test, so events still scheduled on it must be cancelled. The unit goes
    // here because client, which it was set up with, is declared later and would otherwise be
    // destroyed before it.
    void TearDown() override {
        jack.stop();
        jack.cancelScheduledEvents();
        unit.reset();
        AudioSession::shared().reset();
    }
    void startUnit() {
        ASSERT_EQ(testing_audio::setUpUnit(unit, client), platform::noErr);
        ASSERT_EQ(unit->start(), platform::noErr);
    }
    // Whole steps of the 16-bit view, so every sample is told apart from its neighbours.
    static std::vector<float> ramp(size_t count) {
        // The 16-bit view multiplies by 256, so sample 0 is heard as 1, sample 249 as 250, and
        // sample 250 as 1 again. None is 0, which lets the tests take a heard 0 for silence.
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = float(int(i % 250) + 1) / 256.0f;
        return samples;
    }
    static int16_t rampAt(uint64_t i) { return int16_t(i % 250 + 1); }

    platform::VirtualClock clock{platform::Date(1000.0)};
    platform::ScopedClock useClock{clock};
    AudioJack& jack = AudioJack::shared();
    std::unique_ptr<AudioInputUnit> unit;
    Client client;
    platform::RunLoop& loop = platform::RunLoop::main();
    // Sound moves in whole buffers, so the tolerances below are given in multiples of this.
    const size_t frames = AudioInputUnit::framesPerBuffer(kRate);
};

TEST_F(AudioJackTest, recordingArrivesInOrderAsTimePasses) {
    jack.play(ramp(20000), kRate, false);
    // play() alone must set the session's rate: nothing is plugged in yet and no unit exists.
    double rate = 0.0;
    AudioSession::shared().getProperty(AudioSession::PropertyCurrentHardwareSampleRate, rate);
    EXPECT_EQ(rate, kRate);
    jack.plug();
    startUnit();
    loop.runFor(1.0);
    // Every buffer whose end has passed, and no more.
    const size_t whole = size_t(kRate) / frames * frames;
    auto heard = client.heardSoFar();
    ASSERT_EQ(heard.size(), whole);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], rampAt(i)) << i;
    // Past the end of a recording that does not loop: silence.
    loop.runFor(2.0);
    heard = client.heardSoFar();
    // After 3 s, 24000 samples have come due, 4000 more than the recording holds. The position
    // stops at its length while the unit goes on delivering zeros.
    EXPECT_EQ(jack.position(), 20000u);
    ASSERT_GT(heard.size(), 20000u);
    EXPECT_EQ(heard[19999], rampAt(19999));
    EXPECT_EQ(heard[20000], 0);
}

TEST_F(AudioJackTest, unpluggedTheRecordingWaitsAndTheMicrophoneHearsSilence) {
    jack.play(ramp(100000), kRate, true);
    jack.plug();
    startUnit();
    // The plug is out from 0.5 s to 1.5 s. The three runs end at 0.5, 1.4 and 2.5 s: at the
    // unplugging, just before the plug returns, and 1 s after it.
    jack.schedule(0.5, AudioJack::Event::unplug);
    jack.schedule(1.5, AudioJack::Event::plug);
    loop.runFor(0.5);
    // The position is only near 4000, to within a buffer, so the rest of the test counts from the
    // value read here.
    const uint64_t atUnplug = jack.position();
    EXPECT_NEAR(double(atUnplug), 0.5 * kRate, double(frames));
    loop.runFor(0.9);
    EXPECT_EQ(jack.position(), atUnplug);
    EXPECT_FALSE(jack.isPlugged());
    loop.runFor(1.1);
    EXPECT_TRUE(jack.isPlugged());

    // The heard input: the recording up to the unplugging, silence, then the recording again
    // from where it stopped.
    auto heard = client.heardSoFar();
    size_t i = 0;
    for (; i < atUnplug; ++i)
        ASSERT_EQ(heard[i], rampAt(i)) << i;
    size_t silent = 0;
    // The ramp has no zeros, so the first nonzero sample is the recording again. The 1 s gap
    // should give about 8000 zeros, with a buffer's error allowed at either end.
    for (; i < heard.size() && heard[i] == 0; ++i)
        ++silent;
    EXPECT_NEAR(double(silent), 1.0 * kRate, 2.0 * double(frames));
    for (uint64_t p = atUnplug; i < heard.size(); ++i, ++p)
        ASSERT_EQ(heard[i], rampAt(p)) << i;
}

// An interruption stops the unit (as the application's listener does); the sensor beats on.
TEST_F(AudioJackTest, scriptedInterruptionReachesTheSessionListener) {
    jack.play(ramp(100000), kRate, true);
    jack.plug();
    startUnit();
    std::vector<uint32_t> states;
    AudioSession::shared().initialize([&](uint32_t state) {
        states.push_back(state);
        if (state == AudioSession::BeginInterruption)
            unit->stop();
        else
            unit->start();
    });
    jack.schedule(1.0, AudioJack::Event::beginInterruption);
    jack.schedule(2.0, AudioJack::Event::endInterruption);
    loop.runFor(3.0);
    EXPECT_EQ(states,
              (std::vector<uint32_t>{AudioSession::BeginInterruption, AudioSession::EndInterruption}));
    // The jack plays on through the interruption, to about 24000 samples in 3 s. The client hears
    // only the first and third seconds, about 16000; what passed in between is lost to it, not
    // delayed.
    EXPECT_NEAR(double(jack.position()), 3.0 * kRate, double(frames));
    EXPECT_NEAR(double(client.heardSoFar().size()), 2.0 * kRate, 2.0 * double(frames));
}

// The generated sensor signal, through the jack and the unit, gives one beat per heartbeat.
TEST_F(AudioJackTest, sensorRecordingBeatsAtItsRateThroughTheInput) {
    platform::HeartGenerator::Settings settings;
    settings.bpm = 90.0;
    settings.seconds = 20.0;
    const auto samples = platform::HeartGenerator::generate(settings);
    jack.play(samples, settings.sampleRate, true);
    jack.plug();
    startUnit();
    loop.runFor(40.0); // two passes of the loop
    const auto beats = testing_audio::detectBeats(client.heardSoFar(), settings.sampleRate);
    // At 90 beats a minute a 20 s pass holds 30 beats, so two passes give 60.
    EXPECT_NEAR(double(beats.size()), 60.0, 1.0);
    // The spacing, 0.667 s, is checked across the loop's join too, where a lost beat could slip
    // through the count's tolerance.
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_NEAR(double(beats[i] - beats[i - 1]) / settings.sampleRate, 60.0 / 90.0, 0.05) << i;
}

TEST_F(AudioJackTest, unreadableRecordingIsAnError) {
    // A WAV whose data chunk is empty: a 16-bit mono header at 8000 Hz, then "data" of 0 bytes.
    const TemporaryFolder folder("zz-jack");
    ASSERT_FALSE(folder.path().empty());
    const std::string empty = folder.file("empty.wav");
    const unsigned char header[] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                    'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                    1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,   2,
                                    0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // play() opens the file.
    std::ofstream(empty, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    const struct {
        std::string path;
        const char* message;
    } cases[] = {{"/no/such/heart.wav", "does not exist"}, {empty, "holds no sound"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto played = jack.play(c.path, true);
        ASSERT_FALSE(played.ok());
        EXPECT_NE(played.error().message.find(c.path), std::string::npos) << played.error().message;
        EXPECT_NE(played.error().message.find(c.message), std::string::npos) << played.error().message;
        EXPECT_FALSE(jack.isPlaying());
    }
    std::remove(empty.c_str());
    jack.play({0.5f}, 0.0, true); // no rate: nothing to pace it by
    EXPECT_FALSE(jack.isPlaying());
}

// The rate sets the work each second of replay costs: a 244-byte file declaring 2^31-1 samples a
// second replayed 38 s of a walk in 44 minutes.
TEST_F(AudioJackTest, aRecordingDeclaringAnAbsurdRateIsRefused) {
    auto wav = [](uint32_t rate) {
        const uint32_t byteRate = rate * 2u; // wraps for the absurd rate, as in the damaged file
        std::string bytes = "RIFF";
        // WAV numbers are little-endian whatever the host's order: 8000, or 0x1F40, goes out as 40
        // 1F 00 00.
        auto put32 = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes += char((v >> (8 * i)) & 0xff);
        };
        auto put16 = [&bytes](uint16_t v) {
            bytes += char(v & 0xff);
            bytes += char(v >> 8);
        };
        // The RIFF size leaves out the file's first 8 bytes: 36 more of headers and 8 of samples
        // make 44, in a file of 52.
        put32(36 + 8);
        bytes += "WAVEfmt ";
        put32(16);
        put16(1); // PCM
        put16(1); // mono
        put32(rate);
        put32(byteRate);
        put16(2);
        put16(16);
        bytes += "data";
        put32(8);
        // Eight bytes are four 16-bit samples, so the file does hold sound and its rate is what
        // decides the case.
        bytes += std::string(8, '\x10');
        return bytes;
    };
    // 192000 is the highest rate that plays; 192001 pins the limit from the other side.
    const struct {
        uint32_t rate;
        bool plays;
    } cases[] = {{2147483647u, false}, {192001u, false}, {192000u, true}, {8000u, true}};
    const TemporaryFolder folder("zz-jack");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("rate.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << wav(c.rate);
        auto played = jack.play(path, true);
        EXPECT_EQ(played.ok(), c.plays);
        EXPECT_EQ(jack.isPlaying(), c.plays);
        if (!played.ok()) {
            EXPECT_EQ(played.error().message,
                      "the sound file \"" + path + "\" declares " + std::to_string(c.rate) +
                          " samples a second; a recording of the sensor has at most 192000");
        }
        // A recording left playing would make isPlaying() true for the next case whatever its own
        // play() did.
        jack.stop();
    }
    std::remove(path.c_str());
}

} // namespace
