#pragma once

// The lap's track drawn over the lap map: one line per stretch, a new stretch at every start
// pin (a pause of more than five minutes). Unusable fixes stay in the stretches but are passed
// over when the line is drawn, without breaking it.

#include "platform/maps/RouteOverlayView.h"

#include <memory>
#include <vector>

class RAZLocation;

class RAZMapRouteLayerView : public platform::RouteOverlayView {
public:
    RAZMapRouteLayerView(const std::vector<std::unique_ptr<RAZLocation>>& route, platform::MapView& map);

    // The stretches as annotations, plain ones and unusable fixes included.
    std::vector<std::vector<const RAZLocation*>> routes;
};
