#pragma once

// The device's one audio session, shared by every sound the application makes and by the
// heart-rate sensor's microphone input. It offers both faces the application uses: the object
// face (category, activation, a delegate) and the C-level face (initialise with an interruption
// listener, properties by four-character code, property listeners). Every call answers with a
// status, 0 on success.
//
//   auto& session = platform::AudioSession::shared();
//   session.initialize([this](uint32_t state) { interrupted(state); });
//   session.setProperty(AudioSession::PropertyAudioCategory, AudioSession::CategoryMediaPlayback);
//   session.setProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, 1);
//   session.addPropertyListener(AudioSession::PropertyAudioRouteChange,
//                               [this](AudioPropertyID id, const AudioRouteChange& c) { routeChanged(id, c);
//                               });
//   session.setActive(true);
//
// The simulated device drives it: it plugs and unplugs the headset, begins and ends
// interruptions, sets the hardware sample rate and can make a property fail. Listeners run on
// the main run loop: at once when the event is raised there, through RunLoop::performOnMain from
// other threads. The route change caused by a route override is delivered on the loop's next
// turn, as the platform delivers it after the call returns, so a listener that overrides the
// route is not re-entered. Nothing here plays or records sound.

#include "platform/media/AudioTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The platform asks the delegate nothing the application needs; it exists so that an owner can
// register, as the application does.
class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
};

struct AudioRouteChange {
    int32_t reason = 0;
    std::string previousRoute;
};

class AudioSession {
public:
    // Categories.
    static constexpr uint32_t CategoryAmbientSound = fourCharCode("ambi");
    static constexpr uint32_t CategorySoloAmbientSound = fourCharCode("solo");
    static constexpr uint32_t CategoryMediaPlayback = fourCharCode("medi");
    static constexpr uint32_t CategoryRecordAudio = fourCharCode("reca");
    static constexpr uint32_t CategoryPlayAndRecord = fourCharCode("plar");

    // Properties.
    static constexpr AudioPropertyID PropertyAudioCategory = fourCharCode("acat");
    static constexpr AudioPropertyID PropertyOverrideCategoryMixWithOthers = fourCharCode("cmix");
    static constexpr AudioPropertyID PropertyCurrentHardwareSampleRate = fourCharCode("chsr");
    static constexpr AudioPropertyID PropertyAudioRoute = fourCharCode("rout");
    static constexpr AudioPropertyID PropertyOverrideAudioRoute = fourCharCode("ovrd");
    static constexpr AudioPropertyID PropertyAudioRouteChange = fourCharCode("roch");

    static constexpr uint32_t OverrideAudioRouteNone = 0;
    static constexpr uint32_t OverrideAudioRouteSpeaker = fourCharCode("spkr");

    // Interruption states handed to the interruption listener.
    static constexpr uint32_t EndInterruption = 0;
    static constexpr uint32_t BeginInterruption = 1;

    // Route change reasons.
    static constexpr int32_t RouteChangeReasonUnknown = 0;
    static constexpr int32_t RouteChangeReasonNewDeviceAvailable = 1;
    static constexpr int32_t RouteChangeReasonOldDeviceUnavailable = 2;
    static constexpr int32_t RouteChangeReasonCategoryChange = 3;
    static constexpr int32_t RouteChangeReasonOverride = 4;

    // Statuses.
    static constexpr OSStatus ErrorUnsupportedProperty = OSStatus(fourCharCode("pty?"));
    static constexpr OSStatus ErrorBadPropertySize = OSStatus(fourCharCode("!siz"));
    static constexpr OSStatus ErrorIncompatibleCategory = OSStatus(fourCharCode("!cat"));

    // The route names the device reports.
    static constexpr const char* RouteHeadsetInOut = "HeadsetInOut";
    static constexpr const char* RouteSpeakerAndMicrophone = "SpeakerAndMicrophone";
    static constexpr const char* RouteReceiverAndMicrophone = "ReceiverAndMicrophone";
    static constexpr const char* RouteSpeaker = "Speaker";

    using InterruptionListener = std::function<void(uint32_t state)>;
    using PropertyListener = std::function<void(AudioPropertyID property, const AudioRouteChange& change)>;

    static AudioSession& shared();

    // Object face.
    void setDelegate(AudioSessionDelegate* delegate);
    AudioSessionDelegate* delegate() const;
    OSStatus setCategory(uint32_t category) { return setProperty(PropertyAudioCategory, category); }
    uint32_t category() const;

    // C-level face. Every initialisation succeeds and adds its listener, if it has one: the
    // keep-alive and the heart-rate sensor both initialise the one session.
    OSStatus initialize(InterruptionListener listener = {});
    OSStatus setActive(bool active);
    bool isActive() const;
    // 32-bit properties: category, mixing, route override (and reading them back).
    OSStatus setProperty(AudioPropertyID property, uint32_t value);
    OSStatus getProperty(AudioPropertyID property, uint32_t& value) const;
    // The hardware sample rate, in Hz.
    OSStatus getProperty(AudioPropertyID property, double& value) const;
    // The route name; empty when there is no route.
    OSStatus getProperty(AudioPropertyID property, std::string& value) const;
    // Only the route change property has listeners.
    OSStatus addPropertyListener(AudioPropertyID property, PropertyListener listener);

    // The simulated device.
    void setHardwareSampleRate(double rate);
    void plugHeadset();
    void unplugHeadset();
    // Any route name (an empty one: no route), reported with the given reason.
    void setRoute(std::string route, int32_t reason);
    void beginInterruption();
    void endInterruption();
    // Calls on the property answer `status` from now on (0 lets them work again).
    void failProperty(AudioPropertyID property, OSStatus status);
    // Back to a fresh device: no listeners, no delegate, default properties. Listeners still
    // waiting on the run loop are dropped.
    void reset();

private:
    AudioSession() = default;

    std::string builtInRoute() const;
    OSStatus injected(AudioPropertyID property) const;
    void changeRoute(std::string route, int32_t reason, bool later);
    void interrupt(uint32_t state);
    void deliver(std::function<void()> call, bool later);

    mutable std::mutex m_mutex;
    AudioSessionDelegate* m_delegate = nullptr;
    uint32_t m_category = CategorySoloAmbientSound;
    uint32_t m_mixWithOthers = 0;
    uint32_t m_routeOverride = OverrideAudioRouteNone;
    bool m_active = false;
    bool m_headset = false;
    double m_sampleRate = 44100.0;
    std::string m_route = RouteSpeaker;
    std::map<AudioPropertyID, OSStatus> m_failures;
    std::vector<InterruptionListener> m_interruptionListeners;
    std::vector<PropertyListener> m_routeListeners;
    uint64_t m_generation = 0;
};

} // namespace platform
