#include "engine/GMPGPS.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// A fix older than this is a cached one the service replays after a start.
constexpr double kOldestFixSeconds = -5.0;
constexpr double kWorstAccuracy = 100.0;
constexpr float kSlowestKmh = 1.5f;
constexpr float kFastestKmh = 30.0f;
constexpr float kShortestKm = 0.001f;

bool accuracyUsable(double accuracy) {
    return accuracy >= 0.0 && accuracy <= kWorstAccuracy;
}

float kilometres(const platform::Location& from, const platform::Location& to) {
    return static_cast<float>(to.distanceFromLocation(from)) / 1000.0f;
}

// The pace test divides in double precision, the increment handed on in single precision.
float paceHours(const platform::Location& from, const platform::Location& to) {
    return static_cast<float>(to.timestamp.timeIntervalSince(from.timestamp) / 3600.0);
}

float legHours(const platform::Location& from, const platform::Location& to) {
    return static_cast<float>(to.timestamp.timeIntervalSince(from.timestamp)) / 3600.0f;
}

// Walking to running pace, between the platform's previous fix and the new one.
bool plausibleLeg(float km, float h) {
    const float v = h > 0.0f ? km / h : 0.0f;
    return v >= kSlowestKmh && v <= kFastestKmh && km >= kShortestKm;
}

} // namespace

GMPGPS::GMPGPS(Config& config, LegSink& manager) : config(&config), manager(&manager) {
    if (config.gpsBestForNavigation) {
        locationManager.desiredAccuracy = platform::kCLLocationAccuracyBestForNavigation;
        locationManager.distanceFilter = 5.0;
    } else {
        locationManager.desiredAccuracy = platform::kCLLocationAccuracyBest;
        locationManager.distanceFilter = 10.0;
    }
}

GMPGPS::~GMPGPS() {
    // The location service must not call back into a freed filter.
    locationManager.delegate = nullptr;
    deInit();
}

void GMPGPS::deInit() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void GMPGPS::resetLiveFigures() {
    config->gpsSignalStrength = 0;
    config->gpsAltitude = 0.0f;
    config->gpsHAccuracy = -1.0f;
    config->gpsVAccuracy = -1.0f;
    config->lastGPSUpdate = platform::now();
    prevLocation.reset();
}

void GMPGPS::startUpdating() {
    resetLiveFigures();
    locationManager.delegate = this;
    locationManager.startUpdatingLocation();
    post(note::gpsUpdated);
}

void GMPGPS::stopUpdating() {
    locationManager.stopUpdatingLocation();
    locationManager.delegate = nullptr;
    resetLiveFigures();
    post(note::gpsUpdated);
}

bool GMPGPS::isLocationServicesEnabled() const {
    return platform::LocationManager::locationServicesEnabled();
}

int32_t GMPGPS::signalStrength(float a) {
    if (a <= 10.0f)
        return 5;
    if (a <= 20.0f)
        return 4;
    if (a <= 40.0f)
        return 3;
    if (a <= 70.0f)
        return 2;
    return 1;
}

void GMPGPS::didUpdateToLocation(platform::LocationManager&, const platform::Location& fix,
                                 const platform::Location* old) {
    if (!old || fix.timestamp.timeIntervalSince(platform::now()) < kOldestFixSeconds)
        return;
    config->gpsAltitude = static_cast<float>(fix.altitude);
    config->gpsHAccuracy = static_cast<float>(fix.horizontalAccuracy);
    config->gpsVAccuracy = static_cast<float>(fix.verticalAccuracy);
    config->recentGPSAccuracy = fix.horizontalAccuracy;
    config->recentGPSLatitude = fix.coordinate.latitude;
    config->recentGPSLongitude = fix.coordinate.longitude;
    config->lastGPSUpdate = fix.timestamp;
    post(note::gpsUpdated);

    if (!accuracyUsable(fix.horizontalAccuracy) || !accuracyUsable(old->horizontalAccuracy) ||
        !plausibleLeg(kilometres(*old, fix), paceHours(*old, fix)))
        return;

    if (!prevLocation) {
        prevLocation = fix;
        if (config->day)
            config->day->addLocation(fix);
        post(note::newGPSLocationAdded);
        return;
    }
    config->gpsSignalStrength = signalStrength(static_cast<float>(fix.horizontalAccuracy));
    const float d = kilometres(*prevLocation, fix);
    const float h = legHours(*prevLocation, fix);
    // Across a signal gap the increment can be faster than any pace (a ride in a car, a jump of
    // the receiver): counting it would add the whole ride, so the track starts over here. A slow
    // gap (standing through it) is walked distance all the same and counts.
    const bool tooFast = h > 0.0f ? d / h > kFastestKmh : d > 0.0f;
    prevLocation = fix;
    if (!tooFast)
        manager->gpsAddDistance(d, h);
    post(note::gpsUpdated);
}

void GMPGPS::didFailWithError(platform::LocationManager&, int code) {
    config->gpsAltitude = 0.0f;
    config->gpsHAccuracy = -1.0f;
    config->gpsVAccuracy = -1.0f;
    if (code == platform::kCLErrorLocationUnknown) {
        config->gpsSignalStrength = 0;
    } else if (code == platform::kCLErrorDenied) {
        config->gpsStatus = 1;
        config->gpsSignalStrength = 0;
        post(note::gpsUpdated);
        post(note::gpsStatusUpdated);
    }
    if (config->isBackground && config->notifyOnGPSLost && config->isGPSSynced)
        config->gpsWasLost = true;
    manager->markGPSDirty();
    post(note::gpsUpdated);
}
