/*
 * Holds a process-wide set of raw delegate pointers and a check counter; each check queues one
 * failure answer, delivered to whoever is registered when it runs.
 */
#include "ads/RTAdvertService.h"

#include "ads/RTAdvertServiceDelegate.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <vector>

namespace {

std::set<RTAdvertServiceDelegate*> g_delegates;
int g_checks = 0;

} // namespace

void RTAdvertService::checkNewAdvertsMessagesWithDelegate(RTAdvertServiceDelegate* delegate) {
    if (delegate)
        g_delegates.insert(delegate);
    // A null delegate still counts as a check and still triggers an answer.
    ++g_checks;
    platform::RunLoop::performOnMain([] {
        const platform::Error error{ENETUNREACH, "the advert service is not reachable from this device"};
        // A delegate may remove itself while hearing the answer.
        const std::vector<RTAdvertServiceDelegate*> delegates(g_delegates.begin(), g_delegates.end());
        // Membership is tested again just before each call, so a delegate removed by an earlier
        // one in this round is skipped.
        for (RTAdvertServiceDelegate* d : delegates)
            if (g_delegates.count(d))
                d->didFailedDownloadNewAdvertsWithError(error);
    });
}

void RTAdvertService::removeDelegate(RTAdvertServiceDelegate* delegate) {
    g_delegates.erase(delegate);
}

int RTAdvertService::checksStarted() {
    return g_checks;
}

void RTAdvertService::reset() {
    g_delegates.clear();
    g_checks = 0;
}
