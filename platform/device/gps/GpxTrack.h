#pragma once

// A recorded location track for the simulated receiver, read from a GPX 1.1 file: every `trkpt`
// of every track segment, in file order, with its `lat`/`lon`, `ele` (altitude in metres) and
// `time` (ISO 8601, required and never going back). Accuracies in metres come from our
// extension elements `zz:hacc` and `zz:vacc` (namespace kExtensionNamespace) when present, else
// from `hdop`/`vdop` times kMetresPerDop, else kDefaultHorizontalAccuracy (and, for a point with
// an `ele`, kDefaultVerticalAccuracy; without one the altitude stays unknown, -1). A point whose
// extensions hold `zz:error` (a location error code) makes the receiver report that error at the
// point's time instead of a fix.
//
// Reading is all or nothing: a file that is not well-formed XML, a point without a valid
// position or time, or a file without a single track point (a route or waypoints alone) fails
// with an error naming the file and the line.

#include "platform/foundation/Expected.h"
#include "platform/location/Location.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct GpxPoint {
    Location fix;
    std::optional<int> error;
};

class GpxTrack {
public:
    static constexpr const char* kExtensionNamespace = "urn:zirezudiz:gpx:1";
    static constexpr double kMetresPerDop = 5.0;
    // What a phone's receiver reports under an open sky (hdop 2).
    static constexpr double kDefaultHorizontalAccuracy = 10.0;
    static constexpr double kDefaultVerticalAccuracy = 15.0;

    static Expected<GpxTrack> read(const std::string& path);
    static Expected<GpxTrack> parse(std::string_view xml, std::string_view name);

    std::string toGPX() const;
    Expected<void> write(const std::string& path) const;
    // Seconds from the first point to the last.
    double duration() const;

    std::vector<GpxPoint> points;
};

class GpxPointReader;

// A GPX file handed out point by point, so that a track of any length replays in little memory.
// open() reads it through once, checking it as GpxTrack::read does (all or nothing, the same
// errors) and learning its span; next() then reads the points again, in order.
//
//   auto file = GpxFile::open(path);          // Expected<GpxFile>
//   while (auto point = file->next(); point && *point) ...
class GpxFile {
public:
    static Expected<GpxFile> open(const std::string& path);
    GpxFile(GpxFile&&) noexcept;
    GpxFile& operator=(GpxFile&&) noexcept;
    ~GpxFile();

    const std::string& path() const { return m_path; }
    size_t size() const { return m_count; }
    // Seconds from the first point to the last.
    double duration() const;
    // Back to the first point.
    Expected<void> rewind();
    // The next point, none after the last, or an error (the file changed since it was checked).
    Expected<std::optional<GpxPoint>> next();

private:
    GpxFile() = default;
    std::string m_path;
    size_t m_count = 0;
    Date m_first;
    Date m_last;
    std::unique_ptr<GpxPointReader> m_points;
};

// "2012-03-05T10:00:00Z", with optional fractions of a second and a "+hh:mm" offset in place of Z.
std::optional<Date> parseISO8601(std::string_view text);
std::string formatISO8601(Date date);

} // namespace platform
