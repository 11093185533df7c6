#pragma once

// The process's running numbers, one series per key (1: recorded errors, 2: events), each
// starting at 1. Safe from any thread.

#include <cstdint>
#include <map>
#include <mutex>

class UsageAutoIncrement {
public:
    static constexpr int32_t kErrors = 1;
    static constexpr int32_t kEvents = 2;

    static UsageAutoIncrement& instance();
    int64_t nextCountFor(int32_t key);
    void resetAll();
    // Key -> the last value handed out.
    std::map<int32_t, int64_t> counters();
    void setCounters(std::map<int32_t, int64_t> counters);

private:
    std::mutex m_mutex;
    std::map<int32_t, int64_t> m_counters;
};
