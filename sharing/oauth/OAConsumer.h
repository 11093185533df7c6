#pragma once

// The application's OAuth consumer: its key and secret, as registered with the service. The
// values come from the bundle's settings, never from the code.

#include <string>

class OAConsumer {
public:
    OAConsumer(std::string key, std::string secret) : key(std::move(key)), secret(std::move(secret)) {}
    bool operator==(const OAConsumer&) const = default;

    std::string key;
    std::string secret;
};
