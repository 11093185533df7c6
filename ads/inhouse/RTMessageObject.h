#pragma once

// One pop-up message of the maker's service; absent fields are empty. okUrl is an absolute
// http(s) link or empty.

#include <string>

struct RTMessageObject {
    std::string messageHeader;
    std::string messageText;
    std::string okUrl;
    std::string okText;
    std::string cancelText;
};
