#include "diagnostics/analytics/UsageAdStateCallbacks.h"

#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageHTTPEater.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

class SavedCallbacks final : public platform::Coding {
public:
    explicit SavedCallbacks(std::vector<UsageAdStateCallbacks::Entry> list) : entries(std::move(list)) {}
    explicit SavedCallbacks(platform::KeyedUnarchiver& coder) {
        platform::Value value = coder.decodeValue("callbacks");
        if (!value.isArray())
            return;
        for (const auto& item : value.asArray()) {
            if (!item.isDictionary())
                continue;
            const auto& fields = item.asDictionary();
            auto url = fields.find("url");
            auto attempts = fields.find("attempts");
            if (url != fields.end() && url->second.isString())
                entries.push_back(
                    {url->second.asString(), attempts != fields.end() && attempts->second.isInteger()
                                                 ? int32_t(attempts->second.asInteger())
                                                 : 0});
        }
    }
    std::string className() const override { return "UsageAdStateCallbacks"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        platform::Array list;
        for (const auto& entry : entries)
            list.emplace_back(
                platform::Dictionary{{"url", entry.url}, {"attempts", int64_t(entry.attempts)}});
        coder.encodeValue("callbacks", platform::Value(std::move(list)));
    }
    std::vector<UsageAdStateCallbacks::Entry> entries;
};

struct Saved {
    std::mutex mutex;
    std::optional<std::vector<UsageAdStateCallbacks::Entry>> list;
};

Saved& saved() {
    static auto* s = new Saved();
    return *s;
}

std::string filePath() {
    return UsageSession::adStateCallbacksFilePath();
}

// Caller holds the mutex.
std::vector<UsageAdStateCallbacks::Entry>& loaded() {
    Saved& s = saved();
    if (s.list)
        return *s.list;
    static std::once_flag registered;
    std::call_once(registered,
                   [] { platform::KeyedUnarchiver::registerClass<SavedCallbacks>("UsageAdStateCallbacks"); });
    s.list.emplace();
    const std::string path = filePath();
    if (platform::FileManager::fileExists(path)) {
        if (auto read = platform::unarchiveObjectWithFile<SavedCallbacks>(path)) {
            *s.list = (*read)->entries;
        } else {
            UsageUtil::debugLog("main: Caught Error " + std::to_string(read.error().code) + ": " +
                                read.error().message);
            (void)platform::FileManager::removeItem(path);
        }
    }
    return *s.list;
}

// Caller holds the mutex. A failed write is logged whatever the debug switch: it is never silent.
void store() {
    if (auto written = platform::archiveRootObjectToFile(SavedCallbacks(loaded()), filePath()); !written) {
        platform::log("UsageAnalytics: could not keep the ad-state callbacks: " + written.error().message);
        return;
    }
    UsageUtil::addSkipBackupAttributeToItemAtURL(filePath());
}

void removeFirst(std::vector<UsageAdStateCallbacks::Entry>& list, const UsageAdStateCallbacks::Entry& entry) {
    if (auto found = std::find(list.begin(), list.end(), entry); found != list.end())
        list.erase(found);
}

} // namespace

// The service's own host only, not any http(s) host that is not local: whether a host name is local
// is known only once it resolves, and it may resolve to this machine or the user's own network.
bool UsageAdStateCallbacks::isAllowed(const std::string& url) {
    auto target = platform::URL::parse(url);
    auto service = platform::URL::parse(UsageAnalytics::serverURL());
    return target && service && target->isHTTP() && target->host == service->host;
}

namespace {

enum class Attempt { sent, notSent, cancelled };

// One try. A failure keeps a copy with the raised count; a cancelled send keeps nothing, for its
// caller knows whether the entry is saved already.
Attempt attempt(const UsageAdStateCallbacks::Entry& entry) {
    if (!UsageAdStateCallbacks::isAllowed(entry.url)) {
        UsageUtil::debugLog("Usage: ad state callback to a foreign address dropped [" + entry.url + "]");
        return Attempt::notSent;
    }
    const UsageHTTPResponse answer =
        UsageHTTPEater::get(entry.url, {}, platform::answercap::kAdStateCallback);
    if (UsageUtil::isDebugLogEnabled())
        UsageUtil::debugLog("Usage: HTTP Response for ad state notification [" + answer.description() + "]");
    if (answer.isSuccess()) {
        UsageUtil::debugLog("Usage: sent ad state completed to server at url[" + entry.url + "]");
        return Attempt::sent;
    }
    if (answer.error && answer.error->code == platform::urlerror::kCancelled)
        return Attempt::cancelled;
    UsageUtil::debugLog("Usage: could not send ad state completed to server for url [" + entry.url + "]");
    UsageAdStateCallbacks::Entry retry = entry;
    ++retry.attempts;
    if (retry.attempts >= UsageAdStateCallbacks::kMaximumAttempts) {
        UsageUtil::debugLog("Exceeded number of attempts for callback[" + entry.url + "]");
        return Attempt::notSent;
    }
    UsageAdStateCallbacks::addToSavedAdStateCallbacks(retry);
    return Attempt::notSent;
}

} // namespace

bool UsageAdStateCallbacks::sendAdStateCompleted(const Entry& entry) {
    const Attempt outcome = attempt(entry);
    if (outcome == Attempt::cancelled) {
        // Leaving stopped the send before any answer: kept as it was, no try spent.
        addToSavedAdStateCallbacks(entry);
    }
    return outcome == Attempt::sent;
}

void UsageAdStateCallbacks::asyncNotifyAdStateCompleted(const std::string& url) {
    UsageAnalytics::runInBackground([url] { sendAdStateCompleted({url, 0}); });
}

void UsageAdStateCallbacks::sendSavedAdStateCallbacks() {
    // Whatever goes wrong in the pass is reported; the entries not yet taken out stay for the next.
    try {
        std::vector<Entry> snapshot;
        {
            std::lock_guard lock(saved().mutex);
            snapshot = loaded();
        }
        std::vector<Entry> tried;
        for (const auto& entry : snapshot) {
            UsageUtil::debugLog("Attempting to send saved callback[" + entry.url + "]");
            // Leaving cancelled the pass: this entry and the rest stay in place, as they are. A copy
            // kept here would push originals out of a full list, and the end below would then take
            // out the copy.
            if (attempt(entry) == Attempt::cancelled)
                break;
            tried.push_back(entry);
        }
        // The tried entries leave only now, so that a process ending midway keeps the untried ones.
        // A failure has appended its own copy with the higher count; each tried entry takes out its
        // first equal one, which is the tried one itself. Taking out every equal entry instead
        // would also drop an equal callback that failed for the first time meanwhile, and lose it.
        std::lock_guard lock(saved().mutex);
        UsageUtil::debugLog("Discarded Items count[" + std::to_string(tried.size()) + "]");
        for (const auto& entry : tried)
            removeFirst(loaded(), entry);
        store();
    } catch (...) {
        UsageUtil::handleException(std::current_exception());
    }
}

void UsageAdStateCallbacks::removeAdStateCallbackIfExists(const Entry& entry) {
    std::lock_guard lock(saved().mutex);
    std::erase(loaded(), entry);
    store();
}

std::vector<UsageAdStateCallbacks::Entry> UsageAdStateCallbacks::savedAdStateCallbacks() {
    std::lock_guard lock(saved().mutex);
    return loaded();
}

void UsageAdStateCallbacks::setSavedAdStateCallbacks(const std::vector<Entry>& list) {
    std::lock_guard lock(saved().mutex);
    loaded() = list;
    store();
}

void UsageAdStateCallbacks::addToSavedAdStateCallbacks(const Entry& entry) {
    UsageUtil::debugLog("Usage: Add ad state callback [" + entry.url + "] to saved callbacks");
    std::lock_guard lock(saved().mutex);
    auto& list = loaded();
    list.push_back(entry);
    list = removeOldAdStateCallbacksIfNecessary(std::move(list));
    store();
}

std::vector<UsageAdStateCallbacks::Entry>
UsageAdStateCallbacks::removeOldAdStateCallbacksIfNecessary(std::vector<Entry> list) {
    if (list.size() > kMaximumSaved) {
        const size_t excess = list.size() - kMaximumSaved;
        UsageUtil::debugLog("Usage: Max ad states allowed[" + std::to_string(kMaximumSaved) + "] exceeded");
        UsageUtil::debugLog("Usage: Removing [" + std::to_string(excess) +
                            "] callbacks from saved callbacks");
        list.erase(list.begin(), list.begin() + long(excess));
    }
    return list;
}

void UsageAdStateCallbacks::reset() {
    std::lock_guard lock(saved().mutex);
    saved().list.reset();
}
