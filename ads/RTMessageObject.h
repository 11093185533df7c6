#pragma once

// One service message of the maker's service; absent fields are empty.

#include <string>

struct RTMessageObject {
    std::string messageHeader;
    std::string messageText;
    std::string okText;
    std::string okUrl;
};
