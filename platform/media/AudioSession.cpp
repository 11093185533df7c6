/*
 * Holds the session's state under one mutex and turns route changes and interruptions into
 * listener calls. An event updates the state, copies the listeners while locked, unlocks, and
 * passes the copies to deliver(), which calls them at once or queues them on the main run loop.
 * The mutex is not recursive, so it must be released before changeRoute(), interrupt() or
 * deliver() is called, while injected() and builtInRoute() expect the caller to hold it.
 */
#include "platform/media/AudioSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace platform {

namespace {

// The categories that use the microphone. They decide which built-in route applies and whether the
// speaker override is accepted.
bool records(uint32_t category) {
    return category == AudioSession::CategoryPlayAndRecord || category == AudioSession::CategoryRecordAudio;
}

// The answer for a property read into the wrong type of value.
OSStatus mismatch(AudioPropertyID property) {
    switch (property) {
    case AudioSession::PropertyAudioCategory:
    case AudioSession::PropertyOverrideCategoryMixWithOthers:
    case AudioSession::PropertyOverrideAudioRoute:
    case AudioSession::PropertyCurrentHardwareSampleRate:
    case AudioSession::PropertyAudioRoute:
        return AudioSession::ErrorBadPropertySize;
    // PropertyAudioRouteChange lands here as well: it can be listened to but has no value to read.
    default:
        return AudioSession::ErrorUnsupportedProperty;
    }
}

// Routes outside this set, such as the headset, an empty route or a name given to setRoute(), are
// left alone when the category or the override changes.
bool isBuiltIn(const std::string& route) {
    return route == AudioSession::RouteSpeaker || route == AudioSession::RouteReceiverAndMicrophone ||
           route == AudioSession::RouteSpeakerAndMicrophone;
}

} // namespace

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

void AudioSession::setDelegate(AudioSessionDelegate* delegate) {
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

AudioSessionDelegate* AudioSession::delegate() const {
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

uint32_t AudioSession::category() const {
    std::lock_guard lock(m_mutex);
    return m_category;
}

OSStatus AudioSession::initialize(InterruptionListener listener) {
    std::lock_guard lock(m_mutex);
    // An empty std::function throws when called, so it is never stored; the call still succeeds.
    if (listener)
        m_interruptionListeners.push_back(std::move(listener));
    return noErr;
}

OSStatus AudioSession::setActive(bool active) {
    std::lock_guard lock(m_mutex);
    m_active = active;
    return noErr;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

// The status set by failProperty(), or noErr. Callers ask this before looking at the property
// itself, so a set failure wins over their other checks. m_mutex must be held.
OSStatus AudioSession::injected(AudioPropertyID property) const {
    auto it = m_failures.find(property);
    return it == m_failures.end() ? noErr : it->second;
}

// Without a headset the phone plays through the speaker, or, once the microphone is in use,
// through the receiver unless the application overrides that.
std::string AudioSession::builtInRoute() const {
    if (!records(m_category))
        return RouteSpeaker;
    return m_routeOverride == OverrideAudioRouteSpeaker ? RouteSpeakerAndMicrophone
                                                        : RouteReceiverAndMicrophone;
}

OSStatus AudioSession::setProperty(AudioPropertyID property, uint32_t value) {
    // A unique_lock, because the override branch has to unlock before changeRoute() takes the same
    // mutex.
    std::unique_lock lock(m_mutex);
    if (OSStatus status = injected(property))
        return status;
    switch (property) {
    case PropertyAudioCategory:
        m_category = value;
        // The route follows the category without telling the route listeners: going from solo
        // ambient to play-and-record turns Speaker into ReceiverAndMicrophone, or
        // SpeakerAndMicrophone if the speaker override is still set.
        if (!m_headset && isBuiltIn(m_route))
            m_route = builtInRoute();
        return noErr;
    case PropertyOverrideCategoryMixWithOthers:
        m_mixWithOthers = value;
        return noErr;
    case PropertyOverrideAudioRoute: {
        if (value != OverrideAudioRouteNone && value != OverrideAudioRouteSpeaker)
            return ErrorUnsupportedProperty;
        // Both checks come before the assignment, so a refused override leaves the earlier one in
        // force.
        if (value == OverrideAudioRouteSpeaker && !records(m_category))
            return ErrorIncompatibleCategory;
        m_routeOverride = value;
        // With a headset in, or a route that is not built in, the value is stored but the route
        // stays. Setting the same override twice also ends here, so listeners hear of it once.
        if (m_headset || !isBuiltIn(m_route) || builtInRoute() == m_route)
            return noErr;
        std::string route = builtInRoute();
        lock.unlock();
        // The route itself changes before this call returns; only the listeners wait for the loop.
        changeRoute(std::move(route), RouteChangeReasonOverride, true);
        return noErr;
    }
    default:
        return ErrorUnsupportedProperty;
    }
}

OSStatus AudioSession::getProperty(AudioPropertyID property, uint32_t& value) const {
    std::lock_guard lock(m_mutex);
    if (OSStatus status = injected(property))
        return status;
    switch (property) {
    case PropertyAudioCategory:
        value = m_category;
        return noErr;
    case PropertyOverrideCategoryMixWithOthers:
        value = m_mixWithOthers;
        return noErr;
    case PropertyOverrideAudioRoute:
        value = m_routeOverride;
        return noErr;
    default:
        return mismatch(property);
    }
}

OSStatus AudioSession::getProperty(AudioPropertyID property, double& value) const {
    std::lock_guard lock(m_mutex);
    if (OSStatus status = injected(property))
        return status;
    if (property != PropertyCurrentHardwareSampleRate)
        return mismatch(property);
    value = m_sampleRate;
    return noErr;
}

OSStatus AudioSession::getProperty(AudioPropertyID property, std::string& value) const {
    std::lock_guard lock(m_mutex);
    if (OSStatus status = injected(property))
        return status;
    if (property != PropertyAudioRoute)
        return property == PropertyCurrentHardwareSampleRate ? ErrorBadPropertySize
                                                             : ErrorUnsupportedProperty;
    value = m_route;
    return noErr;
}

OSStatus AudioSession::addPropertyListener(AudioPropertyID property, PropertyListener listener) {
    std::lock_guard lock(m_mutex);
    if (OSStatus status = injected(property))
        return status;
    if (property != PropertyAudioRouteChange)
        return ErrorUnsupportedProperty;
    // The property is not stored with the listener, since the check above lets a single one
    // through.
    if (listener)
        m_routeListeners.push_back(std::move(listener));
    return noErr;
}

void AudioSession::setHardwareSampleRate(double rate) {
    std::lock_guard lock(m_mutex);
    m_sampleRate = rate;
}

void AudioSession::plugHeadset() {
    std::unique_lock lock(m_mutex);
    m_headset = true;
    // A new route forgets the override, as the platform's does.
    m_routeOverride = OverrideAudioRouteNone;
    lock.unlock();
    changeRoute(RouteHeadsetInOut, RouteChangeReasonNewDeviceAvailable, false);
}

void AudioSession::unplugHeadset() {
    std::unique_lock lock(m_mutex);
    m_headset = false;
    m_routeOverride = OverrideAudioRouteNone;
    // Worked out after the override is cleared, so a recording category falls back to the receiver
    // even if the speaker had been chosen before.
    std::string route = builtInRoute();
    lock.unlock();
    changeRoute(std::move(route), RouteChangeReasonOldDeviceUnavailable, false);
}

void AudioSession::setRoute(std::string route, int32_t reason) {
    std::unique_lock lock(m_mutex);
    // Keeps the flag in step with the name, so that a headset route set this way also survives
    // later category and override changes.
    m_headset = route == RouteHeadsetInOut;
    lock.unlock();
    changeRoute(std::move(route), reason, false);
}

void AudioSession::changeRoute(std::string route, int32_t reason, bool later) {
    std::unique_lock lock(m_mutex);
    // Takes the old route before the next line overwrites it. There is no comparison with the new
    // one: plugging in a headset twice reports two changes, the second with HeadsetInOut as the
    // previous route.
    AudioRouteChange change{reason, m_route};
    m_route = std::move(route);
    // Listeners run from a copy and without the lock, so one may call the session or add another
    // listener without deadlocking or disturbing the loop. A listener added meanwhile hears from
    // the next event on.
    auto listeners = m_routeListeners;
    lock.unlock();
    deliver(
        [listeners = std::move(listeners), change] {
            for (const auto& listener : listeners)
                listener(PropertyAudioRouteChange, change);
        },
        later);
}

void AudioSession::beginInterruption() {
    interrupt(BeginInterruption);
}

void AudioSession::endInterruption() {
    interrupt(EndInterruption);
}

// An interruption takes the session's activation away; the application activates it again.
void AudioSession::interrupt(uint32_t state) {
    std::unique_lock lock(m_mutex);
    // Cleared before the listeners run, so they already see isActive() as false. The end of an
    // interruption leaves the flag as it is.
    if (state == BeginInterruption)
        m_active = false;
    auto listeners = m_interruptionListeners;
    lock.unlock();
    deliver(
        [listeners = std::move(listeners), state] {
            for (const auto& listener : listeners)
                listener(state);
        },
        false);
}

// Calls made later check that no reset came in between: their listeners may be gone.
void AudioSession::deliver(std::function<void()> call, bool later) {
    // Must be entered unlocked: the call runs right here on the main thread, and its listeners may
    // use the session.
    if (!later && Thread::isMainThread()) {
        call();
        return;
    }
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        // The generation at queueing time. A call queued at 0 is dropped if reset() has made it 1
        // by the time the loop reaches it.
        generation = m_generation;
    }
    RunLoop::performOnMain([this, generation, call = std::move(call)] {
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                return;
        }
        call();
    });
}

void AudioSession::failProperty(AudioPropertyID property, OSStatus status) {
    std::lock_guard lock(m_mutex);
    // Erasing the entry, rather than storing 0, makes the property work normally again.
    if (status == noErr)
        m_failures.erase(property);
    else
        m_failures[property] = status;
}

// Clearing the lists cannot reach the copies already waiting on the run loop; raising the
// generation under the same lock is what drops them. The counter itself is not put back, since an
// old value would make stale calls look current.
void AudioSession::reset() {
    std::lock_guard lock(m_mutex);
    m_delegate = nullptr;
    m_category = CategorySoloAmbientSound;
    m_mixWithOthers = 0;
    m_routeOverride = OverrideAudioRouteNone;
    m_active = false;
    m_headset = false;
    m_sampleRate = 44100.0;
    m_route = RouteSpeaker;
    m_failures.clear();
    m_interruptionListeners.clear();
    m_routeListeners.clear();
    ++m_generation;
}

} // namespace platform
