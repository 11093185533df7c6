#pragma once

// What an ad asks for when the user acts on it: a landing page in the in-app browser, a page or
// HTML in the full-screen canvas, another application, a mail or text message. Every opening
// sends the ad's click-tracking pings, once per opening (not again while it waits).
//
// Mail and text-message links open the device's composers, filled from the link (addresses
// percent-decoded and split at commas, as RFC 6068 has them); the person sends or cancels.
// Expanding grows the banner's own ad into the canvas and puts it back when the canvas closes.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNDelegateManager;
class ADNObjectPrivate;
class ADNWebView;
class ADNWebAppViewController;

namespace platform {
class ViewController;
}

struct ADNMessageDraft {
    std::vector<std::string> recipients;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::optional<std::string> subject;
    std::optional<std::string> body;
};

class ADNOpener : public platform::MailComposeViewControllerDelegate,
                  public platform::MessageComposeViewControllerDelegate {
public:
    ~ADNOpener() override;

    ADNDelegateManager* delegateManager = nullptr;      // not owned
    ADNObjectPrivate* adController = nullptr;           // not owned
    ADNWebView* webView = nullptr;                      // not owned: where the navigation happens
    ADNWebView* openingWebView = nullptr;               // not owned: opened this screen; new ones get it
    platform::ViewController* viewController = nullptr; // not owned: presents what opens
    std::string referringURL;
    bool didOpenAnotherApplication = false;

    void didOpen();
    // Leaves for another application. While pings run that hold no background time, it waits
    // up to three times 0.3 s for them first.
    void openApp(const std::string& url);
    static constexpr int kOpenAppRetries = 3;
    static constexpr double kOpenAppRetryDelay = 0.3;
    void openBrowserToURL(const std::string& url, int orientation);
    // A canvas on the web view (a new one when none), tied to this ad; not yet shown.
    std::unique_ptr<ADNWebAppViewController> overlayWithWebView(ADNWebView* webView, int orientation);
    void openWebApp(const std::string& url, int orientation);
    void openWebAppWithHTML(const std::string& html, int orientation);
    void expandToWebAppWithSupportedOrientations(int orientation);
    void openEmailComposer(const std::string& url);
    void openSmsComposer(const std::string& url);
    // An "open" message of the ad's own page, after a user's tap.
    void openNotification(const platform::Dictionary& parameters);

    static ADNMessageDraft mailDraft(const std::string& url);
    static ADNMessageDraft smsDraft(const std::string& url);

    void didFinishWithResult(platform::MailComposeViewController& composer,
                             platform::MailComposeResult result, const platform::Error* error) override;
    void didFinishWithResult(platform::MessageComposeViewController& composer,
                             platform::MessageComposeResult result) override;

private:
    void dismissComposer(platform::ViewController& composer);
    // Lets `load` fill the canvas, and shows it over the ad's screen.
    void presentCanvas(std::unique_ptr<ADNWebAppViewController> canvas,
                       const std::function<void(ADNWebAppViewController&)>& load);

    void leaveFor(const std::string& url);
    // Each composer this opener presented that has not finished, the first presented first.
    std::vector<std::unique_ptr<platform::ViewController>> m_composers;
    platform::DelayedCalls m_later;
    bool m_waiting = false;      // to leave, once the pings have had their time
    static int s_openAppRetries; // shared by every opener, as the wait is the application's
};
