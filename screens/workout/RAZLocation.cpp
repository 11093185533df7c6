/*
 * Builds one annotation per fix, then classifies them in a single forward pass that carries the
 * distance since the last mark or split. markAnnotations writes just the kinds it assigns and
 * resets none, so it needs freshly built annotations, which start out Plain.
 */
#include "screens/workout/RAZLocation.h"

#include "model/Converter.h"

#include <optional>

namespace {

// A pause longer than this between two fixes splits the track.
constexpr float kLongestGap = 300.0f;
constexpr float kMetricMark = 500.0f;
constexpr float kImperialMarkMiles = 0.5f;

} // namespace

std::vector<std::unique_ptr<RAZLocation>>
RAZLocation::createAnnotationsFromLocations(const std::vector<platform::Location>& locations) {
    std::vector<std::unique_ptr<RAZLocation>> annotations;
    annotations.reserve(locations.size());
    for (const auto& location : locations)
        annotations.push_back(std::make_unique<RAZLocation>(location));
    return annotations;
}

void RAZLocation::markAnnotations(const std::vector<std::unique_ptr<RAZLocation>>& a, bool isLiveLap,
                                  bool isMetric) {
    // Metres since the last mark or split. With metric legs of 200 m the sum runs 200, 400, 600,
    // so the third leg's end becomes a Mark and counting restarts at 0, not at the surplus 100.
    float distance = 0.0f;
    std::optional<size_t> first;
    std::optional<size_t> previous;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i]->isUsable())
            continue;
        if (!first)
            first = i;
        if (previous) {
            RAZLocation& p = *a[*previous];
            RAZLocation& q = *a[i];
            auto leg = static_cast<float>(p.location.distanceFromLocation(q.location));
            auto gap = static_cast<float>(q.location.timestamp.timeIntervalSince(p.location.timestamp));
            distance += leg;
            // The leg across a long pause was already added, but the reset drops it, so a jump
            // made during the pause counts towards no mark. A gap of exactly 300 s does not split.
            if (gap > kLongestGap) {
                p.annType = Stop;
                q.annType = Start;
                distance = 0.0f;
            } else if (isMetric ? distance >= kMetricMark
                                : Converter::kmsToMiles(distance / 1000.0f) >= kImperialMarkMiles) {
                q.annType = Mark;
                distance = 0.0f;
            }
        }
        previous = i;
    }
    // The order of these three writes decides which kind wins. A lone usable fix stays Start,
    // because previous equals first, unless the lap is live, when it ends as Live.
    if (first)
        a[*first]->annType = Start;
    if (previous && previous != first)
        a[*previous]->annType = Stop;
    if (isLiveLap && previous)
        a[*previous]->annType = Live;
}

bool RAZLocation::checkForGPSData(const std::vector<platform::Location>& locations) {
    for (const auto& location : locations)
        if (location.coordinate.latitude != 0.0 || location.coordinate.longitude != 0.0)
            return true;
    return false;
}

const char* RAZLocation::imageNameForKind(uint32_t kind) {
    switch (kind) {
    case Start:
        return "raz_green_pin.png";
    case Stop:
        return "raz_red_pin.png";
    case Mark:
        return "raz_purple_pin.png";
    case Live:
        return "raz_blue_dot.png";
    default:
        return "raz_mark.png";
    }
}
