#pragma once

// The rich-media ad client's levelled log; nothing is written at the default level 0.

#include <string_view>

class RMLogger {
public:
    static void error(std::string_view message); // level 1 or more
    static void warn(std::string_view message);  // 2 or more
    static void info(std::string_view message);  // 3 or more
    static void debug(std::string_view message); // 4 or more
};
