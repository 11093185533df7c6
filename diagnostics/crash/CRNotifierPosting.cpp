#include "diagnostics/crash/BlockAlertView.h"
#include "diagnostics/crash/CRNotice.h"
#include "diagnostics/crash/CRNotifier.h"
#include "diagnostics/crash/CRNotifierDelegate.h"
#include "diagnostics/crash/CRNotifierState.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/Reachability.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>

using crnotifier::state;

namespace {

constexpr const char* kNoticesPath = "/notifier_api/v2/notices";
constexpr double kPostTimeout = 10.0;
// A notice the service keeps turning away is dropped after this many passes, so none piles up forever.
constexpr int kMaximumTries = 5;

// The notifier's notifications name the notifier, not an object of it.
const void* notifierObject() {
    static const char tag = 0;
    return &tag;
}

bool isCancelled() {
    const std::atomic<bool>* cancelled = platform::WorkerGroup::cancelFlag();
    return cancelled && cancelled->load(std::memory_order_acquire);
}

// Runs `work` on the main thread and waits for it (at once when already there). A pass cancelled
// as the application leaves stops waiting, for the main loop may never turn again; work not begun
// by then never runs.
void onMainAndWait(const std::function<void()>& work) {
    if (platform::Thread::isMainThread()) {
        work();
        return;
    }
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        bool begun = false, done = false, abandoned = false;
    };
    auto handover = std::make_shared<Handover>();
    platform::RunLoop::performOnMain([handover, &work] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->abandoned)
                return;
            handover->begun = true;
        }
        work();
        {
            std::lock_guard lock(handover->mutex);
            handover->done = true;
        }
        handover->changed.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    while (!handover->done) {
        if (!handover->begun && isCancelled()) {
            handover->abandoned = true;
            return;
        }
        handover->changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

// Posting passes; leaving the application cancels and joins them.
platform::WorkerGroup& postingPasses() {
    static auto* passes = new platform::WorkerGroup();
    return *passes;
}

// The notifier's own resource bundle, among the application's resources.
const platform::Bundle& notifierBundle() {
    static const platform::Bundle bundle(platform::Bundle::main().pathForResource("CRNotifier", "bundle"));
    return bundle;
}

std::string promptText(const char* key) {
    return notifierBundle().localizedStringForKey(key);
}

// The thread rules are the caller's to keep; breaking one is a programming error.
void requireMainThread(bool onMain) {
    if (platform::Thread::isMainThread() != onMain)
        throw std::logic_error(onMain ? "This method must be called on the main thread"
                                      : "This method must not be called on the main thread");
}

void removeNotice(const std::string& path) {
    (void)platform::FileManager::removeItem(path);
    if (platform::FileManager::fileExists(path + ".tries"))
        (void)platform::FileManager::removeItem(path + ".tries");
}

// Counts a pass that did not deliver the notice; true when it may stay for another.
bool keepForAnotherTry(const std::string& path) {
    const std::string triesPath = path + ".tries";
    int tries = 0;
    // A notice turned away for the first time has no count yet, which is no failure to warn of (the
    // reader warns of every file it cannot open); a count that is there and cannot be read still is.
    if (platform::FileManager::fileExists(triesPath))
        if (auto data = platform::readFile(triesPath))
            tries = std::atoi(std::string(data->begin(), data->end()).c_str());
    ++tries;
    if (tries >= kMaximumTries)
        return false;
    (void)platform::writeFileAtomically(triesPath, std::to_string(tries));
    return true;
}

void startPostingPass(std::vector<std::string> paths) {
    try {
        postingPasses().start([paths = std::move(paths)] { CRNotifier::postNoticesWithPaths(paths); });
    } catch (const std::system_error& error) {
        // No thread to be had: the notices stay for a later pass.
        platform::log(std::string("[CrashNotifier] Could not start posting the notices: ") + error.what());
    }
}

void firstPostingCheck() {
    std::vector<std::string> paths = CRNotifier::pathsForAllNotices();
    if (paths.empty())
        return;
    bool prompt;
    {
        std::lock_guard lock(state().lock);
        prompt = state().displayUserPrompt;
    }
    if (platform::UserDefaults::standard().boolForKey(CRNotifier::kAlwaysSendKey) || !prompt) {
        startPostingPass(std::move(paths));
        return;
    }
    CRNotifier::showNoticeAlertForNoticesWithPaths(paths);
}

} // namespace

namespace crnotifier {

void reachabilityChanged(uint32_t flags) {
    if (!CRNotifier::isReachable(flags))
        return;
    if (state().postingChecked.exchange(true))
        return;
    firstPostingCheck();
}

} // namespace crnotifier

bool CRNotifier::isReachable(uint32_t flags) {
    using platform::Reachability;
    if (!(flags & Reachability::kReachable))
        return false;
    if (!(flags & Reachability::kConnectionRequired))
        return true;
    if (!(flags & (Reachability::kConnectionOnTraffic | Reachability::kConnectionOnDemand)))
        return false;
    return !(flags & Reachability::kInterventionRequired);
}

std::string CRNotifier::postingURL() {
    const platform::Value* setting = platform::Bundle::main().objectForInfoDictionaryKey(kAddressSetting);
    if (!setting || !setting->isString())
        return {};
    std::string address = setting->asString();
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    auto url = platform::URL::parse(address);
    // The notice carries the key and the crash: never in the clear, except to a peer on this machine.
    if (!url || !url->isSecureOrLoopback())
        return {};
    return address + kNoticesPath;
}

void CRNotifier::showNoticeAlertForNoticesWithPaths(const std::vector<std::string>& paths) {
    requireMainThread(true);
    if (paths.empty()) {
        platform::log("[CrashNotifier] No paths were provided");
        return;
    }
    CRNotifierDelegate* notifierDelegate = delegate();
    std::optional<std::string> title =
        notifierDelegate ? notifierDelegate->titleForNoticeAlert() : std::nullopt;
    std::optional<std::string> body =
        notifierDelegate ? notifierDelegate->bodyForNoticeAlert() : std::nullopt;
    if (!title)
        title = promptText("NOTICE_TITLE");
    if (!body)
        body = platform::format(promptText("NOTICE_BODY"), applicationName());

    auto alert = std::make_unique<BlockAlertView>(*title, *body);
    alert->addButtonWithTitle(promptText("ALWAYS_SEND"), [paths] {
        platform::UserDefaults::standard().setBool(kAlwaysSendKey, true);
        (void)platform::UserDefaults::standard().synchronize();
        startPostingPass(paths);
    });
    alert->addButtonWithTitle(promptText("SEND"), [paths] { startPostingPass(paths); });
    alert->addButtonWithTitle(promptText("DONT_SEND"), [paths] {
        for (const auto& path : paths)
            removeNotice(path);
    });
    alert->setWillPresentBlock([notifierDelegate] {
        if (notifierDelegate)
            notifierDelegate->notifierWillDisplayAlert();
        platform::post(note::CRNotifierWillDisplayAlert, notifierObject());
    });
    alert->setDidDismissBlock([notifierDelegate] {
        if (notifierDelegate)
            notifierDelegate->notifierDidDismissAlert();
        platform::post(note::CRNotifierDidDismissAlert, notifierObject());
        // The alert goes once its dismissal has finished running.
        platform::RunLoop::performOnMain([] { state().alert.reset(); });
    });
    alert->setCancelButtonIndex(2);
    BlockAlertView* shown = alert.get();
    state().alert = std::move(alert);
    shown->show();
}

void CRNotifier::postNoticesWithPaths(const std::vector<std::string>& paths) {
    requireMainThread(false);
    if (paths.empty())
        return;
    CRNotifierDelegate* notifierDelegate = delegate();
    auto keepPosting = std::make_shared<std::atomic<bool>>(true);
    int task = platform::Application::kInvalidBackgroundTask;
    onMainAndWait([&] {
        if (notifierDelegate)
            notifierDelegate->notifierWillPostNotices();
        platform::post(note::CRNotifierWillPostNotices, notifierObject());
        task = platform::Application::shared().beginBackgroundTask([keepPosting] { *keepPosting = false; });
    });
    const std::string url = postingURL();
    for (const auto& path : paths) {
        if (!*keepPosting || isCancelled())
            break;
        if (url.empty()) {
            platform::log("[CrashNotifier] No https address for the crash-report service; the notices stay.");
            break;
        }
        postNoticeWithContentsOfFile(path, url);
    }
    onMainAndWait([&] {
        if (task != platform::Application::kInvalidBackgroundTask)
            platform::Application::shared().endBackgroundTask(task);
        if (notifierDelegate)
            notifierDelegate->notifierDidPostNotices();
        platform::post(note::CRNotifierDidPostNotices, notifierObject());
    });
}

void CRNotifier::postNoticeWithContentsOfFile(const std::string& path, const std::string& url) {
    requireMainThread(false);
    auto notice = CRNotice::noticeWithContentsOfFile(path);
    if (!notice) {
        removeNotice(path);
        return;
    }
    platform::URLRequest request(url);
    request.method = "POST";
    request.timeoutInterval = kPostTimeout;
    // A redirect is no delivery: followed, it would turn into a GET that drops the notice, or re-post
    // the notice and its key to an address nobody checked.
    request.followRedirects = false;
    request.setValue("text/xml", "Content-Type");
    request.setBody(notice->crashXMLString());
    auto answer = platform::URLConnection::sendSynchronousRequest(
        request, platform::WorkerGroup::cancelFlag(), platform::answercap::kCrashPost,
        platform::URLConnection::OverCap::cut);
    if (!answer) {
        platform::log("[CrashNotifier] Encountered error while posting notice.");
        platform::log("[CrashNotifier] " + answer.error().message);
        return;
    }
    const int status = answer->response.statusCode;
    const bool delivered = status >= 200 && status < 300;
    // A notice the service turned away as invalid would be turned away again: it goes, and is not
    // offered at the next start. Any other answer (a redirect, a refused key that may yet be put
    // right, a failing or busy service) leaves it for a later pass, a bounded number of times.
    const bool rejected = status == 422;
    const bool dropped = !delivered && !rejected && !keepForAnotherTry(path);
    if (delivered || rejected || dropped)
        removeNotice(path);
    if (status == 200)
        platform::log("[CrashNotifier] Crash report posted");
    else if (status == 403)
        platform::log("[CrashNotifier] Please make sure that your API key is correct and that your project "
                      "supports SSL.");
    else if (status == 422)
        platform::log("[CrashNotifier] The posted notice payload is invalid.");
    else
        platform::log("[CrashNotifier] Encountered unexpected status code: " + std::to_string(status));
    if (dropped)
        platform::log("[CrashNotifier] The notice was turned away " + std::to_string(kMaximumTries) +
                      " times and is dropped unsent.");
}
