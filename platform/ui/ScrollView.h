#pragma once

// A view whose content (contentSize) is larger than itself and is moved by contentOffset. The
// delegate hears every scroll and the ends of a user's drag and of the glide that may follow.
//
// A user's drag (userDrag) moves the finger through the given offsets, then lets go; with
// deceleration the glide ends kDecelerationTime seconds later on the main run loop (the delegate
// may stop it earlier by setting the offset).

#include "platform/foundation/DelayedCalls.h"
#include "platform/ui/View.h"

#include <vector>

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

class ScrollView : public View {
public:
    static constexpr double kDecelerationTime = 0.5;

    explicit ScrollView(Rect frame = {}) : View(frame) {}
    const char* className() const override { return "ScrollView"; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);

    // Extra room around the content that can be scrolled to (top, left, bottom, right).
    struct Insets {
        double top = 0, left = 0, bottom = 0, right = 0;
    };
    Insets contentInset() const { return m_contentInset; }
    void setContentInset(Insets insets) { m_contentInset = insets; }
    // The farthest offset the content and its insets can be scrolled to (never before the top
    // and left insets): a right inset alone makes a row scrollable.
    Point maximumContentOffset() const;

    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    void userDrag(const std::vector<Point>& offsets, bool decelerate);

    std::string describeState() const override;

protected:
    virtual void contentOffsetDidChange() {}
    // Where an offset asked for actually lands; a view whose content must stay in sight holds it here.
    virtual Point validContentOffset(Point proposed) const { return proposed; }

private:
    Size m_contentSize;
    Insets m_contentInset;
    ScrollViewDelegate* m_delegate = nullptr;
    bool m_dragging = false;
    bool m_decelerating = false;
    DelayedCalls m_glide;
};

} // namespace platform
