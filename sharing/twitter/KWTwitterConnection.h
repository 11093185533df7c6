#pragma once

// One running request of the engine: what was sent, the connection carrying it and what has
// come back so far. Shared by the engine's source files only.

#include "platform/foundation/Format.h"
#include "sharing/net/URLConnection.h"
#include "sharing/oauth/OAConsumer.h"
#include "sharing/twitter/KWTwitterEngine.h"

#include <cstdio>
#include <memory>
#include <string>

struct KWTwitterEngine::Connection {
    std::string identifier;
    int requestType = 0;
    int responseType = 0;
    // The consumer a signed request reads when it is prepared; none for an unsigned one.
    std::unique_ptr<OAConsumer> consumer;
    std::unique_ptr<sharenet::URLRequest> request;
    std::unique_ptr<sharenet::URLConnection> connection;
    sharenet::HTTPURLResponse response;
    std::string data;
    // The request has been sent again with the basic-authentication credentials.
    bool challenged = false;

    // For log lines: the object as the platform shows one, then what it carries.
    std::string description() const {
        char object[64];
        std::snprintf(object, sizeof object, "<KWTwitterHTTPURLConnection: %p>",
                      static_cast<const void*>(this));
        return object + platform::format(" (requestType = %d, identifier = %@)", requestType, identifier);
    }
};
