#include "sharing/facebook/FBDialog.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/web/URLResolution.h"
#include "sharing/facebook/FBFrictionlessRequestSettings.h"
#include "sharing/json/JXJsonParser.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace {

constexpr double kDistantFuture = 63113904000.0;
constexpr double kOuterMargin = 0;
constexpr double kTabletScale = 0.6;
const platform::Color kFrameFill{0.3, 0.3, 0.3, 0.8};
const platform::Color kLine{0.3, 0.3, 0.3, 1.0};
const platform::Color kCloseTitle{167 / 255.0, 184 / 255.0, 216 / 255.0, 1.0};

// Fetches one of the dialog's pages for the web view without holding the main loop, so that a
// silent server leaves the close button working. The answer is handed on in a turn of its own:
// the web view drops the fetch when it has the page, which must not happen inside the
// connection's own callback.
//
// Redirects are taken here, not by the connection: each one is a navigation of the page and is
// offered to the dialog first, as the platform's web view asks its delegate before every
// navigation, redirects included. That is how the sign-in page's redirect to "fbconnect:" ends the
// dialog, which a connection, following only http(s), would never reach. A redirect the dialog
// lets go on keeps the connection's own rule (https, or plain http on this machine, never from
// https down to http) and its count, and the page takes the address it was redirected to, so that
// its relative links lead on from there.
//
// Whatever status the server answers with, its body is the page and is shown, as the platform's
// web view shows a server's error page; only a fetch that brings no answer is a load error.
class PageFetch final : public platform::URLConnectionDelegate,
                        public std::enable_shared_from_this<PageFetch> {
public:
    // Asked before each redirect is followed; false stops the load.
    using Ask = std::function<bool(const std::string& url)>;
    // Told of each redirect that is followed, before its fetch starts.
    using Moved = std::function<void(const std::string& url)>;
    static constexpr int kMaximumRedirects = 16;

    PageFetch(platform::WebView::PageDone done, Ask ask, Moved moved)
        : m_done(std::move(done)), m_ask(std::move(ask)), m_moved(std::move(moved)) {}

    static std::function<void()> start(const std::string& url, platform::WebView::PageDone done, Ask ask,
                                       Moved moved) {
        auto fetch = std::make_shared<PageFetch>(std::move(done), std::move(ask), std::move(moved));
        fetch->fetch(url);
        return [fetch] {
            fetch->m_done = nullptr;
            fetch->m_ask = nullptr;
            fetch->m_moved = nullptr;
        };
    }

    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override {
        m_status = response.statusCode;
        m_location = response.valueForHeader("Location");
        m_body.clear();
    }
    void didReceiveData(platform::URLConnection&, const std::vector<uint8_t>& data) override {
        m_body.append(data.begin(), data.end());
    }
    void didFinishLoading(platform::URLConnection&) override {
        if (isRedirect(m_status) && m_location && !m_location->empty()) {
            // Followed in a turn of its own: the next connection replaces this one.
            platform::RunLoop::performOnMain(
                [weak = weak_from_this(), to = platform::resolveURL(m_url, *m_location)] {
                    if (auto self = weak.lock())
                        self->follow(to);
                });
            return;
        }
        deliver(std::move(m_body));
    }
    void didFailWithError(platform::URLConnection&, const platform::Error& error) override { deliver(error); }

private:
    static bool isRedirect(int status) {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    void fetch(const std::string& url) {
        m_url = url;
        m_status = 0;
        m_location.reset();
        m_body.clear();
        platform::URLRequest request(url);
        request.followRedirects = false;
        m_connection = std::make_unique<platform::URLConnection>(std::move(request), this,
                                                                 platform::answercap::kFacebookDialogPage);
        m_connection->start();
    }

    void follow(const std::string& to) {
        if (!m_done)
            return;
        if (++m_redirects > kMaximumRedirects) {
            deliver(platform::Error{platform::urlerror::kHTTPTooManyRedirects, "too many HTTP redirects"});
            return;
        }
        // The dialog may end here, which cancels this fetch.
        const bool allowed = m_ask(to);
        if (!m_done)
            return;
        if (!allowed) {
            platform::Error stopped{platform::WebView::kErrorFrameLoadInterrupted, "Frame load interrupted"};
            stopped.domain = platform::WebView::kWebKitErrorDomain;
            deliver(stopped);
            return;
        }
        if (auto refusal = platform::URLConnection::redirectRefusal(m_url, to)) {
            deliver(*refusal);
            return;
        }
        m_moved(to);
        fetch(to);
    }

    void deliver(platform::Expected<std::string> page) {
        platform::RunLoop::performOnMain([weak = weak_from_this(), page = std::move(page)] {
            auto self = weak.lock();
            if (self && self->m_done)
                std::exchange(self->m_done, nullptr)(page);
        });
    }

    platform::WebView::PageDone m_done;
    Ask m_ask;
    Moved m_moved;
    std::unique_ptr<platform::URLConnection> m_connection;
    std::string m_url;
    int m_status = 0;
    std::optional<std::string> m_location;
    std::string m_body;
    int m_redirects = 0;
};

// The dialog's own view: the grey frame with a one-point line around the page.
class DialogView : public platform::View {
public:
    using View::View;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override {
        context.setFillColor(kFrameFill);
        context.fillRect(rect);
        const platform::WebView* web = nullptr;
        for (const platform::View* child : subviews())
            if ((web = dynamic_cast<const platform::WebView*>(child)))
                break;
        const platform::Rect bounds = this->bounds();
        const double x = std::ceil(bounds.origin.x + FBDialog::kBorderWidth);
        const double y = std::ceil(bounds.origin.y + FBDialog::kBorderWidth) + 1;
        const double width = bounds.size.width - FBDialog::kBorderWidth * 2;
        const double height = (web ? web->frame().size.height : 0) + 1;
        // Half a point inside, so each line covers whole pixels.
        context.setStrokeColor(kLine);
        context.setLineWidth(1);
        context.beginPath();
        context.moveTo(x, y + 0.5);
        context.lineTo(x + width, y + 0.5);
        context.moveTo(x, y + height - 0.5);
        context.lineTo(x + width, y + height - 0.5);
        context.moveTo(x + 0.5, y);
        context.lineTo(x + 0.5, y + height);
        context.moveTo(x + width - 0.5, y);
        context.lineTo(x + width - 0.5, y + height);
        context.strokePath();
    }
};

// The large spinner, grey, shown while the first page loads.
class Spinner : public platform::View {
public:
    explicit Spinner(platform::Rect frame) : View(frame) { setOpaque(false); }
    const char* className() const override { return "ActivityIndicatorView"; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect&) override {
        const platform::Rect b = bounds();
        const double cx = b.origin.x + b.size.width / 2;
        const double cy = b.origin.y + b.size.height / 2;
        context.setLineWidth(3);
        context.setLineCap(platform::LineCap::Round);
        for (int i = 0; i < 12; ++i) {
            const double angle = i * std::numbers::pi / 6;
            context.setStrokeColor(platform::Color{0.5, 0.5, 0.5, 0.25 + 0.75 * i / 11.0});
            context.beginPath();
            context.moveTo(cx + std::cos(angle) * 8, cy + std::sin(angle) * 8);
            context.lineTo(cx + std::cos(angle) * 16, cy + std::sin(angle) * 16);
            context.strokePath();
        }
    }
    std::string describeState() const override { return isHidden() ? "stopped" : "animating"; }
};

bool isTablet() {
    return platform::Device::current().model.rfind("iPad", 0) == 0;
}

bool isLandscape(int orientation) {
    return orientation == 3 || orientation == 4;
}

// The turn that shows the dialog upright to someone holding the phone as the status bar says.
// The status bar's 3 is the phone held with its home button on the right: the page turns a quarter
// clockwise on the screen; with the button on the left (4), a quarter the other way.
double orientationRotation(int orientation) {
    switch (orientation) {
    case 3:
        return std::numbers::pi / 2;
    case 4:
        return 3 * std::numbers::pi / 2;
    case 2:
        return -std::numbers::pi;
    default:
        return 0.0;
    }
}

platform::Rect insetBy(const platform::Rect& r, double d) {
    return {r.x() + d, r.y() + d, r.width() - 2 * d, r.height() - 2 * d};
}

} // namespace

FBDialog::FBDialog(std::string url, FBRequest::Params params, bool isViewInvisible,
                   FBFrictionlessRequestSettings* frictionlessSettings, FBDialogDelegate* delegate)
    : m_delegate(delegate), m_serverURL(std::move(url)), m_params(std::move(params)),
      m_isViewInvisible(isViewInvisible), m_frictionlessSettings(frictionlessSettings) {
    build();
}

FBDialog::~FBDialog() {
    abandon();
    // Dropped after this turn: the web view or the close button may be the caller.
    std::shared_ptr<platform::View> later(m_modalBackgroundView.release());
    platform::RunLoop::performOnMain([later] {});
}

void FBDialog::build() {
    auto background = std::make_unique<platform::View>();
    background->setOpaque(false);
    auto view = std::make_unique<DialogView>();
    view->setOpaque(false);
    view->setAccessibilityIdentifier("fbDialog");

    auto web = std::make_unique<platform::WebView>(platform::Rect(0, 0, 480, 480));
    web->delegate = this;
    web->setAsyncLoader([this](const std::string& url, platform::WebView::PageDone done) {
        return PageFetch::start(
            url, std::move(done),
            [this](const std::string& to) {
                return shouldStartLoadWithRequest(*m_webView, to, platform::WebViewNavigationType::Other);
            },
            [this](const std::string& to) { m_webView->loadWasRedirected(to); });
    });
    web->setAccessibilityIdentifier("fbDialogWebView");
    m_webView = view->addSubview(std::move(web));

    auto close = std::make_unique<platform::Button>(platform::Rect(2, 2, 29, 29));
    close->setAccessibilityIdentifier("fbDialogClose");
    const std::string image = platform::appendingPathComponent(platform::Bundle::main().bundlePath(),
                                                               "FBDialog.bundle/images/close.png");
    if (auto loaded = platform::FileManager::fileExists(image)
                          ? platform::Image::fromFile(image)
                          : platform::Expected<std::shared_ptr<const platform::Image>>(
                                platform::Error{ENOENT, "no close image"}))
        close->setImage(*loaded);
    else
        close->setTitle("x");
    close->setTitleColor(kCloseTitle);
    close->setTitleColor(platform::Color{1, 1, 1, 1}, platform::ControlState::Highlighted);
    close->titleLabel().setFont(platform::Font::boldSystemFontOfSize(12));
    close->setShowsTouchWhenHighlighted(true);
    close->addTarget(
        this, [this](platform::Control&) { cancel(); }, platform::ControlEvent::TouchUpInside);
    m_closeButton = view->addSubview(std::move(close));

    auto spinner = std::make_unique<Spinner>(platform::Rect(0, 0, 37, 37));
    spinner->setHidden(true);
    m_spinner = view->addSubview(std::move(spinner));

    m_view = background->addSubview(std::move(view));
    m_modalBackgroundView = std::move(background);
}

std::string FBDialog::generateURL(const std::string& baseURL, const FBRequest::Params& params) {
    if (params.empty())
        return baseURL;
    // The pairs as a request would send them, with "?" whatever the base holds.
    return baseURL + "?" + FBRequest::serializeURL("", params).substr(1);
}

std::optional<std::string> FBDialog::getStringFromUrl(const std::string& url, const std::string& needle) {
    size_t at = 0;
    while ((at = url.find(needle, at)) != std::string::npos) {
        if (at == 0 || url[at - 1] == '?' || url[at - 1] == '&' || url[at - 1] == '#') {
            const size_t start = at + needle.size();
            const size_t end = url.find('&', start);
            return decodedURLString(
                url.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        at += needle.size();
    }
    return std::nullopt;
}

bool FBDialog::testBoolUrlParam(const std::string& url, const std::string& needle) {
    const auto value = getStringFromUrl(url, needle);
    if (!value)
        return false;
    // Read as the platform reads a text as a truth value: after blanks, a sign and leading zeros,
    // "Y", "y", "T", "t" or a digit 1-9 is true; anything else is false.
    size_t i = value->find_first_not_of(" \t\n\r");
    if (i == std::string::npos)
        return false;
    if ((*value)[i] == '+' || (*value)[i] == '-')
        ++i;
    while (i < value->size() && (*value)[i] == '0')
        ++i;
    if (i == value->size())
        return false;
    const char c = (*value)[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool FBDialog::isSpinning() const {
    return m_spinner && !m_spinner->isHidden();
}

void FBDialog::load() {
    m_loadingURL = generateURL(m_serverURL, m_params);
    m_webView->loadRequest(m_loadingURL);
}

void FBDialog::sizeToFitOrientation(bool turn) {
    if (turn)
        m_view->setRotation(0.0);
    const platform::Rect frame = platform::Application::shared().applicationFrame();
    const double scale = isTablet() ? kTabletScale : 1.0;
    const double w = std::floor(scale * frame.size.width) - kOuterMargin * 2;
    const double h = std::floor(scale * frame.size.height) - kOuterMargin * 2;
    m_orientation = platform::Application::shared().statusBarOrientation();
    const bool landscape = isLandscape(m_orientation);
    platform::Rect dialog(kOuterMargin, kOuterMargin, landscape ? h : w, landscape ? w : h);
    dialog.origin.x = frame.origin.x + std::ceil(frame.size.width / 2) - dialog.size.width / 2;
    dialog.origin.y = frame.origin.y + std::ceil(frame.size.height / 2) - dialog.size.height / 2;
    m_finalFrame = dialog;
    m_view->setFrame(dialog);

    const double innerWidth = dialog.size.width - (kBorderWidth + 1) * 2;
    m_closeButton->setFrame(platform::Rect(2, 2, 29, 29));
    m_webView->setFrame(platform::Rect(kBorderWidth + 1, kBorderWidth + 1, innerWidth,
                                       dialog.size.height - (1 + kBorderWidth * 2)));
    const platform::Rect web = m_webView->frame();
    const platform::Size spin = m_spinner->frame().size;
    m_spinner->setFrame(platform::Rect(web.origin.x + (web.size.width - spin.width) / 2,
                                       web.origin.y + (web.size.height - spin.height) / 2, spin.width,
                                       spin.height));
    if (turn)
        m_view->setRotation(orientationRotation(m_orientation));
}

void FBDialog::show() {
    platform::Window* window = hostWindow();
    // With no window to show in, the dialog could never be seen nor closed and its delegate would
    // wait for good: it ends at once with an error instead.
    if (!window) {
        dismissWithError(platform::Error{1, "no window to show the dialog in"}, false);
        return;
    }
    m_waiting = true;
    load();
    sizeToFitOrientation(false);
    if (!m_isViewInvisible) {
        m_spinner->setHidden(false);
        showWebView();
    }
}

platform::Window* FBDialog::hostWindow() {
    if (platform::Window* key = platform::Window::keyWindow())
        return key;
    const auto& windows = platform::Window::windows();
    return windows.empty() ? nullptr : windows.front();
}

void FBDialog::showWebView() {
    platform::Window* window = hostWindow();
    if (!window || isShown())
        return;
    m_modalBackgroundView->setFrame(window->bounds());
    // Shown by the window, owned by the dialog: a window that goes first only cuts the link.
    window->addHostedSubview(*m_modalBackgroundView);
    m_view->setRotation(orientationRotation(m_orientation));
    dialogWillAppear();
    bounce(0);
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(this, platform::DeviceOrientation::kDidChange,
                                             [this](auto&) { deviceOrientationDidChange(); }));
    m_observers.push_back(
        center.addObserver(this, platform::Keyboard::kWillShow, [this](auto&) { keyboardWillShow(); }));
    m_observers.push_back(
        center.addObserver(this, platform::Keyboard::kWillHide, [this](auto&) { keyboardWillHide(); }));
}

void FBDialog::deviceOrientationDidChange() {
    // Laid out again only once the keyboard is gone: the page keeps the field being typed in.
    if (m_showingKeyboard)
        return;
    const int orientation = platform::Application::shared().statusBarOrientation();
    platform::Window* window = hostWindow();
    if (orientation == m_orientation || !platform::DeviceOrientation::isInterfaceOrientation(orientation) ||
        !window)
        return;
    updateWebOrientation();
    platform::ViewAnimation::animate({.name = "FBDialog rotation",
                                      .duration = platform::DeviceOrientation::kStatusBarRotationDuration,
                                      .owner = this},
                                     [this, window] {
                                         m_modalBackgroundView->setFrame(window->bounds());
                                         sizeToFitOrientation(true);
                                     });
}

// On a phone in landscape the keyboard leaves little of the page, so the page takes the frame's
// border while the keyboard is up.
void FBDialog::keyboardWillShow() {
    if (m_showingKeyboard)
        return;
    m_showingKeyboard = true;
    if (!isTablet() && isLandscape(m_orientation))
        m_webView->setFrame(insetBy(m_webView->frame(), -(kOuterMargin + kBorderWidth)));
}

void FBDialog::keyboardWillHide() {
    if (!m_showingKeyboard)
        return;
    m_showingKeyboard = false;
    if (!isTablet() && isLandscape(m_orientation))
        m_webView->setFrame(insetBy(m_webView->frame(), kOuterMargin + kBorderWidth));
}

// Grows from nothing past its size, shrinks below it and settles: 0.001 -> 1.1 -> 0.9 -> 1.
void FBDialog::bounce(int step) {
    static constexpr double kScales[] = {1.1, 0.9, 1.0};
    static constexpr double kDurations[] = {kTransitionDuration / 1.5, kTransitionDuration / 2,
                                            kTransitionDuration / 2};
    auto scaled = [this](double scale) {
        const platform::Rect f = m_finalFrame;
        const double w = f.size.width * scale;
        const double h = f.size.height * scale;
        return platform::Rect(f.origin.x + (f.size.width - w) / 2, f.origin.y + (f.size.height - h) / 2, w,
                              h);
    };
    if (step == 0)
        m_view->setFrame(scaled(0.001));
    if (step >= 3) {
        m_view->setFrame(m_finalFrame);
        return;
    }
    platform::ViewAnimation::animate(
        {.name = "FBDialog bounce", .duration = kDurations[step], .owner = this},
        [&] { m_view->setFrame(scaled(kScales[step])); },
        [this, step](bool finished) {
            if (finished)
                bounce(step + 1);
            else
                m_view->setFrame(m_finalFrame);
        });
}

void FBDialog::cancel() {
    dialogDidCancel(std::nullopt);
}

void FBDialog::abandon() {
    m_waiting = false;
    m_reveal.cancelPreviousPerformRequests();
    m_webView->stopLoading();
    m_webView->delegate = nullptr;
    platform::ViewAnimation::cancelAnimations(this);
    cleanUp();
}

void FBDialog::dialogDidSucceed(const std::string& url) {
    if (m_delegate)
        m_delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

void FBDialog::dialogDidCancel(const std::optional<std::string>& url) {
    if (m_delegate)
        m_delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false, true);
}

void FBDialog::dismissWithSuccess(bool success, bool animated) {
    m_waiting = false;
    if (m_delegate) {
        if (success)
            m_delegate->dialogDidComplete(*this);
        else
            m_delegate->dialogDidNotComplete(*this);
    }
    dismiss(animated);
}

void FBDialog::dismissWithError(const platform::Error& error, bool animated) {
    m_waiting = false;
    if (m_delegate)
        m_delegate->didFailWithError(*this, error);
    dismiss(animated);
}

void FBDialog::dismiss(bool animated) {
    m_waiting = false;
    dialogWillDisappear();
    m_reveal.cancelPreviousPerformRequests();
    m_loadingURL.clear();
    m_webView->stopLoading();
    if (animated && isShown()) {
        platform::ViewAnimation::animate(
            {.name = "FBDialog fade", .duration = kTransitionDuration, .owner = this},
            [this] { m_view->setAlpha(0); }, [this](bool) { cleanUp(); });
        return;
    }
    cleanUp();
}

void FBDialog::cleanUp() {
    m_observers.clear();
    if (isShown())
        m_modalBackgroundView->removeFromSuperview();
}

void FBDialog::dialogSuccessHandleFrictionlessResponses(const std::string& url) {
    const auto recipients = getStringFromUrl(url, "frictionless_recipients=");
    if (!recipients)
        return;
    JXJsonParser parser;
    auto parsed = parser.objectWithString(*recipients);
    if (!parsed || !parsed->isArray())
        return;
    std::vector<std::string> ids;
    for (const platform::Value& item : parsed->asArray())
        ids.push_back(item.description());
    m_frictionlessSettings->updateRecipientCacheWithRecipients(&ids);
}

bool FBDialog::shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                          platform::WebViewNavigationType type) {
    static constexpr std::string_view kScheme = "fbconnect:";
    if (url.size() >= kScheme.size() && std::equal(kScheme.begin(), kScheme.end(), url.begin(),
                                                   [](char a, char b) { return a == std::tolower(b); })) {
        // Every address of the scheme ends the dialog: one beginning "//cancel" in cancel or error,
        // any other in success.
        const bool isCancel = url.compare(kScheme.size(), 8, "//cancel") == 0;
        // A dialog that has ended has told its outcome: a late redirect would tell a second one.
        if (!m_waiting) {
            platform::warn("Facebook dialog: a redirect it does not wait for was refused");
            return false;
        }
        if (isCancel) {
            if (const auto code = getStringFromUrl(url, "error_code=")) {
                const auto message = getStringFromUrl(url, "error_msg=");
                platform::Error error{FBRequest::intValue(*code), message.value_or("")};
                error.domain = FBRequest::kErrorDomain;
                if (message)
                    error.userInfo["error_msg"] = *message;
                dismissWithError(error, true);
            } else {
                dialogDidCancel(url);
            }
            return false;
        }
        // A dialog that sent a state takes back only a success that carries it.
        for (const auto& [key, value] : m_params)
            if (key == "state" && getStringFromUrl(url, "state=") != value) {
                platform::warn("Facebook dialog: a success without the state the dialog sent was refused");
                return false;
            }
        if (m_frictionlessSettings && m_frictionlessSettings->enabled())
            dialogSuccessHandleFrictionlessResponses(url);
        dialogDidSucceed(url);
        return false;
    }
    if (!m_loadingURL.empty() && url == m_loadingURL)
        return true;
    if (type == platform::WebViewNavigationType::LinkClicked) {
        if (!m_delegate || m_delegate->shouldOpenURLInExternalBrowser(*this, url))
            platform::Application::shared().openURL(url);
        return false;
    }
    return true;
}

void FBDialog::webViewDidFinishLoad(platform::WebView&) {
    if (m_isViewInvisible && !isShown()) {
        if (m_waiting)
            m_reveal.performAfterDelay(kRevealDelay, [this] { showWebView(); });
    } else {
        m_spinner->setHidden(true);
    }
    updateWebOrientation();
}

// The page lays itself out for a landscape phone when told so.
void FBDialog::updateWebOrientation() {
    m_webView->stringByEvaluatingJavaScriptFromString(
        isLandscape(platform::Application::shared().statusBarOrientation())
            ? "document.body.setAttribute('orientation', 90);"
            : "document.body.removeAttribute('orientation');");
}

bool FBDialog::isIgnorableLoadError(const platform::Error& error) {
    using platform::WebView;
    return (error.domain == WebView::kURLErrorDomain && error.code == WebView::kErrorCancelled) ||
           (error.domain == WebView::kWebKitErrorDomain && error.code == WebView::kErrorFrameLoadInterrupted);
}

void FBDialog::didFailLoadWithError(platform::WebView&, const platform::Error& error) {
    if (isIgnorableLoadError(error))
        return;
    dismissWithError(error, true);
}

FBLoginDialog::FBLoginDialog(std::string url, FBRequest::Params loginParams, FBLoginDialogDelegate* delegate)
    : FBDialog(std::move(url), std::move(loginParams), false, nullptr, nullptr), m_loginDelegate(delegate) {}

void FBLoginDialog::dialogDidSucceed(const std::string& url) {
    const auto token = getStringFromUrl(url, "access_token=");
    if (!token || token->empty() || *token == "(null)") {
        dialogDidCancel(url);
        return;
    }
    std::optional<platform::Date> expiry;
    if (const auto expiresIn = getStringFromUrl(url, "expires_in=")) {
        long long seconds = 0;
        try {
            seconds = std::stoll(*expiresIn);
        } catch (...) {
            seconds = 0;
        }
        expiry = seconds == 0 ? platform::Date(kDistantFuture)
                              : platform::now().addingTimeInterval(static_cast<double>(seconds));
    }
    if (m_loginDelegate)
        m_loginDelegate->fbDialogLogin(*token, expiry);
    dismissWithSuccess(true, true);
}

void FBLoginDialog::dialogDidCancel(const std::optional<std::string>&) {
    dismissWithSuccess(false, true);
    if (m_loginDelegate)
        m_loginDelegate->fbDialogNotLogin(true);
}

void FBLoginDialog::dismissWithError(const platform::Error& error, bool animated) {
    FBDialog::dismissWithError(error, animated);
    // A page that failed to load and a service error both end the sign-in unsuccessfully.
    if (m_loginDelegate)
        m_loginDelegate->fbDialogNotLogin(false);
}
