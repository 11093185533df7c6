#pragma once

// The usage analytics agent: one session per process, started with the analytics service's
// application key. A second start only logs that the session runs already.
//
// For now the session is only remembered; the session archives and the uploads come with the
// analytics work.

#include <optional>
#include <string>

class UsageAnalytics {
public:
    static void startSession(const std::string& applicationKey);
    // The key of the running session, when one was started.
    static const std::optional<std::string>& sessionKey();
    // Tests: as if the process had just begun.
    static void reset();
};
