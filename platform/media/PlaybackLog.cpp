#include "platform/media/PlaybackLog.h"

#include "platform/media/Speaker.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

struct Log {
    std::mutex mutex;
    std::vector<PlaybackRecord> records;
    uint64_t nextId = 1;
};

Log& theLog() {
    static Log log;
    return log;
}

} // namespace

std::vector<PlaybackRecord> PlaybackLog::records() {
    std::lock_guard lock(theLog().mutex);
    return theLog().records;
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
    }
    Speaker::played(record);
    return record.id;
}

void PlaybackLog::cut(uint64_t id, double time) {
    {
        std::lock_guard lock(theLog().mutex);
        for (auto& record : theLog().records)
            if (record.id == id)
                record.end = std::min(record.end, time);
    }
    Speaker::cut(id, time);
}

} // namespace platform
