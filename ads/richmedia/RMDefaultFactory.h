#pragma once

// Makes the rich-media client's collaborators: the downloader, its HTTP connector and the reply
// parser. The downloader, the connector and the banner view make them only through the shared
// factory, so a replacement factory (a test's) can stand in for any of them:
//
//   RMDefaultFactory::setRMDefaultFactory(std::make_unique<MyFactory>());
//   ...
//   RMDefaultFactory::setRMDefaultFactory(nullptr);   // the default again

#include <memory>
#include <string>

class RMAdDownloaderProtocol;
class RMHttpConnectorProtocol;
class RMXmlParser;

class RMDefaultFactory {
public:
    virtual ~RMDefaultFactory() = default;

    // Main thread.
    static RMDefaultFactory& shared();
    static void setRMDefaultFactory(std::unique_ptr<RMDefaultFactory> factory);

    virtual std::unique_ptr<RMAdDownloaderProtocol> createRMAdDownloader();
    virtual std::unique_ptr<RMHttpConnectorProtocol> createRMHttpConnector(const std::string& userAgent);
    virtual std::unique_ptr<RMXmlParser> createRMXmlParser();
};
