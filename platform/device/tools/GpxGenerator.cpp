/*
 * Builds a route as one point per second and renders it as a GPX track with chosen faults. add
 * extends the undisturbed route, while the fault and gap methods only note times. track then
 * applies those notes to copies of the points, so routeLength and routeDistanceAt keep describing
 * the true route. Points and accuracies are parallel lists and must grow together.
 */
#include "platform/device/tools/GpxGenerator.h"

#include <GeographicLib/Geodesic.hpp>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

constexpr double kSpikeMetres = 250.0;
constexpr double kBadAccuracy = 150.0;

// Fault times and point times both pass through this rounding, so a fault asked for at 10.4 meets
// the point at 10.
int64_t second(double at) {
    return static_cast<int64_t>(std::llround(at));
}

std::optional<double> number(std::string_view text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0)
        return std::nullopt;
    return value;
}

} // namespace

GpxGenerator::GpxGenerator(uint32_t seed, Coordinate start, Date startTime)
    : m_random(seed), m_startTime(startTime) {
    // The list is never empty after this, which add relies on when it continues from the last
    // point.
    m_points.push_back({0.0, start, 0.0});
    m_accuracy.push_back(5.0);
}

void GpxGenerator::add(const Segment& segment) {
    const auto& geodesic = GeographicLib::Geodesic::WGS84();
    std::uniform_real_distribution<double> accuracy(4.0, 12.0);
    // Metres covered in one second: 10.8 km/h gives 3.
    const double step = segment.kmh / 3.6;
    const int64_t seconds = second(segment.duration);
    for (int64_t i = 0; i < seconds; ++i) {
        const Point& last = m_points.back();
        // Copied out of `last` in full before push_back, which may move the points and leave that
        // reference dangling.
        Point next{last.t + 1.0, last.position, last.along + step};
        geodesic.Direct(last.position.latitude, last.position.longitude, m_heading, step,
                        next.position.latitude, next.position.longitude);
        m_points.push_back(next);
        m_accuracy.push_back(std::round(accuracy(m_random) * 10.0) / 10.0);
    }
    // Turns after standing segments too.
    m_heading = std::fmod(m_heading + 90.0, 360.0);
}

void GpxGenerator::addBadFix(double at) {
    m_faults[second(at)] = {Fault::bad, 0};
}

void GpxGenerator::addSpike(double at) {
    m_faults[second(at)] = {Fault::spike, 0};
}

void GpxGenerator::addError(double at, int code) {
    m_faults[second(at)] = {Fault::error, code};
}

void GpxGenerator::addGap(double at, double seconds) {
    // The end is exclusive and the times are not rounded: a gap of 5 s from 10 drops the points at
    // 10 to 14 and keeps 15.
    m_gaps.emplace_back(at, at + seconds);
}

double GpxGenerator::routeDistanceAt(double seconds) const {
    if (seconds <= 0.0)
        return 0.0;
    // Points lie one second apart, so whole seconds serve as the index; 2.25 gives a quarter of
    // the way from point 2 to point 3.
    const size_t index = static_cast<size_t>(seconds);
    if (index + 1 >= m_points.size())
        return routeLength();
    const double fraction = seconds - static_cast<double>(index);
    return m_points[index].along + (m_points[index + 1].along - m_points[index].along) * fraction;
}

GpxTrack GpxGenerator::track() const {
    const auto& geodesic = GeographicLib::Geodesic::WGS84();
    GpxTrack track;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const Point& point = m_points[i];
        bool silent = false;
        for (const auto& [from, to] : m_gaps)
            silent = silent || (point.t >= from && point.t < to);
        // Checked before the faults, so a fault inside a gap vanishes with its point.
        if (silent)
            continue;
        GpxPoint out;
        out.fix = Location(point.position, 120.0, m_accuracy[i], m_accuracy[i] * 1.5,
                           Date(m_startTime.timeIntervalSinceReferenceDate() + point.t));
        if (auto fault = m_faults.find(second(point.t)); fault != m_faults.end()) {
            // Legs differ in heading by multiples of 90 degrees, so a spike at 45 degrees to the
            // final heading runs along none of them.
            const auto [kind, code] = fault->second;
            if (kind == Fault::bad)
                out.fix.horizontalAccuracy = kBadAccuracy;
            else if (kind == Fault::error)
                out.error = code;
            else
                geodesic.Direct(point.position.latitude, point.position.longitude, m_heading + 45.0,
                                kSpikeMetres, out.fix.coordinate.latitude, out.fix.coordinate.longitude);
        }
        track.points.push_back(out);
    }
    return track;
}

std::optional<GpxGenerator::Segment> GpxGenerator::parseSegment(std::string_view text) {
    const size_t first = text.find(':');
    const size_t secondColon = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (secondColon == std::string_view::npos)
        return std::nullopt;
    const std::string_view kind = text.substr(0, first);
    const std::string_view speed = text.substr(first + 1, secondColon - first - 1);
    const auto duration = number(text.substr(secondColon + 1));
    if (!duration)
        return std::nullopt;
    // An unreadable speed gives an empty optional, which does not equal 0.0, so "stand:x:30" is
    // refused like "stand:5:30".
    if (kind == "stand")
        return speed.empty() || number(speed) == 0.0 ? std::optional<Segment>(Segment{0.0, *duration})
                                                     : std::nullopt;
    // The word is checked but not stored; only the speed sets the gaits apart.
    if (kind != "walk" && kind != "jog" && kind != "run")
        return std::nullopt;
    const auto kmh = number(speed);
    if (!kmh)
        return std::nullopt;
    return Segment{*kmh, *duration};
}

} // namespace platform
