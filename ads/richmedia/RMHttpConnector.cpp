#include "ads/richmedia/RMHttpConnector.h"

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/richmedia/RMDefaultFactory.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/RunLoop.h"

namespace {

struct Fetched {
    bool ok = false;
    std::string body;
    std::string error;
};

Fetched fetch(const std::string& url, const std::string& userAgent) {
    const AdvertSettings& settings = AdvertSettings::shared();
    auto request = advertrequest::make(url, settings.requestTimeout);
    request.setValue(userAgent, "User-Agent");
    // At most 1 MiB is read (unsafe input: a server could otherwise fill the memory); a longer
    // reply is a failed connection, which the listeners hear as such.
    auto reply = advertrequest::fetch(request, settings.maxReplyBytes);
    if (!reply)
        return {false, {}, reply.error().message};
    // A request that got a reply has finished, whatever its HTTP status: the reply's own status
    // element says whether it holds an ad.
    return {true, std::move(reply->body), {}};
}

} // namespace

RMHttpConnector::RMHttpConnector(std::string userAgent)
    : m_userAgent(std::move(userAgent)), m_parser(RMDefaultFactory::shared().createRMXmlParser()) {}

RMHttpConnector::~RMHttpConnector() {
    m_alive.reset();
}

void RMHttpConnector::asyncLoadNewBanner(const std::string& url) {
    std::weak_ptr<bool> alive = m_alive;
    advertservice::startWorker([this, alive, url, agent = m_userAgent, parser = m_parser] {
        Fetched reply = fetch(url, agent);
        RMReceivedBanner banner;
        if (reply.ok) {
            banner = parser->parse(reply.body);
        } else {
            banner.status = 1;
            banner.errorCode = 2;
            banner.errorMessage = "Server connection failed.";
        }
        platform::RunLoop::performOnMain(
            [this, alive, banner = std::move(banner), error = reply.error, ok = reply.ok]() mutable {
                if (!alive.lock())
                    return;
                if (m_listener)
                    m_listener->bannerDownloadComplete(banner);
                if (!ok)
                    RMLogger::error("Server connection failed with error: " + error);
                // The listener may have let this connector go.
                if (alive.lock() && banner.status == 0)
                    requestBeacons(banner);
            });
    });
}

void RMHttpConnector::requestBeacons(const RMReceivedBanner& banner) const {
    if (banner.beacons.empty())
        return;
    advertservice::startWorker([beacons = banner.beacons, agent = m_userAgent] {
        for (const std::string& beacon : beacons) {
            RMLogger::debug("Requesting beacon " + beacon);
            (void)fetch(beacon, agent); // a beacon's answer, or its failure, is of no interest
        }
    });
}
