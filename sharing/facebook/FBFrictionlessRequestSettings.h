#pragma once

// The Facebook user ids that application requests may go to without a dialog. The session
// refreshes the list from "me/apprequestformerrecipients" at every sign-in and empties it when
// the session ends; a refresh reply that arrives after that is ignored, so a signed-out user's
// list never comes back.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/facebook/FBRequest.h"

#include <optional>
#include <string>
#include <vector>

class Facebook;

class FBFrictionlessRequestSettings : private FBRequestDelegate {
public:
    void enableWithFacebook(Facebook& facebook);
    void reloadRecipientCacheWithFacebook(Facebook& facebook);
    // None empties the list; either way a refresh in flight no longer counts.
    void updateRecipientCacheWithRecipients(const std::vector<std::string>* recipients);
    bool isFrictionlessEnabledForRecipient(const std::string& fbid) const;
    bool isFrictionlessEnabledForRecipients(const std::vector<std::string>& fbids) const;
    // Ids as strings or numbers (a number stands for its decimal text); an item of another kind
    // is the caller's error.
    platform::Expected<bool> isFrictionlessEnabledForRecipients(const platform::Array& fbids) const;
    // The decimal text of a number id, the text of a string id; none for anything else.
    static std::optional<std::string> idText(const platform::Value& id);

    bool enabled() const { return m_enabled; }
    const std::vector<std::string>& allowedRecipients() const { return m_allowedRecipients; }
    FBRequest* activeRequest() const { return m_activeRequest; }

private:
    void didLoad(FBRequest& request, const platform::Value& result) override;
    void didFailWithError(FBRequest& request, const platform::Error& error) override;

    std::vector<std::string> m_allowedRecipients;
    FBRequest* m_activeRequest = nullptr;
    bool m_enabled = false;
};
