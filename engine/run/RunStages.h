#pragma once

// What the stages of a run share: the stop a signal requests, and the one form in which an
// option's file or folder is refused.

#include "platform/foundation/Expected.h"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

// Set by RunCommand::requestStop from any thread; the script's reader and the replay watch it.
inline std::atomic<bool>& runStopRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

// One form for every option's file or folder that cannot be used: the option, the path as given,
// then why: ": no such file" (what the system says) or " is a folder; it takes a script file".
inline platform::Error refusedPath(int code, std::string_view option, const std::string& path,
                                   std::string_view why) {
    std::string message(option);
    message += ' ';
    message += path;
    message += why;
    return {code, std::move(message)};
}
