/*
 * Scrolls by moving the origin of the view's bounds, which is the content offset. A drag replays
 * its points through setContentOffset, the same path code uses: the subclass may correct the
 * offset, then the view moves, and the subclass hook and the delegate hear of it.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cstdio>

namespace platform {

void ScrollView::setContentSize(Size size) {
    m_contentSize = size;
    setNeedsDisplay();
}

Point ScrollView::maximumContentOffset() const {
    const Size size = bounds().size;
    // Content 500 wide with a right inset of 20 in a view 320 wide gives 200; content 100 wide
    // without insets gives the larger of 0 and -220, so 0.
    return {std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - size.width),
            std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - size.height)};
}

void ScrollView::setContentOffset(Point offset, bool) {
    offset = validContentOffset(offset);
    // Setting the offset during a glide stops it where it is.
    if (m_decelerating && !m_dragging && offset == contentOffset() && m_glide.pendingCount() > 0) {
        m_glide.cancelPreviousPerformRequests();
        m_decelerating = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndDecelerating(*this);
        return;
    }
    if (offset == contentOffset())
        return;
    setBoundsOrigin(offset);
    setNeedsDisplay();
    contentOffsetDidChange();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::userDrag(const std::vector<Point>& offsets, bool decelerate) {
    m_glide.cancelPreviousPerformRequests();
    m_decelerating = false;
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(*this);
    m_dragging = true;
    for (Point p : offsets)
        setContentOffset(p);
    m_dragging = false;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate)
        return;
    // Set and scheduled before scrollViewWillBeginDecelerating, so that a delegate setting the
    // current offset there finds a pending glide to stop.
    m_decelerating = true;
    m_glide.performAfterDelay(kDecelerationTime, [this] {
        m_decelerating = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndDecelerating(*this);
    });
    if (m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(*this);
}

std::string ScrollView::describeState() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, " content=%gx%g offset=%g,%g", m_contentSize.width,
                  m_contentSize.height, contentOffset().x, contentOffset().y);
    return buffer;
}

} // namespace platform
