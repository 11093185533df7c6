#pragma once

// Moves a file that could not be read out of the way, beside itself, under a name that says it
// is damaged and since when ("Zirezudiz-Settings.plist.damaged-20240501T101010Z"). The user's data
// in it is kept for recovery, and the next save cannot overwrite it.

#include "platform/foundation/Expected.h"

#include <string>

class DamagedFile {
public:
    static platform::Expected<std::string> keep(const std::string& path);
};
