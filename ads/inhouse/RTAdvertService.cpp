/*
 * Runs the advert checks and purchase reports on worker threads and brings their results back to
 * registered delegates on the main thread. A check or a purchase report registers its delegate
 * first, and every report asks again whether the delegate is still registered before calling it.
 * The same class builds the service's query addresses, keeps the user and installation ids in the
 * user defaults, and reads the stored adverts from the caches folder, which it first fills from a
 * copy inside the bundle. The workers and the delegate set are shared by the whole process, so the
 * worker helpers here also serve launch reports.
 */
#include "ads/inhouse/RTAdvertService.h"

#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertServiceUtils.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/Reachability.h"
#include "platform/web/URLResolution.h"
#include "sharing/json/JXJSONCategories.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace {

// Both ids live in the user defaults under these keys. With another key string the ids stored so
// far are no longer found, and the installation gets a new one.
constexpr const char* kUserIdKey = "RTAdvertServiceUserIdKey";
constexpr const char* kInstallationIdKey = "RTAdvertServiceInstallationIdKey";

// Main thread only. Never destroyed, so delegates that outlive main() can still leave it.
std::set<RTAdvertServiceDelegate*>& delegates() {
    static auto* set = new std::set<RTAdvertServiceDelegate*>();
    return *set;
}

// Counts message checks and advert checks together, before their worker starts, so a check whose
// thread could not be created is counted too.
std::atomic<int> g_checksStarted{0};

// Each job runs on a thread of its own, joined soon after the job ends, so finished jobs leave
// nothing behind. Leaving the application cancels the exchanges still under way and waits a
// bounded time for their workers, then joins them: a silent service must not hold the exit for its
// time-outs. Never destroyed, as the exit joins the workers after static destructors have run.
class Workers {
public:
    // Starts the job on a new thread and returns at once. If the system gives no thread, the job
    // is dropped with a log line and nobody is called back.
    void start(std::function<void()> job) {
        {
            // Two threads starting their first job together must register one termination
            // observer, not two. The lock ends before the group starts the job, as the job takes
            // the same mutex in waitWhileHeld.
            std::lock_guard lock(m_mutex);
            if (!m_terminateObserver)
                watchTermination();
        }
        try {
            m_group.start([this, job = std::move(job)] {
                waitWhileHeld();
                // Set on the worker before the job and cleared after it, so the exchanges the job
                // makes can be cancelled through the group.
                advertrequest::setCancelFlag(platform::WorkerGroup::cancelFlag());
                job();
                advertrequest::setCancelFlag(nullptr);
            });
        } catch (const std::system_error& error) {
            platform::log(std::string("RTAdvertService: cannot start a worker: ") + error.what());
        }
    }
    void waitAll() {
        // Waits without a limit, in rounds of one second: false means that work is still running
        // at the end of a round. A job that does not end keeps the caller here.
        while (!m_group.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
        }
    }
    bool waitAll(double seconds) { return m_group.waitUntil(after(seconds)); }
    // Cancels what runs now (later jobs run as usual) and waits at most `seconds` for it to end.
    bool cancelAll(double seconds) { return m_group.cancelAll(after(seconds)); }
    int running() { return m_group.running(); }
    // Holds back jobs that have not begun yet; one already past waitWhileHeld goes on. All waiting
    // workers are woken, and each tests m_held again, so a wake-up while still held does no harm.
    void hold(bool held) {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_released.notify_all();
    }

private:
    void waitWhileHeld() {
        std::unique_lock lock(m_mutex);
        // The condition is tested under the mutex that hold() takes to change it, so a release
        // between the test and the sleep is not missed.
        m_released.wait(lock, [this] { return !m_held; });
    }
    // Turns a span into a moment on the steady clock, which a change of the wall clock does not
    // move. The cast is needed because fractional seconds do not convert to whole ticks by
    // themselves: 0.25 becomes 250 milliseconds.
    static std::chrono::steady_clock::time_point after(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }
    // Called with m_mutex held and no observer set yet. The handler may keep `this` because the
    // one Workers object is never destroyed.
    void watchTermination() {
        m_terminateObserver = std::make_unique<platform::ObserverToken>(
            platform::NotificationCenter::defaultCenter().addObserver(
                this, platform::ApplicationNotifications::kWillTerminate,
                // Leaving waits for the moment every client's workers share, not a span of its own.
                [this](auto&) { m_group.cancelAll(platform::WorkerGroup::exitDeadline()); }));
    }

    // Guards m_held and m_terminateObserver. The group is used without it.
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::unique_ptr<platform::ObserverToken> m_terminateObserver;
    // Joined when the process exits.
    platform::WorkerGroup m_group;
};

Workers& workers() {
    static auto* w = new Workers();
    return *w;
}

// Compares the pointer without following it, so it can be asked about a delegate that has removed
// itself and is gone. Null is not a member. Main thread only, like the set.
bool isMember(RTAdvertServiceDelegate* delegate) {
    return delegate && delegates().count(delegate) > 0;
}

// The message counts as handed over once its delegate has been told, not when the report is
// queued: a report that never ran (the application ended first, or the delegate left) leaves the
// message to be offered again.
void reportMessage(RTAdvertServiceDelegate* requester, advertservice::MessageCheck check) {
    platform::RunLoop::performOnMain([requester, check = std::move(check)]() mutable {
        if (!isMember(requester))
            return;
        // The delegate gets a pointer into the check this closure owns, or null when there is no
        // message. It ends with the closure, so what the delegate wants to keep must be copied
        // during the call.
        requester->didFinishRequestingMessageObject(check.message ? &*check.message : nullptr);
        advertservice::markHandedOver(check);
    });
}

// A failure concerns the requester alone, while new adverts are announced to every registered
// delegate. With a null requester a failure is told to nobody.
void reportAdverts(RTAdvertServiceDelegate* requester, advertservice::AdvertOutcome outcome) {
    platform::RunLoop::performOnMain([requester, outcome = std::move(outcome)] {
        if (!outcome.downloaded) {
            if (isMember(requester))
                requester->didFailedDownloadNewAdvertsWithError(outcome.error);
            return;
        }
        // A delegate may remove another while being told; each is asked again before its call.
        std::vector<RTAdvertServiceDelegate*> snapshot(delegates().begin(), delegates().end());
        // A delegate added during these calls is not in the snapshot and does not hear of this
        // download.
        for (auto* d : snapshot)
            if (isMember(d))
                d->didDownloadedNewAdverts();
    });
}

} // namespace

namespace advertservice {

void startWorker(std::function<void()> job) {
    workers().start(std::move(job));
}

void startLaunchReport(std::function<void()> job) {
    // Offline, the phone's exchange fails at once and is not tried again: nothing to start.
    if (platform::Reachability::isNetworkReachable())
        startWorker(std::move(job));
}

// Blocks the calling thread until the reply or the time-out, so it belongs on a worker. An error
// means the exchange itself failed; a 404 with a body is returned as text like a 200.
platform::Expected<std::string> fetchText(const std::string& url) {
    const AdvertSettings& settings = AdvertSettings::shared();
    auto reply =
        advertrequest::fetch(advertrequest::make(url, settings.requestTimeout), settings.maxReplyBytes);
    if (!reply)
        return reply.error();
    // Whatever the HTTP status, the body is the service's answer: the reply's own fields say what
    // it means.
    return std::move(reply->body);
}

// Brings a value to one text form, so callers need not care how the service typed it: the integer
// 17, the real 17.0 and the text "17" all give "17". Null, arrays and dictionaries give an empty
// text.
std::string textForm(const platform::Value* value) {
    if (!value)
        return {};
    if (value->isString())
        return value->asString();
    if (value->isInteger())
        return std::to_string(value->asInteger());
    if (value->isReal()) {
        double d = value->asReal();
        if (d == static_cast<double>(static_cast<long long>(d)) && d > -1e15 && d < 1e15)
            return std::to_string(static_cast<long long>(d));
        // Fifteen significant digits keep 0.1 as "0.1". The longest result, with sign, point and a
        // three-digit exponent, is 22 characters, so 32 bytes hold it with its ending zero.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", d);
        return buffer;
    }
    if (value->isDecimal())
        return value->asDecimal().toString();
    if (value->isBoolean())
        return value->asBoolean() ? "1" : "0";
    return {};
}

// An advert's id becomes a folder name in getAdverts, so separators and dots are refused: "ad_17"
// passes, "../17" and an empty id do not. 64 characters are still accepted, 65 are not.
bool isSafeId(const std::string& id) {
    if (id.empty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        // The cast matters: a byte above 127 can be a negative char, and passing that to isalnum
        // is undefined.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

platform::Error serviceError(int code, const char* key) {
    return platform::Error{code, platform::Bundle::main().localizedStringForKey(key)};
}

} // namespace advertservice

// Call on the main thread, as the delegate set belongs to it. The delegate is registered before
// the worker starts because reportMessage drops the result for one that is not a member; with null
// the check runs but is reported to nobody.
void RTAdvertService::checkNewAdvertsMessagesWithDelegate(RTAdvertServiceDelegate* delegate) {
    addDelegate(delegate);
    ++g_checksStarted;
    advertservice::startWorker([delegate] { reportMessage(delegate, advertservice::checkNewMessages()); });
}

// Null is allowed here: the check still runs, and a successful download is announced to the
// delegates already registered.
void RTAdvertService::checkNewAdvertsScreensWithDelegate(RTAdvertServiceDelegate* delegate) {
    if (delegate)
        addDelegate(delegate);
    ++g_checksStarted;
    advertservice::startWorker([delegate] { reportAdverts(delegate, advertservice::checkNewAdverts()); });
}

// The set does not own its delegates, so each must remove itself before it is destroyed. Adding
// one twice keeps a single entry, and one removal takes it out.
void RTAdvertService::addDelegate(RTAdvertServiceDelegate* delegate) {
    if (delegate)
        delegates().insert(delegate);
}

// Reports already queued for this delegate find it missing and skip it. Removing null or an
// unknown delegate changes nothing.
void RTAdvertService::removeDelegate(RTAdvertServiceDelegate* delegate) {
    delegates().erase(delegate);
}

// An empty stored id counts as none, so callers have one case to test.
std::optional<std::string> RTAdvertService::getUserId() {
    auto id = platform::UserDefaults::standard().stringForKey(kUserIdKey);
    if (id && id->empty())
        return std::nullopt;
    return id;
}

void RTAdvertService::storeUserId(const std::string& userId) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(kUserIdKey, userId);
    if (auto saved = defaults.synchronize(); !saved)
        platform::log("RTAdvertService: cannot keep the user id: " + saved.error().message);
}

std::string RTAdvertService::getInstallationId() {
    static std::mutex mutex;
    // Workers and the main thread may ask at the same time. Without the lock two first calls could
    // each make an id, and the one returned first would be overwritten.
    std::lock_guard lock(mutex);
    auto& defaults = platform::UserDefaults::standard();
    // A stored id that fails the test is treated as missing and replaced by a new one.
    if (auto id = defaults.stringForKey(kInstallationIdKey); id && advertservice::isSafeId(*id))
        return *id;
    // The hyphens go and letters become lower case, so "1B4E-28BA" would turn into "1b4e28ba". The
    // result passes isSafeId on the next call.
    std::string id;
    for (char c : platform::Uuid::newUuidString())
        if (c != '-')
            id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    defaults.setString(kInstallationIdKey, id);
    if (auto saved = defaults.synchronize(); !saved)
        platform::log("RTAdvertService: cannot keep the installation id: " + saved.error().message);
    // Returned even when saving failed, in which case a later launch may make a different id.
    return id;
}

// The result also names the picture folder that getAdverts reads, so these texts must match the
// folder names in the cache and in the bundle's copy. The iPhone 4 is asked for first because it
// would otherwise count as a plain "iPhone".
std::string RTAdvertService::getDeviceIdenty() {
    if (RTAdvertServiceUtils::isIphone4())
        return "iPhone4";
    return RTAdvertServiceUtils::isIpad() ? "iPad" : "iPhone";
}

// The user's first preferred language wins; the locale's own code is used when the list or its
// first entry is empty.
std::string RTAdvertService::getLanguage() {
    auto languages = platform::Locale::preferredLanguages();
    if (!languages.empty() && !languages.front().empty())
        return languages.front();
    return platform::Locale::current().languageCode;
}

std::string RTAdvertService::getCountry() {
    return platform::Locale::current().countryCode;
}

std::string RTAdvertService::getAppId() {
    return platform::Bundle::main().bundleIdentifier();
}

std::string RTAdvertService::getAppVersion() {
    const platform::Value* version = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    return version && version->isString() ? version->asString() : std::string();
}

std::string RTAdvertService::dataDirectory() {
    return platform::Home::caches();
}
// The system may empty the caches folder. checkAdvertsCopied then finds no folder here and copies
// the bundle's adverts again.
std::string RTAdvertService::getAdvertPath() {
    return platform::appendingPathComponent(platform::Home::caches(), "rtadvert");
}
std::string RTAdvertService::getLastAdvertPath() {
    return platform::appendingPathComponent(getAdvertPath(), "rtadvert.plist");
}
// This folder and the next lie under Documents and are not read for adverts; removeOldAdverts
// deletes them.
std::string RTAdvertService::getOldAdvertPath() {
    return platform::appendingPathComponent(platform::Home::documents(), "rtadvert");
}
std::string RTAdvertService::getVeryOldAdvertPath() {
    return platform::appendingPathComponent(platform::Home::documents(), "advert");
}
std::string RTAdvertService::getLastMessagePath() {
    return platform::appendingPathComponent(platform::Home::caches(), "rtadvertservicemessagedictionary");
}

// A missing folder is the normal case and is not logged. Failing to remove one does not stop the
// other, and the next call tries again.
void RTAdvertService::removeOldAdverts() {
    for (const std::string& old : {getOldAdvertPath(), getVeryOldAdvertPath()})
        if (platform::FileManager::fileExists(old))
            if (auto removed = platform::FileManager::removeItem(old); !removed)
                platform::log("RTAdvertService: cannot remove " + old + ": " + removed.error().message);
}

void RTAdvertService::checkAdvertsCopied() {
    removeOldAdverts();
    std::string target = getAdvertPath();
    // An existing folder is kept whatever it holds, so downloaded adverts are not overwritten by
    // the bundle's.
    if (platform::FileManager::fileExists(target))
        return;
    std::string seed = platform::appendingPathComponent(platform::Bundle::main().bundlePath(), "rtadvert");
    if (!platform::FileManager::isDirectory(seed))
        return;
    // Copied file by file through the file layer beside the target, then moved into place.
    std::string partial = target + ".seed";
    // Left by a copy that was interrupted; its files must not mix with the new ones.
    if (platform::FileManager::fileExists(partial))
        (void)platform::FileManager::removeItem(partial);
    auto copied = platform::FileManager::createDirectory(partial);
    // When the folder could not be made, its error is carried into `below`, so the test that
    // follows keeps `copied` failed and the loop does not run.
    auto below = copied ? platform::FileManager::subpathsOfDirectory(seed)
                        : platform::Expected<std::vector<std::string>>(copied.error());
    if (!below)
        copied = below.error();
    // The subpaths are relative, so the same one is appended to both roots. The first failure ends
    // the loop and its error stays in `copied` for the log.
    for (size_t i = 0; copied && i < below->size(); ++i) {
        const std::string from = platform::appendingPathComponent(seed, (*below)[i]);
        const std::string to = platform::appendingPathComponent(partial, (*below)[i]);
        if (platform::FileManager::isDirectory(from)) {
            copied = platform::FileManager::createDirectory(to);
        } else if (auto bytes = platform::readFile(from)) {
            copied = platform::writeCacheFileAtomically(
                to, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        } else {
            copied = bytes.error();
        }
    }
    // The move comes last, so the target appears only after every file has been copied. An
    // interruption before it leaves just the ".seed" folder, and the next call starts over.
    if (copied)
        copied = platform::FileManager::moveItem(partial, target);
    if (!copied) {
        platform::log("RTAdvertService: cannot copy the seed adverts: " + copied.error().message);
        if (platform::FileManager::fileExists(partial))
            (void)platform::FileManager::removeItem(partial);
    }
}

// The result ends without "&", so a caller adding fields must put one first, as is done here for
// ad_type.
std::string RTAdvertService::commonQuery(bool advertForm) {
    std::string query = AdvertSettings::shared().serviceAddress + "/json/?" +
                        formEncode({{"lang", getLanguage()},
                                    {"country", getCountry()},
                                    {"device", RTAdvertServiceUtils::platformString()},
                                    {"application", getAppId()},
                                    {"version", getAppVersion()}});
    if (advertForm)
        query += "&ad_type=3";
    return query;
}

std::string RTAdvertService::serviceLink(const std::string& link) {
    if (link.empty())
        return {};
    // The slash after the address makes a relative link go below it: "buy/5" becomes the address
    // followed by "/buy/5". Without it, resolution would replace the last part of an address that
    // has a path. An absolute link keeps its own host.
    std::string url = platform::resolveURL(AdvertSettings::shared().serviceAddress + "/", link);
    std::string scheme = platform::urlScheme(url);
    return scheme == "http" || scheme == "https" ? url : std::string();
}

// Reads the disk at every call. The bundle's copy is put in place first, so a first launch can
// already show adverts; a missing or unreadable list gives an empty result, not an error.
std::vector<RTAdvertObject> RTAdvertService::getAdverts() {
    checkAdvertsCopied();
    advertservice::removeLeftScratchFolders();
    std::vector<RTAdvertObject> adverts;
    std::string file = getLastAdvertPath();
    if (!platform::FileManager::fileExists(file))
        return adverts;
    auto block = platform::readPropertyListFile(file);
    if (!block) {
        platform::log("RTAdvertService: cannot read the stored adverts: " + block.error().message);
        return adverts;
    }
    const platform::Value* list = block->find("adverts");
    if (!list || !list->isArray())
        return adverts;
    std::string folder = platform::appendingPathComponent(getAdvertPath(), getDeviceIdenty());
    std::string suffix = RTAdvertServiceUtils::isIphone4() ? "@2x.png" : ".png";
    for (const platform::Value& entry : list->asArray()) {
        // The id may be stored as a number or a text. An unusable one drops its own entry, and the
        // rest are still read.
        std::string id = advertservice::textForm(entry.find("id_ad"));
        if (!advertservice::isSafeId(id))
            continue; // never a path outside the cache
        RTAdvertObject advert;
        advert.advertId = id;
        advert.advertHeader = advertservice::textForm(entry.find("title"));
        advert.advertText = advertservice::textForm(entry.find("text"));
        advert.buyUrl = serviceLink(advertservice::textForm(entry.find("yesbuttonlink")));
        std::string pictures = platform::appendingPathComponent(folder, id);
        advert.iconImage = platform::appendingPathComponent(pictures, "icon" + suffix);
        std::string landscape = platform::appendingPathComponent(pictures, "landscape" + suffix);
        std::string portrait = platform::appendingPathComponent(pictures, "portrait" + suffix);
        if (platform::FileManager::fileExists(landscape))
            advert.landscapeImage = landscape;
        if (platform::FileManager::fileExists(portrait))
            advert.portraitImage = portrait;
        adverts.push_back(std::move(advert));
    }
    return adverts;
}

// The delegate hears of a failed report; success is silent. When the user id, product, price or
// currency is missing, nothing is sent and the delegate is not called either.
void RTAdvertService::sendPurchaseWithId(const std::string& productId, const std::string& price,
                                         const platform::Locale& priceLocale,
                                         RTAdvertServiceDelegate* delegate) {
    addDelegate(delegate);
    const std::string currency = priceLocale.currencyCode();
    auto userId = getUserId();
    if (!userId || productId.empty() || price.empty() || currency.empty())
        return;
    const std::string path = AdvertSettings::shared().serviceAddress + "/purchase/json/?";
    const std::string rest = formEncode({{"id_inapp", productId}, {"price", price}, {"currency", currency}});
    std::string url = path + formEncode({{"id_user", *userId}}) + "&" + rest;
    // The report's address goes to the log without the user id the service gave: an identifier
    // of the user has no place in a log anyone with the device can read.
    std::string logged = path + "id_user=(hidden)&" + rest;
    // The texts are captured by value, because the caller's references may be gone when the worker
    // runs.
    advertservice::startWorker([url, logged, delegate] {
        platform::log("pathUrl: " + logged);
        auto body = advertservice::fetchText(url);
        // Stays false unless the reply has the form [{"result":"ok"}]. A failed exchange, another
        // shape, an empty array or "OK" in capitals all count as failure.
        bool ok = false;
        if (body) {
            platform::Value reply = JSONValue(*body);
            if (reply.isArray() && !reply.asArray().empty())
                ok = advertservice::textForm(reply.asArray().front().find("result")) == "ok";
        }
        // Membership can be asked on the main thread only, and the delegate may have left while
        // the report was under way.
        if (!ok)
            platform::RunLoop::performOnMain([delegate] {
                if (isMember(delegate))
                    delegate->didFailPurchasing();
            });
    });
}

// The jobs have ended when this returns, but reports they queued for the main thread may still be
// waiting there, so delegates need not have been told yet.
void RTAdvertService::waitForWorkers() {
    workers().waitAll();
}

// False means that some worker was still running when the limit passed.
bool RTAdvertService::waitForWorkers(double realSecondsLimit) {
    return workers().waitAll(realSecondsLimit);
}

// While held, started jobs count as running but wait before their first step, so waiting for them
// without a limit would not return.
void RTAdvertService::holdWorkers(bool held) {
    workers().hold(held);
}

bool RTAdvertService::cancelWorkers(double seconds) {
    return workers().cancelAll(seconds);
}

int RTAdvertService::workersRunning() {
    return workers().running();
}

int RTAdvertService::checksStarted() {
    return g_checksStarted.load();
}

// The order matters: held jobs must be released first or the wait would not end, and the jobs must
// be over before the delegates and the count are cleared. Reports still queued then find no
// delegate and call nobody.
void RTAdvertService::reset() {
    holdWorkers(false);
    waitForWorkers();
    delegates().clear();
    g_checksStarted = 0;
}
