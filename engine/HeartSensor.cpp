#include "engine/HeartSensor.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioInputUnit.h"
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using platform::AudioInputUnit;
using platform::AudioSession;

namespace {

// Never destroyed at exit: the reader lives as long as the process, with its unit and listeners.
HeartSensor*& sharedSlot() {
    static HeartSensor* slot = nullptr;
    return slot;
}

constexpr uint32_t kBytesPerSample = sizeof(platform::AudioUnitSampleType);

} // namespace

std::string CAX4CCString(int32_t status) {
    const auto code = static_cast<uint32_t>(status);
    char chars[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                     static_cast<char>(code >> 8), static_cast<char>(code)};
    if (std::all_of(chars, chars + 4,
                    [](char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }))
        return std::string(1, '\'').append(chars, 4).append(1, '\'');
    char text[16];
    if (status > -200000 && status < 200000)
        std::snprintf(text, sizeof text, "%d", status);
    else
        std::snprintf(text, sizeof text, "0x%x", code);
    return text;
}

CAXException::CAXException(const char* operation, int32_t error) : mError(error) {
    mOperation[0] = '\0';
    if (operation) {
        std::strncpy(mOperation, operation, sizeof mOperation - 1);
        mOperation[sizeof mOperation - 1] = '\0';
    }
}

// What the reader holds of the platform: the unit, its render callback record and the stream
// format record it shares with the unit.
struct HeartSensor::Audio : platform::AudioSessionDelegate {
    std::unique_ptr<AudioInputUnit> rioUnit;
    platform::RenderCallbackStruct inputProc;
    platform::AudioStreamBasicDescription format;

    static platform::OSStatus PerformThru(void* refCon, platform::AudioUnitRenderActionFlags* actionFlags,
                                          const platform::AudioTimeStamp* timeStamp, uint32_t busNumber,
                                          uint32_t numberFrames, platform::AudioBufferList* data);
    // 0 on success, 1 on failure (reported on the standard error stream).
    int SetupRemoteIO();
    // Throws a CAXException at the first step that fails.
    int SetupRemoteIOSteps();
};

int HeartSensor::Audio::SetupRemoteIO() {
    try {
        return SetupRemoteIOSteps();
    } catch (const CAXException& e) {
        std::fprintf(stderr, "Error: %s (%s)\n", e.mOperation, CAX4CCString(e.mError).c_str());
    } catch (...) {
        // Out of memory in the platform, say: the reader goes on without a unit.
        std::fprintf(stderr, "An unknown error occurred\n");
    }
    return 1;
}

int HeartSensor::Audio::SetupRemoteIOSteps() {
    auto failed = [](const char* operation, platform::OSStatus status) -> int {
        throw CAXException(operation, status);
    };
    const platform::AudioComponentDescription description{
        AudioInputUnit::TypeOutput, AudioInputUnit::SubTypeRemoteIO, AudioInputUnit::ManufacturerApple, 0, 0};
    if (auto status = AudioInputUnit::newInstance(description, rioUnit))
        return failed("couldn't open the remote I/O unit", status);
    const uint32_t one = 1;
    if (auto status = rioUnit->setProperty(AudioInputUnit::PropertyEnableIO, AudioInputUnit::ScopeInput,
                                           AudioInputUnit::InputElement, &one, sizeof one))
        return failed("couldn't enable input on the remote I/O unit", status);
    if (auto status =
            rioUnit->setProperty(AudioInputUnit::PropertySetRenderCallback, AudioInputUnit::ScopeInput,
                                 AudioInputUnit::OutputElement, &inputProc, sizeof inputProc))
        return failed("couldn't set remote i/o render callback", status);
    // Two channels of 8.24 fixed point, one buffer each; the sample rate stays what it was.
    format.formatID = platform::AudioFormatLinearPCM;
    format.formatFlags = platform::AudioFormatFlagsAudioUnitCanonical;
    format.bytesPerPacket = kBytesPerSample;
    format.framesPerPacket = 1;
    format.bytesPerFrame = kBytesPerSample;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 8 * kBytesPerSample;
    if (auto status = rioUnit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeInput,
                                           AudioInputUnit::OutputElement, &format, sizeof format))
        return failed("couldn't set the remote I/O unit's output client format", status);
    if (auto status = rioUnit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput,
                                           AudioInputUnit::InputElement, &format, sizeof format))
        return failed("couldn't set the remote I/O unit's input client format", status);
    if (auto status = rioUnit->initialize())
        return failed("couldn't initialize the remote I/O unit", status);
    return 0;
}

// On the audio thread.
platform::OSStatus HeartSensor::Audio::PerformThru(void* refCon,
                                                   platform::AudioUnitRenderActionFlags* actionFlags,
                                                   const platform::AudioTimeStamp* timeStamp, uint32_t,
                                                   uint32_t numberFrames, platform::AudioBufferList* data) {
    auto* sensor = static_cast<HeartSensor*>(refCon);
    AudioInputUnit* unit = sensor->m_audio->rioUnit.get();
    if (!unit || !data)
        return AudioInputUnit::ErrorNoConnection;
    if (auto status =
            unit->render(actionFlags, timeStamp, AudioInputUnit::InputElement, numberFrames, data)) {
        std::fprintf(stderr, "PerformThru: error %d\n", status);
        return status;
    }
    if (sensor->headsetConnected() && data->numberBuffers > 0 && data->buffers[0].data) {
        const platform::AudioBuffer& first = data->buffers[0];
        // No more frames than the first buffer holds: a short buffer is not read past its end.
        const size_t frames = std::min<size_t>(numberFrames, first.dataByteSize / kBytesPerSample);
        // Beat times are on the uptime clock (the buffer's host time), not the reference-date
        // clock the beat and the silence timeout would read: mends a wrong figure, as setting the
        // date or a time zone's jump moved a reference-date clock by hours between two beats, so
        // a beat read as a 10 s silence (the rate dropped to 0) or a silence went unnoticed.
        const double now =
            timeStamp && timeStamp->hostTime > 0.0 ? timeStamp->hostTime : platform::monotonicNow();
        sensor->m_detector.setTestModeEnabled(sensor->testModeEnabled());
        sensor->m_detector.processSamples(static_cast<const int32_t*>(first.data), frames,
                                          sensor->hwSampleRate(), now);
    }
    // The output stays silent.
    for (uint32_t i = 0; i < data->numberBuffers && i < platform::AudioBufferList::kMaxBuffers; ++i) {
        if (data->buffers[i].data)
            std::memset(data->buffers[i].data, 0, data->buffers[i].dataByteSize);
    }
    return 0;
}

HeartSensor::HeartSensor() : m_audio(std::make_unique<Audio>()) {}

HeartSensor::~HeartSensor() {
    // The callback thread ends before the detector it uses goes.
    if (m_audio->rioUnit)
        m_audio->rioUnit->dispose();
}

HeartSensor& HeartSensor::sharedInstance() {
    HeartSensor*& slot = sharedSlot();
    if (!slot)
        slot = new HeartSensor();
    return *slot;
}

HeartSensor* HeartSensor::init() {
    platform::log(platform::format("Error: Attempt to init singleton class %@", "HeartSensor"));
    return nullptr;
}

void HeartSensor::resetSharedInstance() {
    delete sharedSlot();
    sharedSlot() = nullptr;
}

platform::AudioInputUnit* HeartSensor::rioUnit() const {
    return m_audio->rioUnit.get();
}

void HeartSensor::removeDelegate(HeartSensorDelegate* delegate) {
    if (m_delegate == delegate)
        m_delegate = nullptr;
}

void HeartSensor::startListening() {
    if (unitIsRunning() != 0)
        return;
    initAudio();
    if (AudioInputUnit* unit = m_audio->rioUnit.get()) {
        unit->start();
        uint32_t size = sizeof m_audio->format;
        unit->getProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput,
                          AudioInputUnit::InputElement, &m_audio->format, &size);
    }
    m_unitIsRunning.store(1, std::memory_order_relaxed);
}

void HeartSensor::stopListening() {
    if (unitIsRunning() == 0)
        return;
    if (m_audio->rioUnit)
        m_audio->rioUnit->stop();
    m_unitIsRunning.store(0, std::memory_order_relaxed);
}

void HeartSensor::initAudio() {
    if (m_audioSetUp)
        return;
    m_audioSetUp = true;
    AudioSession& session = AudioSession::shared();
    session.setDelegate(m_audio.get());
    session.setCategory(AudioSession::CategoryPlayAndRecord);
    m_audio->inputProc = {&Audio::PerformThru, this};
    // The session keeps its listeners for ever; a forgotten reader must not be called.
    std::weak_ptr<int> alive = m_alive;
    session.initialize([this, alive](uint32_t state) {
        if (alive.lock())
            interruptionListener(state);
    });
    session.setProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, 1);
    session.addPropertyListener(
        AudioSession::PropertyAudioRouteChange,
        [this, alive](platform::AudioPropertyID property, const platform::AudioRouteChange&) {
            if (alive.lock())
                routeChangeListener(property);
        });
    session.setActive(true);
    platform::log("calling proplistener.");
    routeChangeListener(AudioSession::PropertyAudioRouteChange);
}

void HeartSensor::routeChangeListener(uint32_t property) {
    if (property != AudioSession::PropertyAudioRouteChange)
        return;
    AudioSession& session = AudioSession::shared();
    if (m_audio->rioUnit) {
        m_audio->rioUnit->dispose();
        m_audio->rioUnit.reset();
    }
    m_audio->SetupRemoteIO();
    double rate = 0.0;
    if (session.getProperty(AudioSession::PropertyCurrentHardwareSampleRate, rate) == 0)
        m_hwSampleRate.store(rate, std::memory_order_relaxed);
    startUnitIfListening();

    std::string route;
    if (session.getProperty(AudioSession::PropertyAudioRoute, route) != 0 || route.empty())
        return;
    platform::log(platform::format("New Audio Route %@", route));
    if (route != AudioSession::RouteSpeakerAndMicrophone) {
        const uint32_t override = route == AudioSession::RouteReceiverAndMicrophone
                                      ? AudioSession::OverrideAudioRouteSpeaker
                                      : AudioSession::OverrideAudioRouteNone;
        session.setProperty(AudioSession::PropertyOverrideAudioRoute, override);
    }
    const bool connected = route == AudioSession::RouteHeadsetInOut;
    const bool changed = m_headsetConnected.exchange(connected, std::memory_order_relaxed) != connected;
    if (changed || m_firstRouteReport) {
        m_firstRouteReport = false;
        notifyBpmUpdated();
    }
}

void HeartSensor::interruptionListener(uint32_t state) {
    if (state == AudioSession::EndInterruption) {
        AudioSession::shared().setActive(true);
        startUnitIfListening();
    } else if (state == AudioSession::BeginInterruption && m_audio->rioUnit) {
        m_audio->rioUnit->stop();
    }
}

// The microphone runs only for a listening reader: a new route or the end of an interruption
// must not switch it on after the user stopped the monitor.
void HeartSensor::startUnitIfListening() {
    if (unitIsRunning() != 0 && m_audio->rioUnit)
        m_audio->rioUnit->start();
}

void HeartSensor::beatAccepted(double now) {
    beatDetected(now);
}

void HeartSensor::beatDetected(double now) {
    m_lastBeatTimestamp.store(now, std::memory_order_relaxed);
    // The delegate is read on the main thread when the call runs: one cleared in between hears
    // nothing, and neither does anyone once this reader is gone.
    platform::RunLoop::performOnMain([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock() && m_delegate)
            m_delegate->beatDetected(*this);
    });
}

void HeartSensor::rateUpdated(float bpm) {
    // A rate of 0 comes only from a silence, which also forgets the last beat.
    if (bpm == 0.0f)
        m_lastBeatTimestamp.store(0.0, std::memory_order_relaxed);
    setBpm(bpm);
    notifyBpmUpdated();
}

void HeartSensor::notifyBpmUpdated() {
    platform::RunLoop::performOnMain([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock() && m_delegate)
            m_delegate->bpmUpdated(*this);
    });
}
