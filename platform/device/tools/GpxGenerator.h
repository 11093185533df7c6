#pragma once

// Synthetic location tracks for replay and tests: a route walked, jogged or run at steady speeds,
// one fix a second, turning a right angle at the start of each segment. Positions lie exactly on
// the route (moved along the WGS84 geodesic), so the route's length is known; accuracies vary a
// little. Faults are laid over the clean track at given seconds: bad fixes (accuracy 150 m),
// spikes (a fix thrown 250 m off the route), signal gaps (no fixes) and error codes.
//
//   GpxGenerator gen(7, {48.8566, 2.3522}, platform::now());
//   gen.add({4.7, 150.0});   // 150 s at 4.7 km/h
//   gen.addGap(60.0, 20.0);  // silent from 60 s to 80 s
//   GpxTrack track = gen.track();
//   gen.routeLength();       // metres

#include "platform/device/gps/GpxTrack.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace platform {

class GpxGenerator {
public:
    struct Segment {
        double kmh = 0.0;
        double duration = 0.0; // seconds
    };

    GpxGenerator(uint32_t seed, Coordinate start, Date startTime);

    void add(const Segment& segment);
    void addBadFix(double at);
    void addSpike(double at);
    void addGap(double at, double seconds);
    void addError(double at, int code);

    GpxTrack track() const;
    double routeLength() const { return m_points.empty() ? 0.0 : m_points.back().along; }
    // Metres along the route at `seconds` after the start (linear between fixes).
    double routeDistanceAt(double seconds) const;

    // "walk:4.7:150" -> 150 s at 4.7 km/h; "stand::30" stands. The kind is a label only.
    static std::optional<Segment> parseSegment(std::string_view text);

private:
    struct Point {
        double t = 0.0;
        Coordinate position;
        double along = 0.0;
    };
    enum class Fault { bad, spike, error };

    std::mt19937 m_random;
    Date m_startTime;
    double m_heading = 0.0;
    std::vector<Point> m_points;
    std::vector<double> m_accuracy;
    std::map<int64_t, std::pair<Fault, int>> m_faults;
    std::vector<std::pair<double, double>> m_gaps;
};

} // namespace platform
