#pragma once

// The one reader of the heart-rate sensor that plugs into the headset socket and sends each
// heartbeat as a pulse on the microphone line. It sets up the audio session for recording,
// opens the platform's remote I/O unit with input enabled and runs the beat detection
// (HeartBeatDetector) on the audio thread; results reach the delegate only as asynchronous calls
// on the main run loop.
//
//   HeartSensor& sensor = HeartSensor::sharedInstance();
//   sensor.setDelegate(engine);       // beatDetected / bpmUpdated, on the main thread
//   sensor.startListening();          // the first start sets up the session and the unit
//   ...
//   sensor.stopListening();           // the unit stops; session and listeners stay
//
// Samples are examined only while the route is "HeadsetInOut" (the sensor is plugged in). A
// route change re-creates the unit and an interruption stops it; in both cases the unit runs
// again afterwards only if the reader was listening. Nothing is torn down: the session, the
// listeners and the unit live as long as the process.

#include "engine/HeartBeatDetector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class HeartSensor;

namespace platform {
class AudioInputUnit;
}

class HeartSensorDelegate {
public:
    virtual ~HeartSensorDelegate() = default;
    // The averaged rate, the headset state or the listening state may have changed.
    virtual void bpmUpdated(HeartSensor& sensor) = 0;
    // One heartbeat was accepted.
    virtual void beatDetected(HeartSensor& sensor) = 0;
};

class HeartSensor : private HeartBeatDetector::Listener {
public:
    static HeartSensor& sharedInstance();
    // Refused: there is one reader per process. Logs and gives nothing.
    static HeartSensor* init();
    // Forgets the reader, for tests and replays that start from a fresh device; the listeners
    // it left with the audio session do nothing from then on.
    static void resetSharedInstance();

    ~HeartSensor() override;
    HeartSensor(const HeartSensor&) = delete;
    HeartSensor& operator=(const HeartSensor&) = delete;

    void startListening();
    void stopListening();
    bool isListening() const { return unitIsRunning() != 0; }
    // Once per process: session category, mixing, listeners, activation, and the first route
    // report, which creates the unit.
    void initAudio();

    // The session's route change and interruption listeners (the unit's render callback is
    // private to the reader). Public so that tests can raise them as the platform would.
    void routeChangeListener(uint32_t property);
    void interruptionListener(uint32_t state);

    float bpm() const { return m_bpm.load(std::memory_order_relaxed); }
    void setBpm(float bpm) { m_bpm.store(bpm, std::memory_order_relaxed); }
    HeartSensorDelegate* delegate() const { return m_delegate; }
    // Main thread only.
    void setDelegate(HeartSensorDelegate* delegate) { m_delegate = delegate; }
    // Clears the delegate when it is `delegate`.
    void removeDelegate(HeartSensorDelegate* delegate);
    bool testModeEnabled() const { return m_testMode.load(std::memory_order_relaxed); }
    void setTestModeEnabled(bool enabled) { m_testMode.store(enabled, std::memory_order_relaxed); }
    bool headsetConnected() const { return m_headsetConnected.load(std::memory_order_relaxed); }
    double lastBeatTimestamp() const { return m_lastBeatTimestamp.load(std::memory_order_relaxed); }
    int32_t unitIsRunning() const { return m_unitIsRunning.load(std::memory_order_relaxed); }
    double hwSampleRate() const { return m_hwSampleRate.load(std::memory_order_relaxed); }

    // The remote I/O unit, once the first route report has made it.
    platform::AudioInputUnit* rioUnit() const;

    // The detector, for tests; it belongs to the audio thread while the unit runs.
    HeartBeatDetector& detector() { return m_detector; }

    // Reports a beat: the time, then the delegate's beatDetected on the main thread.
    void beatDetected(double now);

private:
    HeartSensor();
    void beatAccepted(double now) override;
    void rateUpdated(float bpm) override;
    void notifyBpmUpdated();
    void startUnitIfListening();

    struct Audio;
    std::unique_ptr<Audio> m_audio;
    HeartBeatDetector m_detector{*this};
    HeartSensorDelegate* m_delegate = nullptr;
    std::atomic<float> m_bpm{0.0f};
    std::atomic<bool> m_testMode{false};
    std::atomic<bool> m_headsetConnected{false};
    std::atomic<double> m_lastBeatTimestamp{0.0};
    std::atomic<int32_t> m_unitIsRunning{0};
    std::atomic<double> m_hwSampleRate{0.0};
    bool m_audioSetUp = false;
    bool m_firstRouteReport = true;
    // Delegate calls queued on the main loop and the session's listeners check it: a forgotten
    // reader gets none.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The text of a platform status: 'abcd' when all four bytes are printable, else the decimal
// number for -199999 ... 199999, else hexadecimal.
std::string CAX4CCString(int32_t status);

// An audio-unit set-up failure: what was being done (at most 255 characters) and the status.
struct CAXException {
    CAXException(const char* operation, int32_t error);
    char mOperation[256];
    int32_t mError;
};
