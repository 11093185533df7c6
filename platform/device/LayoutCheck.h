#pragma once

// What a person would find wrong with the screen as drawn now, view by view:
//
//   clipped    a text (label, button title, cell text, text field, alert) that does not fit its
//              view in its font and lines: some of its glyphs fall outside and are cut off; a
//              text view whose hidden lines no finger can scroll into view;
//   offscreen  a control a person can touch (button, switch, slider, segmented control, text
//              field, picker, table cell) that lies outside the visible area, or under a tab bar,
//              navigation bar or the shown keyboard drawn over it, where no scroll view it sits in
//              can bring it into view.
//
// Bars themselves shrink or ellipsise their titles as their own rule, so they are not looked
// into. A fault inside a view that the text dump shows as one line (a button's title label, a
// cell's text) marks that view. Alerts and action sheets are laid out here, for the screen to
// draw and the check to measure alike.

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

class ChoicePanel;
class View;

// Whether the text dump describes the view's parts (its subviews) line by line; a button and a
// cell describe themselves as one.
bool dumpShowsParts(const View& view);

// An alert or action sheet as the screen draws it.
struct PanelLayout {
    Rect box;
    Font titleFont;
    std::vector<std::string> titleLines;
    Rect titleArea;
    Font messageFont;
    std::vector<std::string> messageLines;
    Rect messageArea;
    Font buttonFont;
    std::vector<Rect> buttons;
    static constexpr double kTitleLineHeight = 20.0;
    static constexpr double kMessageLineHeight = 16.0;

    static PanelLayout of(const ChoicePanel& panel);
};

class LayoutCheck {
public:
    enum Mark : unsigned { Clipped = 1, Offscreen = 2 };

    // Looks at the visible views under `root`, which fills the screen, and at the panels on show.
    explicit LayoutCheck(const View& root);

    // " clipped", " offscreen", both, or nothing: what the text dump adds to the view's line.
    std::string marks(const View& view) const;
    std::string marks(const ChoicePanel& panel) const;
    // The marked views and panels, in drawing order.
    const std::vector<const View*>& views() const { return m_order; }
    const std::vector<const ChoicePanel*>& panels() const { return m_panelOrder; }
    bool empty() const { return m_order.empty() && m_panelOrder.empty(); }

private:
    struct Bar {
        Rect frame;
        int order;
    };
    struct Touchable {
        const View* view;
        Rect frame;
        int order;
        // What the views between it and its scroll view (or the screen) leave uncovered.
        Rect within;
        // The nearest scroll view holding it, and what of that scroll view shows.
        const View* scroller;
        Rect scrollerShown;
    };
    struct Walk;

    void visit(const View& view, Walk& walk);
    bool reachable(const Touchable& touchable) const;
    void mark(const View& view, Mark mark);
    void checkPanel(const ChoicePanel& panel);

    std::vector<Bar> m_bars;
    // The window's views under a presented screen: out of sight, not out of place.
    std::vector<const View*> m_covered;
    std::vector<Touchable> m_touchables;
    std::map<const View*, unsigned> m_marks;
    std::vector<const View*> m_order;
    std::map<const ChoicePanel*, unsigned> m_panelMarks;
    std::vector<const ChoicePanel*> m_panelOrder;
    int m_count = 0;
};

} // namespace platform
