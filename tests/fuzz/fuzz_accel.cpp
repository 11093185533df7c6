// An accelerometer recording's reader must give samples or an error for any bytes, and the
// samples it reads must write back and read again as the very same values.

#include "platform/device/sensors/AccelRecording.h"
#include "platform/foundation/Log.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::LogCapture quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto recording = platform::AccelRecording::parse(text, "fuzz.csv");
    if (!recording)
        return 0;
    auto again = platform::AccelRecording::parse(recording->toCSV(), "again.csv");
    if (!again || again->samples.size() != recording->samples.size())
        std::abort();
    for (size_t i = 0; i < again->samples.size(); ++i) {
        const auto& a = recording->samples[i];
        const auto& b = again->samples[i];
        if (a.t != b.t || a.x != b.x || a.y != b.y || a.z != b.z)
            std::abort();
    }
    return 0;
}
