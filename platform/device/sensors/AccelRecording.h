#pragma once

// An accelerometer recording: samples of the acceleration in g with their time in seconds from
// the start of the recording. On disk it is CSV with the header "t,x,y,z" and one sample per
// line, times never going back. Reading is all or nothing: the first line that is not four
// finite numbers (or that goes back in time) fails the whole file with an error naming the file
// and the line, so a replay never starts on half a recording.

#include "platform/foundation/Expected.h"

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

class AccelRecording {
public:
    static Expected<AccelRecording> read(const std::string& path);
    // `name` is what errors call the source (usually its path).
    static Expected<AccelRecording> parse(std::string_view text, std::string_view name);

    std::string toCSV() const;
    Expected<void> write(const std::string& path) const;
    double duration() const { return samples.empty() ? 0.0 : samples.back().t; }

    std::vector<AccelSample> samples;
};

} // namespace platform
