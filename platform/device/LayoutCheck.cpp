/*
 * Finds text that is cut short and controls a finger cannot get to, and keeps the findings as
 * marks. The constructor does all the checking: it walks the visible views in drawing order,
 * collecting bars and touchable views, and judges the touchable ones only after the walk, because
 * bars drawn later may cover them. Alerts and sheets on show are checked apart from the tree, on
 * the layout PanelLayout::of computes. marks() then answers from the stored results, keyed by
 * address, so it describes the views as they were at construction.
 */
#include "platform/device/LayoutCheck.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {

// As fitsWithin allows: what rounding a frame may leave.
constexpr double kSlack = 0.5;

// Without overlap the size is held at 0 instead of going negative, so a later fit test sees an
// empty area.
Rect intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.x(), b.x()), top = std::max(a.y(), b.y());
    const double right = std::min(a.maxX(), b.maxX()), bottom = std::min(a.maxY(), b.maxY());
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

bool touchable(const View& view) {
    return dynamic_cast<const Control*>(&view) != nullptr ||
           dynamic_cast<const TableViewCell*>(&view) != nullptr ||
           dynamic_cast<const PickerView*>(&view) != nullptr;
}

// Whether some shift in [low, high] of the content moves the span [start, end] into [from, to].
bool canShiftInto(double start, double end, double from, double to, double low, double high) {
    // A shift s moves the span to [start - s, end - s], so s is at least end - to and at most
    // start - from. Moving 500 to 540 into 0 to 480 takes a shift of 60 or more: it works if the
    // content can shift by 100, not if by 50.
    const double least = std::max(end - to, low), most = std::min(start - from, high);
    return least <= most + kSlack;
}

bool linesFit(const std::vector<std::string>& lines, const Font& font, double width) {
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return font.inkBounds(line, width, TextAlignment::Center).width() <= width + kSlack;
    });
}

} // namespace

// False for views that stand for everything inside them; mark() uses it to move a finding up to
// the view that is listed.
bool dumpShowsParts(const View& view) {
    return dynamic_cast<const Button*>(&view) == nullptr &&
           dynamic_cast<const TableViewCell*>(&view) == nullptr;
}

PanelLayout PanelLayout::of(const ChoicePanel& panel) {
    PanelLayout layout;
    const bool sheet = dynamic_cast<const ActionSheet*>(&panel) != nullptr;
    const double width = sheet ? 320.0 : 280.0;
    layout.titleFont = Font::boldSystemFontOfSize(16);
    layout.messageFont = Font::systemFontOfSize(13);
    layout.buttonFont = Font::boldSystemFontOfSize(15);
    layout.titleLines = layout.titleFont.wrap(panel.title(), width - 20);
    if (auto* alert = dynamic_cast<const AlertView*>(&panel))
        layout.messageLines = layout.messageFont.wrap(alert->message(), width - 20);
    // The first line of each has the room of old; each further line adds its own.
    const double titleExtra = double(layout.titleLines.size() - 1) * kTitleLineHeight;
    const double messageExtra =
        layout.messageLines.size() > 1 ? double(layout.messageLines.size() - 1) * kMessageLineHeight : 0.0;
    const double rows = panel.numberOfButtons();
    // With a one-line title, at most one message line and two buttons, an alert is 170 high and
    // starts at 155. Its buttons start at 219 and 269, each 42 high in steps of 50.
    const double height = 70 + titleExtra + messageExtra + rows * 50;
    layout.box = sheet ? Rect{0, 480 - height, 320, height} : Rect{20, (480 - height) / 2, 280, height};
    const Rect& box = layout.box;
    layout.titleArea = {box.x() + 10, box.y() + 10, width - 20,
                        double(layout.titleLines.size()) * kTitleLineHeight};
    layout.messageArea = {box.x() + 10, box.y() + titleExtra + 34, width - 20,
                          double(layout.messageLines.size()) * kMessageLineHeight};
    for (int i = 0; i < panel.numberOfButtons(); ++i)
        layout.buttons.push_back(
            {box.x() + 15, box.y() + titleExtra + messageExtra + 64 + i * 50.0, width - 30, 42});
    return layout;
}

// What a view takes over from those around it: the area its frame has to fit, the nearest scroll
// view with the part of it on show, and whether touches get through. visit() changes a copy for
// the children, so siblings do not affect each other.
struct LayoutCheck::Walk {
    Rect within;
    const View* scroller = nullptr;
    Rect scrollerShown;
    bool interactive = true;
};

LayoutCheck::LayoutCheck(const View& root) {
    const Rect screen{{0, 0}, Window::kScreenSize};
    // A presented screen fills the window and hides what was there before it.
    if (auto* window = dynamic_cast<const Window*>(&root); window && window->rootViewController()) {
        const ViewController* shown = window->rootViewController();
        while (shown->modalViewController())
            shown = shown->modalViewController();
        const View* cover = shown->viewIfLoaded();
        if (shown != window->rootViewController() && cover && cover->superview() == &root)
            for (const View* child : root.subviews()) {
                // Subviews are drawn in list order: those before the cover lie beneath it, and
                // those after it stay in the check.
                if (child == cover)
                    break;
                m_covered.push_back(child);
            }
    }
    Walk walk{screen, nullptr, screen, true};
    visit(root, walk);
    // The keyboard comes up over everything drawn; what lies under it is out of a finger's reach.
    if (Keyboard::shared().isVisible())
        m_bars.push_back({Keyboard::kFrame, m_count});
    for (const Touchable& t : m_touchables)
        if (!reachable(t))
            mark(*t.view, Offscreen);
    for (const ChoicePanel* panel : ChoicePanel::visiblePanels())
        checkPanel(*panel);
}

void LayoutCheck::visit(const View& view, Walk& walk) {
    if (view.isHidden() || view.presentationAlpha() < 0.01 ||
        std::find(m_covered.begin(), m_covered.end(), &view) != m_covered.end())
        return;
    // Parents are numbered before their children and siblings in list order, so a higher number is
    // drawn later. reachable() relies on this.
    const int order = m_count++;
    const Rect frame = view.superview() ? view.frameInWindow() : Rect{{0, 0}, Window::kScreenSize};
    if (dynamic_cast<const NavigationBar*>(&view) || dynamic_cast<const TabBar*>(&view)) {
        // A bar is noted as an obstacle, and its own contents are not checked.
        m_bars.push_back({frame, order});
        return;
    }
    if (!view.showsWholeText())
        mark(view, Clipped);
    // The lines a finger would scroll in stay out of reach where no touch gets to the view.
    if (auto* text = dynamic_cast<const TextView*>(&view); text && !walk.interactive && text->hidesLines())
        mark(view, Clipped);
    Walk inner = walk;
    inner.interactive = walk.interactive && view.isUserInteractionEnabled();
    // Stored with the surroundings from `walk`, not `inner`: the view has to fit what encloses it,
    // while `inner` is for its children.
    if (inner.interactive && touchable(view) && frame.width() > 0 && frame.height() > 0)
        m_touchables.push_back({&view, frame, order, walk.within, walk.scroller, walk.scrollerShown});
    if (dynamic_cast<const ScrollView*>(&view)) {
        inner.scroller = &view;
        inner.scrollerShown = intersection(walk.within, frame);
        // The content's area in window coordinates. A frame at y 64, 416 high and scrolled by 100
        // of at most 300, gives an area from -36 to 680, so a view scrolled out of sight still
        // counts as inside.
        inner.within = frame.offsetBy(-view.bounds().x(), -view.bounds().y());
        // What scrolling brings into the frame, insets included.
        const Point last = static_cast<const ScrollView&>(view).maximumContentOffset();
        inner.within.size = {frame.width() + std::max(0.0, last.x), frame.height() + std::max(0.0, last.y)};
    } else {
        inner.within = intersection(walk.within, frame);
    }
    for (const View* child : view.subviews())
        visit(*child, inner);
}

bool LayoutCheck::reachable(const Touchable& t) const {
    if (!fitsWithin(t.frame, t.within))
        return false;
    const Rect screen{{0, 0}, Window::kScreenSize};
    Rect shown = t.scroller ? t.scrollerShown : screen;
    // Bars drawn after the view cover it: the top ones push the visible area down, the bottom
    // ones pull it up.
    for (const Bar& bar : m_bars) {
        // A bar drawn before the view lies beneath it and is passed over. The others shrink
        // `shown` in turn: 0 to 480 with bars at 0 to 64 and 431 to 480 leaves 64 to 431.
        if (bar.order < t.order || !bar.frame.intersects(shown))
            continue;
        if (bar.frame.center().y < shown.center().y)
            shown = intersection(
                shown, {shown.x(), bar.frame.maxY(), shown.width(), shown.maxY() - bar.frame.maxY()});
        else
            shown = intersection(shown, {shown.x(), shown.y(), shown.width(), bar.frame.y() - shown.y()});
    }
    if (!t.scroller)
        return fitsWithin(t.frame, shown);
    // The shifts the scroll view allows from where its content is now.
    const auto& scroller = static_cast<const ScrollView&>(*t.scroller);
    const Point now = scroller.contentOffset();
    const auto insets = scroller.contentInset();
    const Point last = scroller.maximumContentOffset();
    // Offsets run from minus the inset to `last`; taking off the present offset turns them into
    // shifts. At 30 of at most 100, with no inset, the shift may be from -30 to 70.
    const double lowX = -insets.left - now.x, highX = last.x - now.x;
    const double lowY = -insets.top - now.y, highY = last.y - now.y;
    return canShiftInto(t.frame.x(), t.frame.maxX(), shown.x(), shown.maxX(), lowX, highX) &&
           canShiftInto(t.frame.y(), t.frame.maxY(), shown.y(), shown.maxY(), lowY, highY);
}

void LayoutCheck::mark(const View& view, Mark mark) {
    // A part the dump does not list marks the outermost view that stands for it.
    const View* shown = &view;
    // The loop goes on to the root, so the last match wins: a label in a button in a cell marks
    // the cell.
    for (const View* v = view.superview(); v; v = v->superview())
        if (!dumpShowsParts(*v))
            shown = v;
    // A view enters m_order once, at its first mark; a later mark only adds its bit.
    auto [it, added] = m_marks.emplace(shown, 0u);
    if (added)
        m_order.push_back(shown);
    it->second |= mark;
}

void LayoutCheck::checkPanel(const ChoicePanel& panel) {
    const PanelLayout layout = PanelLayout::of(panel);
    unsigned marks = 0;
    bool fits = linesFit(layout.titleLines, layout.titleFont, layout.titleArea.width()) &&
                linesFit(layout.messageLines, layout.messageFont, layout.messageArea.width());
    for (int i = 0; i < panel.numberOfButtons(); ++i)
        fits = fits &&
               linesFit({panel.buttonTitleAtIndex(i)}, layout.buttonFont, layout.buttons[size_t(i)].width());
    if (!fits)
        marks |= Clipped;
    // A panel can outgrow the screen: an alert with a one-line title and nine buttons is 520 high
    // and starts at -20.
    if (!fitsWithin(layout.box, {{0, 0}, Window::kScreenSize}))
        marks |= Offscreen;
    if (marks) {
        m_panelMarks[&panel] = marks;
        m_panelOrder.push_back(&panel);
    }
}

namespace {

// Each word brings its own leading space, so the result can be put straight behind other text and
// is empty without marks.
std::string describe(unsigned marks) {
    std::string s;
    if (marks & LayoutCheck::Clipped)
        s += " clipped";
    if (marks & LayoutCheck::Offscreen)
        s += " offscreen";
    return s;
}

} // namespace

// Empty also when a finding inside this view, or on it, was moved up to an outer view by mark().
std::string LayoutCheck::marks(const View& view) const {
    auto it = m_marks.find(&view);
    return it == m_marks.end() ? std::string() : describe(it->second);
}

std::string LayoutCheck::marks(const ChoicePanel& panel) const {
    auto it = m_panelMarks.find(&panel);
    return it == m_panelMarks.end() ? std::string() : describe(it->second);
}

} // namespace platform
