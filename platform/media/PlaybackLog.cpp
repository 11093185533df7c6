#include "platform/media/PlaybackLog.h"

#include "platform/media/Speaker.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace platform {

namespace {

struct Log {
    std::mutex mutex;
    std::deque<PlaybackRecord> records;
    uint64_t nextId = 1;
};

Log& theLog() {
    static Log log;
    return log;
}

} // namespace

std::vector<PlaybackRecord> PlaybackLog::records() {
    std::lock_guard lock(theLog().mutex);
    return {theLog().records.begin(), theLog().records.end()};
}

size_t PlaybackLog::count(std::string_view sound) {
    std::lock_guard lock(theLog().mutex);
    const auto& records = theLog().records;
    return size_t(std::count_if(records.begin(), records.end(), [&](auto& r) { return r.sound == sound; }));
}

void PlaybackLog::clear() {
    std::lock_guard lock(theLog().mutex);
    theLog().records.clear();
}

uint64_t PlaybackLog::add(PlaybackRecord record) {
    {
        std::lock_guard lock(theLog().mutex);
        record.id = theLog().nextId++;
        theLog().records.push_back(record);
        if (theLog().records.size() > kMaxRecords)
            theLog().records.pop_front();
    }
    Speaker::played(record);
    return record.id;
}

void PlaybackLog::cut(uint64_t id, double time) {
    {
        std::lock_guard lock(theLog().mutex);
        // The playback being cut is nearly always one of the latest.
        auto& records = theLog().records;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (it->id == id) {
                it->end = std::min(it->end, time);
                break;
            }
        }
    }
    Speaker::cut(id, time);
}

} // namespace platform
