#pragma once

// An exception as the crash notifier records it: a name, a reason when there is one, and the
// call stack's symbol lines at the point it was caught.

#include <optional>
#include <string>
#include <vector>

struct CRException {
    std::string name;
    std::optional<std::string> reason;
    std::vector<std::string> callStackSymbols;

    // The current thread's stack as symbol lines, most recent first.
    static std::vector<std::string> currentCallStackSymbols();
};
