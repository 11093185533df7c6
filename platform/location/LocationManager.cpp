/*
 * Passes each fix or failure handed to the shared service to the registered managers, and from
 * each manager to its delegate. Starting registers a manager; stopping or destroying it takes it
 * out. The service keeps plain pointers and owns no manager, so that removal must happen before
 * the manager's memory goes.
 */
#include "platform/location/LocationManager.h"

#include <algorithm>

namespace platform {

LocationManager::LocationManager() = default;

LocationManager::~LocationManager() {
    LocationService::shared().remove(this);
}

void LocationManager::startUpdatingLocation() {
    auto& service = LocationService::shared();
    if (!service.servicesEnabled || service.authorization == AuthorizationStatus::denied ||
        service.authorization == AuthorizationStatus::restricted) {
        // The platform answers on the run loop, never inside the call.
        m_denied.performAfterDelay(0.0, [this] { fail(kCLErrorDenied); });
        return;
    }
    if (m_updating)
        return;
    m_updating = true;
    service.add(this);
}

void LocationManager::stopUpdatingLocation() {
    // A denial still waiting to be reported is dropped too, so a stopped manager does not report
    // it.
    m_denied.cancelPreviousPerformRequests();
    m_updating = false;
    LocationService::shared().remove(this);
}

bool LocationManager::locationServicesEnabled() {
    return LocationService::shared().servicesEnabled;
}

AuthorizationStatus LocationManager::authorizationStatus() {
    return LocationService::shared().authorization;
}

void LocationManager::deliver(const Location& fix) {
    // Measured from the last delivered fix: with a filter of 10, a fix 6 metres from it is dropped
    // and a later one 12 metres from it is delivered.
    if (m_last && distanceFilter > 0.0 && fix.distanceFromLocation(*m_last) < distanceFilter)
        return;
    // Copied before m_last is overwritten; the delegate's pointer to it is good only during the
    // call.
    const std::optional<Location> previous = m_last;
    m_last = fix;
    if (delegate)
        delegate->didUpdateToLocation(*this, fix, previous ? &*previous : nullptr);
}

void LocationManager::fail(int code) {
    if (delegate)
        delegate->didFailWithError(*this, code);
}

LocationService& LocationService::shared() {
    static LocationService service;
    return service;
}

void LocationService::deliver(const Location& fix) {
    // A delegate may stop its manager (or start another) while handling the fix.
    const std::vector<LocationManager*> managers = m_managers;
    // Each pointer is looked up in the live list before use, which skips a manager removed or
    // destroyed meanwhile; one added meanwhile waits for the next fix.
    for (LocationManager* manager : managers)
        if (std::find(m_managers.begin(), m_managers.end(), manager) != m_managers.end())
            manager->deliver(fix);
}

void LocationService::fail(int code) {
    const std::vector<LocationManager*> managers = m_managers;
    for (LocationManager* manager : managers)
        if (std::find(m_managers.begin(), m_managers.end(), manager) != m_managers.end())
            manager->fail(code);
}

void LocationService::add(LocationManager* manager) {
    if (std::find(m_managers.begin(), m_managers.end(), manager) == m_managers.end())
        m_managers.push_back(manager);
}

void LocationService::remove(LocationManager* manager) {
    std::erase(m_managers, manager);
}

} // namespace platform
