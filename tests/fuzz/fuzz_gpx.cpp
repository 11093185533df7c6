// A GPX track's reader must give points or an error for any bytes; the points it gives lie on
// the globe in time order, and the track writes back to a file that reads again.

#include "platform/device/gps/GpxTrack.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::LogCapture quiet;
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto track = platform::GpxTrack::parse(xml, "fuzz.gpx");
    if (!track)
        return 0;
    for (size_t i = 0; i < track->points.size(); ++i) {
        const auto& fix = track->points[i].fix;
        const auto& at = fix.coordinate;
        if (!(std::fabs(at.latitude) <= 90.0) || !(std::fabs(at.longitude) <= 180.0))
            std::abort();
        if (i > 0 && fix.timestamp < track->points[i - 1].fix.timestamp)
            std::abort();
    }
    auto again = platform::GpxTrack::parse(track->toGPX(), "again.gpx");
    if (!again || again->points.size() != track->points.size())
        std::abort();
    return 0;
}
