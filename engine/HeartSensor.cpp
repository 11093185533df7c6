#include "engine/HeartSensor.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace {

std::unique_ptr<HeartSensor>& sharedSlot() {
    static std::unique_ptr<HeartSensor> slot;
    return slot;
}

} // namespace

struct HeartSensor::Audio {};

HeartSensor::HeartSensor() = default;
HeartSensor::~HeartSensor() = default;

HeartSensor& HeartSensor::sharedInstance() {
    auto& slot = sharedSlot();
    if (!slot)
        slot.reset(new HeartSensor());
    return *slot;
}

HeartSensor* HeartSensor::init() {
    platform::log("Error: Attempt to init singleton class HeartSensor");
    return nullptr;
}

void HeartSensor::resetSharedInstance() {
    sharedSlot().reset();
}

void HeartSensor::removeDelegate(HeartSensorDelegate* delegate) {
    if (m_delegate == delegate)
        m_delegate = nullptr;
}

void HeartSensor::startListening() {
    if (unitIsRunning() != 0)
        return;
    initAudio();
    m_unitIsRunning.store(1, std::memory_order_relaxed);
}

void HeartSensor::stopListening() {
    if (unitIsRunning() == 0)
        return;
    m_unitIsRunning.store(0, std::memory_order_relaxed);
}

void HeartSensor::initAudio() {
    if (m_audioSetUp)
        return;
    m_audioSetUp = true;
}

void HeartSensor::routeChangeListener(uint32_t) {}
void HeartSensor::interruptionListener(uint32_t) {}
int32_t HeartSensor::performThru(uint32_t) {
    return 0;
}
void HeartSensor::startUnitIfListening() {}

void HeartSensor::beatAccepted(double now) {
    beatDetected(now);
}

void HeartSensor::beatDetected(double now) {
    m_lastBeatTimestamp.store(now, std::memory_order_relaxed);
    // The delegate is read on the main thread when the call runs: one cleared in between hears
    // nothing.
    platform::RunLoop::performOnMain([this] {
        if (m_delegate)
            m_delegate->beatDetected(*this);
    });
}

void HeartSensor::rateUpdated(float bpm) {
    if (bpm == 0.0f)
        m_lastBeatTimestamp.store(0.0, std::memory_order_relaxed);
    setBpm(bpm);
    notifyBpmUpdated();
}

void HeartSensor::notifyBpmUpdated() {
    platform::RunLoop::performOnMain([this] {
        if (m_delegate)
            m_delegate->bpmUpdated(*this);
    });
}
