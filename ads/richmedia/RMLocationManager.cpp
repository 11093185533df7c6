/*
 * Feeds positions from the platform's location service into the targeting profile while updates
 * are enabled. Enabling creates a platform manager with this object as its delegate, and disabling
 * destroys it and zeroes the profile's coordinates. Between the two, application notifications
 * pause and resume the manager without touching m_enabled.
 */
#include "ads/richmedia/RMLocationManager.h"

#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"

RMLocationManager& RMLocationManager::locationManager() {
    static RMLocationManager manager;
    return manager;
}

RMLocationManager::RMLocationManager() {
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kWillResignActive,
                                             [this](auto&) { stopLocationUpdates(); }));
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kDidBecomeActive,
                                             [this](auto&) { startLocationUpdates(); }));
}

RMLocationManager::~RMLocationManager() {
    // The observers' callbacks capture this, and the platform manager points back to it, so both
    // ties are cut here.
    m_observers.clear();
    if (m_manager)
        m_manager->delegate = nullptr;
}

void RMLocationManager::setLocationUpdateEnabled(bool enabled) {
    // A repeated call changes nothing, so enabling twice does not replace a running manager.
    if (enabled == m_enabled)
        return;
    if (enabled) {
        // m_enabled stays false on this path, so a later call can try again once the service is
        // on.
        if (!platform::LocationManager::locationServicesEnabled()) {
            RMLogger::warn("Location service is not enabled");
            return;
        }
        m_enabled = true;
        m_manager = std::make_unique<platform::LocationManager>();
        m_manager->desiredAccuracy = 3000.0;
        m_manager->distanceFilter = 1000.0;
        m_manager->delegate = this;
        m_manager->startUpdatingLocation();
        return;
    }
    m_enabled = false;
    if (m_manager) {
        m_manager->stopUpdatingLocation();
        m_manager->delegate = nullptr;
        m_manager.reset();
    }
    // With both coordinates at 0, RMUserSettings::requestString leaves out the gps key.
    RMUserSettings& profile = RMGlobalSettings::globalSettings().userSettings();
    profile.latitude = 0.0;
    profile.longitude = 0.0;
}

void RMLocationManager::startLocationUpdates() {
    // Becoming active resumes updates only if they were enabled before; it does not turn them on.
    if (m_enabled && m_manager)
        m_manager->startUpdatingLocation();
}

void RMLocationManager::stopLocationUpdates() {
    if (m_manager)
        m_manager->stopUpdatingLocation();
}

void RMLocationManager::didUpdateToLocation(platform::LocationManager& manager,
                                            const platform::Location& location, const platform::Location*) {
    // A report from a manager already dropped is ignored, or it would put a position back after
    // disabling had cleared it.
    if (&manager != m_manager.get())
        return;
    RMUserSettings& profile = RMGlobalSettings::globalSettings().userSettings();
    profile.latitude = location.coordinate.latitude;
    profile.longitude = location.coordinate.longitude;
}

// Code 1 turns updates off and clears the coordinates; other codes leave them enabled.
void RMLocationManager::didFailWithError(platform::LocationManager& manager, int code) {
    if (&manager == m_manager.get() && code == 1) // denied
        setLocationUpdateEnabled(false);
}
