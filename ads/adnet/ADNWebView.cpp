#include "ads/adnet/ADNWebView.h"

#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNURL.h"
#include "platform/foundation/Format.h"

void ADNWebView::loadHTMLString(std::string html, std::string baseURL) {
    std::string url = baseURL.empty() ? std::string("about:blank") : baseURL;
    if (delegate && !delegate->shouldStartLoad(*this, url, kADNNavigationOther))
        return;
    finish(std::move(url), std::move(html));
}

void ADNWebView::loadRequest(const std::string& url, int navigationType) {
    if (delegate && !delegate->shouldStartLoad(*this, url, navigationType))
        return;
    auto parsed = ADNURL::parse(url);
    if (url == "about:blank") {
        finish(url, std::string());
        return;
    }
    if (!parsed || !parsed->isHttp() || !m_loader) {
        m_later.cancelPreviousPerformRequests();
        m_loading = true;
        m_later.performAfterDelay(0, [this, url] {
            m_loading = false;
            if (delegate)
                delegate->webViewDidFailLoad(*this,
                                             platform::Error{kErrorUnsupportedURL, "unsupported URL " + url});
        });
        return;
    }
    auto page = m_loader(url);
    if (!page) {
        m_later.performAfterDelay(0, [this, error = page.error()] {
            if (delegate)
                delegate->webViewDidFailLoad(*this, error);
        });
        return;
    }
    finish(url, *page);
}

void ADNWebView::finish(std::string url, std::string html) {
    m_later.cancelPreviousPerformRequests();
    m_loading = true;
    m_later.performAfterDelay(0, [this, url = std::move(url), html = std::move(html)] {
        m_currentURL = url;
        m_html = html;
        if (delegate)
            delegate->webViewDidStartLoad(*this);
        m_loading = false;
        if (delegate)
            delegate->webViewDidFinishLoad(*this);
    });
}

void ADNWebView::stopLoading() {
    m_later.cancelPreviousPerformRequests();
    m_loading = false;
}

void ADNWebView::tapLink(const std::string& url) {
    m_touched = true;
    loadRequest(url, kADNNavigationLinkClicked);
}

void ADNWebView::pageNavigates(const std::string& url, int navigationType) {
    loadRequest(url, navigationType);
}

std::string ADNWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    m_scripts.push_back(script);
    return {};
}

void ADNWebView::didRotateToOrientation(int orientation) {
    if (orientation < 1 || orientation > 4 || orientation == m_orientation)
        return;
    m_orientation = orientation;
    static const int angles[] = {0, 0, 180, 90, -90};
    stringByEvaluatingJavaScriptFromString(platform::format(
        "window.__defineGetter__('orientation',function(){return %i;});(function(){var event = "
        "document.createEvent('Events');event.initEvent('orientationchange', true, "
        "false);window.dispatchEvent(event);"
        "})();",
        angles[orientation]));
}

void ADNWebView::notifyOfSdkEvent(const std::string& event) {
    if (m_loading)
        return;
    ADNNotificationCenter::postJSNotification(
        event,
        platform::Dictionary{{"version", ADNRequest::sdkVersion()},
                             {"device", ADNIdentifierUtilities::sharedInstance().deviceSubmodel()}},
        *this);
}
