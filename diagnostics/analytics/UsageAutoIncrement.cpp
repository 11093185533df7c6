/*
 * Keeps the counters behind one mutex, so two threads asking for the same key at once get
 * different numbers.
 */
#include "diagnostics/analytics/UsageAutoIncrement.h"

UsageAutoIncrement& UsageAutoIncrement::instance() {
    // Allocated once and not deleted, so it can still be used during static destruction at exit.
    static auto* shared = new UsageAutoIncrement();
    return *shared;
}

int64_t UsageAutoIncrement::nextCountFor(int32_t key) {
    std::lock_guard lock(m_mutex);
    return ++m_counters[key];
}

void UsageAutoIncrement::resetAll() {
    std::lock_guard lock(m_mutex);
    m_counters.clear();
}

std::map<int32_t, int64_t> UsageAutoIncrement::counters() {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

void UsageAutoIncrement::setCounters(std::map<int32_t, int64_t> counters) {
    std::lock_guard lock(m_mutex);
    m_counters = std::move(counters);
}
