#pragma once

// One stored advert as the advert screens see it. Picture paths are empty when there is none.

#include <string>

struct RTAdvertObject {
    std::string advertHeader;
    std::string advertText;
    std::string buyUrl;         // an absolute http(s) link, or empty when the stored one was unusable
    std::string landscapeImage; // empty when the file does not exist
    std::string portraitImage;  // empty when the file does not exist
    std::string iconImage;      // set whether or not the file exists
    std::string advertId;

    bool operator==(const RTAdvertObject&) const = default;
};
