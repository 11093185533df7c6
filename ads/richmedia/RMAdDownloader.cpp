#include "ads/richmedia/RMAdDownloader.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "ads/richmedia/RMEnums.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLocationManager.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/Reachability.h"
#include "platform/net/URL.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

std::mutex g_fetchMutex;

RMHttpResult networkFetch(const std::string& url, const std::string& userAgent) {
    const AdvertSettings& settings = AdvertSettings::shared();
    auto request = advertrequest::make(url, settings.requestTimeout);
    request.setValue(userAgent, "User-Agent");
    auto reply = advertrequest::fetch(request, settings.maxReplyBytes);
    if (!reply)
        return {false, {}, reply.error().message};
    if (reply->status != 200)
        return {false, {}, "HTTP status " + std::to_string(reply->status)};
    return {true, std::move(reply->body), {}};
}

RMHttpFetch& fetcher() {
    static RMHttpFetch fetch = networkFetch;
    return fetch;
}

RMHttpFetch currentFetch() {
    std::lock_guard lock(g_fetchMutex);
    return fetcher();
}

} // namespace

std::string RMAdSettings::requestString() const {
    std::string s;
    if (publisherId >= 1)
        s += "&pub=" + std::to_string(publisherId);
    if (adspaceId >= 1)
        s += "&adspace=" + std::to_string(adspaceId);
    // The client never asks for video or rich media by name.
    std::string format = adType == 3   ? "MEDRECT"
                         : adType == 4 ? "ALL"
                                       : RMAdTypeEnumConverter::stringForValue(adType);
    if (!format.empty())
        s += "&format=" + format;
    if (bannerWidth >= 1)
        s += "&width=" + std::to_string(bannerWidth);
    if (bannerHeight >= 1)
        s += "&height=" + std::to_string(bannerHeight);
    if (std::string dimension = RMAdDimensionEnumConverter::stringForValue(adDimension); !dimension.empty())
        s += "&dimension=" + dimension;
    return s;
}

RMSessionInfo& RMSessionInfo::sessionInfo() {
    static RMSessionInfo info;
    return info;
}

RMSessionInfo::RMSessionInfo() {
    for (char c : platform::Uuid::newUuidString())
        if (c != '-')
            mSessionId += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    mDeviceName = platform::Device::current().model;
    mUdid = RTAdvertService::getInstallationId();
    mDownloadTracking = std::make_unique<RMDownloadTrack>();
    mDownloadTracking->sendPingToRMServer();
}

RMSessionInfo::~RMSessionInfo() = default;

int32_t RMReachability::networkStatusForFlags(uint32_t flags) {
    using R = platform::Reachability;
    if (!(flags & R::kReachable))
        return 0;
    if (flags & R::kIsWWAN)
        return 2;
    if ((flags & R::kConnectionRequired) &&
        (!(flags & (R::kConnectionOnTraffic | R::kConnectionOnDemand)) || (flags & R::kInterventionRequired)))
        return 0;
    return 1;
}

int32_t RMReachability::localWiFiStatusForFlags(uint32_t flags) {
    using R = platform::Reachability;
    return (flags & R::kReachable) && (flags & R::kIsDirect) ? 1 : 0;
}

std::string RMSessionInfo::connection() {
    if (mConnection.empty() && m_later.pendingCount() == 0)
        m_later.performAfterDelay(0.1, [this] { updateLocalConnectionStatus(); });
    return mConnection;
}

void RMSessionInfo::updateLocalConnectionStatus() {
    auto url = platform::URL::parse(AdvertSettings::shared().richMediaAddress);
    platform::Reachability reachability(url ? url->host : std::string());
    int32_t status = RMReachability::networkStatusForFlags(reachability.flags());
    if (status == 1)
        mConnection = "wifi";
    else if (status == 2)
        mConnection = "carrier";
}

std::string RMSessionInfo::requestString() {
    std::string s;
    if (std::string kind = connection(); !kind.empty())
        s += "&connection=" + percentEscape(kind);
    s += "&devicemodel=" + percentEscape(mDeviceName);
    s += "&session=" + percentEscape(mSessionId);
    mUdid = RTAdvertService::getInstallationId(); // made once per installation; read where it is kept
    s += "&ownid=" + percentEscape(mUdid);
    s += "&client=rm_ios_505";
    return s;
}

void RMAutoReloadTimer::setAutoReloadEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_timer = platform::Timer::scheduled(m_frequency, true, m_fire);
    else
        m_timer.invalidate();
}

void RMAutoReloadTimer::setAutoReloadFrequency(int32_t seconds) {
    m_frequency = std::max<int32_t>(seconds, 30);
    pauseAutoReload();
    resumeAutoReload();
}

void RMAutoReloadTimer::pauseAutoReload() {
    if (m_enabled && m_timer.isValid())
        m_timer.invalidate();
}

void RMAutoReloadTimer::resumeAutoReload() {
    if (m_enabled && !m_timer.isValid())
        m_timer = platform::Timer::scheduled(m_frequency, true, m_fire);
}

RMAdDownloader::RMAdDownloader()
    : userAgent(platform::WebView::userAgent()), m_reloadTimer([this] { asyncLoadNewBanner(); }) {}

RMAdDownloader::~RMAdDownloader() {
    m_alive.reset();
}

void RMAdDownloader::setFetch(RMHttpFetch fetch) {
    std::lock_guard lock(g_fetchMutex);
    fetcher() = fetch ? std::move(fetch) : RMHttpFetch(networkFetch);
}

void RMAdDownloader::setLocationUpdateEnabled(bool enabled) {
    RMLocationManager::locationManager().setLocationUpdateEnabled(enabled);
}

bool RMAdDownloader::isLocationUpdateEnabled() const {
    return RMLocationManager::locationManager().locationUpdateEnabled();
}

void RMAdDownloader::addAdListener(RMAdListener* listener) {
    if (listener)
        m_listeners.push_back(listener);
}

void RMAdDownloader::removeAdListener(RMAdListener* listener) {
    std::erase(m_listeners, listener);
}

void RMAdDownloader::asyncLoadNewBanner() {
    if (m_downloading) {
        RMLogger::info("Skipping call");
        return;
    }
    m_downloading = true;
    m_later.performAfterDelay(0.01, [this] { startBannerLoad(); });
}

std::string RMAdDownloader::requestString() const {
    std::string s =
        AdvertSettings::shared().richMediaAddress + "/oapi/reqAd.jsp?response=XML&beacon=true&user=900";
    if (m_adSettings.adDimension == 3)
        s += "&dimensionstrict=true";
    if (m_adSettings.publisherId == 0 || m_adSettings.adspaceId == 0)
        RMLogger::info("Publisher or adspace id is 0. You will receive a demo ad.");
    if (m_adSettings.publisherId == 0)
        s += "&pub=0";
    if (m_adSettings.adspaceId == 0)
        s += "&adspace=0";
    s += RMSessionInfo::sessionInfo().requestString();
    s += m_adSettings.requestString();
    const RMUserSettings& user = RMGlobalSettings::globalSettings().userSettings();
    if (user.userProfileEnabled)
        s += user.requestString();
    // The installation id stays out of the log.
    std::string logged = s;
    if (size_t at = logged.find("&ownid="); at != std::string::npos)
        logged.replace(at + 7, logged.find('&', at + 7) - (at + 7), "(hidden)");
    RMLogger::debug("Replaced url: " + logged);
    return s;
}

RMReceivedBanner RMAdDownloader::recordFor(const RMHttpResult& result) {
    if (!result.ok) {
        RMReceivedBanner failed;
        failed.status = 1;
        failed.errorCode = 2;
        failed.errorMessage = "Server connection failed.";
        return failed;
    }
    return RMReceivedBannerParser().parse(result.body);
}

void RMAdDownloader::startBannerLoad() {
    std::string url = requestString();
    std::string agent = userAgent;
    std::weak_ptr<bool> alive = m_alive;
    advertservice::startWorker([this, url, agent, alive] {
        RMHttpResult result = currentFetch()(url, agent);
        if (!result.ok)
            RMLogger::error("Server connection failed with error: " + result.error);
        RMReceivedBanner banner = recordFor(result);
        platform::RunLoop::performOnMain([this, alive, banner = std::move(banner)]() mutable {
            if (alive.lock())
                bannerDownloadComplete(std::move(banner));
        });
    });
}

void RMAdDownloader::bannerDownloadComplete(RMReceivedBanner banner) {
    if (banner.status == 1) {
        RMLogger::debug("Error " + RMErrorCodeEnumConverter::stringForValue(banner.errorCode) +
                        " at ad request: " + banner.errorMessage);
    } else {
        RMLogger::debug("Received ad of type " + RMAdTypeEnumConverter::stringForValue(banner.adType));
        RMLogger::debug("Text: " + banner.adText + ", Image: " + banner.imageUrl +
                        ", Target: " + banner.clickUrl + ", MediaData: " + banner.richMediaData);
    }
    if (banner.adType == 3 || banner.adType == 4) {
        banner.status = 1;
        banner.errorCode = 3;
        banner.errorMessage = "Banner type not supported on your platform";
    }
    // Beacons of a shown ad go out once the listeners have heard of it.
    std::vector<std::string> beacons = banner.status == 0 ? banner.beacons : std::vector<std::string>{};
    std::vector<RMAdListener*> listeners = m_listeners;
    std::weak_ptr<bool> alive = m_alive;
    for (RMAdListener* listener : listeners) {
        if (!alive.lock())
            return;
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->onReceiveAd(*this, banner);
    }
    if (!alive.lock())
        return;
    m_downloading = false;
    if (!beacons.empty()) {
        std::string agent = userAgent;
        advertservice::startWorker([beacons, agent] {
            for (const std::string& beacon : beacons) {
                RMLogger::debug("Requesting beacon " + beacon);
                (void)currentFetch()(beacon, agent);
            }
        });
    }
}
