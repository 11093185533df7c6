#pragma once

// Loads a workout screen's interface file once and hosts its root view (the outlet "view") in
// the screen. The screen binds its own outlets; the loaded objects live in `nibObjects` as long
// as the screen keeps it. A missing file is logged and leaves the screen empty
// rather than stopping the program, as a missing interface does on the phone.

#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>

class ScreenNib {
public:
    bool isLoaded() const { return nibObjects.has_value(); }
    // Loads on the first call only; true when the interface is there afterwards.
    bool load(const std::string& name, platform::ViewController& screen, platform::InterfaceOwner& owner);
    // Drops the loaded objects; the owner clears its outlets.
    void unload() {
        rootView = nullptr;
        nibObjects.reset();
    }

    // The file's root view, bound by the owner as the outlet "view".
    platform::View* rootView = nullptr;
    std::optional<platform::LoadedInterface> nibObjects;
};
