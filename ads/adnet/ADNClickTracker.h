#pragma once

// Pings: impression, click and metric URLs fetched once each, following redirects, with nothing
// done with the answer. The shared collection keeps each tracker until its answer:
//
//   ADNClickTrackerCollection::sharedInstance().trackURLs(loader.pendingTrackingURLs());
//   ADNClickTrackerCollection::sharedInstance().trackURLString(url, true);  // a counted click
//
// Only http(s) URLs of public hosts or of the ad server are fetched, and a redirect elsewhere
// ends the ping there: a page or a reply header must not make the device reach into the user's
// own network or fetch local files. A redirect to another scheme (an application link) ends the
// ping as a success.
//
// A ping holds a background task of the application while it runs, so that it can finish after
// the user left; a task that expires drops the ping without an answer. Where the system offers no
// background time, the running pings are counted instead (activeTrackings), and leaving the
// application waits a little for them.

#include "ads/adnet/ADNCachedFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNClickTracker;

class ADNClickTrackerDelegate {
public:
    virtual ~ADNClickTrackerDelegate() = default;
    virtual void trackerDidFail(ADNClickTracker&, const std::optional<platform::Error>&) {}
    virtual void trackerDidRedirect(ADNClickTracker&, const std::string& /*finalURL*/) {}
};

class ADNClickTracker : private ADNCachedFileDelegate {
public:
    explicit ADNClickTracker(ADNClickTrackerDelegate* delegate = nullptr) : m_delegate(delegate) {}
    ~ADNClickTracker() override { reset(); }

    // False when the URL may not be fetched: text that is no URL changes nothing, a URL of a host
    // we do not reach ends the running ping.
    bool trackURL(const std::string& url);
    std::string trackingURL() const { return m_fetch ? m_fetch->httpDestinationURL() : std::string(); }
    void reset();
    bool hasTracked() const { return m_hasTracked; }
    uint32_t backgroundTaskID() const { return m_backgroundTaskID; }
    // Whether pings run that hold no background task.
    static bool activeTrackings() { return s_activeTrackings != 0; }

private:
    void beginBackgroundTask();
    void endBackgroundTask();

    void cachedFileDownloadDidFail(ADNCachedFile& file, const std::optional<platform::Error>& error) override;
    void cachedFileDownloadDidEnd(ADNCachedFile& file) override;
    std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile& file,
                                                            const std::string& url) override;

    ADNClickTrackerDelegate* m_delegate;
    std::unique_ptr<ADNCachedFile> m_fetch;
    bool m_hasTracked = false;
    uint32_t m_backgroundTaskID = 0;
    bool m_counted = false; // this tracker's ping is in s_activeTrackings
    static unsigned s_activeTrackings;
};

class ADNClickTrackerCollection : private ADNClickTrackerDelegate {
public:
    static ADNClickTrackerCollection& sharedInstance();

    void trackURLs(const std::vector<std::string>& urls);
    // With appendSpamSignals the URL is a counted click first (ADNStatistics::urlForClick).
    void trackURLString(const std::string& url, bool appendSpamSignals);
    size_t activeCount() const { return m_trackers.size(); }
    // Drops every tracker (tests).
    void resetAll() { m_trackers.clear(); }

private:
    void trackerDidFail(ADNClickTracker&, const std::optional<platform::Error>&) override {
        scheduleCleanup();
    }
    void trackerDidRedirect(ADNClickTracker&, const std::string&) override { scheduleCleanup(); }
    void scheduleCleanup();
    void start(const std::string& url);

    std::vector<std::unique_ptr<ADNClickTracker>> m_trackers;
    platform::DelayedCalls m_later;
};
