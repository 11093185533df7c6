#pragma once

// The device's loudspeaker as a WAV file. While it is open, every sound a player starts is
// mixed into it at its moment, with its volume; close() writes the file (44.1 kHz, 16-bit,
// mono), from the moment of open() to the moment of close(). Moments are the device's own time
// (monotonicNow(), as the players keep it), so the file lasts as long as the device ran and
// each sound sits at its offset in that, whatever the date or the zone is set to meanwhile.
// Sounds at other sample rates are resampled, louder mixes are clipped.
//
//   auto opened = platform::Speaker::open("run.wav"); // fails at once if it cannot be created
//   ... the run ...
//   auto written = platform::Speaker::close();
//
// Only the sounds' records are kept while the speaker is open; the samples are read when the
// file is written, one sound file at a time, and mixed block by block.
//
// The device's output volume (the system volume control) scales the whole mix from the moment
// it is set, whether or not the speaker is open at that moment:
//
//   platform::Speaker::setOutputVolume(0.5f); // from now on, everything at half

#include "platform/foundation/Expected.h"
#include "platform/media/PlaybackLog.h"

#include <string>

namespace platform {

class Speaker {
public:
    static constexpr int kSampleRate = 44100;

    static Expected<void> open(const std::string& path);
    static bool isOpen();
    // Writes the file and closes the speaker; closing a closed speaker does nothing. The file
    // is written beside its name and renamed over it, so what was there stays until then.
    static Expected<void> close();
    // Closes the speaker without writing: the file stays as it was before open().
    static void discard();

    // 0.0 ... 1.0 (values outside are held at the ends, not a number changes nothing; 1.0 at start).
    static float outputVolume();
    static void setOutputVolume(float volume);

    // From the playback log.
    static void played(const PlaybackRecord& record);
    static void cut(uint64_t id, double time);
};

} // namespace platform
