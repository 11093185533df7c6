// The lap map's track: annotations rebuilt from the lap's fixes, the route line over the map,
// the title, and fitting the map to the track.

#include "model/Config.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/maps/Mercator.h"
#include "screens/workout/LocalDates.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZMapRouteLayerView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLeastLatitudeSpan = 0.0018;
// Room around a fitted track, so the pins at its ends stay whole on the map.
constexpr double kTrackMargin = 1.15;
constexpr double kLeastLongitudeSpan = 0.0012;
constexpr const char* kReuseIdentifier = "RAZMapLocation";

std::string shortTime(platform::Date date) {
    return formatLocalDate(date, DateStyle::None, DateStyle::Short);
}

struct Bounds {
    double minLat = 90.0, maxLat = -90.0, minLon = 180.0, maxLon = -180.0;
    bool any = false;

    void add(double lat, double lon) {
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
        any = true;
    }
};

// The track's bounds over its usable fixes. A track across the antimeridian is measured with
// its western longitudes moved past 180°, so it spans a few hundredths of a degree, not the
// whole globe.
Bounds trackBounds(const std::vector<std::unique_ptr<RAZLocation>>& annotations) {
    Bounds plain, shifted;
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        if (!(*it)->isUsable())
            continue;
        // Bounds in single precision, as the track's figures are kept.
        auto lat = static_cast<double>(static_cast<float>((*it)->coord.latitude));
        auto lon = static_cast<double>(static_cast<float>((*it)->coord.longitude));
        plain.add(lat, lon);
        shifted.add(lat, lon < 0.0 ? lon + 360.0 : lon);
    }
    return shifted.maxLon - shifted.minLon < plain.maxLon - plain.minLon ? shifted : plain;
}

double wrapLongitude(double longitude) {
    return platform::mercator::longitudeDelta(0.0, longitude);
}

platform::CoordinateRegion withLeastSpans(platform::CoordinateRegion region) {
    region.span.latitudeDelta = std::max(region.span.latitudeDelta, kLeastLatitudeSpan);
    region.span.longitudeDelta = std::max(region.span.longitudeDelta, kLeastLongitudeSpan);
    return region;
}

} // namespace

void RAZMap::clearTrack() {
    if (map)
        map->removeAllAnnotations();
    if (routeLayer) {
        routeLayer->removeFromSuperview();
        routeLayer.reset();
    }
    annotations.clear();
}

void RAZMap::updateTitle() {
    if (isCurrentLap)
        setTitle(meterText("map__ Current lap"));
    else if (lap && isShownInView(lapsListView) && lap->start && lap->stop)
        setTitle(platform::format("%@-%@", shortTime(*lap->start), shortTime(*lap->stop)));
    else
        setTitle(meterText("map__ Map"));
}

void RAZMap::refreshAnnotations() {
    if (!isNibLoaded || !map)
        return;
    clearTrack();
    // A lap without a drawable fix, or no lap at all, shows an empty map under its own title.
    if (!lap || !RAZLocation::checkForGPSData(lap->locations)) {
        updateTitle();
        if (currentLap != -1) {
            setMeterText(lapLabel, "");
            setMeterText(lapLabel2, "");
        }
        return;
    }
    annotations = RAZLocation::createAnnotationsFromLocations(lap->locations);
    bool live = isCurrentLap && !config->isPaused && config->doUseGPS && config->isGPSSynced;
    RAZLocation::markAnnotations(annotations, live, config->isMetric());
    std::vector<platform::MapAnnotation*> marked;
    for (const auto& annotation : annotations)
        if (annotation->isUsable() && annotation->annType != RAZLocation::Plain)
            marked.push_back(annotation.get());
    map->addAnnotations(marked);
    fixZoom();
    routeLayer = std::make_unique<RAZMapRouteLayerView>(annotations, *map);
    routeLayer->setFrame(map->frame());
    if (platform::View* parent = map->superview()) {
        parent->addHostedSubview(*routeLayer);
        for (platform::View* panel : {indicatorsView, progressView, lapsListView})
            if (isShownInView(panel))
                parent->bringSubviewToFront(*panel);
    }
    updateTitle();
    if (currentLap != -1) {
        if (lapLabel)
            lapLabel->setText(
                platform::localizedFormat(meterText("map__ Lap %u"), static_cast<uint32_t>(currentLap + 1)));
        if (lapLabel2)
            lapLabel2->setText(
                platform::localizedFormat(meterText("map__ of %u"), static_cast<uint32_t>(laps.size())));
        updateLapValues();
    }
}

void RAZMap::fixZoom() {
    if (!isNibLoaded || !map || annotations.empty())
        return;
    Bounds b = trackBounds(annotations);
    // No usable fix: the map keeps its region rather than being asked for an impossible one.
    if (!b.any)
        return;
    platform::CoordinateRegion r{{(b.maxLat + b.minLat) / 2.0, wrapLongitude((b.maxLon + b.minLon) / 2.0)},
                                 {std::min((b.maxLat - b.minLat) * kTrackMargin, 170.0),
                                  std::min((b.maxLon - b.minLon) * kTrackMargin, 360.0)}};
    double h = 0.0;
    if (isShownInView(indicatorsView))
        h = std::trunc(indicatorsView->frame().height());
    else if (isShownInView(lapsListView))
        h = std::trunc(lapsListView->frame().height());
    if (h <= 0.0) {
        map->setRegion(withLeastSpans(map->regionThatFits(r)), false);
        return;
    }
    map->setHidden(true);
    if (isLiveLap) {
        // The last usable fix in the middle of the part of the map below the panel.
        const RAZLocation* last = nullptr;
        for (auto it = annotations.rbegin(); it != annotations.rend() && !last; ++it)
            if ((*it)->isUsable())
                last = it->get();
        platform::CoordinateRegion s{last->coord, {kLeastLatitudeSpan, kLeastLongitudeSpan}};
        map->setRegion(s, false);
        platform::Point p = map->convertCoordinate(s.center);
        p.y -= std::floor(h / 2.0);
        s.center = map->convertPoint(p);
        map->setRegion(s, false);
    } else {
        // The whole track in the part of the map below the panel and above the scale bar: the
        // scale that fits the track into that part, and a centre moved up by half the panel (less
        // the bar) at that scale. A pin stands on its point, its head the upper half of its
        // picture: the northmost point keeps that much room below the panel, or the start or end
        // pin there hides under it.
        namespace mercator = platform::mercator;
        const auto pin = platform::Image::imageNamed(RAZLocation::imageNameForKind(RAZLocation::Start));
        const double top0 = h + (pin ? std::ceil(pin->size().height / 2.0) : 0.0);
        const double bottom0 = map->scaleBarReach();
        double width = map->bounds().width();
        double height = map->bounds().height();
        double latMargin = (b.maxLat - b.minLat) * (kTrackMargin - 1.0) / 2.0;
        double top = mercator::worldY(b.maxLat + latMargin);
        double bottom = mercator::worldY(b.minLat - latMargin);
        double trackWidth = r.span.longitudeDelta / 360.0;
        double scale = 2.0e9;
        if (trackWidth > 0.0)
            scale = std::min(scale, width / trackWidth);
        if (bottom - top > 0.0 && height > top0 + bottom0)
            scale = std::min(scale, (height - top0 - bottom0) / (bottom - top));
        double centreY = (top + bottom) / 2.0 - (top0 - bottom0) / 2.0 / scale;
        double north = mercator::latitudeAt(centreY - height / 2.0 / scale);
        double south = mercator::latitudeAt(centreY + height / 2.0 / scale);
        double centreLat = mercator::latitudeAt(centreY);
        double halfSpan = std::min(north - centreLat, centreLat - south);
        platform::CoordinateRegion fitted{{centreLat, r.center.longitude},
                                          {2.0 * halfSpan, std::min(width / scale * 360.0, 360.0)}};
        if (!map->setRegion(withLeastSpans(map->regionThatFits(fitted)), false))
            map->setRegion(withLeastSpans(map->regionThatFits(r)), false);
    }
    map->setHidden(false);
}

std::unique_ptr<platform::AnnotationView> RAZMap::viewForAnnotation(platform::MapView& mapView,
                                                                    platform::MapAnnotation& annotation) {
    auto view = mapView.dequeueReusableAnnotationView(kReuseIdentifier);
    if (!view)
        view = std::make_unique<platform::AnnotationView>(&annotation, kReuseIdentifier);
    if (std::string_view(annotation.annotationClassName()) == "RAZLocation") {
        auto& location = static_cast<RAZLocation&>(annotation);
        view->setImage(platform::Image::imageNamed(RAZLocation::imageNameForKind(location.annType)));
    }
    return view;
}
