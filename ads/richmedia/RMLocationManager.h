#pragma once

// Keeps the targeting profile's coordinates current, coarsely (3 km, 1 km steps), while location
// updates are enabled. Off unless someone turns it on; turning it off zeroes the coordinates, so
// requests carry no position. Main thread only.

#include "platform/foundation/ObserverToken.h"
#include "platform/location/LocationManager.h"

#include <memory>
#include <vector>

class RMLocationManager : public platform::LocationManagerDelegate {
public:
    static RMLocationManager& locationManager();
    RMLocationManager();
    ~RMLocationManager();

    bool locationUpdateEnabled() const { return m_enabled; }
    void setLocationUpdateEnabled(bool enabled);
    void startLocationUpdates();
    void stopLocationUpdates();

    void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& location,
                             const platform::Location* previous) override;
    void didFailWithError(platform::LocationManager& manager, int code) override;

    platform::LocationManager* platformManager() const { return m_manager.get(); }

private:
    bool m_enabled = false;
    std::unique_ptr<platform::LocationManager> m_manager;
    std::vector<platform::ObserverToken> m_observers;
};
