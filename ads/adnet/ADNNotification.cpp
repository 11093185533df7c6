/*
 * Turns message URLs into named notifications, posts them on the SDK's own centre, and builds the
 * script call that answers a page. notificationFromURL decides by scheme and, for adnet, by host;
 * an unrecognised URL yields nothing, and then nothing is posted. The sender's address travels as
 * the notification's object, so an observer can tell which page spoke.
 */
#include "ads/adnet/ADNNotification.h"

#include "ads/adnet/ADNMacros.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "platform/foundation/Format.h"

#include <memory>

bool ADNNotification::isGMSGNotificationURL(const ADNURL& url) {
    return url.scheme == "gmsg";
}

bool ADNNotification::isAdNetNotificationURL(const ADNURL& url) {
    return url.scheme == "adnet";
}

bool ADNNotification::isNotificationURL(const ADNURL& url) {
    return isGMSGNotificationURL(url) || isAdNetNotificationURL(url);
}

std::optional<ADNNotification> ADNNotification::notificationFromURL(const ADNURL& url) {
    std::optional<std::string_view> query;
    if (url.hasQuery)
        query = url.query;
    if (isGMSGNotificationURL(url)) {
        ADNNotification message;
        // The path brings its leading slash, so "/close" gives "close". An empty path is handled
        // apart because substr(1) on it would throw.
        message.name = url.path.empty() ? std::string() : url.path.substr(1);
        message.parameters = ADNNetworkUtilities::dictionaryFromQueryString(query);
        return message;
    }
    if (!isAdNetNotificationURL(url))
        return std::nullopt;
    platform::Dictionary decoded = ADNNetworkUtilities::dictionaryFromQueryString(query);
    ADNNotification message;
    if (url.host == "launch") {
        message.name = "open";
        message.parameters["a"] = "browser";
        // Keys arrive lower-cased from dictionaryFromQueryString, so "URL=X" is found here as
        // well. Without a target the message is still "open", just with no "u".
        if (auto target = decoded.find("url"); target != decoded.end())
            message.parameters["u"] = target->second;
    } else if (url.host == "closecanvas") {
        message.name = "close";
    } else if (url.host == "log") {
        message.name = "log";
        message.parameters = std::move(decoded);
    } else {
        return std::nullopt;
    }
    return message;
}

std::string ADNNotification::description() const {
    return platform::format("%@<0x%lx>: name:%@ parameters:%@", "ADNNotification",
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), name,
                            platform::Value(parameters));
}

ADNNotificationCenter& ADNNotificationCenter::defaultCenter() {
    static ADNNotificationCenter* center = new ADNNotificationCenter; // lives for the process
    return *center;
}

void ADNNotificationCenter::postNotificationFromURL(const ADNURL& url, const void* object) {
    auto message = ADNNotification::notificationFromURL(url);
    if (message)
        m_center.post(platform::NotificationName(message->name), object, message->parameters);
}

void ADNNotificationCenter::postNotificationFromURL(const ADNURL& url, const void* object, double delay) {
    // The URL is copied into the delayed call, so the caller's may be gone by then. The object is
    // kept as a bare address, which keeps nothing alive.
    m_later.performAfterDelay(delay, [this, url, object] { postNotificationFromURL(url, object); });
}

std::string ADNNotificationCenter::scriptForMessage(const std::string& name,
                                                    const std::optional<platform::Dictionary>& userInfo) {
    // The name goes in as a JSON string, so no text can end the call early.
    std::string quotedName = ADNMacros::jsonifyFragment(name);
    // No info means a call with one argument; an empty dictionary still passes a second one.
    if (!userInfo)
        return platform::format("%@(%@);", "AFMA_ReceiveMessage", quotedName);
    return platform::format("%@(%@, %@);", "AFMA_ReceiveMessage", quotedName,
                            ADNMacros::jsonForScript(platform::Value(*userInfo)));
}

std::string ADNNotificationCenter::postJSNotification(const std::string& name,
                                                      const std::optional<platform::Dictionary>& userInfo,
                                                      ADNScriptTarget& webView) {
    return webView.stringByEvaluatingJavaScriptFromString(scriptForMessage(name, userInfo));
}
