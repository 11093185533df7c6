#pragma once

// A Facebook web page ("dialog") shown over the whole application in an embedded web view, with
// a grey frame, a close button and a spinner, watched for the redirect that ends it: the dialogs
// ask for "fbconnect://success" as their redirect. Every "fbconnect" address ends a waiting
// dialog: one beginning "fbconnect://cancel" in cancel or, with an "error_code", in error, any
// other in success. A success whose "state" is not the one the dialog sent, and every redirect
// once the dialog has ended, are refused: the page cannot end a dialog that no longer waits, nor
// sign in with an answer to another request. A server's redirect of a page is such a navigation
// too: it is offered to the dialog before it is followed, so one to "fbconnect:" ends the dialog.
// FBLoginDialog is the sign-in page: it reads the token
// and its lifetime from the success URL and tells its login delegate.
//
// The dialog's view belongs to the key window (else the first window) while it is shown; dismissing takes it
// back. While shown it follows the phone: turned to another interface orientation it lays itself out again
// (not while the keyboard is up), and on a phone in landscape the page grows into the frame while the
// keyboard is up. An invisible dialog (an application request whose recipients need no confirmation) loads
// its page unseen and shows itself only if the page does not end it at once.
//
//   FBDialog dialog(Facebook::dialogBaseURL() + "feed", params, false, nullptr, this);
//   dialog.show();                     // this->dialogCompleteWithUrl(...) when the page succeeds

#include "platform/foundation/Date.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/web/WebView.h"
#include "sharing/facebook/FBRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FBDialog;
class FBFrictionlessRequestSettings;

namespace platform {
class Button;
class Window;
} // namespace platform

class FBDialogDelegate {
public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidComplete(FBDialog&) {}
    virtual void dialogCompleteWithUrl(const std::string& /*url*/) {}
    virtual void dialogDidNotCompleteWithUrl(const std::optional<std::string>& /*url*/) {}
    virtual void dialogDidNotComplete(FBDialog&) {}
    virtual void didFailWithError(FBDialog&, const platform::Error&) {}
    virtual bool shouldOpenURLInExternalBrowser(FBDialog&, const std::string& /*url*/) { return true; }
};

class FBDialog : protected platform::WebViewDelegate {
public:
    // Layout of the frame around the page.
    static constexpr double kBorderWidth = 10;
    static constexpr double kTransitionDuration = 0.3;
    static constexpr double kRevealDelay = 0.05;
    // Load failures that are no failure: a load the dialog itself cancelled, a frame load that a
    // new page interrupted; matched by domain and code.
    static bool isIgnorableLoadError(const platform::Error& error);
    FBDialog(std::string url, FBRequest::Params params, bool isViewInvisible,
             FBFrictionlessRequestSettings* frictionlessSettings, FBDialogDelegate* delegate);
    virtual ~FBDialog();
    FBDialog(const FBDialog&) = delete;
    FBDialog& operator=(const FBDialog&) = delete;

    // Loads the page and, unless invisible, shows the dialog over the key window (or the first
    // window when none is key).
    void show();
    // The page address: the base URL, then "?" and the escaped pairs when there are parameters.
    static std::string generateURL(const std::string& baseURL, const FBRequest::Params& params);

    // The dialog is on the screen.
    bool isShown() const { return m_modalBackgroundView->superview() != nullptr; }
    // The dialog has been shown or is loading unseen, and no redirect, cancel or error has ended it.
    bool isWaiting() const { return m_waiting; }
    bool isViewInvisible() const { return m_isViewInvisible; }
    platform::WebView* webView() const { return m_webView; }
    platform::View* view() const { return m_view; }
    const FBRequest::Params& params() const { return m_params; }
    const std::string& loadingURL() const { return m_loadingURL; }
    bool isSpinning() const;
    bool isShowingKeyboard() const { return m_showingKeyboard; }
    // The status-bar orientation the dialog was last laid out for.
    int orientation() const { return m_orientation; }
    // The close button's action.
    void cancel();
    // Replaced by another dialog: it leaves the screen and hears nothing more, telling nobody.
    void abandon();

    // The value after `needle` ("access_token=") when the needle starts the URL or follows "?",
    // "&" or "#"; up to the next "&", percent-decoded.
    static std::optional<std::string> getStringFromUrl(const std::string& url, const std::string& needle);
    // That value read as a truth value ("1", "true", "yes"); false when the needle is absent.
    static bool testBoolUrlParam(const std::string& url, const std::string& needle);

protected:
    virtual void dialogDidSucceed(const std::string& url);
    virtual void dialogDidCancel(const std::optional<std::string>& url);
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}
    void dismissWithSuccess(bool success, bool animated);
    virtual void dismissWithError(const platform::Error& error, bool animated);
    void dismiss(bool animated);

    bool shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                    platform::WebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void didFailLoadWithError(platform::WebView&, const platform::Error& error) override;

    FBDialogDelegate* m_delegate;

private:
    void build();
    void load();
    // Fits the dialog to the application frame (the screen less a shown status bar) in the status
    // bar's orientation; `turn` turns it to match.
    void sizeToFitOrientation(bool turn);
    void updateWebOrientation();
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();
    void showWebView();
    // The key window, or the first window when none is key.
    static platform::Window* hostWindow();
    void bounce(int step);
    void cleanUp();
    void dialogSuccessHandleFrictionlessResponses(const std::string& url);

    std::string m_serverURL;
    FBRequest::Params m_params;
    std::string m_loadingURL;
    bool m_isViewInvisible;
    bool m_waiting = false;
    FBFrictionlessRequestSettings* m_frictionlessSettings; // the session's, which outlives its dialogs
    std::unique_ptr<platform::View> m_modalBackgroundView; // shown by the window, never owned by it
    platform::View* m_view = nullptr;                      // inside m_modalBackgroundView
    platform::WebView* m_webView = nullptr;                // inside m_view
    platform::View* m_spinner = nullptr;
    platform::Button* m_closeButton = nullptr;
    platform::Rect m_finalFrame;
    platform::DelayedCalls m_reveal;
    int m_orientation = 0;
    bool m_showingKeyboard = false;
    // The phone's turns and the keyboard, observed while shown.
    std::vector<platform::ObserverToken> m_observers;
};

class FBLoginDialogDelegate {
public:
    virtual ~FBLoginDialogDelegate() = default;
    virtual void fbDialogLogin(const std::string& token, std::optional<platform::Date> expirationDate) = 0;
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};

class FBLoginDialog : public FBDialog {
public:
    FBLoginDialog(std::string url, FBRequest::Params loginParams, FBLoginDialogDelegate* delegate);

protected:
    void dialogDidSucceed(const std::string& url) override;
    void dialogDidCancel(const std::optional<std::string>& url) override;
    void dismissWithError(const platform::Error& error, bool animated) override;

private:
    FBLoginDialogDelegate* m_loginDelegate;
};
