#include "sharing/facebook/FBDialog.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sharing/oauth/OAURLEncoding.h"

namespace {

constexpr double kDistantFuture = 63113904000.0;

// Loads the dialog's pages over the network for the web view.
platform::Expected<std::string> fetchPage(const std::string& url) {
    auto result = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url));
    if (!result)
        return result.error();
    if (result->response.statusCode >= 400)
        return platform::Error{static_cast<int>(result->response.statusCode),
                               "the dialog page could not be loaded"};
    return result->bodyText();
}

bool isIgnorableLoadError(const platform::Error& error) {
    return error.code == platform::WebView::kErrorCancelled || error.code == 102;
}

} // namespace

FBDialog::FBDialog(std::string url, FBRequest::Params params, FBDialogDelegate* delegate)
    : m_delegate(delegate), m_url(std::move(url)), m_params(std::move(params)) {}

FBDialog::~FBDialog() {
    if (m_webView)
        m_webView->delegate = nullptr;
    dismiss();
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

void FBDialog::show() {
    platform::Window* window = platform::Window::keyWindow();
    if (!window) {
        dismissWithError(platform::Error{1, "no window to show the dialog in"});
        return;
    }
    m_loadingURL = m_params.empty() ? m_url : FBRequest::serializeURL(m_url, m_params);
    auto view = std::make_unique<platform::View>(window->bounds());
    view->setBackgroundColor(platform::Color{0.3, 0.3, 0.3, 0.8});
    auto web = std::make_unique<platform::WebView>(
        platform::Rect(11, 11, window->bounds().size.width - 22, window->bounds().size.height - 21));
    web->delegate = this;
    web->setLoader(fetchPage);
    m_webView = view->addSubview(std::move(web));
    m_view = window->addSubview(std::move(view));
    m_webView->loadRequest(m_loadingURL);
}

void FBDialog::cancel() {
    dialogDidCancel(std::nullopt);
}

void FBDialog::dialogDidSucceed(const std::string& url) {
    if (m_delegate)
        m_delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true);
}

void FBDialog::dialogDidCancel(const std::optional<std::string>& url) {
    if (m_delegate)
        m_delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false);
}

void FBDialog::dismissWithSuccess(bool success) {
    if (m_delegate) {
        if (success)
            m_delegate->dialogDidComplete(*this);
        else
            m_delegate->dialogDidNotComplete(*this);
    }
    dismiss();
}

void FBDialog::dismissWithError(const platform::Error& error) {
    if (m_delegate)
        m_delegate->didFailWithError(*this, error);
    dismiss();
}

void FBDialog::dismiss() {
    m_loadingURL.clear();
    if (!m_view)
        return;
    if (m_webView) {
        m_webView->stopLoading();
        m_webView->delegate = nullptr;
    }
    // Taken back from the window and dropped after this turn: the web view may be the caller.
    std::shared_ptr<platform::View> removed(m_view->removeFromSuperview().release());
    platform::RunLoop::performOnMain([removed] {});
    m_view = nullptr;
    m_webView = nullptr;
}

bool FBDialog::shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                          platform::WebViewNavigationType type) {
    if (url.rfind("fbconnect:", 0) == 0) {
        const std::string specifier = url.substr(std::string_view("fbconnect:").size());
        // A specifier shorter than "//cancel" is simply not a cancel.
        if (specifier.size() >= 8 && specifier.compare(0, 8, "//cancel") == 0) {
            const auto code = getStringFromUrl(url, "error_code=");
            if (code) {
                int value = FBRequest::kGeneralErrorCode;
                try {
                    value = std::stoi(*code);
                } catch (...) {
                }
                dismissWithError(platform::Error{value, getStringFromUrl(url, "error_msg=").value_or("")});
            } else {
                dialogDidCancel(url);
            }
        } else {
            dialogDidSucceed(url);
        }
        return false;
    }
    if (url == m_loadingURL)
        return true;
    if (type == platform::WebViewNavigationType::LinkClicked) {
        if (!m_delegate || m_delegate->shouldOpenURLInExternalBrowser(*this, url))
            platform::Application::shared().openURL(url);
        return false;
    }
    return true;
}

void FBDialog::didFailLoadWithError(platform::WebView&, const platform::Error& error) {
    if (isIgnorableLoadError(error))
        return;
    dismissWithError(error);
}

FBLoginDialog::FBLoginDialog(std::string url, FBRequest::Params loginParams, FBLoginDialogDelegate* delegate)
    : FBDialog(std::move(url), std::move(loginParams), nullptr), m_loginDelegate(delegate) {}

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
    FBLoginDialogDelegate* delegate = m_loginDelegate;
    const std::string copy = *token;
    dismissWithSuccess(true);
    if (delegate)
        delegate->fbDialogLogin(copy, expiry);
}

void FBLoginDialog::dialogDidCancel(const std::optional<std::string>&) {
    dismissWithSuccess(false);
    if (m_loginDelegate)
        m_loginDelegate->fbDialogNotLogin(true);
}

void FBLoginDialog::dismissWithError(const platform::Error& error) {
    FBDialog::dismissWithError(error);
    // A page that failed to load and a service error both end the sign-in unsuccessfully.
    if (m_loginDelegate)
        m_loginDelegate->fbDialogNotLogin(false);
}
