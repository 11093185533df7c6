/*
 * Builds the ad request, hands it to the connector and passes the reply on to the listeners. A
 * load sets the downloading flag, waits a moment, then joins the ad space, session and user parts
 * into one address; the reply comes back through bannerDownloadComplete, which clears the flag
 * after the listeners have run. Until then further loads, the reload timer's included, are
 * skipped. The session part is shared by the whole process and learns the network kind a little
 * after it is first asked for it.
 */
#include "ads/richmedia/RMAdDownloader.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMDefaultFactory.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "ads/richmedia/RMEnums.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLocationManager.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/crypto/Crypto.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/URL.h"
#include "platform/web/WebView.h"

#include <algorithm>

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as that matches at every position.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

// Values below 1 and enum values without a name add no key. With publisherId 7, bannerWidth 320
// and bannerHeight 0 the result holds "&pub=7" and "&width=320" but no height.
std::string RMAdSettings::requestString() const {
    std::string s;
    if (publisherId >= 1)
        s += "&pub=" + std::to_string(publisherId);
    if (adspaceId >= 1)
        s += "&adspace=" + std::to_string(adspaceId);
    if (std::string format = RMAdTypeEnumConverter::stringForValue(adType); !format.empty())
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

std::string RMSessionInfo::sessionIdFor(const std::string& identifier, platform::Date now) {
    const auto seconds = static_cast<int64_t>(now.timeIntervalSinceReferenceDate());
    return platform::hexString(platform::md5(identifier + std::to_string(seconds)));
}

RMSessionInfo::RMSessionInfo() {
    mDeviceName = platform::Device::current().model;
    mUdid = RTAdvertService::getInstallationId();
    // No MAC is read, so the installation id seeds the session as the device id would.
    mSessionId = sessionIdFor(mUdid, platform::now());
    mDownloadTracking = std::make_unique<RMDownloadTrack>();
    mDownloadTracking->sendPingToRMServer();
}

RMSessionInfo::~RMSessionInfo() = default;

std::string RMSessionInfo::connection() {
    // Returns what is known now and puts the network query off by 0.1 s, so the first request goes
    // out without a connection key. The pending count keeps calls made meanwhile from queuing a
    // second query.
    if (mConnection.empty() && m_later.pendingCount() == 0)
        m_later.performAfterDelay(0.1, [this] { updateLocalConnectionStatus(); });
    return mConnection;
}

void RMSessionInfo::updateLocalConnectionStatus() {
    // An address that does not parse gives an empty host. When the host is reported unreachable,
    // mConnection stays as it was; if that is empty, the next call of connection() asks again.
    auto url = platform::URL::parse(AdvertSettings::shared().richMediaAddress);
    auto reachability = RMReachability::reachabilityWithHostName(url ? url->host : std::string());
    int32_t status = reachability->currentReachabilityStatus();
    if (status == RMReachability::kReachableViaWiFi)
        mConnection = "wifi";
    else if (status == RMReachability::kReachableViaWWAN)
        mConnection = "carrier";
}

std::string RMSessionInfo::requestString() {
    std::string s;
    if (std::string kind = connection(); !kind.empty())
        s += "&connection=" + percentEscape(kind);
    // Each value is escaped on its own, so whatever it holds cannot add a key to the query.
    s += "&devicemodel=" + percentEscape(mDeviceName);
    s += "&session=" + percentEscape(mSessionId);
    mUdid = RTAdvertService::getInstallationId(); // made once per installation; read where it is kept
    s += "&ownid=" + percentEscape(mUdid);
    s += "&client=rm_ios_505";
    return s;
}

void RMAutoReloadTimer::setAutoReloadEnabled(bool enabled) {
    // Setting the value it already has leaves a running timer alone, so its current period is not
    // cut short.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_timer = platform::Timer::scheduled(m_frequency, true, m_fire);
    else
        m_timer.invalidate();
}

void RMAutoReloadTimer::setAutoReloadFrequency(int32_t seconds) {
    // A value of 10 is stored as 30. A running timer keeps its old period, so it is stopped and
    // started again to take the new one; while reloading is disabled both calls do nothing and the
    // value waits for the next enabling.
    m_frequency = std::max<int32_t>(seconds, 30);
    pauseAutoReload();
    resumeAutoReload();
}

void RMAutoReloadTimer::pauseAutoReload() {
    // m_enabled stays true through a pause, and that is how resumeAutoReload knows there is
    // something to restart.
    if (m_enabled && m_timer.isValid())
        m_timer.invalidate();
}

void RMAutoReloadTimer::resumeAutoReload() {
    // The wait starts over with a full period; time that passed before the pause does not count.
    // The validity check keeps a repeated resume from restarting a running timer.
    if (m_enabled && !m_timer.isValid())
        m_timer = platform::Timer::scheduled(m_frequency, true, m_fire);
}

RMAdDownloader::RMAdDownloader()
    : userAgent(platform::WebView::userAgent()),
      m_connector(RMDefaultFactory::shared().createRMHttpConnector(userAgent)),
      m_reloadTimer([this] { asyncLoadNewBanner(); }) {
    m_connector->setConnectionListener(this);
}

RMAdDownloader::~RMAdDownloader() {
    m_alive.reset();
}

void RMAdDownloader::setLocationUpdateEnabled(bool enabled) {
    RMLocationManager::locationManager().setLocationUpdateEnabled(enabled);
}

bool RMAdDownloader::isLocationUpdateEnabled() const {
    return RMLocationManager::locationManager().locationUpdateEnabled();
}

void RMAdDownloader::addAdListener(RMAdListener* listener) {
    // The pointer is not owned, so a listener has to be removed before it is destroyed. One added
    // twice is called twice, and a single removal takes out both entries.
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
    // The flag is set before the delay, so a second call within the 0.01 s is skipped as well.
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
    // RMAdSettings::requestString drops ids below 1, so an id of 0 is written out here to ask for
    // the demo ad.
    if (m_adSettings.publisherId == 0)
        s += "&pub=0";
    if (m_adSettings.adspaceId == 0)
        s += "&adspace=0";
    s += RMSessionInfo::sessionInfo().requestString();
    s += m_adSettings.requestString();
    const RMUserSettings& user = RMGlobalSettings::globalSettings().userSettings();
    if (user.userProfileEnabled)
        s += user.requestString();
    // The client never asks for video or rich media by name. Values are escaped, so only the
    // format key itself can match.
    replaceAll(s, "&format=VIDEO", "&format=MEDRECT");
    replaceAll(s, "&format=RICHMEDIA", "&format=ALL");
    // The installation id stays out of the log.
    std::string logged = s;
    // The 7 is the length of "&ownid=". The value ends at the next '&', which is there because the
    // session part puts "&client=" right after the id.
    if (size_t at = logged.find("&ownid="); at != std::string::npos)
        logged.replace(at + 7, logged.find('&', at + 7) - (at + 7), "(hidden)");
    RMLogger::debug("Replaced url: " + logged);
    return s;
}

void RMAdDownloader::startBannerLoad() {
    // The request string is built here and not when the load was asked for, so ad settings changed
    // during the delay still count.
    m_connector->asyncLoadNewBanner(requestString());
}

void RMAdDownloader::bannerDownloadComplete(RMReceivedBanner& banner) {
    if (banner.status == 1) {
        RMLogger::debug("Error " + RMErrorCodeEnumConverter::stringForValue(banner.errorCode) +
                        " at ad request: " + banner.errorMessage);
    } else {
        RMLogger::debug("Received ad of type " + RMAdTypeEnumConverter::stringForValue(banner.adType));
        RMLogger::debug("Text: " + banner.adText + ", Image: " + banner.imageUrl +
                        ", Target: " + banner.clickUrl + ", MediaData: " + banner.richMediaData);
    }
    // These two types become errors before the listeners see the record. Since the record is
    // passed by reference, the connector sees the changed status too and sends no beacons for it.
    if (banner.adType == 3 || banner.adType == 4) {
        banner.status = 1;
        banner.errorCode = 3;
        banner.errorMessage = "Banner type not supported on your platform";
    }
    // The connector sends the beacons of a record still a success once this returns.
    std::vector<RMAdListener*> listeners = m_listeners;
    std::weak_ptr<bool> alive = m_alive;
    // A listener may remove itself or others, or destroy this downloader, while it is called. The
    // loop therefore walks a copy, looks each listener up in the live list before calling it, and
    // stops without touching a member once m_alive is gone. m_downloading is still true during the
    // calls, so a load asked for from a listener is skipped.
    for (RMAdListener* listener : listeners) {
        if (!alive.lock())
            return;
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->onReceiveAd(*this, banner);
    }
    if (alive.lock())
        m_downloading = false;
}
