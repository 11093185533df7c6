#pragma once

// The HTTP side of the rich-media ad client: one ad request at a time, its reply read into a
// record by the parser the shared factory makes, the record handed to the connection's listener on
// the main run loop, and then, for a record still a success, the reply's beacons. The exchanges
// run on the advert service's workers.

#include "ads/richmedia/RMReceivedBanner.h"

#include <memory>
#include <optional>
#include <string>

class RMConnectionListener {
public:
    virtual ~RMConnectionListener() = default;
    // The listener may turn the record into an error: its beacons then stay unsent.
    virtual void bannerDownloadComplete(RMReceivedBanner& banner) = 0;
};

class RMHttpConnectorProtocol {
public:
    virtual ~RMHttpConnectorProtocol() = default;
    virtual void setConnectionListener(RMConnectionListener* listener) = 0; // not owned
    // Starts the fetch and returns at once.
    virtual void asyncLoadNewBanner(const std::string& url) = 0;
    // A synchronous variant the client never uses: it does nothing and gives no record.
    virtual std::optional<RMReceivedBanner> loadNewBanner(const std::string&) { return std::nullopt; }
};

class RMHttpConnector : public RMHttpConnectorProtocol {
public:
    explicit RMHttpConnector(std::string userAgent);
    ~RMHttpConnector() override;

    void setConnectionListener(RMConnectionListener* listener) override { m_listener = listener; }
    void asyncLoadNewBanner(const std::string& url) override;
    const std::string& userAgent() const { return m_userAgent; }

private:
    void requestBeacons(const RMReceivedBanner& banner) const;

    std::string m_userAgent;
    RMConnectionListener* m_listener = nullptr;
    std::shared_ptr<const RMXmlParser> m_parser;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
