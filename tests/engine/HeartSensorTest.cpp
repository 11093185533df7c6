/*
 * Runs the shared heart-rate reader against simulated audio hardware and checks what its delegate
 * hears. Generated pulses go from the audio jack through the session and the input unit to the
 * reader, which reports beats and rates while the main run loop is run. Route changes and
 * interruptions also take effect on the run loop, so tests turn it before looking at their
 * results. Reader, session, jack and armed unit failures are shared by the process, which is why
 * the fixture resets them and why a reader must not outlive the delegate it points to.
 */
#include "engine/HeartSensor.h"

#include "platform/device/sensors/AudioJack.h"
#include "platform/device/tools/HeartGenerator.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioInputUnit.h"
#include "platform/media/AudioSession.h"
#include "tests/engine/EngineTest.h"

#include <cstring>
#include <functional>

namespace {

using platform::AudioInputUnit;
using platform::AudioSession;

// Reads the rate and the headset state inside the callback, so each entry shows what the reader
// held at that report and not at the end of the test.
class Delegate : public HeartSensorDelegate {
public:
    void bpmUpdated(HeartSensor& sensor) override {
        ++updates;
        rates.push_back(sensor.bpm());
        headset.push_back(sensor.headsetConnected());
    }
    void beatDetected(HeartSensor&) override { ++beats; }
    int updates = 0;
    int beats = 0;
    std::vector<float> rates;
    std::vector<bool> headset;
};

class HeartSensorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AudioSession::shared().reset();
        AudioInputUnit::clearFailures();
        // The reset comes before setDelegate, since a new reader knows nothing of a delegate given
        // to the old one.
        HeartSensor::resetSharedInstance();
        sensor().setDelegate(&delegate);
    }
    void TearDown() override {
        // Signal and scheduled plug events are stopped first, so none of them reaches the session
        // or reader being reset below.
        platform::AudioJack::shared().stop();
        platform::AudioJack::shared().cancelScheduledEvents();
        AudioSession::shared().reset();
        // The shared reader would otherwise live on with a pointer to this fixture's delegate.
        HeartSensor::resetSharedInstance();
        EngineTest::TearDown();
    }
    // Fetched on each call, as a reference kept across a reset would belong to the old reader.
    static HeartSensor& sensor() { return HeartSensor::sharedInstance(); }
    // The unit may not exist before a first start, hence the null check.
    static bool unitRunning() { return sensor().rioUnit() && sensor().rioUnit()->isRunning(); }
    // Runs what is already queued on the main loop without letting time pass.
    static void turn() { platform::RunLoop::main().runFor(0.0); }
    static void pulses(double bpm) {
        platform::HeartGenerator::Settings settings;
        settings.bpm = bpm;
        // Longer than the longest run on one signal here, 45.5 s.
        settings.seconds = 60.0;
        settings.sampleRate = 8000.0;
        platform::AudioJack::shared().play(platform::HeartGenerator::generate(settings), settings.sampleRate,
                                           true);
    }

    Delegate delegate;
};

TEST_F(HeartSensorTest, secondReaderIsRefused) {
    platform::LogCapture capture;
    // SetUp has already created the shared reader, so a further init gets null and a log line.
    EXPECT_EQ(HeartSensor::init(), nullptr);
    EXPECT_TRUE(capture.contains("Error: Attempt to init singleton class HeartSensor"));
    EXPECT_EQ(&HeartSensor::sharedInstance(), &HeartSensor::sharedInstance());
}

TEST_F(HeartSensorTest, statusCodesReadAsText) {
    struct Case {
        int32_t status;
        const char* text;
    };
    // Four printable characters read as quoted text. Otherwise values up to 199999 either side of
    // zero are decimal, and 200000 turns to hexadecimal, 0x30d40.
    const Case cases[] = {
        {static_cast<int32_t>(platform::fourCharCode("pty?")), "'pty?'"},
        {-50, "-50"},
        {199999, "199999"},
        {-199999, "-199999"},
        {200000, "0x30d40"},
        {-10863, "-10863"},
        {0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAX4CCString(c.status), c.text) << c.status;
    const std::string longText(300, 'x');
    const CAXException e(longText.c_str(), -50);
    // 300 characters are cut to 255 and the text stays terminated. A null operation becomes an
    // empty one.
    EXPECT_EQ(std::strlen(e.mOperation), 255u);
    EXPECT_EQ(CAXException(nullptr, 1).mOperation[0], '\0');
}

TEST_F(HeartSensorTest, firstStartSetsUpTheSessionAndReportsTheRoute) {
    platform::LogCapture capture;
    sensor().startListening();
    AudioSession& session = AudioSession::shared();
    EXPECT_EQ(session.category(), AudioSession::CategoryPlayAndRecord);
    uint32_t mix = 0;
    session.getProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, mix);
    EXPECT_EQ(mix, 1u);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(sensor().isListening());
    EXPECT_TRUE(unitRunning());
    EXPECT_GT(sensor().hwSampleRate(), 0.0);
    EXPECT_TRUE(capture.contains("calling proplistener."));
    EXPECT_TRUE(capture.contains("New Audio Route "));
    // The receiver route is overridden to the speaker.
    uint32_t override = 0;
    session.getProperty(AudioSession::PropertyOverrideAudioRoute, override);
    EXPECT_EQ(override, AudioSession::OverrideAudioRouteSpeaker);
    // The delegate is told on the run loop and not from within startListening.
    turn();
    ASSERT_GE(delegate.updates, 1);
    EXPECT_FALSE(delegate.headset.front());

    sensor().stopListening();
    EXPECT_FALSE(sensor().isListening());
    EXPECT_FALSE(unitRunning());
    // A stopped reader can be started again, and its unit must run once more.
    sensor().startListening();
    EXPECT_TRUE(unitRunning());
}

// A unit that cannot be set up is said on the standard error stream; the reader goes on listening
// and still reports the route.
TEST_F(HeartSensorTest, unitSetUpFailuresAreReportedAndTheReaderGoesOn) {
    struct Case {
        // Arms the failure that the next unit set-up runs into.
        std::function<void()> fail;
        const char* report;
    };
    // Each row breaks a different step. The report carries the status as CAX4CCString writes it,
    // so 'fmt?' appears as text and the others as numbers; running out of memory has no status and
    // gives the general message.
    const Case cases[] = {
        {[] { AudioInputUnit::failCreation(AudioInputUnit::ErrorComponentNotFound); },
         "Error: couldn't open the remote I/O unit (-3000)\n"},
        {[] { AudioInputUnit::failProperty(AudioInputUnit::PropertyEnableIO, -50); },
         "Error: couldn't enable input on the remote I/O unit (-50)\n"},
        {[] { AudioInputUnit::failProperty(AudioInputUnit::PropertySetRenderCallback, -10877); },
         "Error: couldn't set remote i/o render callback (-10877)\n"},
        {[] {
             AudioInputUnit::failProperty(AudioInputUnit::PropertyStreamFormat,
                                          static_cast<int32_t>(platform::fourCharCode("fmt?")));
         },
         "Error: couldn't set the remote I/O unit's output client format ('fmt?')\n"},
        {[] { AudioInputUnit::failInitialize(-10867); },
         "Error: couldn't initialize the remote I/O unit (-10867)\n"},
        {[] { AudioInputUnit::failCreationOutOfMemory(true); }, "An unknown error occurred\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        AudioSession::shared().reset();
        AudioInputUnit::clearFailures();
        // A new reader for each row, so that startListening sets a unit up from the beginning.
        HeartSensor::resetSharedInstance();
        Delegate told;
        sensor().setDelegate(&told);
        // Armed only after clearFailures, which would wipe it.
        c.fail();
        testing::internal::CaptureStderr();
        sensor().startListening();
        const std::string reported = testing::internal::GetCapturedStderr();
        // Searched for and not compared, since other lines may share the stream.
        EXPECT_NE(reported.find(c.report), std::string::npos) << reported;
        EXPECT_TRUE(sensor().isListening());
        turn();
        EXPECT_GE(told.updates, 1);
        // `told` ends with this pass while the reader lives on until the next reset.
        sensor().setDelegate(nullptr);
    }
    // TearDown does not disarm failures, so the last row's would stay armed for whatever test runs
    // next.
    AudioInputUnit::clearFailures();
}

TEST_F(HeartSensorTest, routeChangeRestartsTheMicrophoneOnlyForAListeningReader) {
    sensor().startListening();
    // Lets the route change caused by the start's own speaker override pass, so that what follows
    // comes from the headset.
    turn();
    AudioSession::shared().plugHeadset();
    turn();
    EXPECT_TRUE(sensor().headsetConnected());
    EXPECT_TRUE(delegate.headset.back());
    EXPECT_TRUE(unitRunning());

    sensor().stopListening();
    const int updates = delegate.updates;
    AudioSession::shared().unplugHeadset();
    turn();
    EXPECT_FALSE(sensor().headsetConnected());
    // Even a stopped reader goes on reporting the route; only the microphone stays off.
    EXPECT_GT(delegate.updates, updates);
    EXPECT_FALSE(unitRunning());
    EXPECT_EQ(sensor().unitIsRunning(), 0);
    AudioSession::shared().plugHeadset();
    turn();
    // Plugging in must not restart the unit either, until startListening asks for it.
    EXPECT_FALSE(unitRunning());
    sensor().startListening();
    EXPECT_TRUE(unitRunning());
}

TEST_F(HeartSensorTest, interruptionEndRestartsTheMicrophoneOnlyForAListeningReader) {
    sensor().startListening();
    turn(); // the speaker override's route change
    AudioSession::shared().beginInterruption();
    turn();
    EXPECT_FALSE(unitRunning());
    // Stays 1 although the unit has stopped, so this value and the unit's own isRunning() are not
    // interchangeable during an interruption.
    EXPECT_EQ(sensor().unitIsRunning(), 1);
    AudioSession::shared().endInterruption();
    turn();
    EXPECT_TRUE(unitRunning());
    EXPECT_TRUE(AudioSession::shared().isActive());

    sensor().stopListening();
    AudioSession::shared().beginInterruption();
    turn();
    AudioSession::shared().endInterruption();
    turn();
    // The reader was stopped before this interruption, so its end has nothing to resume.
    EXPECT_FALSE(unitRunning());
}

TEST_F(HeartSensorTest, sensorInTheJackGivesBeatsAndItsRate) {
    pulses(72.0);
    platform::AudioJack::shared().plug();
    sensor().startListening();
    platform::RunLoop::main().runFor(30.0);
    // 30 s at 72 per minute hold 36 beats. The detector drops the first two as warm-up, and the
    // rest of the margin covers the start.
    EXPECT_GE(delegate.beats, 30);
    ASSERT_FALSE(delegate.rates.empty());
    EXPECT_NEAR(delegate.rates.back(), 72.0f, 1.0f);
    EXPECT_NEAR(sensor().bpm(), 72.0f, 1.0f);
    EXPECT_GT(sensor().lastBeatTimestamp(), 0.0);

    // Unplugged: no more beats, and the rate stays until a silence is seen with the sensor in.
    platform::AudioJack::shared().unplug();
    // Gives the unplugging time to get through before the count is taken.
    platform::RunLoop::main().runFor(0.5);
    const int beats = delegate.beats;
    // Long enough for 18 more beats if the signal still came through.
    platform::RunLoop::main().runFor(15.0);
    EXPECT_EQ(delegate.beats, beats);
    EXPECT_FALSE(delegate.headset.back());
}

TEST_F(HeartSensorTest, stoppedReaderHearsNothing) {
    pulses(72.0);
    platform::AudioJack::shared().plug();
    sensor().startListening();
    // No loop turn lies between start and stop, so nothing may have been delivered, and 10 s with
    // pulses in the jack must add nothing.
    sensor().stopListening();
    platform::RunLoop::main().runFor(10.0);
    EXPECT_EQ(delegate.beats, 0);
}

TEST_F(HeartSensorTest, silenceWithTheSensorInDropsTheRateToZero) {
    pulses(72.0);
    platform::AudioJack::shared().plug();
    sensor().startListening();
    platform::RunLoop::main().runFor(20.0);
    ASSERT_FALSE(delegate.rates.empty());
    // A quiet line with the sensor still plugged in, unlike pulling it out.
    platform::AudioJack::shared().play(std::vector<float>(8000, 0.0f), 8000.0, true);
    // One second past the detector's ten seconds of silence.
    platform::RunLoop::main().runFor(11.0);
    EXPECT_EQ(delegate.rates.back(), 0.0f);
    EXPECT_EQ(sensor().bpm(), 0.0f);
    // The beat time is cleared along with the rate.
    EXPECT_EQ(sensor().lastBeatTimestamp(), 0.0);
}

// The silence check measures by the device's uptime: the user setting the date forward is no
// silence, and setting it back does not keep a rate up once the sensor goes quiet.
TEST_F(HeartSensorTest, aDateSetForwardOrBackMovesNoBeatInTime) {
    const double moves[] = {3600.0, -3600.0, -86400.0};
    for (double moved : moves) {
        SCOPED_TRACE(moved);
        HeartSensor::resetSharedInstance();
        // Recorded rates must start empty, or the check below could be met by those of an earlier
        // pass.
        delegate = Delegate();
        sensor().setDelegate(&delegate);
        pulses(72.0);
        platform::AudioJack::shared().plug();
        sensor().startListening();
        platform::RunLoop::main().runFor(20.0);
        ASSERT_FALSE(delegate.rates.empty());
        // Moves the date only, between two beats. Measured by date, the hour forward would look
        // like 3600 s of silence and drop the rate to 0.
        m_clock.setNow(platform::Date(m_clock.now().timeIntervalSinceReferenceDate() + moved));
        const size_t before = delegate.rates.size();
        platform::RunLoop::main().runFor(5.0);
        // Looks only at rates published since the move; each must still be the true one.
        for (size_t i = before; i < delegate.rates.size(); ++i)
            EXPECT_NEAR(delegate.rates[i], 72.0f, 1.0f);
        EXPECT_NEAR(sensor().bpm(), 72.0f, 1.0f);

        platform::AudioJack::shared().play(std::vector<float>(8000, 0.0f), 8000.0, true);
        // Real silence must be noticed after the same ten seconds, whichever way the date was
        // moved.
        platform::RunLoop::main().runFor(11.0);
        EXPECT_EQ(sensor().bpm(), 0.0f);
        sensor().stopListening();
        platform::AudioJack::shared().stop();
    }
}

TEST_F(HeartSensorTest, clearedDelegateHearsNothingMore) {
    pulses(72.0);
    platform::AudioJack::shared().plug();
    sensor().startListening();
    platform::RunLoop::main().runFor(10.0);
    // The reader keeps listening without a delegate. The next 5 s hold about 6 beats, and none may
    // reach the old one.
    sensor().setDelegate(nullptr);
    const int beats = delegate.beats;
    platform::RunLoop::main().runFor(5.0);
    EXPECT_EQ(delegate.beats, beats);
}

} // namespace
