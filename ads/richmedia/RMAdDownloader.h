#pragma once

// The request side of the rich-media ad client: the ad request built from the ad space, the
// session and the user's profile, the reply read into a record for the listeners, the reply's
// beacons, and a timer that repeats the request. The exchange runs on a worker thread; records
// reach the listeners on the main run loop.

#include "ads/richmedia/RMHttpConnector.h"
#include "ads/richmedia/RMReceivedBanner.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Timer.h"
#include "platform/net/NetworkReachability.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RMAdDownloader;
class RMAdListener;
class RMDownloadTrack;

struct RMAdSettings {
    int32_t publisherId = 0;
    int32_t adspaceId = 0;
    int32_t adType = 0;
    int32_t adDimension = 0;
    int32_t bannerWidth = 0;
    int32_t bannerHeight = 0;

    std::string requestString() const;
};

// One per run. No hardware identifier is read: "ownid" is the random installation id, and the
// MAC-derived ids are not sent. Its start sends the download ping of its own.
class RMSessionInfo {
public:
    static RMSessionInfo& sessionInfo();
    std::string requestString();
    // "wifi" or "carrier" once the network has been asked (a moment after the first call); the
    // kind is not asked again once known.
    std::string connection();
    void updateLocalConnectionStatus();
    // 32 lower-case hex characters: the MD5 of the identifier followed by the whole seconds of
    // `now` since the reference date.
    static std::string sessionIdFor(const std::string& identifier, platform::Date now);

    std::string mSessionId; // 32 lower-case hex characters
    std::string mDeviceName;
    std::string mConnection; // "wifi", "carrier" or empty when unknown
    std::string mUdid;
    std::unique_ptr<RMDownloadTrack> mDownloadTracking;

private:
    RMSessionInfo();
    ~RMSessionInfo();
    platform::DelayedCalls m_later;
};

// The network kind of a host: 0 not reachable, 1 Wi-Fi, 2 cellular.
using RMReachability = platform::NetworkReachability;

// What the downloader offers and the banner views forward: listeners, loading, the ad space, the
// location switch and the reload timer.
class RMAdDownloaderProtocol {
public:
    virtual ~RMAdDownloaderProtocol() = default;
    virtual void addAdListener(RMAdListener* listener) = 0;
    virtual void removeAdListener(RMAdListener* listener) = 0;
    virtual void asyncLoadNewBanner() = 0;
    // The shared location manager's switch.
    virtual void setLocationUpdateEnabled(bool enabled) = 0;
    virtual bool isLocationUpdateEnabled() const = 0;
    virtual RMAdSettings& adSettings() = 0;
    virtual void setAdSettings(const RMAdSettings& settings) = 0;
    virtual bool autoReloadEnabled() const = 0;
    virtual void setAutoReloadEnabled(bool enabled) = 0;
    virtual int32_t autoReloadFrequency() const = 0;
    virtual void setAutoReloadFrequency(int32_t seconds) = 0;
};

class RMAdListener {
public:
    virtual ~RMAdListener() = default;
    // `sender` is whoever the listener registered with: the downloader or a banner view.
    virtual void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) = 0;
};

class RMAutoReloadTimer {
public:
    explicit RMAutoReloadTimer(std::function<void()> fire) : m_fire(std::move(fire)) {}
    void setAutoReloadEnabled(bool enabled);
    bool autoReloadEnabled() const { return m_enabled; }
    // Below 30 s counts as 30 s.
    void setAutoReloadFrequency(int32_t seconds);
    int32_t autoReloadFrequency() const { return m_frequency; }
    void pauseAutoReload();
    void resumeAutoReload();
    bool isRunning() const { return m_timer.isValid(); }

private:
    std::function<void()> m_fire;
    platform::Timer m_timer;
    bool m_enabled = false;
    int32_t m_frequency = 60;
};

class RMAdDownloader : public RMAdDownloaderProtocol, public RMConnectionListener {
public:
    RMAdDownloader();
    ~RMAdDownloader() override;

    void addAdListener(RMAdListener* listener) override;
    void removeAdListener(RMAdListener* listener) override;
    void asyncLoadNewBanner() override;
    void setLocationUpdateEnabled(bool enabled) override;
    bool isLocationUpdateEnabled() const override;
    RMAdSettings& adSettings() override { return m_adSettings; }
    void setAdSettings(const RMAdSettings& settings) override { m_adSettings = settings; }
    bool autoReloadEnabled() const override { return m_reloadTimer.autoReloadEnabled(); }
    void setAutoReloadEnabled(bool enabled) override { m_reloadTimer.setAutoReloadEnabled(enabled); }
    int32_t autoReloadFrequency() const override { return m_reloadTimer.autoReloadFrequency(); }
    void setAutoReloadFrequency(int32_t seconds) override { m_reloadTimer.setAutoReloadFrequency(seconds); }

    std::string requestString() const;
    bool isDownloading() const { return m_downloading; }

    RMAutoReloadTimer& reloadTimer() { return m_reloadTimer; }
    std::string userAgent;

    void bannerDownloadComplete(RMReceivedBanner& banner) override;

private:
    void startBannerLoad();

    std::unique_ptr<RMHttpConnectorProtocol> m_connector; // made by the shared factory

    RMAdSettings m_adSettings;
    std::vector<RMAdListener*> m_listeners;
    bool m_downloading = false;
    platform::DelayedCalls m_later;
    RMAutoReloadTimer m_reloadTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
