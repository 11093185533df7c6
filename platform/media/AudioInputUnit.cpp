/*
 * Simulates a microphone unit as a producer and a consumer around a queue of float samples.
 * deliverInput() appends to the queue of each running unit and waits on `taken`; pull(), on the
 * unit's thread, waits on `wake` for a full buffer, calls the client's callback without the lock
 * and then moves the read position on. Inside the callback, render() copies the queued samples out
 * as fixed point without consuming them. A client sets the properties, then calls initialize() and
 * start(). A process-wide record under its own lock holds the running units and the failures to
 * simulate.
 */
#include "platform/media/AudioInputUnit.h"

#include "platform/foundation/Clock.h"
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

// Shared by the unit, its thread and the list of running units, so the state outlives the unit
// while a detached thread or a waiting deliverer still uses it. The mutex guards the fields below
// it.
struct AudioInputUnit::Core {
    std::mutex mutex;
    std::condition_variable wake;  // the unit's thread: input came, or stop
    std::condition_variable taken; // deliverers: the thread took the input
    bool initialized = false;
    bool running = false;
    bool disposed = false;
    bool quit = false;
    bool inputEnabled = false;
    RenderCallbackStruct callback;
    AudioStreamBasicDescription outputSide; // input scope, element 0: what the callback gets
    AudioStreamBasicDescription inputSide;  // output scope, element 1: what render() delivers
    // Frames per callback, fixed by start() from the hardware rate of that moment.
    size_t frames = 0;
    std::vector<float> fifo;
    // Index of the first unread sample; samples before it are used up but stay until pull() trims
    // them.
    size_t fifoRead = 0;
    uint64_t epoch = 0; // moves on each start and stop: input from before is gone
    // Lets render() refuse other threads and deliverInput() skip a unit that would have to wait
    // for itself.
    std::thread::id thread;

    size_t waiting() const { return fifo.size() - fifoRead; }
};

namespace {

// This mutex and a Core's are taken one after the other, not nested, so there is no lock order to
// keep.
struct Hardware {
    std::mutex mutex;
    std::vector<std::shared_ptr<AudioInputUnit::Core>> running;
    OSStatus creationFailure = noErr;
    bool creationOutOfMemory = false;
    OSStatus initializeFailure = noErr;
    std::map<AudioPropertyID, OSStatus> propertyFailures;
};

Hardware& hardware() {
    static Hardware h;
    return h;
}

// The byte counts cover one channel, 32 bits or 4 bytes, because each of the two channels has a
// buffer of its own.
AudioStreamBasicDescription canonicalFormat() {
    AudioStreamBasicDescription format;
    format.formatID = AudioFormatLinearPCM;
    format.formatFlags = AudioFormatFlagsAudioUnitCanonical;
    format.bytesPerPacket = 4;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 4;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return format;
}

// The unit speaks 8.24 fixed point, one buffer per channel, one or two channels.
bool supported(const AudioStreamBasicDescription& f) {
    // A rate of 0 is accepted and reads back as the hardware's rate; a negative rate or NaN fails
    // the last comparison.
    return f.formatID == AudioFormatLinearPCM && f.formatFlags == AudioFormatFlagsAudioUnitCanonical &&
           f.bytesPerPacket == 4 && f.framesPerPacket == 1 && f.bytesPerFrame == 4 &&
           f.bitsPerChannel == 32 && (f.channelsPerFrame == 1 || f.channelsPerFrame == 2) &&
           f.sampleRate >= 0.0;
}

// Asked before the arguments are looked at, so a simulated failure wins over the other error
// codes.
OSStatus propertyFailure(AudioPropertyID property) {
    std::lock_guard lock(hardware().mutex);
    auto it = hardware().propertyFailures.find(property);
    return it == hardware().propertyFailures.end() ? noErr : it->second;
}

// The rate starts at 0, so a session that supplies none leads to the fallback of 44100.
double hardwareRate() {
    double rate = 0.0;
    AudioSession::shared().getProperty(AudioSession::PropertyCurrentHardwareSampleRate, rate);
    return rate > 0.0 ? rate : 44100.0;
}

// Scales to 24 fraction bits: 0.5 becomes 8388608. Input outside -1 to 1 is held at the limits
// first.
AudioUnitSampleType toFixed(float sample) {
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return AudioUnitSampleType(std::lround(double(clamped) * double(1 << AudioUnitSampleFractionBits)));
}

} // namespace

// 44100 Hz gives 1024 frames and 48000 Hz gives 1115. A result outside 1 to 65536, or NaN, falls
// back to 1024.
size_t AudioInputUnit::framesPerBuffer(double sampleRate) {
    const double frames = std::round(sampleRate * kIOBufferDuration);
    return frames >= 1.0 && frames <= 65536.0 ? size_t(frames) : 1024;
}

AudioInputUnit::AudioInputUnit() : m_core(std::make_shared<Core>()) {
    m_core->outputSide = canonicalFormat();
    m_core->inputSide = canonicalFormat();
}

AudioInputUnit::~AudioInputUnit() {
    dispose();
}

// Simulated failures are tested first, then the description. On an error `unit` keeps what it
// held.
OSStatus AudioInputUnit::newInstance(const AudioComponentDescription& description,
                                     std::unique_ptr<AudioInputUnit>& unit) {
    {
        std::lock_guard lock(hardware().mutex);
        if (hardware().creationOutOfMemory)
            throw std::bad_alloc();
        if (hardware().creationFailure != noErr)
            return hardware().creationFailure;
    }
    if (description.componentType != TypeOutput || description.componentSubType != SubTypeRemoteIO ||
        description.componentManufacturer != ManufacturerApple)
        return ErrorComponentNotFound;
    // The constructor is private, so std::make_unique could not call it.
    unit.reset(new AudioInputUnit());
    return noErr;
}

OSStatus AudioInputUnit::setProperty(AudioPropertyID property, uint32_t scope, uint32_t element,
                                     const void* data, uint32_t size) {
    if (OSStatus status = propertyFailure(property))
        return status;
    if (!data)
        return ErrorParameter;
    Core& core = *m_core;
    std::lock_guard lock(core.mutex);
    if (core.disposed)
        return ErrorParameter;
    switch (property) {
    case PropertyEnableIO: {
        if (size != sizeof(uint32_t))
            return ErrorParameter;
        if (scope != ScopeInput && scope != ScopeOutput)
            return ErrorInvalidScope;
        if (element > 1)
            return ErrorInvalidElement;
        // The speaker side is always on; only the microphone side can be switched.
        if (scope == ScopeInput && element == InputElement) {
            // The microphone can be switched only before initialize().
            if (core.initialized)
                return ErrorCannotDoInCurrentContext;
            // Copied bytewise, since the caller's pointer need not be aligned for the type.
            uint32_t value;
            std::memcpy(&value, data, sizeof value);
            core.inputEnabled = value != 0;
        }
        return noErr;
    }
    case PropertySetRenderCallback:
        if (size != sizeof(RenderCallbackStruct))
            return ErrorParameter;
        if (scope != ScopeInput && scope != ScopeGlobal)
            return ErrorInvalidScope;
        if (element != OutputElement)
            return ErrorInvalidElement;
        // pull() reads the record afresh for each buffer, so a callback set while running takes
        // effect with the next one.
        std::memcpy(&core.callback, data, sizeof core.callback);
        return noErr;
    case PropertyStreamFormat: {
        if (size != sizeof(AudioStreamBasicDescription))
            return ErrorParameter;
        AudioStreamBasicDescription format;
        std::memcpy(&format, data, sizeof format);
        if (!supported(format))
            return ErrorFormatNotSupported;
        // Two pairs can be set. The global scope answers with a scope error, other pairs with an
        // element error, such as the input scope with element 1.
        if (scope == ScopeInput && element == OutputElement)
            core.outputSide = format;
        else if (scope == ScopeOutput && element == InputElement)
            core.inputSide = format;
        else
            return scope == ScopeGlobal ? ErrorInvalidScope : ErrorInvalidElement;
        return noErr;
    }
    default:
        return ErrorInvalidProperty;
    }
}

// On entry `*size` is the room at `data`, on success the bytes written. An error leaves both as
// they were.
OSStatus AudioInputUnit::getProperty(AudioPropertyID property, uint32_t scope, uint32_t element, void* data,
                                     uint32_t* size) const {
    if (OSStatus status = propertyFailure(property))
        return status;
    if (!data || !size)
        return ErrorParameter;
    const Core& core = *m_core;
    std::lock_guard lock(m_core->mutex);
    switch (property) {
    case PropertyEnableIO: {
        if (*size < sizeof(uint32_t))
            return ErrorParameter;
        // Every pair but the microphone's reads as enabled, in line with setProperty(), which
        // accepts the others without storing anything.
        const uint32_t value = scope == ScopeInput && element == InputElement ? core.inputEnabled : 1;
        std::memcpy(data, &value, sizeof value);
        *size = sizeof value;
        return noErr;
    }
    case PropertyStreamFormat: {
        if (*size < sizeof(AudioStreamBasicDescription))
            return ErrorParameter;
        AudioStreamBasicDescription format;
        if (scope == ScopeInput && element == OutputElement)
            format = core.outputSide;
        else if (scope == ScopeOutput && element == InputElement)
            format = core.inputSide;
        else
            return scope == ScopeGlobal ? ErrorInvalidScope : ErrorInvalidElement;
        // The stored rate stays 0, so later reads follow a change of the hardware rate.
        if (format.sampleRate == 0.0)
            format.sampleRate = hardwareRate();
        std::memcpy(data, &format, sizeof format);
        *size = sizeof format;
        return noErr;
    }
    default:
        return ErrorInvalidProperty;
    }
}

// Only sets the flag that start() asks for; a repeated call changes nothing.
OSStatus AudioInputUnit::initialize() {
    {
        std::lock_guard lock(hardware().mutex);
        if (hardware().initializeFailure != noErr)
            return hardware().initializeFailure;
    }
    std::lock_guard lock(m_core->mutex);
    if (m_core->disposed)
        return ErrorParameter;
    m_core->initialized = true;
    return noErr;
}

// Begins with an empty queue and a new epoch. The unit enters the running list last, when its
// state and thread are ready for input.
OSStatus AudioInputUnit::start() {
    Core& core = *m_core;
    {
        std::lock_guard lock(core.mutex);
        if (core.disposed)
            return ErrorParameter;
        if (!core.initialized)
            return ErrorUninitialized;
        // A second start must not clear the queue or put the unit in the running list twice.
        if (core.running)
            return noErr;
        core.running = true;
        ++core.epoch;
        core.frames = framesPerBuffer(hardwareRate());
        core.fifo.clear();
        core.fifoRead = 0;
    }
    // The thread survives stop() and is used again by the next start.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { pull(); });
        // On a first start the id is stored before any input can arrive, so render() knows the
        // thread by the first callback.
        std::lock_guard lock(core.mutex);
        core.thread = m_thread.get_id();
    }
    std::lock_guard lock(hardware().mutex);
    hardware().running.push_back(m_core);
    return noErr;
}

// Leaving the list first keeps new deliveries away; a deliverer that copied the list earlier still
// finds `running` false. The callback may call this, since pull() holds no lock then.
OSStatus AudioInputUnit::stop() {
    {
        std::lock_guard lock(hardware().mutex);
        std::erase(hardware().running, m_core);
    }
    std::lock_guard lock(m_core->mutex);
    if (m_core->disposed)
        return ErrorParameter;
    m_core->running = false;
    // Tells a pull() that is inside the callback that its buffer is gone and must not be counted
    // as read.
    ++m_core->epoch;
    m_core->fifo.clear();
    m_core->fifoRead = 0;
    // Frees a deliverer that is waiting for its samples to be taken.
    m_core->taken.notify_all();
    return noErr;
}

bool AudioInputUnit::isRunning() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->running;
}

// Stops first, which releases waiting deliverers, then ends the thread. The destructor calls it
// too: after an earlier call there is no thread left to join.
void AudioInputUnit::dispose() {
    if (!m_core)
        return;
    stop();
    {
        std::lock_guard lock(m_core->mutex);
        // Set under the lock, so pull() cannot miss the wake-up between testing its condition and
        // going to sleep.
        m_core->quit = true;
        m_core->disposed = true;
        m_core->wake.notify_all();
    }
    if (m_thread.joinable()) {
        // Disposing from the callback would wait for itself; the thread is let go instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

// The unit's thread: one callback per complete buffer of input.
void AudioInputUnit::pull() {
    // The loop works on its own reference, which keeps the state alive after dispose() has
    // detached the thread.
    std::shared_ptr<Core> core = m_core;
    std::vector<AudioUnitSampleType> channels[AudioBufferList::kMaxBuffers];
    AudioTimeStamp stamp;
    for (;;) {
        RenderCallbackStruct callback;
        uint32_t frames;
        uint32_t buffers;
        uint64_t epoch;
        {
            std::unique_lock lock(core->mutex);
            // Less than a full buffer stays queued until more input completes it.
            core->wake.wait(lock,
                            [&] { return core->quit || (core->running && core->waiting() >= core->frames); });
            if (core->quit)
                return;
            // Copied out so that the callback runs unlocked: render() and stop() take this same
            // mutex and would otherwise block forever.
            callback = core->callback;
            epoch = core->epoch;
            frames = uint32_t(core->frames);
            buffers = std::min(core->outputSide.channelsPerFrame, AudioBufferList::kMaxBuffers);
        }
        AudioBufferList list;
        list.numberBuffers = buffers;
        // Each channel gets a zeroed buffer of its own; 1024 frames make 4096 bytes.
        for (uint32_t b = 0; b < buffers; ++b) {
            channels[b].assign(frames, 0);
            list.buffers[b] = {1, uint32_t(frames * sizeof(AudioUnitSampleType)), channels[b].data()};
        }
        // The host clock is the device's uptime: a date the user sets moves no time stamp.
        stamp.hostTime = monotonicNow();
        AudioUnitRenderActionFlags flags = 0;
        if (callback.inputProc)
            callback.inputProc(callback.inputProcRefCon, &flags, &stamp, OutputElement, frames, &list);
        // Counts on through a stop and a new start, as the stamp lives as long as the thread.
        stamp.sampleTime += frames;
        std::lock_guard lock(core->mutex);
        // Input is used up here, not in render(): a callback that renders nothing still loses its
        // buffer, and one that renders twice gets the same samples. After a stop the queue has
        // been cleared, and moving on would pass its end.
        if (core->epoch == epoch) {
            core->fifoRead += frames;
            // Trimming moves the rest of the queue, so it waits until enough has been read: with
            // 1024 frames, at every 65th buffer.
            if (core->fifoRead > 65536) {
                core->fifo.erase(core->fifo.begin(), core->fifo.begin() + std::ptrdiff_t(core->fifoRead));
                core->fifoRead = 0;
            }
        }
        core->taken.notify_all();
    }
}

// Reads from the front of the queue without moving it and ignores the flags and the time stamp.
// The unit's own thread is the only one admitted.
OSStatus AudioInputUnit::render(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t busNumber,
                                uint32_t numberFrames, AudioBufferList* data) {
    Core& core = *m_core;
    std::lock_guard lock(core.mutex);
    if (std::this_thread::get_id() != core.thread)
        return ErrorCannotDoInCurrentContext;
    if (busNumber != InputElement)
        return ErrorInvalidElement;
    if (!core.inputEnabled)
        return ErrorNoConnection;
    const uint32_t channels = core.inputSide.channelsPerFrame;
    // The list must have exactly the client format's channels, and no more frames may be asked for
    // than are queued.
    if (!data || data->numberBuffers != channels || numberFrames > core.waiting())
        return ErrorParameter;
    const uint32_t bytes = numberFrames * uint32_t(sizeof(AudioUnitSampleType));
    // All buffers are checked before the first is written, so an error leaves the caller's data
    // unchanged.
    for (uint32_t b = 0; b < channels; ++b)
        if (!data->buffers[b].data || data->buffers[b].dataByteSize < bytes)
            return ErrorParameter;
    // A mono microphone: every channel carries the same samples.
    const float* input = core.fifo.data() + core.fifoRead;
    for (uint32_t b = 0; b < channels; ++b) {
        auto* out = static_cast<AudioUnitSampleType*>(data->buffers[b].data);
        for (uint32_t i = 0; i < numberFrames; ++i)
            out[i] = toFixed(input[i]);
        // Reports the bytes filled, which may be fewer than the buffer holds.
        data->buffers[b].dataByteSize = bytes;
    }
    return noErr;
}

// Serves the running units one after the other, blocking on each until its thread has caught up.
void AudioInputUnit::deliverInput(const float* samples, size_t count) {
    std::vector<std::shared_ptr<Core>> units;
    {
        std::lock_guard lock(hardware().mutex);
        // Works on a copy, because stop(), perhaps called from a callback, needs the hardware lock
        // while this waits.
        units = hardware().running;
    }
    for (const auto& core : units) {
        std::unique_lock lock(core->mutex);
        if (!core->running || !core->inputEnabled || std::this_thread::get_id() == core->thread)
            continue;
        core->fifo.insert(core->fifo.end(), samples, samples + count);
        core->wake.notify_all();
        // Ends when less than a buffer is left: 2500 samples into an empty queue with 1024 frames
        // make two callbacks and leave 452 for the next delivery. A stop also ends it.
        core->taken.wait(lock,
                         [&] { return !core->running || core->quit || core->waiting() < core->frames; });
    }
}

// The out-of-memory switch is tested before this status in newInstance(), so with both set the
// exception wins.
void AudioInputUnit::failCreation(OSStatus status) {
    std::lock_guard lock(hardware().mutex);
    hardware().creationFailure = status;
}

void AudioInputUnit::failProperty(AudioPropertyID property, OSStatus status) {
    std::lock_guard lock(hardware().mutex);
    // noErr removes the entry, and propertyFailure() reads a missing entry as success.
    if (status == noErr)
        hardware().propertyFailures.erase(property);
    else
        hardware().propertyFailures[property] = status;
}

void AudioInputUnit::failInitialize(OSStatus status) {
    std::lock_guard lock(hardware().mutex);
    hardware().initializeFailure = status;
}

void AudioInputUnit::failCreationOutOfMemory(bool fail) {
    std::lock_guard lock(hardware().mutex);
    hardware().creationOutOfMemory = fail;
}

// Resets the simulated failures alone; units that are running stay in the list.
void AudioInputUnit::clearFailures() {
    std::lock_guard lock(hardware().mutex);
    hardware().creationFailure = noErr;
    hardware().creationOutOfMemory = false;
    hardware().initializeFailure = noErr;
    hardware().propertyFailures.clear();
}

} // namespace platform
