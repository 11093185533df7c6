/*
 * Keeps the view tree and its geometry: who contains whom, who owns whom, and how points and
 * rectangles pass between a view, its superview and the window. m_subviewList gives the order from
 * back to front, while m_ownedSubviews only keeps owned views alive, so a hosted view is in the
 * first list alone. Insertion and removal must keep both lists and the child's m_superview in
 * step. Frame and alpha changes are reported to ViewAnimation, and the presentation getters prefer
 * a running animation's value to the stored one.
 */
#include "platform/ui/View.h"

#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

View::View(Rect frame) : m_frame(frame), m_layer(*this) {}

View::~View() {
    ViewAnimation::forgetView(*this);
    if (m_superview)
        m_superview->detach(*this);
    // Owned subviews die with us; hosted ones only lose their superview.
    for (View* child : m_subviewList)
        child->m_superview = nullptr;
    m_subviewList.clear();
    m_ownedSubviews.clear();
    if (m_viewController)
        m_viewController->viewWasDestroyed(*this);
}

void View::setFrame(Rect frame) {
    // Recorded before the equality test, so ViewAnimation hears of a set to the same frame too,
    // and while m_frame still holds the old value.
    ViewAnimation::recordFrame(*this, m_frame, frame);
    if (frame == m_frame)
        return;
    m_frame = frame;
    setNeedsDisplay();
    // Runs after m_frame is stored, so an override lays out against the new size. A move without a
    // resize also gets here.
    layoutSubviews();
}

void View::setCenter(Point center) {
    Rect f = m_frame;
    f.origin = {center.x - f.width() / 2.0, center.y - f.height() / 2.0};
    setFrame(f);
}

void View::setRotation(double radians) {
    if (radians == m_rotation)
        return;
    m_rotation = radians;
    setNeedsDisplay();
}

namespace {

// Quarter turns land on whole points: cos(pi / 2) is 6e-17, not 0.
double snapped(double v) {
    return std::abs(v) < 1e-12 ? 0.0 : v;
}

// Turns about the origin: (1, 0) by a quarter turn becomes (0, 1).
Point turned(Point p, double radians) {
    const double c = snapped(std::cos(radians)), s = snapped(std::sin(radians));
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

} // namespace

Point View::convertToSuperview(Point point) const {
    if (m_rotation == 0.0)
        return {point.x - m_boundsOrigin.x + m_frame.x(), point.y - m_boundsOrigin.y + m_frame.y()};
    // A turned view pivots on its frame's centre. With frame (10, 20, 100, 40) and a quarter turn,
    // the point (0, 0) is (-50, -20) from the centre, turns to (20, -50) and lands at (80, -10).
    const Point centre = m_frame.center();
    const Point p = turned({point.x - m_boundsOrigin.x - m_frame.width() / 2.0,
                            point.y - m_boundsOrigin.y - m_frame.height() / 2.0},
                           m_rotation);
    return {centre.x + p.x, centre.y + p.y};
}

Point View::convertFromSuperview(Point point) const {
    if (m_rotation == 0.0)
        return {point.x - m_frame.x() + m_boundsOrigin.x, point.y - m_frame.y() + m_boundsOrigin.y};
    const Point centre = m_frame.center();
    // The exact reverse of convertToSuperview(): turn back about the centre first, then add the
    // half size and the bounds origin.
    const Point p = turned({point.x - centre.x, point.y - centre.y}, -m_rotation);
    return {p.x + m_frame.width() / 2.0 + m_boundsOrigin.x, p.y + m_frame.height() / 2.0 + m_boundsOrigin.y};
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Always recorded, even when unchanged: inside an animation it may restart a fade, outside
    // one it ends a running fade.
    ViewAnimation::recordAlpha(*this, m_alpha, alpha);
    m_alpha = alpha;
}

// Searches depth first, this view before its subviews and back before front; with duplicate tags
// the first one met wins.
View* View::viewWithTag(int tag) {
    if (m_tag == tag)
        return this;
    for (View* child : m_subviewList)
        if (View* found = child->viewWithTag(tag))
            return found;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    // The root may be a plain view in a tree not attached to a window; the cast then gives null.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->m_superview)
        if (v == &other)
            return true;
    return false;
}

void View::insert(std::unique_ptr<View> owned, View* view, size_t index) {
    // A cycle would also leave the walks up the superviews without an end.
    if (!view || view == this || isDescendantOf(*view))
        return; // a view cannot contain itself
    if (view->m_superview) {
        // Moving a view keeps its owner: take it out of the old superview first.
        auto previous = view->removeFromSuperview();
        // If the old superview owned the view, ownership moves here even when the caller came
        // through addHostedSubview().
        if (!owned)
            owned = std::move(previous);
    }
    view->m_superview = this;
    // Clamped only now, because leaving this same parent shortens the list: moving one of three
    // subviews to index 3 puts it at 2.
    index = std::min(index, m_subviewList.size());
    m_subviewList.insert(m_subviewList.begin() + static_cast<std::ptrdiff_t>(index), view);
    if (owned)
        m_ownedSubviews.push_back(std::move(owned));
    setNeedsDisplay();
}

void View::addHostedSubview(View& view) {
    insert(nullptr, &view, m_subviewList.size());
}

void View::insertHostedSubview(View& view, size_t index) {
    insert(nullptr, &view, index);
}

// Unlinks the child but leaves any entry in m_ownedSubviews, which removeFromSuperview() then
// takes out.
void View::detach(View& child) {
    std::erase(m_subviewList, &child);
    child.m_superview = nullptr;
}

// Hands the owner to the caller, and dropping it destroys the view. Null means there was no
// superview or the view was only hosted.
std::unique_ptr<View> View::removeFromSuperview() {
    View* parent = m_superview;
    if (!parent)
        return nullptr;
    parent->detach(*this);
    parent->setNeedsDisplay();
    auto& owned = parent->m_ownedSubviews;
    auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& p) { return p.get() == this; });
    if (it == owned.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy this very view.
    std::unique_ptr<View> self = std::move(*it);
    owned.erase(it);
    return self;
}

void View::bringSubviewToFront(View& view) {
    auto it = std::find(m_subviewList.begin(), m_subviewList.end(), &view);
    if (it == m_subviewList.end())
        return;
    m_subviewList.erase(it);
    m_subviewList.push_back(&view);
}

void View::sendSubviewToBack(View& view) {
    auto it = std::find(m_subviewList.begin(), m_subviewList.end(), &view);
    if (it == m_subviewList.end())
        return;
    m_subviewList.erase(it);
    m_subviewList.insert(m_subviewList.begin(), &view);
}

void View::setNeedsDisplay() {
    m_needsDisplay = true;
    ++m_displayRequests;
}

void View::drawRect(GraphicsContext&, const Rect&) {}

Rect View::frameInWindow() const {
    // The root of the tree (the window) is the coordinate space: its own origin does not count.
    if (!m_superview)
        return bounds();
    // A turned view is represented by the upright box around it.
    Rect r = m_rotation == 0.0 ? m_frame : turnedToSuperview(bounds());
    for (const View* parent = m_superview; parent; parent = parent->m_superview) {
        if (parent->m_superview && parent->m_rotation != 0.0) {
            r = parent->turnedToSuperview(r);
            continue;
        }
        double dx = parent->m_superview ? parent->m_frame.x() : 0.0;
        double dy = parent->m_superview ? parent->m_frame.y() : 0.0;
        // A child at (10, 20) in a parent at (0, 100) whose bounds origin is (0, 50) comes out at
        // (10, 70). The root adds no frame origin, but its bounds origin still counts.
        r = r.offsetBy(dx - parent->m_boundsOrigin.x, dy - parent->m_boundsOrigin.y);
    }
    return r;
}

// Gives the upright box around the four converted corners: 100 by 40 turned a quarter becomes 40
// by 100.
Rect View::turnedToSuperview(const Rect& r) const {
    const Point corners[] = {convertToSuperview({r.x(), r.y()}), convertToSuperview({r.maxX(), r.y()}),
                             convertToSuperview({r.x(), r.maxY()}), convertToSuperview({r.maxX(), r.maxY()})};
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Point& p : corners) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

Point View::convertFromWindow(Point windowPoint) const {
    if (!m_superview)
        return windowPoint;
    std::vector<const View*> chain;
    const View* v = this;
    for (; v->m_superview; v = v->m_superview)
        chain.push_back(v);
    Point p{windowPoint.x + v->m_boundsOrigin.x, windowPoint.y + v->m_boundsOrigin.y};
    // The chain was gathered from the inside out, so it is walked backwards: each step needs a
    // point in the superview's coordinates.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->convertFromSuperview(p);
    return p;
}

// Takes a point in this view's own coordinates. A subview reaching outside these bounds gets no
// hit there, because the test below comes before the subviews are asked.
View* View::hitTest(Point point) {
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    if (!bounds().contains(point))
        return nullptr;
    // The last subview is in front, so it is asked first.
    for (auto it = m_subviewList.rbegin(); it != m_subviewList.rend(); ++it) {
        View* child = *it;
        if (View* hit = child->hitTest(child->convertFromSuperview(point)))
            return hit;
    }
    return this;
}

Responder* View::nextResponder() const {
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

double View::presentationAlpha() const {
    // The layer's own animation wins over a ViewAnimation, and the stored alpha is the fallback.
    if (auto opacity = m_layer.presentationOpacity())
        return *opacity;
    return ViewAnimation::presentationAlpha(*this).value_or(m_alpha);
}

Rect View::presentationFrame() const {
    if (auto position = m_layer.presentationPosition()) {
        Rect f = m_frame;
        // The layer's position is the centre, so half the size is taken off to get the origin.
        f.origin = {position->x - f.width() / 2.0, position->y - f.height() / 2.0};
        return f;
    }
    return ViewAnimation::presentationFrame(*this).value_or(m_frame);
}

} // namespace platform
