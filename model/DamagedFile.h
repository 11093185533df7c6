#pragma once

// Moves a file that could not be read out of the way, beside itself, under a name that says it
// is damaged and since when ("Zirezudiz-Settings.plist.damaged-20240501T101010Z"). The user's data
// in it is kept for recovery, and the next save cannot overwrite it.
//
// A file that cannot be read at all (no permission, a failing disk) is not damaged: it stays where
// it is, and the process remembers it, so that the run that met it is refused instead of going on
// without the user's data.

#include "platform/foundation/Expected.h"

#include <optional>
#include <string>

class DamagedFile {
public:
    static platform::Expected<std::string> keep(const std::string& path);

    // Whether a failed read says the file could not be read, not that what it holds is damaged.
    static bool unreadable(const platform::Error& error);
    static void noteUnreadable(const platform::Error& error);
    // The first file noted as unreadable in this process, if any.
    static std::optional<platform::Error> firstUnreadable();
    static void forgetUnreadable();
};
