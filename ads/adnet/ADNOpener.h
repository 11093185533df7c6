#pragma once

// What an ad asks for when the user acts on it: a landing page, another application, a mail or
// text message. Every opening sends the ad's click-tracking pings, once per opening.
//
// This build has neither the in-app browser nor the full-screen canvas: a landing page goes to
// the system browser (the user leaves the application, and the delegate hears so first), and a
// request for a full-screen page is logged and dropped. Mail and text-message links are parsed
// (addresses percent-decoded and split at commas) and handed to the system as links.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

class ADNDelegateManager;
class ADNObjectPrivate;
class ADNWebView;

struct ADNMessageDraft {
    std::vector<std::string> recipients;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::optional<std::string> subject;
    std::optional<std::string> body;
};

class ADNOpener {
public:
    ADNDelegateManager* delegateManager = nullptr; // not owned
    ADNObjectPrivate* adController = nullptr;      // not owned
    ADNWebView* webView = nullptr;                 // not owned
    std::string referringURL;
    bool didOpenAnotherApplication = false;

    void didOpen();
    void openApp(const std::string& url);
    void openBrowserToURL(const std::string& url, int orientation);
    void openWebApp(const std::string& urlOrHtml, int orientation);
    void openEmailComposer(const std::string& url);
    void openSmsComposer(const std::string& url);
    // An "open" message of the ad's own page, after a user's tap.
    void openNotification(const platform::Dictionary& parameters);

    static ADNMessageDraft mailDraft(const std::string& url);
    static ADNMessageDraft smsDraft(const std::string& url);
};
