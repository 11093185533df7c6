#pragma once

// The ad SDK on the simulated device: script commands that place a banner or an interstitial
// the way an application would, and play what the ad server's pages do by themselves.
//
//   adnet banner               a banner above the tab bar of the key window, loading an ad
//   adnet interstitial         an interstitial, loading an ad
//   adnet answer <path> [kind] the support script's answer: the ad URL, <path> on the ad server;
//                              kind "gwhirl" when the server answers with mediation. While the
//                              banner mediates, it answers the mediated network's own banner.
//   adnet page <url>           a navigation the shown ad's page makes (a "gmsg:" message, a link)
//   adnet show                 presents the loaded interstitial over the application
//   adnet close                closes the SDK's full-screen screens
//   adnet state                prints the loaders' states
//
// Each command waits until the work it started has come to a stop before the script goes on
// (the script fetched and the hidden page ready for its answer, the ad fetched and rendered, a
// page loaded), pings aside, within a bound only a hang reaches; then it prints the loaders'
// states and the way each SDK screen on show is turned (the phone turns with the device's
// "rotate").

class ADNDeviceCommands {
public:
    static void install();
    // Forgets the banner and the interstitial (a test whose window goes away).
    static void reset();
};
