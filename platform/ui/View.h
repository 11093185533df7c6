#pragma once

// A rectangle on the screen that draws itself and holds subviews.
//
// Ownership: a view made in code is handed to its superview (addSubview with a unique_ptr) and
// dies with it. A view that someone else owns — a view controller's view, the top-level views of
// an interface file that their owner keeps — is shown with addHostedSubview: the superview shows
// it but does not own it, and the link is cut when either of the two goes.
//
// State a test or a person needs to see is kept as plain values: frame, alpha, hidden,
// background colour, tag, and how many redraws were asked for (setNeedsDisplay). Drawing happens
// only when the screen is rendered: the renderer fills the background colour, then calls
// drawRect, then draws the subviews back to front.
//
// Changes of alpha and frame made inside a ViewAnimation take their new value at once (what the
// program reads) while the screen shows them moving until the animation ends.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class ViewController;
class Window;

class View : public Responder {
public:
    explicit View(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The toolkit's class name, as the text dump shows it.
    virtual const char* className() const { return "View"; }

    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect frame);
    // Origin (0, 0) except where a scroll view shifts its content.
    Rect bounds() const { return {m_boundsOrigin, m_frame.size}; }
    Point center() const { return m_frame.center(); }
    void setCenter(Point center);
    // The view turned about its centre, in radians, clockwise on the screen. The frame stays the
    // unturned rectangle around the same centre, which the view lays itself out in; the screen,
    // touches and frameInWindow see it turned. Not animated: it takes its value at once.
    double rotation() const { return m_rotation; }
    void setRotation(double radians);

    double alpha() const { return m_alpha; }
    virtual void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color) { m_backgroundColor = color; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant (depth first, back to front) with the tag.
    View* viewWithTag(int tag);

    // The name touches and the text dump address the view by: the outlet name from an interface
    // file, or one given in code.
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string id) { m_accessibilityIdentifier = std::move(id); }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    // A view that speaks for itself to the screen reader, rather than through its subviews.
    bool isAccessibilityElement() const { return m_isAccessibilityElement; }
    void setIsAccessibilityElement(bool element) { m_isAccessibilityElement = element; }

    // Subviews, back to front.
    const std::vector<View*>& subviews() const { return m_subviewList; }
    View* superview() const { return m_superview; }
    Window* window() const;
    bool isDescendantOf(const View& other) const;

    template <typename T> T* addSubview(std::unique_ptr<T> view) {
        T* raw = view.get();
        insert(std::move(view), raw, m_subviewList.size());
        return raw;
    }
    template <typename T> T* insertSubview(std::unique_ptr<T> view, size_t index) {
        T* raw = view.get();
        insert(std::move(view), raw, index);
        return raw;
    }
    void addHostedSubview(View& view);
    void insertHostedSubview(View& view, size_t index);
    // Hands back ownership when the superview owned it; a hosted view just leaves (null result).
    std::unique_ptr<View> removeFromSuperview();
    void bringSubviewToFront(View& view);
    void sendSubviewToBack(View& view);

    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    int displayRequests() const { return m_displayRequests; }
    // The renderer calls this after drawing the view.
    void clearNeedsDisplay() { m_needsDisplay = false; }

    // Draws the view's own content in its bounds; the background colour is already filled.
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    virtual void layoutSubviews() {}

    // A text of the view's own state for the text dump ("text=\"12\" selected").
    virtual std::string describeState() const { return {}; }
    // Whether the text the view draws itself shows whole in its bounds, in its font and lines
    // (the device's layout check asks); a view drawing no text has nothing cut.
    virtual bool showsWholeText() const { return true; }

    // Geometry between this view and the window (the root of its tree). A turned view's frame in
    // the window is the upright rectangle that holds it.
    Rect frameInWindow() const;
    Point convertFromWindow(Point windowPoint) const;
    // Between this view's bounds and its superview's, turn included.
    Point convertToSuperview(Point point) const;
    Point convertFromSuperview(Point point) const;
    // The frontmost visible, interactive view under `point` (in this view's bounds).
    virtual View* hitTest(Point point);

    // The controller whose root view this is, if any.
    ViewController* viewController() const { return m_viewController; }
    void setViewController(ViewController* controller) { m_viewController = controller; }
    Responder* nextResponder() const override;

    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }

    // What the screen shows right now, animations included.
    double presentationAlpha() const;
    Rect presentationFrame() const;

protected:
    void setBoundsOrigin(Point origin) { m_boundsOrigin = origin; }

private:
    void insert(std::unique_ptr<View> owned, View* view, size_t index);
    // The upright rectangle in the superview holding `r` (in bounds) as this view turns it.
    Rect turnedToSuperview(const Rect& r) const;
    void detach(View& child);

    Rect m_frame;
    Point m_boundsOrigin;
    double m_rotation = 0.0;
    double m_alpha = 1.0;
    bool m_hidden = false;
    std::optional<Color> m_backgroundColor;
    bool m_opaque = true;
    bool m_userInteractionEnabled = true;
    int m_tag = 0;
    std::string m_accessibilityIdentifier;
    std::string m_accessibilityLabel;
    bool m_isAccessibilityElement = false;
    bool m_needsDisplay = true;
    int m_displayRequests = 0;

    View* m_superview = nullptr;
    std::vector<View*> m_subviewList;
    std::vector<std::unique_ptr<View>> m_ownedSubviews;
    ViewController* m_viewController = nullptr;
    Layer m_layer;
};

} // namespace platform
