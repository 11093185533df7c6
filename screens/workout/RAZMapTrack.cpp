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

// The least latitude span around `centre` whose view, `height` points tall, shows the whole
// track below a panel `panel` points tall over its top. The map is linear in Mercator's world y,
// and takes the taller half of a span around its centre for the scale.
double spanKeepingTrackBelowPanel(platform::Coordinate centre, const Bounds& b, double panel, double height) {
    namespace mercator = platform::mercator;
    if (height <= 2.0 * panel)
        return 0.0;
    const double y = mercator::worldY(centre.latitude);
    const double half = std::max(mercator::worldY(b.minLat) - y,
                                 (y - mercator::worldY(b.maxLat)) / (1.0 - 2.0 * panel / height));
    if (half <= 0.0)
        return 0.0;
    return 2.0 * std::max(mercator::latitudeAt(y - half) - centre.latitude,
                          centre.latitude - mercator::latitudeAt(y + half));
}

// The longitude span whose view, `width` points wide, shows a track `span` wide with `margin`
// points free at either side: a pin stands centred on its point, so one on the track's east or
// west end would otherwise be cut in half by the screen's side.
double spanWithRoomAtTheSides(double span, double margin, double width) {
    if (width <= 2.0 * margin)
        return span;
    return span * width / (width - 2.0 * margin);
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
    // A lap without its start or stop time has no times to show: it reads as the plain map.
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
                                 {b.maxLat - b.minLat, b.maxLon - b.minLon}};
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
        // The last usable fix in the middle of the part of the map below the panel. A fix at
        // 0 on either axis means "no position yet": centring on the last annotation as it
        // stands would show the sea off Africa in place of the walk (a plainly wrong map), so the
        // map centres on the last fix that is usable.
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
        // The track's centre moved up by half the panel at the track's own scale: the track
        // stands in the part of the map below the panel.
        map->setRegion(r, false);
        platform::Point p = map->convertCoordinate(r.center);
        p.y -= std::floor(h / 2.0);
        const platform::Coordinate c = map->convertPoint(p);
        // From the centre down to the southern bound, and the centre's own shift again for the
        // panel; widened where a tall track's northern end, with the head of a pin standing on
        // it, would still lie under the panel (a start pin there would be hidden).
        double latitudeSpan = 2.0 * ((c.latitude - b.minLat) + (c.latitude - r.center.latitude));
        const auto pin = platform::Image::imageNamed(RAZLocation::imageNameForKind(RAZLocation::Start));
        const double pinHead = pin ? std::ceil(pin->size().height / 2.0) : 0.0;
        // And half a pin's width free at either side, for the pins on the track's east and west ends.
        const double longitudeSpan = spanWithRoomAtTheSides(
            r.span.longitudeDelta, pin ? std::ceil(pin->size().width / 2.0) : 0.0, map->bounds().width());
        latitudeSpan =
            std::max(latitudeSpan, spanKeepingTrackBelowPanel(c, b, h + pinHead, map->bounds().height()));
        platform::CoordinateRegion fitted{c, {std::min(latitudeSpan, 180.0), std::min(longitudeSpan, 360.0)}};
        // A region the map refuses (a centre or span past what the globe holds, for a vast track
        // or one near a pole) would be an error; the map then fits the track's own region.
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
