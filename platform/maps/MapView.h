#pragma once

// A map drawn on the device without tiles (there is no network): Web Mercator over a plain
// grid of meridians and parallels, coloured by map type, with a scale bar, the annotations'
// views and, when asked for, the user's position.
//
//   MapView map(Rect(0, 0, 320, 416));
//   map.setRegion(map.regionThatFits(region), false);   // what the owner wants to see
//   map.addAnnotations({&start, &finish});              // views come from the delegate
//   Point p = map.convertCoordinate(fix);                // where an overlay draws a fix
//
// The view keeps a centre and a scale (points per Mercator world); the region it reports is
// what its bounds show. A region the map cannot show (NaN, negative spans) is refused and
// logged, leaving the map as it was. Longitudes are taken the short way round from the centre,
// so a track across the antimeridian is drawn in one piece. The delegate hears region changes;
// the loading callbacks never come, as nothing is loaded.

#include "platform/maps/AnnotationView.h"
#include "platform/maps/MapAnnotation.h"
#include "platform/maps/MapTypes.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // nullptr: the map makes a plain view without image.
    virtual std::unique_ptr<AnnotationView> viewForAnnotation(MapView&, MapAnnotation&) { return nullptr; }
    virtual void regionWillChange(MapView&, bool /*animated*/) {}
    virtual void regionDidChange(MapView&, bool /*animated*/) {}
};

class MapView : public View {
public:
    explicit MapView(Rect frame = {});
    ~MapView() override;
    const char* className() const override { return "MapView"; }

    MapViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MapViewDelegate* delegate) { m_delegate = delegate; }

    MapType mapType() const { return m_mapType; }
    void setMapType(MapType type);

    // What the bounds show now.
    CoordinateRegion region() const;
    // The region the map would show for `region`: the same centre, spans widened to the view's
    // shape so that all of `region` fits. An invalid region comes back unchanged.
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
    // false (and nothing changes) for an invalid region.
    bool setRegion(const CoordinateRegion& region, bool animated);
    bool setCenterCoordinate(const Coordinate& center, bool animated);
    // Points per Mercator world width; grows as the map zooms in.
    double scale() const { return m_scale; }

    Point convertCoordinate(const Coordinate& coordinate) const;
    Coordinate convertPoint(Point point) const;
    // Ground metres one point stands for at the centre.
    double metresPerPoint() const;

    const std::vector<MapAnnotation*>& annotations() const { return m_annotations; }
    void addAnnotations(const std::vector<MapAnnotation*>& annotations);
    void addAnnotation(MapAnnotation& annotation) { addAnnotations({&annotation}); }
    void removeAnnotations(const std::vector<MapAnnotation*>& annotations);
    void removeAllAnnotations();
    AnnotationView* viewForAnnotation(const MapAnnotation& annotation) const;
    std::unique_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);

    // Lifts the scale bar above something laid over the map's lower edge.
    double scaleBarBottomInset() const { return m_scaleBarBottomInset; }
    void setScaleBarBottomInset(double inset);
    // How far up from the map's lower edge the scale bar and its caption reach: an owner that fits
    // a route to the map keeps the route above it.
    double scaleBarReach() const;

    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    const std::optional<Coordinate>& userLocation() const { return m_userLocation; }
    void setUserLocation(std::optional<Coordinate> coordinate);

    void setFrame(Rect frame) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

    // The step in degrees of the grid drawn for the current region, and the scale bar's length
    // in metres with its width in points.
    double gridStep() const;
    struct ScaleBar {
        double metres = 0.0;
        double points = 0.0;
    };
    ScaleBar scaleBar() const;

private:
    void regionChanged(bool animated);
    void placeAnnotationViews();
    void drawGrid(GraphicsContext& context) const;
    void drawScaleBar(GraphicsContext& context) const;
    void drawUserLocation(GraphicsContext& context) const;
    double scaleFor(const CoordinateRegion& region) const;

    MapViewDelegate* m_delegate = nullptr;
    MapType m_mapType = MapType::Standard;
    Coordinate m_center;
    double m_scale = 0.0;
    std::vector<MapAnnotation*> m_annotations;
    std::map<const MapAnnotation*, AnnotationView*> m_views;
    std::multimap<std::string, std::unique_ptr<AnnotationView>> m_reusable;
    double m_scaleBarBottomInset = 0.0;
    bool m_showsUserLocation = false;
    std::optional<Coordinate> m_userLocation;
};

} // namespace platform
