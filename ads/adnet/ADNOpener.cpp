/*
 * Turns an ad's click or script message into something on screen: a browser, a canvas, a mail or
 * message composer, or another application. openNotification reads the message and picks the
 * opener, and the openers can also be called directly. The screen openers need viewController and
 * return silently without it, whereas openApp does not use it. Each opening that goes ahead calls
 * didOpen, which hands the loader's click URLs to the shared tracker. Composers stay owned here
 * until they finish or the opener is destroyed.
 */
#include "ads/adnet/ADNOpener.h"

#include "ads/adnet/ADNBrowserController.h"
#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNDelegateManager.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNObjectPrivate.h"
#include "ads/adnet/ADNURL.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace {

std::vector<std::string> splitAddresses(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        size_t comma = text.find(',');
        auto decoded = ADNNetworkUtilities::decodeURL(text.substr(0, comma));
        if (decoded && !decoded->empty())
            out.push_back(*decoded);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

ADNMessageDraft draftFrom(std::string_view rest) {
    ADNMessageDraft draft;
    size_t question = rest.find('?');
    draft.recipients = splitAddresses(rest.substr(0, question));
    if (question == std::string_view::npos)
        return draft;
    auto query = ADNNetworkUtilities::dictionaryFromQueryString(rest.substr(question + 1));
    // An absent key and a value that is not a string both read as nothing, which keeps a missing
    // subject distinct from an empty one.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = query.find(key);
        if (found == query.end() || !found->second.isString())
            return std::nullopt;
        return found->second.asString();
    };
    if (auto cc = text("cc"))
        draft.cc = splitAddresses(*cc);
    if (auto bcc = text("bcc"))
        draft.bcc = splitAddresses(*bcc);
    draft.subject = text("subject");
    draft.body = text("body");
    return draft;
}

} // namespace

// Drops seven characters, the length of "mailto:", without checking what they are. The min keeps
// substr from throwing on a shorter string, which then gives an empty draft.
ADNMessageDraft ADNOpener::mailDraft(const std::string& url) {
    return draftFrom(std::string_view(url).substr(std::min<size_t>(url.size(), 7)));
}

ADNMessageDraft ADNOpener::smsDraft(const std::string& url) {
    return draftFrom(std::string_view(url).substr(std::min<size_t>(url.size(), 4)));
}

// Without an adController there are no click URLs to report, and the opening still counts as done.
void ADNOpener::didOpen() {
    if (adController)
        ADNClickTrackerCollection::sharedInstance().trackURLs(adController->pendingClickURLs());
}

// Shared by all openers, so waits running at the same time draw on one budget of retries.
int ADNOpener::s_openAppRetries = 0;

void ADNOpener::openApp(const std::string& url) {
    if (url.empty())
        return;
    // Pings go out once per click, whatever happens next.
    didOpen();
    leaveFor(url);
}

// Holds the departure back while click trackings are still active, one delay at a time. After
// kOpenAppRetries waits it leaves even if some are unfinished. The delayed call comes back here
// and not to openApp, so the pings are not sent again.
void ADNOpener::leaveFor(const std::string& url) {
    if (ADNClickTracker::activeTrackings() && s_openAppRetries < kOpenAppRetries) {
        ++s_openAppRetries;
        m_waiting = true;
        m_later.performAfterDelay(kOpenAppRetryDelay, [this, url] { leaveFor(url); });
        return;
    }
    // Reset before leaving, so that the next click starts with the full number of waits.
    s_openAppRetries = 0;
    m_waiting = false;
    if (delegateManager)
        delegateManager->willLeaveApplication();
    didOpenAnotherApplication = true;
    // The block captures a copy of the URL and not this opener, so it can still run after the
    // opener is gone.
    platform::RunLoop::performOnMain([url] { platform::Application::shared().openURL(url); });
}

void ADNOpener::openBrowserToURL(const std::string& url, int orientation) {
    if (!viewController || url.empty())
        return;
    auto browser = std::make_unique<ADNBrowserController>();
    browser->setSupportedOrientations(orientation);
    browser->setOpeningWebView(openingWebView);
    browser->setDelegateManager(delegateManager);
    // Set up and loaded before present, because the move there gives the browser away.
    browser->load(url, referringURL);
    ADNViewController::present(std::move(browser), viewController);
    didOpen();
}

void ADNOpener::openWebApp(const std::string& url, int orientation) {
    if (!viewController || url.empty())
        return;
    presentCanvas(overlayWithWebView(nullptr, orientation),
                  [&](ADNWebAppViewController& canvas) { canvas.load(url); });
}

// With a web view given, the canvas is built around that existing view; with null it starts as a
// new canvas. Either way it gets the same delegate manager and loader as this opener.
std::unique_ptr<ADNWebAppViewController> ADNOpener::overlayWithWebView(ADNWebView* onto, int orientation) {
    auto canvas =
        onto ? ADNWebAppViewController::expanding(*onto) : std::make_unique<ADNWebAppViewController>();
    canvas->setSupportedOrientations(orientation);
    canvas->setOpeningWebView(openingWebView);
    canvas->setDelegateManager(delegateManager);
    canvas->adController = adController;
    return canvas;
}

// The loader runs at once, while the canvas is still owned here, so callers may capture their
// arguments by reference. An empty loader is allowed and skips the step.
void ADNOpener::presentCanvas(std::unique_ptr<ADNWebAppViewController> canvas,
                              const std::function<void(ADNWebAppViewController&)>& load) {
    if (load)
        load(*canvas);
    ADNViewController::present(std::move(canvas), viewController);
    didOpen();
}

void ADNOpener::expandToWebAppWithSupportedOrientations(int orientation) {
    // Only a banner's ad grows; inside a full-screen screen there is nothing to expand. An ad
    // already grown is not grown again: its place in the banner is kept only once, and a second
    // canvas on it would put it back into the first canvas instead of the banner.
    if (!viewController || !webView || dynamic_cast<ADNViewController*>(viewController) ||
        webView->hasSavedState())
        return;
    // No loader is passed, since the web view being expanded already holds the ad.
    presentCanvas(overlayWithWebView(webView, orientation), nullptr);
}

void ADNOpener::openWebAppWithHTML(const std::string& html, int orientation) {
    // Empty HTML is still HTML: the canvas opens on an empty page.
    if (!viewController)
        return;
    presentCanvas(overlayWithWebView(nullptr, orientation),
                  [&](ADNWebAppViewController& canvas) { canvas.loadHTML(html, std::string()); });
}

ADNOpener::~ADNOpener() {
    // A wait that ends with this opener must not shorten the next one's.
    if (m_waiting)
        s_openAppRetries = 0;
    // Newest first, so a composer presented later is dismissed before an earlier one. The
    // composers themselves are still alive here, because members are destroyed only after this
    // body.
    for (auto composer = m_composers.rbegin(); composer != m_composers.rend(); ++composer)
        if (auto* presenter = (*composer)->presentingViewController())
            presenter->dismissModalViewControllerAnimated(false);
}

void ADNOpener::openEmailComposer(const std::string& url) {
    // A device without a mail account cannot show the composer (the platform refuses it): nothing
    // opens.
    if (!viewController || !platform::MailComposeViewController::canSendMail())
        return;
    ADNMessageDraft draft = mailDraft(url);
    auto composer = std::make_unique<platform::MailComposeViewController>();
    composer->setToRecipients(draft.recipients);
    composer->setCcRecipients(draft.cc);
    composer->setBccRecipients(draft.bcc);
    composer->setSubject(draft.subject.value_or(""));
    // The false marks the body as plain text, so markup in the URL is not rendered.
    composer->setMessageBody(draft.body.value_or(""), false);
    composer->mailComposeDelegate = this;
    viewController->presentModalViewController(*composer, true);
    // Moving the pointer does not move the composer, so the reference just given to the presenter
    // stays valid.
    m_composers.push_back(std::move(composer));
    didOpen();
}

void ADNOpener::openSmsComposer(const std::string& url) {
    // Systems before 4.0 have no message composer.
    if (!viewController || !ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0) ||
        !platform::MessageComposeViewController::canSendText())
        return;
    // Only the recipients and body are used; a cc, bcc or subject in the URL is parsed and then
    // ignored.
    ADNMessageDraft draft = smsDraft(url);
    auto composer = std::make_unique<platform::MessageComposeViewController>();
    composer->recipients = draft.recipients;
    composer->body = draft.body.value_or("");
    composer->messageComposeDelegate = this;
    viewController->presentModalViewController(*composer, true);
    m_composers.push_back(std::move(composer));
    didOpen();
}

// The result is ignored: sent, cancelled and failed all simply close the composer.
void ADNOpener::didFinishWithResult(platform::MailComposeViewController& composer,
                                    platform::MailComposeResult, const platform::Error*) {
    dismissComposer(composer);
}

void ADNOpener::didFinishWithResult(platform::MessageComposeViewController& composer,
                                    platform::MessageComposeResult) {
    dismissComposer(composer);
}

// Takes the composer off screen first, then gives up ownership. One not found in m_composers is
// dismissed but otherwise left alone.
void ADNOpener::dismissComposer(platform::ViewController& composer) {
    if (auto* presenter = composer.presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
    auto found = std::find_if(m_composers.begin(), m_composers.end(),
                              [&](const auto& held) { return held.get() == &composer; });
    if (found == m_composers.end())
        return;
    // The composer is still finishing its own call: it goes once that call has returned.
    std::shared_ptr<platform::ViewController> finished(std::move(*found));
    // The move has already emptied this slot, so erasing it destroys no composer.
    m_composers.erase(found);
    // The empty block exists only to hold the last reference until the run loop has run it.
    platform::RunLoop::main().post([finished] {});
}

void ADNOpener::openNotification(const platform::Dictionary& parameters) {
    auto text = [&](const char* key) -> std::string {
        auto found = parameters.find(key);
        return found != parameters.end() && found->second.isString() ? found->second.asString()
                                                                     : std::string();
    };
    std::string action = text("a");
    std::string url = text("u");
    // An address that does not parse counts as none at all.
    bool hasURL = !url.empty() && ADNURL::parse(url).has_value();
    int orientation = text("o") == "p" ? 2 : text("o") == "l" ? 3 : 1;
    // Only two actions can do without a usable address: "expand", and "webapp" when an "html" key
    // is present. For example, a="webapp" with html and no u passes, while a="browser" with no u
    // stops here.
    if (!hasURL && !(action == "webapp" && parameters.count("html")) && action != "expand")
        return;
    // For "webapp" a usable address wins over html. Any action not named here, including an empty
    // one, ends in openApp, and the check above guarantees it a parsed address.
    if (action == "browser" || action == "video")
        openBrowserToURL(url, orientation);
    else if (action == "webapp" && hasURL)
        openWebApp(url, orientation);
    else if (action == "webapp")
        openWebAppWithHTML(text("html"), orientation);
    else if (action == "expand")
        expandToWebAppWithSupportedOrientations(orientation);
    else
        openApp(url);
}
