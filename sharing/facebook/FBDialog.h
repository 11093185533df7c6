#pragma once

// A Facebook web page ("dialog") shown over the whole application in an embedded web view,
// watched for the redirect that ends it: an "fbconnect" URL whose resource specifier begins with
// "//cancel" ends it in cancel or error, any other "fbconnect" URL in success. FBLoginDialog is
// the sign-in page: it reads the token and its lifetime from the success URL and tells its login
// delegate. In this application the login dialog is the last resort of sign-in, when neither the
// Facebook application nor the browser can take it.
//
// The dialog's view belongs to the key window while it is shown; dismissing takes it back.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/web/WebView.h"
#include "sharing/facebook/FBRequest.h"

#include <memory>
#include <optional>
#include <string>

class FBDialog;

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
    FBDialog(std::string url, FBRequest::Params params, FBDialogDelegate* delegate);
    virtual ~FBDialog();
    FBDialog(const FBDialog&) = delete;
    FBDialog& operator=(const FBDialog&) = delete;

    // Loads the page and shows the dialog over the key window.
    void show();
    bool isShown() const { return m_view != nullptr; }
    platform::WebView* webView() const { return m_webView; }
    // The close button's action.
    void cancel();

    // The value after `needle` ("access_token=") when the needle starts the URL or follows "?",
    // "&" or "#"; up to the next "&", percent-decoded.
    static std::optional<std::string> getStringFromUrl(const std::string& url, const std::string& needle);

protected:
    virtual void dialogDidSucceed(const std::string& url);
    virtual void dialogDidCancel(const std::optional<std::string>& url);
    void dismissWithSuccess(bool success);
    virtual void dismissWithError(const platform::Error& error);
    void dismiss();

    bool shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                    platform::WebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::WebView&) override {}
    void didFailLoadWithError(platform::WebView&, const platform::Error& error) override;

    FBDialogDelegate* m_delegate;

private:
    std::string m_url;
    FBRequest::Params m_params;
    std::string m_loadingURL;
    platform::View* m_view = nullptr;       // owned by the window while shown
    platform::WebView* m_webView = nullptr; // inside m_view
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
    void dismissWithError(const platform::Error& error) override;

private:
    FBLoginDialogDelegate* m_loginDelegate;
};
