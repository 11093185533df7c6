#pragma once

// The one share object: it holds the message and posts it to Twitter, Facebook or e-mail, and it
// carries the two sign-ins. The shell creates it once and hands it to every screen that shares.
//
// For now it takes the sign-in returns that the shell routes to it and keeps the requests they
// lead to; nothing is sent over the network yet.

#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Config;

class TwitMessage : public platform::MailComposeViewControllerDelegate {
public:
    explicit TwitMessage(Config& config) : config(config) {}
    ~TwitMessage() override;
    TwitMessage(const TwitMessage&) = delete;
    TwitMessage& operator=(const TwitMessage&) = delete;

    void deInit() {}

    // The message the screens share: stored by a screen, posted by the answer to its share sheet.
    void setMessage(const std::string& text) { m_message = text; }
    const std::string& getMessage() const { return m_message; }
    void updateTwitter(const std::string& text);
    void updateFacebook(const std::string& text);
    // Opens the mail composer over Config::modalHook, or tells the user the device has no mail.
    void updateEmail(const std::string& text);
    // As the delegate of every mail composer: reports a failed or saved mail, then closes it.
    void didFinishWithResult(platform::MailComposeViewController& controller,
                             platform::MailComposeResult result, const platform::Error* error) override;

    // The Twitter sign-in's return address: cuts out "oauth_token" and "oauth_verifier" and asks
    // for the access token with them.
    void storeWebToken(const std::string& url);
    // The Facebook single sign-on's return address, handed to the Facebook client.
    void storeFacebookToken(const std::string& url);

    // The value of one query parameter of a URL's text, when present.
    static std::optional<std::string> queryValue(const std::string& url, const std::string& name);

    Config& config;
    // What the sign-ins would send now: one entry per access-token request.
    struct AccessTokenRequest {
        std::string oauthToken;
        std::string oauthVerifier;
    };
    std::vector<AccessTokenRequest> pendingAccessTokenRequests;
    // The return addresses the Facebook client was handed, in order; created on first use.
    std::optional<std::vector<std::string>> facebookClientReturns;

private:
    std::string m_message;
    std::unique_ptr<platform::MailComposeViewController> m_composer;
    std::unique_ptr<platform::AlertView> m_alert;
};
