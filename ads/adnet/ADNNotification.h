#pragma once

// Messages from ad pages. A page sends one by navigating to a message URL, which the navigation
// delegate catches and never loads:
//
//   gmsg://<any host>/<name>?<query>            name and the query's parameters
//   adnet://launch?url=X                         "open" {"a": "browser", "u": X}
//   adnet://closecanvas                          "close"
//   adnet://log?...                              "log" with the query's parameters
//
// ADNNotificationCenter is the SDK's own centre, apart from the application's default one: a
// page chooses the names it sends, and none of them may reach the application's observers. The
// SDK answers a page by evaluating "AFMA_ReceiveMessage(name, info)" in it (postJSNotification).

#include "ads/adnet/ADNURL.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class ADNNotification {
public:
    static bool isGMSGNotificationURL(const ADNURL& url);
    static bool isAdNetNotificationURL(const ADNURL& url);
    static bool isNotificationURL(const ADNURL& url);
    static std::optional<ADNNotification> notificationFromURL(const ADNURL& url);

    std::string name;
    platform::Dictionary parameters;

    std::string description() const;
};

// Something a page's script can be given to evaluate.
class ADNScriptTarget {
public:
    virtual ~ADNScriptTarget() = default;
    virtual std::string stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;
};

class ADNNotificationCenter {
public:
    static ADNNotificationCenter& defaultCenter();

    platform::NotificationCenter& center() { return m_center; }

    void postNotificationFromURL(const ADNURL& url, const void* object);
    void postNotificationFromURL(const ADNURL& url, const void* object, double delay);
    // Drops every delayed posting not yet made (tests).
    void cancelDelayedPostings() { m_later.cancelPreviousPerformRequests(); }

    static std::string postJSNotification(const std::string& name,
                                          const std::optional<platform::Dictionary>& userInfo,
                                          ADNScriptTarget& webView);
    // The call text evaluated in the page.
    static std::string scriptForMessage(const std::string& name,
                                        const std::optional<platform::Dictionary>& userInfo);

private:
    platform::NotificationCenter m_center;
    platform::DelayedCalls m_later;
};
