/*
 * Keeps an in-memory list of recipient ids, filled from a Graph request, and answers whether given
 * ids are on it. A reload remembers the request it started; its reply replaces the list, while a
 * direct update replaces the list and forgets that request. Replies are matched by the request's
 * address, so one from a superseded reload changes nothing.
 */
#include "sharing/facebook/FBFrictionlessRequestSettings.h"

#include "platform/foundation/Unicode.h"
#include "sharing/facebook/Facebook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

void FBFrictionlessRequestSettings::enableWithFacebook(Facebook& facebook) {
    if (m_enabled)
        return;
    m_enabled = true;
    reloadRecipientCacheWithFacebook(facebook);
}

void FBFrictionlessRequestSettings::reloadRecipientCacheWithFacebook(Facebook& facebook) {
    m_activeRequest = facebook.requestWithGraphPath("me/apprequestformerrecipients", this);
}

void FBFrictionlessRequestSettings::updateRecipientCacheWithRecipients(
    const std::vector<std::string>* recipients) {
    m_activeRequest = nullptr;
    m_allowedRecipients = recipients ? *recipients : std::vector<std::string>();
}

bool FBFrictionlessRequestSettings::isFrictionlessEnabledForRecipient(const std::string& fbid) const {
    // Only the id asked about is trimmed; the stored ids are compared as they came.
    const std::string id = platform::trimmingWhitespaceAndNewlines(fbid);
    return std::find(m_allowedRecipients.begin(), m_allowedRecipients.end(), id) != m_allowedRecipients.end();
}

bool FBFrictionlessRequestSettings::isFrictionlessEnabledForRecipients(
    const std::vector<std::string>& fbids) const {
    // An empty list of ids gives true.
    return std::all_of(fbids.begin(), fbids.end(),
                       [this](const std::string& id) { return isFrictionlessEnabledForRecipient(id); });
}

std::optional<std::string> FBFrictionlessRequestSettings::idText(const platform::Value& id) {
    if (id.isString())
        return id.asString();
    if (id.isInteger())
        return std::to_string(id.asInteger());
    if (id.isDecimal())
        return id.asDecimal().toString();
    // Below 9.0e15, under 2^53, a double holds whole numbers exactly, so the text has the id's
    // true digits: 1234.0 gives "1234", while 12.5 and NaN give none.
    if (id.isReal() && std::isfinite(id.asReal()) && id.asReal() == std::trunc(id.asReal()) &&
        std::fabs(id.asReal()) < 9.0e15)
        return std::to_string(static_cast<long long>(id.asReal()));
    return std::nullopt;
}

platform::Expected<bool>
FBFrictionlessRequestSettings::isFrictionlessEnabledForRecipients(const platform::Array& fbids) const {
    for (const platform::Value& item : fbids) {
        const auto id = idText(item);
        // A real that has no id text, such as 12.5, is still a number: it counts as not enabled,
        // not as an error.
        if (!id && !item.isReal()) {
            platform::Error error{EINVAL, "items in fbids must be NSString or NSNumber"};
            error.userInfo["invalid class"] = std::string(platform::Value::typeName(item.type()));
            return error;
        }
        // The first id not on the list ends the loop, so a wrong-kind item after it goes
        // unreported.
        if (!id || !isFrictionlessEnabledForRecipient(*id))
            return false;
    }
    return true;
}

void FBFrictionlessRequestSettings::didLoad(FBRequest& request, const platform::Value& result) {
    // Only the refresh still wanted may fill the list.
    if (&request != m_activeRequest)
        return;
    m_activeRequest = nullptr;
    std::vector<std::string> recipients;
    // A reply without a "data" array leaves the new list empty, and items without a usable
    // "recipient_id" are skipped.
    if (const platform::Value* data = result.isDictionary() ? result.find("data") : nullptr;
        data && data->isArray())
        for (const platform::Value& item : data->asArray())
            if (const platform::Value* id = item.isDictionary() ? item.find("recipient_id") : nullptr)
                if (auto text = idText(*id))
                    recipients.push_back(*text);
    m_allowedRecipients = std::move(recipients);
}

void FBFrictionlessRequestSettings::didFailWithError(FBRequest& request, const platform::Error&) {
    // A failed refresh keeps the previous list.
    if (&request == m_activeRequest)
        m_activeRequest = nullptr;
}
