#pragma once

// The maker's install tracker: track() creates one and queries its state in the background.
// For now nothing is sent; the number of queries that would have run is counted.

class RTAdsTrack {
public:
    static void track();
    static int queriesStarted();
    static void reset();
};
