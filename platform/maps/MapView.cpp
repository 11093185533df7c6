/*
 * Keeps a map's centre and scale and derives from them the visible region, the point conversions
 * and the places of the annotation views. A region change is checked first, then announced to the
 * delegate, stored, and passed to regionChanged, which moves the views, asks for a redraw and
 * reports completion. Annotation views belong to the view tree while shown, with m_views holding
 * plain pointers to them; once removed they wait in m_reusable until they are dequeued.
 */
#include "platform/maps/MapView.h"

#include "platform/foundation/Log.h"
#include "platform/maps/Mercator.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Zoomed out, the world fills the view's shorter side; zoomed in, a point stands for about
// 2 cm on the ground, beyond any fix's accuracy.
constexpr double kMostScale = 2.0e9;

} // namespace

MapView::MapView(Rect frame) : View(frame) {
    // A 320 by 416 frame starts at scale 320, the whole world across its shorter side. The floor
    // of 1 keeps later divisions by the scale valid for an empty frame.
    m_scale = std::max(std::min(frame.width(), frame.height()), 1.0);
    setBackgroundColor(Color{0.95, 0.94, 0.91, 1.0});
}

MapView::~MapView() {
    m_delegate = nullptr;
}

void MapView::setMapType(MapType type) {
    m_mapType = type;
    setNeedsDisplay();
}

// Finds the scale at which both spans fit, taking the smaller of the two candidates. In a view 320
// points wide, a longitude span of 36 degrees is a tenth of the world and allows 3200; a tall
// latitude span may lower that further.
double MapView::scaleFor(const CoordinateRegion& r) const {
    double width = std::max(bounds().width(), 1.0);
    double height = std::max(bounds().height(), 1.0);
    double least = std::min(width, height);
    double worldWidth = r.span.longitudeDelta / 360.0;
    // Mercator stretches the half nearer the pole: the taller half decides.
    double centre = mercator::worldY(r.center.latitude);
    double north = mercator::worldY(r.center.latitude + r.span.latitudeDelta / 2.0);
    double south = mercator::worldY(r.center.latitude - r.span.latitudeDelta / 2.0);
    // World y grows southwards, so both differences are positive. Doubling the larger one keeps
    // the centre in the middle while both edges fit.
    double worldHeight = 2.0 * std::max(centre - north, south - centre);
    // A zero span sets no limit of its own, so a region with two zero spans gets the closest zoom.
    double scale = kMostScale;
    if (worldWidth > 0.0)
        scale = std::min(scale, width / worldWidth);
    if (worldHeight > 0.0)
        scale = std::min(scale, height / worldHeight);
    return std::clamp(scale, least, kMostScale);
}

CoordinateRegion MapView::region() const {
    double width = bounds().width();
    double height = bounds().height();
    double centreY = mercator::worldY(m_center.latitude);
    double north = mercator::latitudeAt(centreY - height / 2.0 / m_scale);
    double south = mercator::latitudeAt(centreY + height / 2.0 / m_scale);
    // Longitude is linear in Mercator, so its span follows from the width alone. It is capped
    // because a wide view can show more than one world: 416 points at scale 320 would be 468
    // degrees.
    return {m_center, {north - south, std::min(width / m_scale * 360.0, 360.0)}};
}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion& r) const {
    if (!isValidRegion(r))
        return r;
    // The same scale setRegion would choose, worked out without touching the map's state or
    // calling the delegate.
    double scale = scaleFor(r);
    double height = bounds().height();
    double centreY = mercator::worldY(r.center.latitude);
    double north = mercator::latitudeAt(centreY - height / 2.0 / scale);
    double south = mercator::latitudeAt(centreY + height / 2.0 / scale);
    return {r.center, {north - south, std::min(bounds().width() / scale * 360.0, 360.0)}};
}

bool MapView::setRegion(const CoordinateRegion& r, bool animated) {
    if (!isValidRegion(r)) {
        log("MapView: refused the region " + describe(r));
        return false;
    }
    // Comes after the check and before the change: a refused region is never announced, and a
    // delegate that asks for the region here still gets the old one.
    if (m_delegate)
        m_delegate->regionWillChange(*this, animated);
    m_center = r.center;
    m_scale = scaleFor(r);
    regionChanged(animated);
    return true;
}

bool MapView::setCenterCoordinate(const Coordinate& center, bool animated) {
    if (!isValidCoordinate(center)) {
        log("MapView: refused a centre outside the globe");
        return false;
    }
    if (m_delegate)
        m_delegate->regionWillChange(*this, animated);
    // The scale stays as it was, so this pans without zooming.
    m_center = center;
    regionChanged(animated);
    return true;
}

void MapView::regionChanged(bool animated) {
    placeAnnotationViews();
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->regionDidChange(*this, animated);
}

void MapView::setFrame(Rect frame) {
    // The base class goes first because the placement reads the new bounds. The scale is kept, so
    // a larger frame shows more ground around the same centre.
    View::setFrame(frame);
    placeAnnotationViews();
}

Point MapView::convertCoordinate(const Coordinate& c) const {
    // Measured from the centre, not from the world's edge: with the centre at 179 and a point at
    // -179, the difference is 2 degrees east, which is 20 points to the right at scale 3600.
    double dx = mercator::longitudeDelta(m_center.longitude, c.longitude) / 360.0;
    double dy = mercator::worldY(c.latitude) - mercator::worldY(m_center.latitude);
    return {bounds().width() / 2.0 + dx * m_scale, bounds().height() / 2.0 + dy * m_scale};
}

Coordinate MapView::convertPoint(Point p) const {
    double x = mercator::worldX(m_center.longitude) + (p.x - bounds().width() / 2.0) / m_scale;
    double y = mercator::worldY(m_center.latitude) + (p.y - bounds().height() / 2.0) / m_scale;
    double longitude = mercator::longitudeAt(x);
    // Near the antimeridian x can run past the world's edge, so the longitude is brought back into
    // the usual range: 190 becomes -170. The clamp on y below does the like for points above or
    // below the world.
    longitude = mercator::longitudeDelta(0.0, longitude);
    return {mercator::latitudeAt(std::clamp(y, 0.0, 1.0)), longitude};
}

double MapView::metresPerPoint() const {
    return mercator::metresPerWorldUnit(m_center.latitude) / m_scale;
}

void MapView::addAnnotations(const std::vector<MapAnnotation*>& annotations) {
    for (MapAnnotation* annotation : annotations) {
        // Nulls are skipped, and so are annotations already shown, including one repeated within
        // the same call, since m_views is filled as the loop goes.
        if (!annotation || m_views.count(annotation))
            continue;
        std::unique_ptr<AnnotationView> view;
        if (m_delegate)
            view = m_delegate->viewForAnnotation(*this, *annotation);
        if (!view)
            view = std::make_unique<AnnotationView>(annotation, std::string());
        // Needed for a reused view, whose annotation was cleared when it was removed.
        view->setAnnotation(annotation);
        m_annotations.push_back(annotation);
        // addSubview takes over the view; the pointer kept here stays good until removeAnnotations
        // takes the view out again.
        m_views[annotation] = addSubview(std::move(view));
    }
    placeAnnotationViews();
}

void MapView::removeAnnotations(const std::vector<MapAnnotation*>& annotations) {
    for (MapAnnotation* annotation : annotations) {
        auto found = m_views.find(annotation);
        if (found == m_views.end())
            continue;
        std::unique_ptr<View> view = found->second->removeFromSuperview();
        m_views.erase(found);
        std::erase(m_annotations, annotation);
        if (auto* annotationView = dynamic_cast<AnnotationView*>(view.get())) {
            // Ownership moves from the View pointer to an AnnotationView one for the pool. It is
            // released only once the cast has succeeded; otherwise the view is destroyed at the
            // end of the loop step.
            view.release();
            // The map does not own the annotation, which may be gone by the time this view is used
            // again.
            annotationView->setAnnotation(nullptr);
            std::string id = annotationView->reuseIdentifier();
            m_reusable.emplace(id, std::unique_ptr<AnnotationView>(annotationView));
        }
    }
}

void MapView::removeAllAnnotations() {
    // A copy is needed because removeAnnotations erases from m_annotations while it walks the list
    // it was given.
    std::vector<MapAnnotation*> all = m_annotations;
    removeAnnotations(all);
}

AnnotationView* MapView::viewForAnnotation(const MapAnnotation& annotation) const {
    auto found = m_views.find(&annotation);
    return found == m_views.end() ? nullptr : found->second;
}

std::unique_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto found = m_reusable.find(identifier);
    if (found == m_reusable.end())
        return nullptr;
    // Moved out before the entry is erased, so the caller becomes the owner. Several views may
    // share an identifier; each call hands out one.
    std::unique_ptr<AnnotationView> view = std::move(found->second);
    m_reusable.erase(found);
    return view;
}

void MapView::placeAnnotationViews() {
    for (auto& [annotation, view] : m_views) {
        // The coordinate is read afresh at each placement, so an annotation that has moved is
        // followed at the next one.
        Point p = convertCoordinate(annotation->coordinate());
        Rect f = view->frame();
        view->setFrame(Rect(p.x - f.width() / 2.0, p.y - f.height() / 2.0, f.width(), f.height()));
    }
}

void MapView::setScaleBarBottomInset(double inset) {
    m_scaleBarBottomInset = inset;
    setNeedsDisplay();
}

void MapView::setShowsUserLocation(bool shows) {
    m_showsUserLocation = shows;
    setNeedsDisplay();
}

void MapView::setUserLocation(std::optional<Coordinate> coordinate) {
    // An invalid position is stored as none rather than leaving the previous one in place.
    if (coordinate && !isValidCoordinate(*coordinate))
        coordinate.reset();
    m_userLocation = coordinate;
    setNeedsDisplay();
}

} // namespace platform
