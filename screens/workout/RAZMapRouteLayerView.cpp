/*
 * Cuts the route into stretches, then hands the base overlay a separate list holding the usable
 * coordinates of each. The stretches keep raw pointers into the caller's route, so its annotations
 * must outlive any use of them.
 */
#include "screens/workout/RAZMapRouteLayerView.h"

#include "screens/workout/RAZLocation.h"

RAZMapRouteLayerView::RAZMapRouteLayerView(const std::vector<std::unique_ptr<RAZLocation>>& route,
                                           platform::MapView& map)
    : RouteOverlayView(map) {
    for (const auto& annotation : route) {
        // The empty check opens a first stretch even when the route does not begin with a start,
        // so back() has an element.
        if (annotation->annType == RAZLocation::Start || routes.empty())
            routes.emplace_back();
        routes.back().push_back(annotation.get());
    }
    std::vector<std::vector<platform::Coordinate>> lines;
    lines.reserve(routes.size());
    for (const auto& stretch : routes) {
        auto& line = lines.emplace_back();
        line.reserve(stretch.size());
        for (const RAZLocation* annotation : stretch)
            if (annotation->isUsable())
                line.push_back(annotation->coord);
    }
    setStretches(std::move(lines));
}
