#pragma once

// An accelerometer recording: samples of the acceleration in g with their time in seconds from
// the start of the recording. On disk it is CSV with the header "t,x,y,z" and one sample per
// line, times never going back. Reading is all or nothing: the first line that is not four
// finite numbers, whose time goes back, jumps more than a day ahead (the first from 0) or lies more
// than a week after the start, or whose acceleration is beyond what a phone measures (16 g) fails
// the whole file with an error naming the file and the line, so a replay never starts on half a
// recording.
//
// AccelRecording holds every sample in memory (generators and tests); AccelFile checks a file the
// same way, its pieces side by side, and then hands out its samples one at a time, parsed a few
// blocks ahead by a reader thread, so a day-long recording plays in the memory of a few buffers.

#include "platform/foundation/Expected.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AccelSample {
    double t = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Samples in time order, as the accelerometer plays them.
class AccelSource {
public:
    virtual ~AccelSource() = default;
    // Starts again from the first sample.
    virtual void rewind() = 0;
    // The next sample; false at the end.
    virtual bool next(AccelSample& sample) = 0;
};

class AccelRecording {
public:
    static Expected<AccelRecording> read(const std::string& path);
    // `name` is what errors call the source (usually its path).
    static Expected<AccelRecording> parse(std::string_view text, std::string_view name);

    // Each value as the shortest text that reads back the same, or with `decimals` fixed decimals
    // (a value too large for them keeps the shortest text).
    std::string toCSV(std::optional<int> decimals = std::nullopt) const;
    // A user's file: a new one follows the umask; a failure is the caller's to report.
    Expected<void> write(const std::string& path, std::optional<int> decimals = std::nullopt) const;
    double duration() const { return samples.empty() ? 0.0 : samples.back().t; }

    std::vector<AccelSample> samples;
};

class AccelFile final : public AccelSource {
public:
    // Checks the whole file; the file stays open for the replay.
    static Expected<AccelFile> open(const std::string& path);
    // The same check with the file cut into at most `ranges` pieces checked side by side (one
    // piece for a small file only when `ranges` is 0).
    static Expected<AccelFile> open(const std::string& path, size_t ranges);

    AccelFile(AccelFile&&) noexcept;
    AccelFile& operator=(AccelFile&&) noexcept;
    ~AccelFile() override;

    double duration() const { return m_duration; }
    size_t sampleCount() const { return m_count; }

    void rewind() override;
    // A line that no longer reads as it did when checked (the file changed) ends the samples.
    bool next(AccelSample& sample) override;

private:
    struct Replay;
    AccelFile();

    std::unique_ptr<Replay> m_replay; // the open file and the reader parsing ahead of next()
    std::vector<AccelSample> m_block; // the samples next() is handing out
    size_t m_taken = 0;
    bool m_ended = false;
    double m_duration = 0.0;
    size_t m_count = 0;
};

} // namespace platform
