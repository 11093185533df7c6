/*
 * Holds one process-wide check and calls it with the mutex held, so a check must not call
 * setWriteCheck or checkWrite itself.
 */
#include "platform/foundation/WriteCheck.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex checkMutex;
WriteCheck current;

} // namespace

void setWriteCheck(WriteCheck check) {
    std::lock_guard lock(checkMutex);
    current = std::move(check);
}

Expected<void> checkWrite(const std::string& folder) {
    std::lock_guard lock(checkMutex);
    if (!current)
        return {};
    return current(folder);
}

} // namespace platform
