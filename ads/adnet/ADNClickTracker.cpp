#include "ads/adnet/ADNClickTracker.h"

#include "ads/adnet/ADNRequestError.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNURL.h"
#include "platform/ui/Application.h"

#include <algorithm>

bool ADNClickTracker::trackURL(const std::string& url) {
    // Text that is no URL at all leaves a running ping alone.
    auto parsed = ADNURL::parse(url);
    if (!parsed)
        return false;
    reset();
    if (!ADNSettings::shared().isAllowedPingURL(*parsed))
        return false;
    beginBackgroundTask();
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
    endBackgroundTask();
}

unsigned ADNClickTracker::s_activeTrackings = 0;

void ADNClickTracker::beginBackgroundTask() {
    auto& application = platform::Application::shared();
    if (application.offersBackgroundTasks()) {
        // An expired grant drops the ping; nobody hears of it.
        m_backgroundTaskID = static_cast<uint32_t>(application.beginBackgroundTask([this] { reset(); }));
        return;
    }
    ++s_activeTrackings;
    m_counted = true;
}

// Each tracker takes back only its own count: a reset of one that never counted must not hide
// another's running ping.
void ADNClickTracker::endBackgroundTask() {
    if (m_backgroundTaskID != 0) {
        platform::Application::shared().endBackgroundTask(static_cast<int>(m_backgroundTaskID));
        m_backgroundTaskID = 0;
    } else if (m_counted) {
        m_counted = false;
        if (s_activeTrackings > 0)
            --s_activeTrackings;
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
    // Before the answer, which may end this tracker.
    endBackgroundTask();
    if (m_delegate)
        m_delegate->trackerDidRedirect(*this, trackingURL());
}

void ADNClickTracker::cachedFileDownloadDidFail(ADNCachedFile&, const std::optional<platform::Error>& error) {
    if (m_hasTracked)
        return;
    m_hasTracked = true;
    // Before the answer, which may end this tracker.
    endBackgroundTask();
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
