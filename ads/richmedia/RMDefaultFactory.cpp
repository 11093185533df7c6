/*
 * Holds the one shared factory and builds the default downloader, connector and parser, each owned
 * by its caller.
 */
#include "ads/richmedia/RMDefaultFactory.h"

#include "ads/richmedia/RMAdDownloader.h"
#include "ads/richmedia/RMHttpConnector.h"
#include "ads/richmedia/RMReceivedBanner.h"

namespace {

// The holder is allocated once and never deleted, so it outlives all static destructors.
std::unique_ptr<RMDefaultFactory>& current() {
    static auto* factory = new std::unique_ptr<RMDefaultFactory>(std::make_unique<RMDefaultFactory>());
    return *factory;
}

} // namespace

RMDefaultFactory& RMDefaultFactory::shared() {
    return *current();
}

// Null installs a fresh default, so shared() always has an object. The previous factory is
// destroyed here, which ends references taken from shared() earlier.
void RMDefaultFactory::setRMDefaultFactory(std::unique_ptr<RMDefaultFactory> factory) {
    current() = factory ? std::move(factory) : std::make_unique<RMDefaultFactory>();
}

std::unique_ptr<RMAdDownloaderProtocol> RMDefaultFactory::createRMAdDownloader() {
    return std::make_unique<RMAdDownloader>();
}

std::unique_ptr<RMHttpConnectorProtocol>
RMDefaultFactory::createRMHttpConnector(const std::string& userAgent) {
    return std::make_unique<RMHttpConnector>(userAgent);
}

std::unique_ptr<RMXmlParser> RMDefaultFactory::createRMXmlParser() {
    return std::make_unique<RMReceivedBannerParser>();
}
