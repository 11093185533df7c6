#pragma once

// The location service as the application sees it. An owner makes a LocationManager, sets the
// desired accuracy, the distance filter and a delegate, and calls startUpdatingLocation(); fixes
// and failures then reach the delegate on the main run loop until stopUpdatingLocation().
//
//   platform::LocationManager manager;
//   manager.distanceFilter = 10.0;
//   manager.delegate = &filter;
//   manager.startUpdatingLocation();
//
// Where the fixes come from is the device's business: the simulated receiver hands them to
// LocationService::shared(), which passes each to every manager that is updating. A manager drops
// a fix closer than its distance filter to the last fix it delivered, and names that last fix as
// the previous one (none for its first). Starting while location services are off or the user
// has denied access fails with kCLErrorDenied instead of delivering anything.

#include "platform/foundation/DelayedCalls.h"
#include "platform/location/Location.h"

#include <optional>
#include <vector>

namespace platform {

// The platform's error codes for location failures.
constexpr int kCLErrorLocationUnknown = 0;
constexpr int kCLErrorDenied = 1;
constexpr int kCLErrorNetwork = 2;
constexpr int kCLErrorHeadingFailure = 3;

constexpr double kCLLocationAccuracyBestForNavigation = -2.0;
constexpr double kCLLocationAccuracyBest = -1.0;
constexpr double kCLDistanceFilterNone = -1.0;

enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };

class LocationManager;

class LocationManagerDelegate {
public:
    virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                     const Location* oldLocation) = 0;
    virtual void didFailWithError(LocationManager& manager, int code) = 0;

protected:
    ~LocationManagerDelegate() = default;
};

class LocationManager {
public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }
    // The last fix this manager delivered.
    const std::optional<Location>& location() const { return m_last; }

    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();

    double desiredAccuracy = kCLLocationAccuracyBest;
    double distanceFilter = kCLDistanceFilterNone;
    LocationManagerDelegate* delegate = nullptr;

private:
    friend class LocationService;
    void deliver(const Location& fix);
    void fail(int code);

    bool m_updating = false;
    std::optional<Location> m_last;
    DelayedCalls m_denied;
};

// The device side: the receiver's one entry into the platform.
class LocationService {
public:
    static LocationService& shared();

    void deliver(const Location& fix);
    void fail(int code);
    size_t updatingManagers() const { return m_managers.size(); }

    bool servicesEnabled = true;
    AuthorizationStatus authorization = AuthorizationStatus::authorized;

private:
    friend class LocationManager;
    void add(LocationManager* manager);
    void remove(LocationManager* manager);

    std::vector<LocationManager*> m_managers;
};

} // namespace platform
