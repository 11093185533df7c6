#include "ads/adnet/ADNClickTracker.h"

#include "ads/adnet/ADNRequestError.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNURL.h"

#include <algorithm>

bool ADNClickTracker::trackURL(const std::string& url) {
    reset();
    auto parsed = ADNURL::parse(url);
    if (!parsed || !ADNSettings::shared().isAllowedPingURL(*parsed))
        return false;
    m_fetch = std::make_unique<ADNCachedFile>(static_cast<ADNCachedFileDelegate*>(this), url);
    m_fetch->validate();
    return true;
}

void ADNClickTracker::reset() {
    m_hasTracked = false;
    if (m_fetch) {
        m_fetch->setDelegate(nullptr);
        m_fetch->invalidate();
        m_fetch.reset();
    }
}

std::optional<platform::Error> ADNClickTracker::cachedFileShouldRedirect(ADNCachedFile& file,
                                                                         const std::string& url) {
    auto parsed = ADNURL::parse(url);
    std::string scheme = parsed ? parsed->lowerScheme() : std::string();
    if (parsed && scheme.starts_with("http") && ADNSettings::shared().isAllowedPingURL(*parsed))
        return std::nullopt;
    // An application link or a host we do not reach: the ping has gone as far as it may.
    cachedFileDownloadDidEnd(file);
    return platform::Error{0, std::string(ADNRequestError::kDomain)};
}

void ADNClickTracker::cachedFileDownloadDidEnd(ADNCachedFile& file) {
    if (m_hasTracked)
        return;
    m_hasTracked = true;
    ADNStatistics::sharedStatistics().addClickTrackingURL(file.sourceURL());
    if (m_delegate)
        m_delegate->trackerDidRedirect(*this, trackingURL());
}

void ADNClickTracker::cachedFileDownloadDidFail(ADNCachedFile&, const std::optional<platform::Error>& error) {
    if (m_hasTracked)
        return;
    m_hasTracked = true;
    if (m_delegate)
        m_delegate->trackerDidFail(*this, error);
}

ADNClickTrackerCollection& ADNClickTrackerCollection::sharedInstance() {
    static ADNClickTrackerCollection* collection = new ADNClickTrackerCollection; // lives for the process
    return *collection;
}

void ADNClickTrackerCollection::start(const std::string& url) {
    auto tracker = std::make_unique<ADNClickTracker>(static_cast<ADNClickTrackerDelegate*>(this));
    if (tracker->trackURL(url))
        m_trackers.push_back(std::move(tracker));
}

void ADNClickTrackerCollection::trackURLs(const std::vector<std::string>& urls) {
    for (const auto& url : urls)
        start(url);
}

void ADNClickTrackerCollection::trackURLString(const std::string& url, bool appendSpamSignals) {
    start(appendSpamSignals ? ADNStatistics::sharedStatistics().urlForClick(url) : url);
}

void ADNClickTrackerCollection::scheduleCleanup() {
    m_later.performAfterDelay(
        0, [this] { std::erase_if(m_trackers, [](const auto& tracker) { return tracker->hasTracked(); }); });
}
