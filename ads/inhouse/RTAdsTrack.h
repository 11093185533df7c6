#pragma once

// Reports each launch to the maker's tracking service: a state query first, and the tracking
// post only when the service says tracking is on. Runs on a worker thread; nothing comes back.
// A launch without a network reports nothing, not even when the network comes later.

#include <string>
#include <utility>
#include <vector>

class RTAdsTrack {
public:
    static void track();
    // The tracking record, in the order it is sent.
    static std::vector<std::pair<std::string, std::string>> genericParameters();
    static std::string
    createQueryStringFromDict(const std::vector<std::pair<std::string, std::string>>& fields);
    // The state query and, when enabled, the post; on the calling thread.
    static void checkState();

    static int queriesStarted();
    static void reset();
};
