/*
 * Holds the notifier's process-wide state and prepares what a crash will need before one happens.
 * The start records the settings, sets up the watch that leads to posting, builds the signal
 * notice's path and the two archived blocks, and then installs the handlers. Later environment
 * changes archive the dictionary again and publish a new block through an atomic pointer, so it
 * can be read without a lock. Methods here take the state's lock while a caller on the same thread
 * already holds it, so that lock must be recursive.
 */
#include "diagnostics/crash/CRNotifier.h"

#include "diagnostics/crash/BlockAlertView.h"
#include "diagnostics/crash/CRNoticeArchive.h"
#include "diagnostics/crash/CRNotifierDelegate.h"
#include "diagnostics/crash/CRNotifierState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/URL.h"

#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fstream>
#include <unistd.h>

namespace crnotifier {

// Allocated once and never deleted, so the state stays usable while static objects are destroyed
// at exit and other threads may still run.
State& state() {
    static auto* s = new State();
    return *s;
}

// Never deleted either. The start calls this before it installs the handlers, so the allocation is
// done by the time a signal arrives.
HandlerCache& handlerCache() {
    static auto* cache = new HandlerCache();
    return *cache;
}

// The bytes are in place before the release store, so a reader that loads the pointer with acquire
// sees a complete block. Older blocks stay in state().blocks, since a handler may still be writing
// one; the price is one kept block per change. The caller must hold the state's lock, which guards
// that list.
void publish(std::atomic<const Block*>& slot, std::vector<uint8_t> bytes) {
    auto block = std::make_unique<Block>();
    block->bytes = std::move(bytes);
    slot.store(block.get(), std::memory_order_release);
    state().blocks.push_back(std::move(block));
}

} // namespace crnotifier

using crnotifier::handlerCache;
using crnotifier::state;

namespace {

// A setting of another type than string counts as missing.
std::optional<std::string> infoString(const char* key) {
    const platform::Value* value = platform::Bundle::main().objectForInfoDictionaryKey(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

// The machine identifiers of the platform's devices and the names people know them by.
struct ModelName {
    const char* machine;
    const char* name;
};
constexpr ModelName kModelNames[] = {
    {"iPhone1,1", "iPhone"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4 (GSM)"},
    {"iPhone3,3", "iPhone 4 (CDMA)"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPad1,1", "iPad"},
    {"iPad2,1", "iPad 2 (WiFi)"},
    {"iPad2,2", "iPad 2 (GSM)"},
    {"iPad2,3", "iPad 2 (CDMA)"},
    {"iPod1,1", "iPod Touch"},
    {"iPod2,1", "iPod Touch (2nd generation)"},
    {"iPod3,1", "iPod Touch (3rd generation)"},
    {"iPod4,1", "iPod Touch (4th generation)"},
};

// readNotice looks these keys up again when the notice is read. The executable's name matters
// most: it decides which stack frame becomes the action, and without it there is none.
platform::Dictionary userDataDictionary(const std::string& environmentName) {
    platform::Dictionary userData{{CRNotifier::kEnvironmentName, environmentName}};
    if (auto version = infoString("CFBundleVersion"))
        userData[CRNotifier::kBundleVersion] = *version;
    if (auto executable = infoString("CFBundleExecutable"))
        userData[CRNotifier::kExecutable] = *executable;
    return userData;
}

} // namespace

// With both settings the result is like "1.2 (345)"; with one it is that one alone, and with
// neither it is nullopt.
std::optional<std::string> CRNotifier::applicationVersion() {
    static const std::optional<std::string> version = [] {
        auto shortVersion = infoString("CFBundleShortVersionString");
        auto bundleVersion = infoString("CFBundleVersion");
        if (shortVersion && bundleVersion)
            return std::optional<std::string>(*shortVersion + " (" + *bundleVersion + ")");
        return bundleVersion ? bundleVersion : shortVersion;
    }();
    return version;
}

// The first key that holds a string wins, from the display name down to the identifier; with none
// the name is empty.
std::string CRNotifier::applicationName() {
    static const std::string name = [] {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName", "CFBundleIdentifier"})
            if (auto value = infoString(key))
                return *value;
        return std::string();
    }();
    return name;
}

std::string CRNotifier::platformNameForMachine(const std::string& machine) {
    for (const auto& entry : kModelNames)
        if (machine == entry.machine)
            return entry.name;
    return machine;
}

std::string CRNotifier::platformName() {
    static const std::string name = platformNameForMachine(platform::Device::current().model);
    return name;
}

std::string CRNotifier::operatingSystemVersion() {
    static const std::string version = "Version " + platform::Device::current().systemVersion;
    return version;
}

void CRNotifier::startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                         bool useSSL, CRNotifierDelegate* delegate) {
    startNotifierWithAPIKey(apiKey, environmentName, useSSL, delegate, true, true, true);
}

// The first call decides: later ones return at once, whatever their arguments, until reset(). A
// blank key and a blank environment name switch off different halves, posting and the writing of
// new notices.
void CRNotifier::startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                         bool useSSL, CRNotifierDelegate* delegate,
                                         bool installExceptionHandler, bool installSignalHandler,
                                         bool displayUserPrompt) {
    auto& s = state();
    std::lock_guard lock(s.lock);
    if (!s.startPending)
        return;
    s.startPending = false;
    s.started = Started{apiKey,           environmentName,         useSSL,
                        delegate,         installExceptionHandler, installSignalHandler,
                        displayUserPrompt};
    platform::UserDefaults::standard().registerDefaults({{kAlwaysSendKey, false}});
    // Must exist before the entries are added further down, as addEnvironmentEntriesFromDictionary
    // drops them when there is no environment.
    s.environment = platform::Dictionary{};
    s.delegate = delegate;
    s.useSSL = useSSL;
    s.displayUserPrompt = displayUserPrompt;

    // A blank key leaves out the reachability watch but does not end the start, so crashes are
    // still written to files.
    if (!apiKey.empty()) {
        s.apiKey = apiKey;
        auto url = platform::URL::parse(postingURL());
        if (url) {
            s.reachability = std::make_unique<platform::Reachability>(url->host);
            s.reachability->startNotifier(crnotifier::reachabilityChanged);
        } else {
            // No https (or loopback) address, so no host to watch: the notices stay unposted, as
            // when the watch cannot be set up.
            platform::log("[CrashNotifier] Reachability could not be configired. No notices will be posted.");
        }
    } else {
        platform::log("[CrashNotifier] The API key must not be blank. No notices will be posted.");
    }
    // Returning here leaves the handlers uninstalled, while a watch set up above keeps running, so
    // notices of earlier runs can still be posted.
    if (environmentName.empty()) {
        platform::log(
            "[CrashNotifier] The environment name must not be blank. No new notices will be logged");
        return;
    }

    // The name is chosen now because making one allocates, which a signal handler must not do.
    // Building the path also creates the notices folder, so the handler need only open the file.
    const std::string signalPath = pathForNewNoticeWithName(platform::Uuid::newUuidString());
    std::snprintf(handlerCache().noticePath, sizeof handlerCache().noticePath, "%s", signalPath.c_str());
    auto userData = crnotice::archiveDictionary(userDataDictionary(environmentName));
    if (userData)
        crnotifier::publish(handlerCache().userData, std::move(*userData));
    else
        platform::log("[CrashNotifier] " + userData.error().message);

    platform::Dictionary environment{{kPlatform, platformName()},
                                     {kOperatingSystem, operatingSystemVersion()}};
    if (auto version = applicationVersion())
        environment[kApplicationVersion] = *version;
    // This also archives the environment and publishes its block, so both blocks have been
    // prepared before a handler can run.
    addEnvironmentEntriesFromDictionary(environment);

    // The first call of backtrace() may load a library, which a signal handler must not do.
    void* warmUp[1];
    (void)backtrace(warmUp, 1);
    // The handlers go in last: from here on a crash may come at any moment and needs the path and
    // blocks made above.
    if (installExceptionHandler)
        crnotifier::installExceptionHandler();
    if (installSignalHandler)
        crnotifier::installSignalHandlers();
    platform::log(std::string("[CrashNotifier] Notifier ") + kNotifierVersion + " ready to catch errors");
    platform::log("[CrashNotifier] Environment \"" + environmentName + "\"");
}

const std::optional<CRNotifier::Started>& CRNotifier::started() {
    return state().started;
}

std::optional<std::string> CRNotifier::APIKey() {
    std::lock_guard lock(state().lock);
    return state().apiKey;
}

CRNotifierDelegate* CRNotifier::delegate() {
    std::lock_guard lock(state().lock);
    return state().delegate;
}

// Existing keys are replaced. The whole environment is archived again at the end of each call, so
// adding several entries at once costs one archive where setting them one by one costs one each.
void CRNotifier::addEnvironmentEntriesFromDictionary(const platform::Dictionary& entries) {
    std::lock_guard lock(state().lock);
    // Before the start there is no environment to add to: the start makes it.
    if (state().environment)
        for (const auto& [key, value] : entries)
            (*state().environment)[key] = value;
    cacheUserDataDictionary();
}

void CRNotifier::setEnvironmentValue(const platform::Value& value, const std::string& key) {
    addEnvironmentEntriesFromDictionary({{key, value}});
}

// Returns a copy, so the result stays valid after the lock is released and the environment
// changes. Before the start it is nullopt, the same as for an unknown key.
std::optional<platform::Value> CRNotifier::environmentValueForKey(const std::string& key) {
    std::lock_guard lock(state().lock);
    if (!state().environment)
        return std::nullopt;
    auto found = state().environment->find(key);
    if (found == state().environment->end())
        return std::nullopt;
    return found->second;
}

void CRNotifier::removeEnvironmentValueForKey(const std::string& key) {
    removeEnvironmentValuesForKeys({key});
}

// Keys that are not there are ignored, and the block is prepared again once, after the last
// removal.
void CRNotifier::removeEnvironmentValuesForKeys(const std::vector<std::string>& keys) {
    std::lock_guard lock(state().lock);
    if (state().environment)
        for (const auto& key : keys)
            state().environment->erase(key);
    cacheUserDataDictionary();
}

// Called after each change to the environment, since the handler sees the archived block and not
// the dictionary. With no environment, or when archiving fails, the pointer is set to null, so a
// crash does not report values that no longer hold.
void CRNotifier::cacheUserDataDictionary() {
    std::lock_guard lock(state().lock);
    if (!state().environment) {
        handlerCache().environment.store(nullptr, std::memory_order_release);
        return;
    }
    auto bytes = crnotice::archiveDictionary(*state().environment);
    if (!bytes) {
        platform::log("[CrashNotifier] " + bytes.error().message);
        handlerCache().environment.store(nullptr, std::memory_order_release);
        return;
    }
    crnotifier::publish(handlerCache().environment, std::move(*bytes));
}

std::string CRNotifier::pathForNoticesDirectory() {
    // Found and made again at each call, not once for the process: a folder removed while the
    // process runs (by the user, another program, a clean-up) is made again for the next notice,
    // where a folder made once would lose every later exception notice (lost data). The signal
    // handler's path is prepared at the start, as it must be.
    std::string library = platform::Home::library();
    // Without a library folder the notices go straight into the temporary folder, with no
    // subfolder of their own.
    std::string folder =
        library.empty() ? platform::Home::tmp() : platform::appendingPathComponent(library, "Crash Notices");
    if (!platform::FileManager::isDirectory(folder))
        (void)platform::FileManager::createDirectory(folder);
    return folder;
}

// The name "ABC" gives ".../Crash Notices/ABC.crashnotice". The extension is what
// pathsForAllNotices and CRNotice's reader go by, so a file without it would not be found or read.
std::string CRNotifier::pathForNewNoticeWithName(const std::string& name) {
    return platform::appendingPathExtension(platform::appendingPathComponent(pathForNoticesDirectory(), name),
                                            kNoticeExtension);
}

// A folder that cannot be listed gives an empty list, the same as one without notices. The
// extension test matters above all in the temporary folder, which other files share.
std::vector<std::string> CRNotifier::pathsForAllNotices() {
    const std::string folder = pathForNoticesDirectory();
    auto names = platform::FileManager::contentsOfDirectory(folder);
    std::vector<std::string> paths;
    if (!names)
        return paths;
    for (const auto& name : *names)
        if (platform::pathExtension(name) == kNoticeExtension)
            paths.push_back(platform::appendingPathComponent(folder, name));
    return paths;
}

void CRNotifier::reset() {
    auto& s = state();
    std::lock_guard lock(s.lock);
    // Comes first, so that no handler is installed while the path and blocks it relies on are
    // being cleared.
    crnotifier::uninstallHandlers();
    s.startPending = true;
    s.started.reset();
    s.apiKey.reset();
    s.delegate = nullptr;
    s.useSSL = false;
    s.displayUserPrompt = true;
    s.environment.reset();
    s.reachability.reset();
    s.postingChecked = false;
    s.alert.reset();
    // An empty path and null blocks are the state before a start. The published blocks themselves
    // stay in state().blocks, and the names and versions computed once per process are kept too.
    handlerCache().noticePath[0] = '\0';
    handlerCache().userData.store(nullptr);
    handlerCache().environment.store(nullptr);
    handlerCache().handlingThread = 0;
}
