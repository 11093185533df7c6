#pragma once

// A client of the audio input unit as the heart-rate reader is, for the unit's and the audio
// jack's tests: it sets the unit up the same way, renders the input in its callback and keeps the
// upper 16 bits of every sample of the first channel, shared with the main thread under a lock.

#include "platform/media/AudioInputUnit.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace testing_audio {

using platform::AudioInputUnit;
using platform::OSStatus;

inline platform::AudioStreamBasicDescription clientFormat(uint32_t channels = 2) {
    platform::AudioStreamBasicDescription f;
    f.formatID = platform::AudioFormatLinearPCM;
    f.formatFlags = platform::AudioFormatFlagsAudioUnitCanonical;
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = channels;
    f.bitsPerChannel = 32;
    return f;
}

struct Client {
    AudioInputUnit* unit = nullptr;
    std::mutex mutex;
    std::vector<int16_t> heard;
    std::vector<uint32_t> frameCounts;
    std::vector<double> sampleTimes;
    std::atomic<int> callbacks{0};
    std::atomic<OSStatus> lastStatus{0};

    static OSStatus perform(void* refCon, platform::AudioUnitRenderActionFlags* flags,
                            const platform::AudioTimeStamp* stamp, uint32_t, uint32_t frames,
                            platform::AudioBufferList* data) {
        auto* self = static_cast<Client*>(refCon);
        ++self->callbacks;
        OSStatus status = self->unit->render(flags, stamp, 1, frames, data);
        self->lastStatus = status;
        if (status != platform::noErr)
            return status;
        std::lock_guard lock(self->mutex);
        const auto* first = static_cast<const int32_t*>(data->buffers[0].data);
        const auto* second = static_cast<const int32_t*>(data->buffers[1].data);
        for (uint32_t i = 0; i < frames; ++i) {
            self->heard.push_back(int16_t(first[i] >> 16));
            EXPECT_EQ(first[i], second[i]);
        }
        self->frameCounts.push_back(frames);
        self->sampleTimes.push_back(stamp->sampleTime);
        return platform::noErr;
    }
    std::vector<int16_t> heardSoFar() {
        std::lock_guard lock(mutex);
        return heard;
    }
};

// The beats in a run of 16-bit views of the input, by the application's rule: after a dip below
// the falling threshold, the next positive sample, at least 0.2 s after the previous beat. The
// first rise of a run follows no dip and is not counted. Returns the sample index of each beat.
inline std::vector<size_t> detectBeats(const std::vector<int16_t>& samples, double rate,
                                       int threshold = -200) {
    std::vector<size_t> beats;
    bool waitingForDip = false;
    bool dipped = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!waitingForDip && samples[i] > 0) {
            waitingForDip = true;
            if (dipped && (beats.empty() || double(i - beats.back()) / rate >= 0.2))
                beats.push_back(i);
        } else if (waitingForDip && samples[i] < threshold) {
            waitingForDip = false;
            dipped = true;
        }
    }
    return beats;
}

// The set-up the heart-rate reader makes; the first failing status, or 0.
inline OSStatus setUpUnit(std::unique_ptr<AudioInputUnit>& unit, Client& client) {
    OSStatus status =
        AudioInputUnit::newInstance({AudioInputUnit::TypeOutput, AudioInputUnit::SubTypeRemoteIO,
                                     AudioInputUnit::ManufacturerApple, 0, 0},
                                    unit);
    if (status)
        return status;
    client.unit = unit.get();
    uint32_t one = 1;
    platform::RenderCallbackStruct callback{&Client::perform, &client};
    auto format = clientFormat();
    if ((status = unit->setProperty(AudioInputUnit::PropertyEnableIO, AudioInputUnit::ScopeInput, 1, &one,
                                    sizeof one)))
        return status;
    if ((status = unit->setProperty(AudioInputUnit::PropertySetRenderCallback, AudioInputUnit::ScopeInput, 0,
                                    &callback, sizeof callback)))
        return status;
    if ((status = unit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeInput, 0,
                                    &format, sizeof format)))
        return status;
    if ((status = unit->setProperty(AudioInputUnit::PropertyStreamFormat, AudioInputUnit::ScopeOutput, 1,
                                    &format, sizeof format)))
        return status;
    return unit->initialize();
}

} // namespace testing_audio
