#pragma once

// The remote I/O audio unit, input side: the microphone (or whatever the headset socket carries)
// reaches the application through a render callback on the unit's own thread.
//
//   std::unique_ptr<AudioInputUnit> unit;
//   AudioInputUnit::newInstance({AudioInputUnit::TypeOutput, AudioInputUnit::SubTypeRemoteIO,
//                                AudioInputUnit::ManufacturerApple}, unit);
//   uint32_t one = 1;
//   unit->setProperty(AudioInputUnit::PropertyEnableIO, AudioInputUnit::ScopeInput, 1, &one, sizeof one);
//   unit->setProperty(AudioInputUnit::PropertySetRenderCallback, AudioInputUnit::ScopeInput, 0, &callback,
//                     sizeof callback);
//   unit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeInput, 0, &format, sizeof
//   format); unit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput, 1, &format,
//   sizeof format); unit->initialize(); unit->start();
//   // the callback, on the unit's thread: unit->render(flags, stamp, 1, frames, buffers) fills the
//   // buffers with the latest input, in the client format (8.24 fixed point, one buffer per channel)
//   unit->stop();
//   unit->dispose(); // or let it go: stops, joins the thread, then frees
//
// Input comes from the simulated device (the audio jack): deliverInput() hands samples at the
// session's hardware sample rate to every running unit that has input enabled, and returns once
// their callbacks have taken every complete buffer, so a replay in virtual time stays in step.
// The callback is pulled once per buffer of framesPerBuffer() frames. There is no sample-rate
// conversion: a client format's rate is kept as given and read back, the input arrives at the
// hardware rate. Output is not played.
//
// The unit's thread and its owner share state only under the unit's lock; the callback runs
// without it, so the callback may stop the unit, but not dispose of it.

#include "platform/media/AudioUnitTypes.h"

#include <cstddef>
#include <memory>
#include <thread>

namespace platform {

class AudioInputUnit {
public:
    static constexpr uint32_t TypeOutput = fourCharCode("auou");
    static constexpr uint32_t SubTypeRemoteIO = fourCharCode("rioc");
    static constexpr uint32_t ManufacturerApple = fourCharCode("appl");

    static constexpr AudioPropertyID PropertyStreamFormat = 8;
    static constexpr AudioPropertyID PropertySetRenderCallback = 23;
    static constexpr AudioPropertyID PropertyEnableIO = 2003;

    static constexpr uint32_t ScopeGlobal = 0;
    static constexpr uint32_t ScopeInput = 1;
    static constexpr uint32_t ScopeOutput = 2;

    // Element 1 is the microphone side, element 0 the speaker side.
    static constexpr uint32_t InputElement = 1;
    static constexpr uint32_t OutputElement = 0;

    static constexpr OSStatus ErrorParameter = -50;
    static constexpr OSStatus ErrorComponentNotFound = -3000;
    static constexpr OSStatus ErrorCannotDoInCurrentContext = -10863;
    static constexpr OSStatus ErrorInvalidScope = -10866;
    static constexpr OSStatus ErrorUninitialized = -10867;
    static constexpr OSStatus ErrorFormatNotSupported = -10868;
    static constexpr OSStatus ErrorNoConnection = -10876;
    static constexpr OSStatus ErrorInvalidElement = -10877;
    static constexpr OSStatus ErrorInvalidProperty = -10879;

    // The hardware's I/O buffer lasts this long (1024 frames at 44.1 kHz).
    static constexpr double kIOBufferDuration = 1024.0 / 44100.0;
    static size_t framesPerBuffer(double sampleRate);

    // Finds the component (only the remote I/O unit exists) and makes an instance.
    static OSStatus newInstance(const AudioComponentDescription& description,
                                std::unique_ptr<AudioInputUnit>& unit);
    ~AudioInputUnit();
    AudioInputUnit(const AudioInputUnit&) = delete;
    AudioInputUnit& operator=(const AudioInputUnit&) = delete;

    // Sizes are checked: a stream format is 40 bytes, the enable flag 4, the callback record
    // sizeof(RenderCallbackStruct).
    OSStatus setProperty(AudioPropertyID property, uint32_t scope, uint32_t element, const void* data,
                         uint32_t size);
    OSStatus getProperty(AudioPropertyID property, uint32_t scope, uint32_t element, void* data,
                         uint32_t* size) const;
    OSStatus initialize();
    OSStatus start();
    OSStatus stop();
    // Stops, waits for the callback thread to end, then releases everything; later calls fail.
    void dispose();
    bool isRunning() const;

    // From the render callback only: fills `data` with the input of the current buffer.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timeStamp,
                    uint32_t busNumber, uint32_t numberFrames, AudioBufferList* data);

    // The simulated hardware. Samples are in -1.0 ... 1.0; any thread but a unit's own.
    static void deliverInput(const float* samples, size_t count);
    // Calls of this kind answer `status` from now on (0 lets them work again).
    static void failCreation(OSStatus status);
    static void failProperty(AudioPropertyID property, OSStatus status);
    static void failInitialize(OSStatus status);
    // Creation throws std::bad_alloc, as a device out of memory does, until cleared.
    static void failCreationOutOfMemory(bool fail);
    static void clearFailures();

    struct Core;

private:
    AudioInputUnit();
    void pull();

    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

} // namespace platform
