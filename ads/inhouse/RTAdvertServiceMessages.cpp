// The message check: the service's gates, the state kept between checks, the message itself.

#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/RTAdvertService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "sharing/json/JXJSONCategories.h"

#include <cstdint>

namespace advertservice {

namespace {

// The defaults serve the first check and an unreadable file alike. An id of "-1" stands for no
// message handed over yet, and the date becomes the start from which days of use are counted, once
// the caller saves the state.
platform::Dictionary getMessageDictionary() {
    std::string path = RTAdvertService::getLastMessagePath();
    if (platform::FileManager::fileExists(path)) {
        auto stored = platform::readPropertyListFile(path);
        if (stored && stored->isDictionary())
            return stored->asDictionary();
        platform::log("RTAdvertService: the message state is unreadable and starts again: " +
                      (stored ? std::string("not a dictionary") : stored.error().message));
    }
    return platform::Dictionary{{"id_ad", "-1"},
                                {"min_runs", "0"},
                                {"current_version", RTAdvertService::getAppVersion()},
                                {"min_days_of_use", platform::now()}};
}

// Replaced whole, never deleted first, so a crash keeps the old state or the new one.
void saveLastMessage(const platform::Dictionary& state) {
    auto saved = platform::writePropertyListFile(RTAdvertService::getLastMessagePath(),
                                                 platform::Value(state), platform::PropertyListFormat::Xml);
    if (!saved)
        platform::log("RTAdvertService: cannot save the message state: " + saved.error().message);
}

// The first element of a reply that is a non-empty array of dictionaries.
std::optional<platform::Value> firstEntry(const std::string& body) {
    platform::Value reply = JSONValue(body);
    // The order of these tests matters: front() may be called only once the array is known not to
    // be empty.
    if (!reply.isArray() || reply.asArray().empty() || !reply.asArray().front().isDictionary())
        return std::nullopt;
    return reply.asArray().front();
}

} // namespace

// Asks for the published id first and fetches the message itself only when that id is new and both
// gates pass. Each early return leaves check.message unset, which markHandedOver() relies on.
MessageCheck checkNewMessages() {
    MessageCheck check;
    std::string query = RTAdvertService::commonQuery(false) +
                        "&onlyid=1&universal_id=" + percentEscape(RTAdvertService::getInstallationId());
    if (auto userId = RTAdvertService::getUserId())
        query += "&id_user=" + percentEscape(*userId);
    auto idReply = fetchText(query);
    if (!idReply) {
        platform::log("RTAdvertService: message check failed: " + idReply.error().message);
        return check;
    }
    auto published = firstEntry(*idReply);
    if (!published)
        return check;
    std::string publishedId = textForm(published->find("id_ad"));
    // A reference, so the changes below travel back to the caller in check.state for
    // markHandedOver() to save again.
    platform::Dictionary& state = check.state;
    state = getMessageDictionary();

    if (std::string userId = textForm(published->find("id_user")); !userId.empty())
        RTAdvertService::storeUserId(userId);

    const platform::Value* runsValue = state.count("min_runs") ? &state.at("min_runs") : nullptr;
    int runs = leadingInteger(textForm(runsValue));
    // The count stops at the largest value rather than overflow.
    runs = runs < INT32_MAX ? runs + 1 : runs;
    // Kept as text, like the default "0". It is saved before the gates, so a check that ends at
    // one of them still counts as a run.
    state["min_runs"] = std::to_string(runs);
    saveLastMessage(state);

    const platform::Value* lastId = state.count("id_ad") ? &state.at("id_ad") : nullptr;
    if (publishedId == textForm(lastId))
        return check;
    // The keys mean different things on each side: the reply holds the thresholds, while the
    // stored state holds the run count and the date of the first check.
    int minDays = leadingInteger(textForm(published->find("min_days_of_use")));
    int minRuns = leadingInteger(textForm(published->find("min_runs")));
    // With a threshold of 3 and a fresh state, the checks count 1 and 2 and stop here; the third
    // goes on.
    if (runs < minRuns)
        return check;
    platform::Date firstCheck = platform::now();
    if (auto it = state.find("min_days_of_use"); it != state.end() && it->second.isDate())
        firstCheck = it->second.asDate();
    // Seconds to fractional days: 129600 seconds give 1.5, which passes a threshold of 1 but not
    // of 2. Without a stored date the difference is about zero.
    double daysOfUse =
        (platform::now().timeIntervalSinceReferenceDate() - firstCheck.timeIntervalSinceReferenceDate()) /
        86400.0;
    if (daysOfUse < minDays)
        return check;

    auto messageReply = fetchText(RTAdvertService::commonQuery(false));
    if (!messageReply) {
        platform::log("RTAdvertService: message fetch failed: " + messageReply.error().message);
        return check;
    }
    auto entry = firstEntry(*messageReply);
    if (!entry)
        return check;
    RTMessageObject message;
    message.messageHeader = textForm(entry->find("title"));
    message.messageText = textForm(entry->find("text"));
    message.okText = textForm(entry->find("yesbuttontext"));
    message.okUrl = RTAdvertService::serviceLink(textForm(entry->find("yesbuttonlink")));
    message.cancelText = textForm(entry->find("nobuttontext"));

    check.message = std::move(message);
    // The id comes from the first reply, the one the next check compares against.
    check.publishedId = std::move(publishedId);
    return check;
}

void markHandedOver(MessageCheck& check) {
    if (!check.message)
        return;
    // Only now does the id count as seen; until this is saved, later checks can offer the same
    // message again. The run count and first date are not reset, so they carry on for the next
    // message.
    check.state["id_ad"] = check.publishedId;
    saveLastMessage(check.state);
}

} // namespace advertservice
