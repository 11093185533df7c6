/*
 * Feeds samples to the audio input unit through its static delivery call and checks what a
 * recording client hears, along with the statuses given for wrong set-up, injected failures and
 * calls out of turn. A unit is created, given its properties and initialised by a shared helper,
 * then started; only after that does delivered input reach the callback. Injected failures are
 * static and outlive a unit, so the fixture clears them around each test. The hardware rate lives
 * in the shared audio session, and the tests that change it do so before the set-up.
 */
#include "platform/media/AudioInputUnit.h"

#include "MediaTest.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/media/InputUnitClient.h"

#include <atomic>
#include <mutex>

namespace {

using platform::AudioInputUnit;
using platform::OSStatus;
using testing_audio::Client;
using testing_audio::clientFormat;

// Gives the shared helper a short name. The unit it returns is initialised but not running, so
// each test calls start() when it wants input. The client is handed over by reference and has to
// outlive the callbacks.
OSStatus setUp(std::unique_ptr<AudioInputUnit>& unit, Client& client) {
    return testing_audio::setUpUnit(unit, client);
}

class AudioInputUnitTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Cleared before as well as after the test, so a failure left over from elsewhere cannot
        // spoil the first set-up.
        AudioInputUnit::clearFailures();
    }
    void TearDown() override {
        AudioInputUnit::clearFailures();
        MediaTest::TearDown();
    }

    // A sawtooth from -100 to 99 that repeats every 200 samples. Neighbours differ, so a lost,
    // doubled or swapped sample shows up at its index. The cast to int comes before the
    // subtraction because the index is unsigned and would wrap below zero.
    static std::vector<float> ramp(size_t count) {
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = float(int(i % 200) - 100) / 256.0f; // whole steps of the 16-bit view
        return samples;
    }
};

TEST_F(AudioInputUnitTest, deliveredInputReachesTheCallbackInOrderAndWhole) {
    platform::AudioSession::shared().setHardwareSampleRate(8000.0);
    std::unique_ptr<AudioInputUnit> unit;
    Client client;
    ASSERT_EQ(setUp(unit, client), platform::noErr);
    ASSERT_EQ(unit->start(), platform::noErr);
    // A buffer lasts about as long at either rate: 1024 frames at 44100 Hz are 23.2 ms, which at
    // 8000 Hz comes to 185.76 frames and gives 186.
    const size_t frames = AudioInputUnit::framesPerBuffer(8000.0);
    EXPECT_EQ(frames, 186u);
    EXPECT_EQ(AudioInputUnit::framesPerBuffer(44100.0), 1024u);

    // Odd pieces: the unit cuts them into whole buffers and keeps the rest for the next one.
    const auto input = ramp(frames * 5 + 17);
    // 100 frames are fewer than the 186 of one buffer, so they wait in the unit and no callback
    // runs.
    AudioInputUnit::deliverInput(input.data(), 100);
    EXPECT_EQ(client.callbacks, 0);
    // The other 847 make 947 in all: five buffers of 186 and 17 frames left waiting, which is why
    // only 930 samples are heard.
    AudioInputUnit::deliverInput(input.data() + 100, input.size() - 100);
    EXPECT_EQ(client.callbacks, 5); // delivery waits for the callbacks
    std::lock_guard lock(client.mutex);
    ASSERT_EQ(client.heard.size(), frames * 5);
    // The client holds whole numbers, so the division by 256 in the ramp is undone here. The index
    // runs across buffer borders, which also proves the join between the two deliveries.
    for (size_t i = 0; i < client.heard.size(); ++i)
        ASSERT_EQ(client.heard[i], int(i % 200) - 100) << i;
    EXPECT_EQ(client.frameCounts, std::vector<uint32_t>(5, uint32_t(frames)));
    // The sample time counts the frames before a buffer: the fifth begins at 4 * 186 = 744.
    EXPECT_EQ(client.sampleTimes.back(), double(frames * 4));
}

TEST_F(AudioInputUnitTest, stopDropsInputAndDisposeEndsTheCallbacks) {
    std::unique_ptr<AudioInputUnit> unit;
    Client client;
    ASSERT_EQ(setUp(unit, client), platform::noErr);
    const size_t frames = AudioInputUnit::framesPerBuffer(44100.0);
    const auto input = ramp(frames);
    AudioInputUnit::deliverInput(input.data(), frames); // not started: nobody listens
    EXPECT_EQ(client.callbacks, 0);
    ASSERT_EQ(unit->start(), platform::noErr);
    EXPECT_TRUE(unit->isRunning());
    AudioInputUnit::deliverInput(input.data(), frames);
    EXPECT_EQ(client.callbacks, 1);
    EXPECT_EQ(unit->stop(), platform::noErr);
    AudioInputUnit::deliverInput(input.data(), frames);
    EXPECT_EQ(client.callbacks, 1);
    ASSERT_EQ(unit->start(), platform::noErr); // a restart keeps its thread
    AudioInputUnit::deliverInput(input.data(), frames);
    // Input that came while the unit was stopped is dropped, not saved up. Had it been kept, the
    // restart would bring the count to 3.
    EXPECT_EQ(client.callbacks, 2);
    unit->dispose();
    EXPECT_FALSE(unit->isRunning());
    // Disposal is final, unlike stop(): the same unit cannot be started again.
    EXPECT_NE(unit->start(), platform::noErr);
    AudioInputUnit::deliverInput(input.data(), frames);
    unit.reset();
    // Delivery is static and may be called when no unit exists any more; the count must stay where
    // it was.
    AudioInputUnit::deliverInput(input.data(), frames);
    EXPECT_EQ(client.callbacks, 2);
    EXPECT_EQ(client.lastStatus, platform::noErr);
}

TEST_F(AudioInputUnitTest, setUpErrorsAnswerWithTheirStatus) {
    std::unique_ptr<AudioInputUnit> unit;
    EXPECT_EQ(AudioInputUnit::newInstance({AudioInputUnit::TypeOutput, platform::fourCharCode("vpio"),
                                           AudioInputUnit::ManufacturerApple, 0, 0},
                                          unit),
              AudioInputUnit::ErrorComponentNotFound);
    EXPECT_EQ(unit, nullptr);
    Client client;
    // The helper also initialises the unit, which the row that enables input too late depends on.
    ASSERT_EQ(setUp(unit, client), platform::noErr);

    uint32_t one = 1;
    auto format = clientFormat();
    auto interleavedFloat = clientFormat();
    // Replaces the client's flags altogether, so the format differs in its sample type and in its
    // layout.
    interleavedFloat.formatFlags = platform::AudioFormatFlagIsFloat | platform::AudioFormatFlagIsPacked;
    platform::RenderCallbackStruct callback{&Client::perform, &client};
    // Each row spoils one thing in an otherwise plausible call: 36 bytes where the format takes
    // 40, an element past 0 and 1, a callback on the wrong element. All rows go to the same unit,
    // so a refused call must not disturb the next.
    struct Case {
        const char* name;
        platform::AudioPropertyID property;
        uint32_t scope, element;
        const void* data;
        uint32_t size;
        OSStatus expected;
    } cases[] = {
        {"short format", AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeInput, 0, &format, 36,
         AudioInputUnit::ErrorParameter},
        {"float format", AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeInput, 0,
         &interleavedFloat, 40, AudioInputUnit::ErrorFormatNotSupported},
        {"format on element 2", AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput, 2, &format,
         40, AudioInputUnit::ErrorInvalidElement},
        {"callback on the input element", AudioInputUnit::PropertySetRenderCallback,
         AudioInputUnit::ScopeInput, 1, &callback, sizeof callback, AudioInputUnit::ErrorInvalidElement},
        {"enable after initialise", AudioInputUnit::PropertyEnableIO, AudioInputUnit::ScopeInput, 1, &one, 4,
         AudioInputUnit::ErrorCannotDoInCurrentContext},
        {"unknown property", 9999, AudioInputUnit::ScopeGlobal, 0, &one, 4,
         AudioInputUnit::ErrorInvalidProperty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unit->setProperty(c.property, c.scope, c.element, c.data, c.size), c.expected);
    }

    // An uninitialised unit does not start.
    std::unique_ptr<AudioInputUnit> fresh;
    ASSERT_EQ(AudioInputUnit::newInstance({AudioInputUnit::TypeOutput, AudioInputUnit::SubTypeRemoteIO,
                                           AudioInputUnit::ManufacturerApple, 0, 0},
                                          fresh),
              platform::noErr);
    // This unit was created but given no properties and not initialised, so start() has its own
    // status for it.
    EXPECT_EQ(fresh->start(), AudioInputUnit::ErrorUninitialized);
}

TEST_F(AudioInputUnitTest, injectedFailuresStopTheSetUpWhereTheyAre) {
    struct Case {
        const char* name;
        // A lambda that captures nothing converts to a plain function pointer, which lets each row
        // carry its own way to inject the failure.
        void (*inject)(OSStatus);
    } cases[] = {
        {"creation", [](OSStatus s) { AudioInputUnit::failCreation(s); }},
        {"enable input",
         [](OSStatus s) { AudioInputUnit::failProperty(AudioInputUnit::PropertyEnableIO, s); }},
        {"stream format",
         [](OSStatus s) { AudioInputUnit::failProperty(AudioInputUnit::PropertyStreamFormat, s); }},
        {"initialise", [](OSStatus s) { AudioInputUnit::failInitialize(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is arbitrary. What counts is that the set-up hands it on unchanged, whichever
        // step it came from.
        c.inject(-66);
        std::unique_ptr<AudioInputUnit> unit;
        Client client;
        EXPECT_EQ(setUp(unit, client), -66);
        AudioInputUnit::clearFailures();
        unit.reset();
        // With the failure cleared and the half-made unit released, the same client can be set up
        // again, so a failed attempt leaves nothing behind that blocks the next.
        EXPECT_EQ(setUp(unit, client), platform::noErr);
    }
}

TEST_F(AudioInputUnitTest, formatReadsBackWithTheHardwareRateAndRenderChecksItsCaller) {
    platform::AudioSession::shared().setHardwareSampleRate(22050.0);
    std::unique_ptr<AudioInputUnit> unit;
    Client client;
    ASSERT_EQ(setUp(unit, client), platform::noErr);
    platform::AudioStreamBasicDescription format;
    // Goes in as the room available and comes back as the bytes written.
    uint32_t size = sizeof format;
    // Element 1 on its output side is where the client picks up the recorded input, so this is the
    // format the callback gets.
    ASSERT_EQ(unit->getProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput, 1, &format,
                                &size),
              platform::noErr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(format.sampleRate, 22050.0);
    EXPECT_EQ(format.formatFlags, 0x0C2Cu);
    EXPECT_EQ(format.channelsPerFrame, 2u);

    // Outside the callback there is nothing to render.
    int32_t left[4], right[4];
    platform::AudioBufferList list;
    list.numberBuffers = 2;
    // Both buffers are well formed, with one channel and four 32-bit samples in 16 bytes. The
    // refusal therefore comes from the moment of the call and not from the list.
    list.buffers[0] = {1, sizeof left, left};
    list.buffers[1] = {1, sizeof right, right};
    EXPECT_EQ(unit->render(nullptr, nullptr, 1, 4, &list), AudioInputUnit::ErrorCannotDoInCurrentContext);
}

} // namespace
