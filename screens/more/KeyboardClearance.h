#pragma once

// Views of a screen raised just clear of the shown keyboard while one of its fields is edited,
// and put back when it goes. The views they then lie over step aside (hidden) meanwhile, so
// nothing is drawn or tapped under them; a background that fills the screen stays.

#include "platform/graphics/Geometry.h"

#include <initializer_list>
#include <vector>

namespace platform {
class View;
}

class KeyboardClearance {
public:
    // Raises `raised` (subviews of `root`; null ones are skipped) together, the lowest of them
    // ending a little above the keyboard; what was raised before is put back first. Nothing
    // moves while `root` is in no window or when they already clear the keyboard.
    void raise(platform::View& root, std::initializer_list<platform::View*> raised);
    // Puts every raised view back and shows again what stepped aside.
    void putBack();
    bool isRaised() const { return !m_moved.empty(); }

    // For a screen that chooses its own views to move: each is noted with its frame, and putBack
    // undoes it.
    void shift(platform::View& view, double dy);
    void stepAside(platform::View& view);
    bool holds(const platform::View* view) const;
    // Drops what was noted without touching the views, which are going away.
    void forget() { m_moved.clear(); }

private:
    struct Moved {
        platform::View* view;
        platform::Rect frame;
        bool hid;
    };
    std::vector<Moved> m_moved;
};
