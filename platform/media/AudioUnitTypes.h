#pragma once

// The records the audio unit calls exchange: component descriptions, stream formats, buffer lists,
// time stamps and the render callback, laid out as the platform's C interface lays them out (a
// stream format is 40 bytes).

#include "platform/media/AudioTypes.h"

#include <cstdint>

namespace platform {

struct AudioComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

struct AudioStreamBasicDescription {
    double sampleRate = 0.0; // 0: the hardware's rate
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

constexpr uint32_t AudioFormatLinearPCM = fourCharCode("lpcm");
constexpr uint32_t AudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t AudioFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t AudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t AudioFormatFlagIsPacked = 1u << 3;
constexpr uint32_t AudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr uint32_t LinearPCMFormatFlagsSampleFractionShift = 7;
constexpr uint32_t LinearPCMFormatFlagsSampleFractionMask = 0x3Fu << LinearPCMFormatFlagsSampleFractionShift;
// Fixed-point samples with 24 fraction bits (8.24): 1.0 is 1 << 24.
constexpr int AudioUnitSampleFractionBits = 24;
constexpr uint32_t AudioFormatFlagsAudioUnitCanonical =
    AudioFormatFlagIsSignedInteger | AudioFormatFlagIsPacked | AudioFormatFlagIsNonInterleaved |
    (uint32_t(AudioUnitSampleFractionBits) << LinearPCMFormatFlagsSampleFractionShift);
static_assert(AudioFormatFlagsAudioUnitCanonical == 0x0C2C);

using AudioUnitSampleType = int32_t;

struct AudioBuffer {
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// Non-interleaved formats carry one buffer per channel; two is all a microphone needs.
struct AudioBufferList {
    static constexpr uint32_t kMaxBuffers = 2;
    uint32_t numberBuffers = 0;
    AudioBuffer buffers[kMaxBuffers];
};

struct AudioTimeStamp {
    double sampleTime = 0.0; // frames since the unit started
    double hostTime = 0.0;   // the device's uptime in seconds (platform::monotonicNow())
};

using AudioUnitRenderActionFlags = uint32_t;

using RenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* actionFlags,
                                    const AudioTimeStamp* timeStamp, uint32_t busNumber,
                                    uint32_t numberFrames, AudioBufferList* data);

struct RenderCallbackStruct {
    RenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

} // namespace platform
