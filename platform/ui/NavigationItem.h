#pragma once

// What a screen shows in the navigation bar while it is on top: a title and optional items on
// the left and right (the left item replaces the back button). The items are not owned.

#include <string>

namespace platform {

class BarButtonItem;

struct NavigationItem {
    std::string title;
    BarButtonItem* leftBarButtonItem = nullptr;
    BarButtonItem* rightBarButtonItem = nullptr;
    bool hidesBackButton = false;
};

} // namespace platform
