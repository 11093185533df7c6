#pragma once

// The location filter: drives the platform's location service and turns its fixes into distance
// and time increments for the statistics engine. Every fresh fix updates the live location
// figures in Config; a fix that also passes the plausibility test (accuracy, a walking-to-running
// speed, a minimum distance) grades the signal and hands the engine the kilometres and hours since
// the last accepted fix. The first accepted fix after each start only seeds the day's track.
//
//   GMPGPS gps(config, manager);   // accuracy and distance filter fixed here
//   gps.startUpdating();           // ... fixes arrive on the main run loop ...
//   gps.stopUpdating();
//
// Errors from the service reset the live figures and tell the engine that location is lost;
// updates are not stopped.

#include "platform/location/LocationManager.h"

#include <optional>

class Config;

// Where the location filter hands each leg it keeps (its distance in kilometres and its time in
// hours), and the news that location figures need a refresh.
class LegSink {
public:
    virtual ~LegSink() = default;
    virtual void gpsAddDistance(float distance, float time) = 0;
    virtual void markGPSDirty() = 0;
};

class GMPGPS final : public platform::LocationManagerDelegate {
public:
    GMPGPS(Config& config, LegSink& manager);
    ~GMPGPS();
    GMPGPS(const GMPGPS&) = delete;
    GMPGPS& operator=(const GMPGPS&) = delete;

    void startUpdating();
    void stopUpdating();
    void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                             const platform::Location* oldLocation) override;
    void didFailWithError(platform::LocationManager& manager, int code) override;
    const platform::Location* getCurrentLocation() const { return prevLocation ? &*prevLocation : nullptr; }
    bool isLocationServicesEnabled() const;
    void deInit();

    // Bars for a horizontal accuracy in metres: 5 at 10 m or better down to 1 above 70 m.
    static int32_t signalStrength(float horizontalAccuracy);

    Config* config;
    LegSink* manager;
    platform::LocationManager locationManager;
    std::optional<platform::Location> prevLocation;

private:
    void resetLiveFigures();
};
