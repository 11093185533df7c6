/*
 * Both ways of starting a build share one queue of delayed calls: a waiting build is replaced by
 * restart, but makes startOnce return before posting anything.
 */
#include "screens/workout/DelayedNibLoad.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

void DelayedNibLoad::restart(std::function<void()> load) {
    platform::post(note::showBusyIndicator);
    m_later.cancelPreviousPerformRequests();
    m_later.performAfterDelay(kDelay, std::move(load));
}

void DelayedNibLoad::startOnce(std::function<void()> load) {
    if (isWaiting())
        return;
    platform::post(note::showBusyIndicator);
    m_later.performAfterDelay(kDelay, std::move(load));
}
