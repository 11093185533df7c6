/*
 * Reads an interface file into the holder; a failed read leaves it empty, so a later call tries
 * again.
 */
#include "screens/workout/ScreenNib.h"

#include "platform/foundation/Log.h"

bool ScreenNib::load(const std::string& name, platform::ViewController& screen,
                     platform::InterfaceOwner& owner) {
    if (nibObjects)
        return true;
    auto loaded = platform::InterfaceLoader::load(name, owner);
    if (!loaded) {
        platform::warn(name + ": " + loaded.error().message);
        return false;
    }
    nibObjects = std::move(*loaded);
    // The owner's binding sets rootView; without a "view" outlet nothing is hosted, yet the load
    // counts as done.
    if (rootView)
        screen.setHostedView(rootView);
    return true;
}
