#pragma once

// The rich-media ad network's screens on the simulated device, as an application would show them:
//
//   richmedia banner WORDS...   a banner above the tab bar showing a text ad of those words: from
//                               then on every ad request of the client is answered with it
//   richmedia toast WORDS...    the same ad in the toast that slides in with its close button
//   richmedia fullscreen WORDS...
//                               the same ad in the dimmed full-screen overlay with "Skip Ad"
//   richmedia profile           the anonymous profile form, presented over the screen; its Done
//                               stores what is valid and closes it

class RMDeviceCommands {
public:
    static void install();
    // Forgets what the commands made (before their window goes) and the scripted answers.
    static void reset();
};
