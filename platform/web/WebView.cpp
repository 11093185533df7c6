/*
 * Takes a page from request to screen: the public load, history and link calls all end in
 * navigate(), which asks the delegate, updates the history and queues finish(). finish() obtains
 * the HTML from memory, a file or a loader and hands it to show(), which lays it out and reports
 * the outcome. m_loading spans the time from navigate() to show() or stopLoading(), and m_fetch
 * ties an asynchronous answer to the load that asked for it. Drawing, scrolling and link taps
 * share one cached layout.
 */
#include "platform/web/WebView.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Touch.h"
#include "platform/web/URLResolution.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

std::string filePathOf(const std::string& url) {
    return url.substr(std::string_view("file://").size());
}

} // namespace

// The callback given to an async loader holds a plain pointer to this view, so a fetch under way
// is cancelled before the view goes.
WebView::~WebView() {
    cancelFetch();
}

// The number moves on first, so an answer delivered from inside cancel() is already stale. The
// exchange empties the member before the call, so a nested call cannot cancel twice.
void WebView::cancelFetch() {
    ++m_fetch;
    if (auto cancel = std::exchange(m_cancelFetch, nullptr))
        cancel();
}

void WebView::registerInInterfaces() {
    InterfaceLoader::registerClass("WebView", [] { return std::make_unique<WebView>(); });
}

void WebView::loadHTMLString(std::string html, std::string baseURL) {
    navigate({Source::HTMLString, std::move(html), std::move(baseURL)}, WebViewNavigationType::Other,
             HistoryStep::Push);
}

void WebView::loadFile(std::string path) {
    navigate({Source::File, std::move(path), {}}, WebViewNavigationType::Other, HistoryStep::Push);
}

void WebView::loadRequest(std::string url) {
    if (urlScheme(url) == "file")
        navigate({Source::File, filePathOf(url), {}}, WebViewNavigationType::Other, HistoryStep::Push);
    else
        navigate({Source::URL, std::move(url), {}}, WebViewNavigationType::Other, HistoryStep::Push);
}

void WebView::tapLink(const std::string& reference) {
    navigateTo(reference, WebViewNavigationType::LinkClicked);
}

void WebView::pageNavigates(const std::string& reference) {
    navigateTo(reference, WebViewNavigationType::Other);
}

void WebView::navigateTo(const std::string& reference, WebViewNavigationType type) {
    std::string url = resolveURL(currentURL(), reference);
    if (urlScheme(url) == "file")
        navigate({Source::File, filePathOf(url), {}}, type, HistoryStep::Push);
    else
        navigate({Source::URL, url, {}}, type, HistoryStep::Push);
}

// During a load m_current already points at that load's entry, so the address is replaced in place
// and no history step is added.
void WebView::loadWasRedirected(const std::string& url) {
    if (!m_loading || m_kind != Source::URL || m_current < 0)
        return;
    m_source = url;
    m_history[m_current].source = url;
}

// The target index is only passed along; m_current moves in navigate() once the delegate has
// agreed.
void WebView::goBack() {
    if (canGoBack())
        navigate(m_history[m_current - 1], WebViewNavigationType::BackForward, HistoryStep::Move,
                 m_current - 1);
}

void WebView::goForward() {
    if (canGoForward())
        navigate(m_history[m_current + 1], WebViewNavigationType::BackForward, HistoryStep::Move,
                 m_current + 1);
}

// Reads the history entry, so after a redirect the final address is loaded again.
void WebView::reload() {
    if (m_current >= 0)
        navigate(m_history[m_current], WebViewNavigationType::Reload, HistoryStep::Stay);
}

// A load waits either as a queued finish() or as a running fetch, so both are dropped. The history
// and source stay as navigate() set them.
void WebView::stopLoading() {
    m_later.cancelPreviousPerformRequests();
    cancelFetch();
    m_loading = false;
}

std::string WebView::urlOf(const Entry& entry) {
    switch (entry.kind) {
    case Source::File:
        return "file://" + entry.source;
    case Source::URL:
        return entry.source;
    case Source::HTMLString:
        return entry.baseURL.empty() ? "about:blank" : entry.baseURL;
    case Source::None:
        break;
    }
    return {};
}

std::string WebView::currentURL() const {
    return urlOf({m_kind, m_source, m_baseURL});
}

// The delegate is asked before anything changes: a refusal leaves the history, the source and a
// load in progress as they were.
void WebView::navigate(Entry entry, WebViewNavigationType type, HistoryStep step, long target) {
    if (delegate && !delegate->shouldStartLoadWithRequest(*this, urlOf(entry), type))
        return;
    if (m_loading) {
        // The page being replaced reports that it was cut short, as the platform's view does.
        m_later.cancelPreviousPerformRequests();
        cancelFetch();
        m_loading = false;
        if (delegate)
            delegate->didFailLoadWithError(
                *this, Error{kErrorCancelled, "the load was replaced by another", kURLErrorDomain});
    }
    switch (step) {
    case HistoryStep::Push:
        // Entries ahead of the current one are cut off. With three entries and m_current at 0, one
        // is kept, the new one follows and m_current becomes 1; at -1 the list starts empty.
        m_history.resize(static_cast<size_t>(m_current + 1));
        m_history.push_back(entry);
        m_current = static_cast<long>(m_history.size()) - 1;
        break;
    case HistoryStep::Move:
        m_current = target;
        break;
    case HistoryStep::Stay:
        break;
    }
    // The source changes now, while m_html keeps the old page until show(), so currentURL()
    // already names the page on its way.
    m_kind = entry.kind;
    m_source = entry.source;
    m_baseURL = entry.baseURL;
    m_loading = true;
    setNeedsDisplay();
    // The closure owns its entry, so later history changes cannot alter a queued load. The move
    // comes last because the lines above still read the entry.
    m_later.performAfterDelay(0, [this, entry = std::move(entry)] { finish(entry); });
}

void WebView::finish(const Entry& entry) {
    if (delegate)
        delegate->webViewDidStartLoad(*this);
    Expected<std::string> page = std::string();
    if (entry.kind == Source::HTMLString) {
        page = entry.source;
    } else if (entry.kind == Source::File) {
        auto bytes = readFile(entry.source);
        if (bytes.ok())
            page = std::string(bytes->begin(), bytes->end());
        else
            page = Error{kErrorFileNotFound, "no page at " + entry.source + ": " + bytes.error().message,
                         kURLErrorDomain};
    } else if (entry.source == "about:blank") {
        page = std::string();
    } else {
        std::string scheme = urlScheme(entry.source);
        if (m_asyncLoader && !scheme.empty()) {
            // If m_fetch was 4, this fetch is 5 and its answer moves the count to 6, so a second
            // answer is ignored. A cancelled fetch fails the same comparison.
            const uint64_t fetch = ++m_fetch;
            auto cancel = m_asyncLoader(entry.source, [this, fetch](Expected<std::string> fetched) {
                if (fetch != m_fetch)
                    return;
                // Cleared before show(), whose delegate calls may start a new navigation; that
                // must not cancel a fetch already finished.
                m_cancelFetch = nullptr;
                ++m_fetch;
                show(std::move(fetched));
            });
            // An answer given at once has already been shown.
            if (fetch == m_fetch)
                m_cancelFetch = std::move(cancel);
            return;
        }
        if (m_loader && !scheme.empty())
            page = m_loader(entry.source);
        else
            page = Error{kErrorUnsupportedURL, "cannot load " + entry.source, kURLErrorDomain};
    }
    show(std::move(page));
}

// Loading ends before the delegate hears of it, so a navigation started from its callback is not
// reported as replacing this one. On failure the previous page's HTML and layout stay.
void WebView::show(Expected<std::string> page) {
    m_loading = false;
    if (!page.ok()) {
        Error error = std::move(page.error());
        if (error.domain.empty())
            error.domain = kURLErrorDomain;
        if (delegate)
            delegate->didFailLoadWithError(*this, error);
        return;
    }
    m_html = std::move(page.value());
    // The cache is checked by width alone, so without this the old page's layout would be measured
    // and drawn for the new one.
    m_layout.reset();
    setContentSize({bounds().width(), layout().height});
    setContentOffset({0, 0});
    setNeedsDisplay();
    if (delegate)
        delegate->webViewDidFinishLoad(*this);
}

std::string WebView::userAgent() {
    return "Mozilla/5.0 (iPhone; U; CPU iPhone OS 4_3 like Mac OS X; en-us) AppleWebKit/533.17.9 (KHTML, "
           "like "
           "Gecko) Mobile/8F190";
}

// Each call is recorded, repeats included. A result set for "navigator.userAgent" wins over the
// built-in answer, and an unknown script yields an empty string.
std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    m_scripts.push_back(script);
    auto found = m_scriptResults.find(script);
    if (found == m_scriptResults.end() && script == "navigator.userAgent")
        return userAgent();
    return found == m_scriptResults.end() ? std::string() : found->second;
}

// The base class goes first because the layout reads the new width from bounds(). The new height
// then decides whether the old offset still fits.
void WebView::setFrame(Rect frame) {
    ScrollView::setFrame(frame);
    if (m_html.empty())
        return;
    setContentSize({bounds().width(), layout().height});
    if (Point valid = validContentOffset(contentOffset()); !(valid == contentOffset()))
        setContentOffset(valid);
}

// With 1000 points of content in a 400 point view, bottom is 600: a proposed 700 becomes 600 and
// -20 becomes 0. For a page shorter than the view, the max() keeps the clamp's upper limit from
// falling below 0.
Point WebView::validContentOffset(Point proposed) const {
    // Pages scroll only up and down; past either end the page springs back to it.
    double bottom = std::max(0.0, contentSize().height - bounds().height());
    return {0, std::clamp(proposed.y, 0.0, bottom)};
}

// The reference, and any run found through it, holds only until the page is laid out again.
const HTMLPage& WebView::layout() const {
    double width = bounds().width();
    if (!m_layout || m_laidOutWidth != width) {
        m_layout = layoutHTML(m_html, width);
        m_laidOutWidth = width;
    }
    return *m_layout;
}

namespace {

// In bands of half a point, each the colour at its middle: finer than a pixel of the screen.
void drawGradient(GraphicsContext& context, const Rect& rect, const CSSGradient& gradient, double tile) {
    constexpr double kBand = 0.5;
    // Bands sit on a fixed grid, so a partial redraw uses the same colours as a full one: a rect
    // starting at 10.3 begins with the band at 10.
    for (double y = std::floor(rect.y() / kBand) * kBand; y < rect.maxY(); y += kBand) {
        // Rounding down keeps this within the tile above the page's top too: y = -10 with a tile
        // of 100 gives 90, and the colour is taken at 90.25 / 100.
        double within = y - std::floor(y / tile) * tile;
        context.setFillColor(gradient.colorAt((within + kBand / 2) / tile));
        context.fillRect({rect.x(), y, rect.width(), kBand});
    }
}

} // namespace

void WebView::drawRect(GraphicsContext& context, const Rect& rect) {
    if (m_html.empty()) {
        // Nothing loaded yet: what is on its way, in grey.
        context.setFillColor(Color::whiteColor());
        context.fillRect(rect);
        context.setFillColor(Color::grayColor());
        std::string text = m_kind == Source::HTMLString ? "(page)" : m_source;
        context.drawText(text,
                         {rect.x() + kHTMLMargin, rect.y() + kHTMLMargin, rect.width() - 2 * kHTMLMargin,
                          rect.height() - 2 * kHTMLMargin},
                         Font::systemFontOfSize(kHTMLTextSize), TextAlignment::Left);
        return;
    }
    // The bounds' origin is the scroll offset, so page coordinates are the view's own.
    const HTMLPage& page = layout();
    context.setFillColor(page.background);
    context.fillRect(rect);
    if (page.backgroundGradient)
        drawGradient(context, rect, *page.backgroundGradient, page.backgroundTileHeight);
    // Fills go over the page background and under the text, in list order, so a later fill covers
    // an earlier one.
    for (const HTMLFill& fill : page.fills) {
        if (!fill.frame.intersects(rect))
            continue;
        context.setFillColor(fill.color);
        context.fillRect(fill.frame);
    }
    for (const HTMLRun& run : page.runs) {
        const Rect& frame = run.frame;
        if (!frame.intersects(rect))
            continue;
        if (run.background) {
            context.setFillColor(*run.background);
            context.fillRect(frame);
        }
        context.setFillColor(run.color);
        context.drawText(run.text, frame, run.font, TextAlignment::Left);
        // The line uses the text colour still set: with the frame at 20 and an ascent of 12 it
        // lies at 33, one point thick.
        if (run.underline)
            context.fillRect({frame.x(), frame.y() + run.font.ascent() + 1, frame.width(), 1});
    }
}

void WebView::touchesEnded(const Touch& touch) {
    // In the view's own coordinates, the scroll offset included: a point on the page.
    Point at = touch.locationInView(*this);
    if (!m_html.empty())
        if (const HTMLRun* link = layout().linkAt(at)) {
            // The link points into the cached layout, which a delegate may cause to be rebuilt
            // while it is asked, so the address is copied first.
            tapLink(std::string(link->href));
            return;
        }
    View::touchesEnded(touch);
}

std::string WebView::describeState() const {
    // Indexed by the enum's value, so the names must keep the order of Source.
    static const char* kinds[] = {"none", "html", "file", "url"};
    std::string s = std::string(" source=") + kinds[static_cast<int>(m_kind)];
    if (m_kind == Source::File || m_kind == Source::URL)
        s += " " + quoted(m_source);
    if (!m_scripts.empty())
        s += " scripts=" + std::to_string(m_scripts.size());
    if (contentOffset().y != 0) {
        // Each %g takes at most 13 characters, so the text needs at most 38 and its terminator.
        char offset[48];
        std::snprintf(offset, sizeof offset, " offset=%g of %g", contentOffset().y, contentSize().height);
        s += offset;
    }
    return s;
}

} // namespace platform
