#include "platform/ui/View.h"

#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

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
    ViewAnimation::recordFrame(*this, m_frame, frame);
    if (frame == m_frame)
        return;
    m_frame = frame;
    setNeedsDisplay();
    layoutSubviews();
}

void View::setCenter(Point center) {
    Rect f = m_frame;
    f.origin = {center.x - f.width() / 2.0, center.y - f.height() / 2.0};
    setFrame(f);
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Always recorded, even when unchanged: inside an animation it may restart a fade, outside
    // one it ends a running fade.
    ViewAnimation::recordAlpha(*this, m_alpha, alpha);
    m_alpha = alpha;
}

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
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->m_superview)
        if (v == &other)
            return true;
    return false;
}

void View::insert(std::unique_ptr<View> owned, View* view, size_t index) {
    if (!view || view == this || isDescendantOf(*view))
        return; // a view cannot contain itself
    if (view->m_superview) {
        // Moving a view keeps its owner: take it out of the old superview first.
        auto previous = view->removeFromSuperview();
        if (!owned)
            owned = std::move(previous);
    }
    view->m_superview = this;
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

void View::detach(View& child) {
    std::erase(m_subviewList, &child);
    child.m_superview = nullptr;
}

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
    Rect r = m_frame;
    for (const View* parent = m_superview; parent; parent = parent->m_superview) {
        double dx = parent->m_superview ? parent->m_frame.x() : 0.0;
        double dy = parent->m_superview ? parent->m_frame.y() : 0.0;
        r = r.offsetBy(dx - parent->m_boundsOrigin.x, dy - parent->m_boundsOrigin.y);
    }
    return r;
}

Point View::convertFromWindow(Point windowPoint) const {
    Rect inWindow = frameInWindow();
    return {windowPoint.x - inWindow.x() + m_boundsOrigin.x, windowPoint.y - inWindow.y() + m_boundsOrigin.y};
}

View* View::hitTest(Point point) {
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    if (!bounds().contains(point))
        return nullptr;
    for (auto it = m_subviewList.rbegin(); it != m_subviewList.rend(); ++it) {
        View* child = *it;
        Point inChild{point.x - child->m_frame.x() + child->m_boundsOrigin.x,
                      point.y - child->m_frame.y() + child->m_boundsOrigin.y};
        if (View* hit = child->hitTest(inChild))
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
    if (auto opacity = m_layer.presentationOpacity())
        return *opacity;
    return ViewAnimation::presentationAlpha(*this).value_or(m_alpha);
}

Rect View::presentationFrame() const {
    if (auto position = m_layer.presentationPosition()) {
        Rect f = m_frame;
        f.origin = {position->x - f.width() / 2.0, position->y - f.height() / 2.0};
        return f;
    }
    return ViewAnimation::presentationFrame(*this).value_or(m_frame);
}

} // namespace platform
