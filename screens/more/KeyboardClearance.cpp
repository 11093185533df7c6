/*
 * Lifts chosen views clear of the keyboard and hides the siblings they would then cover. Each
 * change is recorded in m_moved beforehand, and putBack undoes it from there. The records are
 * plain pointers, so the views must outlive them.
 */
#include "screens/more/KeyboardClearance.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

#include <algorithm>

void KeyboardClearance::raise(platform::View& root, std::initializer_list<platform::View*> raised) {
    // Left between the raised views and the keyboard.
    constexpr double kKeyboardGap = 8.0;
    // Measures from the original frames; otherwise a second call would add to the first rise.
    putBack();
    if (!root.window())
        return;
    double bottom = 0.0;
    for (const platform::View* view : raised)
        if (view)
            bottom = std::max(bottom, view->frame().maxY());
    const double keyboardTop = platform::Keyboard::kFrame.y() - root.frameInWindow().y();
    // With the keyboard's top at 244 in root's coordinates and the lowest raised view ending at
    // 300, the rise is 300 + 8 - 244 = 64.
    const double rise = bottom + kKeyboardGap - keyboardTop;
    if (rise <= 0.0)
        return;
    for (platform::View* view : raised)
        if (view)
            shift(*view, -rise);
    // Only these first entries count as raised; the loop appends hidden views behind them.
    const size_t raisedCount = m_moved.size();
    const platform::Rect whole = root.bounds();
    for (platform::View* view : root.subviews()) {
        const platform::Rect frame = view->frame();
        const bool isBackground = frame.x() <= whole.x() && frame.y() <= whole.y() &&
                                  frame.maxX() >= whole.maxX() && frame.maxY() >= whole.maxY();
        // Views already hidden stay unrecorded, or putBack would reveal them.
        if (view->isHidden() || isBackground || holds(view))
            continue;
        const bool under =
            std::any_of(m_moved.begin(), m_moved.begin() + std::ptrdiff_t(raisedCount),
                        [&frame](const Moved& moved) { return moved.view->frame().intersects(frame); });
        if (!under)
            continue;
        stepAside(*view);
    }
}

void KeyboardClearance::shift(platform::View& view, double dy) {
    m_moved.push_back({&view, view.frame(), false});
    view.setFrame(view.frame().offsetBy(0.0, dy));
}

void KeyboardClearance::stepAside(platform::View& view) {
    m_moved.push_back({&view, view.frame(), true});
    view.setHidden(true);
}

bool KeyboardClearance::holds(const platform::View* view) const {
    return std::any_of(m_moved.begin(), m_moved.end(),
                       [view](const Moved& moved) { return moved.view == view; });
}

void KeyboardClearance::putBack() {
    for (const Moved& moved : m_moved) {
        if (moved.hid)
            moved.view->setHidden(false);
        else
            moved.view->setFrame(moved.frame);
    }
    m_moved.clear();
}
