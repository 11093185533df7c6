#pragma once

// What the device's speaker has played, for the whole process: one record per playback that
// started (a play that finds its player already playing starts nothing; a rewind while playing
// ends one playback and starts the next). Players write it from any thread; tests read and clear it.
//
//   platform::PlaybackLog::clear();
//   ...
//   EXPECT_EQ(platform::PlaybackLog::count("click.caf"), 1u);
//
// While the speaker is open (Speaker.h) it receives the same records, to mix them into its file.
// The log keeps the latest kMaxRecords records, so that a day-long run does not grow without end.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PlaybackRecord {
    uint64_t id = 0;
    std::string sound; // the file name, "click.caf"
    std::string path;
    double start = 0.0;  // the device's own time (monotonicNow()), seconds
    double offset = 0.0; // where in the sound it started, seconds
    float volume = 1.0f;
    int numberOfLoops = 0; // negative: until stopped
    // When it stopped or will stop by itself; infinity while it loops for ever.
    double end = std::numeric_limits<double>::infinity();
};

class PlaybackLog {
public:
    static constexpr size_t kMaxRecords = 65536;

    static std::vector<PlaybackRecord> records();
    static size_t count(std::string_view sound);
    static void clear();

    // For the players: adds a record (its id is set here) and returns the id.
    static uint64_t add(PlaybackRecord record);
    // Ends a playback early, at `time`.
    static void cut(uint64_t id, double time);
};

} // namespace platform
