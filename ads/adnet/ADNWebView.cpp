/*
 * Shows ad pages while acting as its own platform delegate: each load event arrives at the private
 * overrides here and goes on to navigationDelegate, which may also refuse a navigation. Network
 * pages load through one ADNPageFetch at a time, held in m_fetch and ended by the destructor. Taps
 * and hit tests raise a touch flag that stays up until setTouched() lowers it. saveState() and
 * restoreState() work as a pair around a stay in another superview.
 */
#include "ads/adnet/ADNWebView.h"

#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNPageFetch.h"
#include "ads/adnet/ADNRequest.h"
#include "platform/foundation/Format.h"

#include <utility>

ADNWebView::ADNWebView(platform::Rect frame) : platform::WebView(frame) {
    // Without this the overrides below would not be called and navigationDelegate would hear
    // nothing.
    delegate = this;
    reset();
}

// The view itself shows nothing of its own around the page: the page paints its background.
void ADNWebView::reset() {
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
}

ADNWebView::~ADNWebView() {
    // A fetch under way ends here, while this view's part of the object is still whole.
    stopLoading();
    // The base destructor runs after this part is gone, so it must not find a pointer to these
    // overrides.
    delegate = nullptr;
}

void ADNWebView::loadPagesFromNetwork(bool errorAnswersArePages) {
    const auto answers =
        errorAnswersArePages ? ADNPageFetch::Answers::AnyStatus : ADNPageFetch::Answers::SuccessOnly;
    setAsyncLoader([this, answers](const std::string& url, PageDone done) -> std::function<void()> {
        // The exchange takes the host and empties the field in one step, so a second fetch starts
        // without it.
        m_fetch =
            std::make_unique<ADNPageFetch>(url, std::exchange(referrerHost, {}), std::move(done), answers);
        // The raw pointer is only compared, not followed: a late cancel of an earlier load must
        // leave a newer fetch alone.
        return [this, fetch = m_fetch.get()] {
            if (m_fetch.get() == fetch)
                m_fetch.reset(); // nothing is heard of it again
        };
    });
}

void ADNWebView::tapLink(const std::string& url) {
    m_touched = true;
    platform::WebView::tapLink(url);
}

// Asking is enough to count as a touch: a point that finds a view sets the flag, and a miss leaves
// it as it was.
platform::View* ADNWebView::hitTest(platform::Point point) {
    View* hit = platform::WebView::hitTest(point);
    if (hit)
        m_touched = true;
    return hit;
}

std::string ADNWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return platform::WebView::stringByEvaluatingJavaScriptFromString(script);
}

// With no navigation delegate set, the load goes ahead.
bool ADNWebView::shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                            platform::WebViewNavigationType type) {
    return !navigationDelegate || navigationDelegate->shouldStartLoad(*this, url, static_cast<int>(type));
}

void ADNWebView::webViewDidStartLoad(platform::WebView&) {
    if (navigationDelegate)
        navigationDelegate->webViewDidStartLoad(*this);
}

void ADNWebView::webViewDidFinishLoad(platform::WebView&) {
    if (navigationDelegate)
        navigationDelegate->webViewDidFinishLoad(*this);
}

void ADNWebView::didFailLoadWithError(platform::WebView&, const platform::Error& error) {
    if (navigationDelegate)
        navigationDelegate->webViewDidFailLoad(*this, error);
}

// One place is kept: a second call before restoreState() overwrites the first.
void ADNWebView::saveState() {
    m_savedFrame = frame();
    m_savedSuperview = superview();
    m_savedDelegate = navigationDelegate;
    m_savedState = true;
}

void ADNWebView::restoreState() {
    if (!m_savedState)
        return;
    removeFromSuperview();
    setFrame(m_savedFrame);
    m_savedFrame = {};
    // A view saved without a superview ends up detached.
    if (m_savedSuperview)
        m_savedSuperview->addHostedSubview(*this);
    m_savedSuperview = nullptr;
    navigationDelegate = m_savedDelegate;
    m_savedDelegate = nullptr;
    m_savedState = false;
}

void ADNWebView::didRotateToOrientation(int orientation) {
    if (orientation < 1 || orientation > 4 || orientation == m_orientation)
        return;
    m_orientation = orientation;
    // Indexed by orientation; entry 0 is filler, as the check above lets only 1 to 4 through.
    // Orientation 3 gives 90, 4 gives -90.
    static const int angles[] = {0, 0, 180, 90, -90};
    // The getter is defined before the event is sent, so a page's handler already reads the new
    // angle.
    stringByEvaluatingJavaScriptFromString(platform::format(
        "window.__defineGetter__('orientation',function(){return %i;});(function(){var event = "
        "document.createEvent('Events');event.initEvent('orientationchange', true, "
        "false);window.dispatchEvent(event);"
        "})();",
        angles[orientation]));
}

void ADNWebView::notifyOfSdkEvent(const std::string& event) {
    if (isLoading())
        return;
    ADNNotificationCenter::postJSNotification(
        event,
        platform::Dictionary{{"version", ADNRequest::sdkVersion()},
                             {"device", ADNIdentifierUtilities::sharedInstance().deviceSubmodel()}},
        *this);
}
