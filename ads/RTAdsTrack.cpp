/*
 * Keeps one process-wide count that track() raises and reset() returns to zero.
 */
#include "ads/RTAdsTrack.h"

namespace {

int g_queries = 0;

} // namespace

void RTAdsTrack::track() {
    ++g_queries;
}

int RTAdsTrack::queriesStarted() {
    return g_queries;
}

void RTAdsTrack::reset() {
    g_queries = 0;
}
