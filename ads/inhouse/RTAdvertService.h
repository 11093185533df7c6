#pragma once

// Client of the maker's advert and message service. Each request runs on a worker thread of its
// own; its outcome reaches the delegates on the main run loop, never under the advert lock:
//
//   RTAdvertService::checkNewAdvertsMessagesWithDelegate(this);  // -> didFinishRequestingMessageObject
//   RTAdvertService::checkNewAdvertsScreensWithDelegate(this);   // -> didDownloadedNewAdverts or
//                                                                 //    didFailedDownloadNewAdvertsWithError
//   auto adverts = RTAdvertService::getAdverts();                // the block stored in Caches
//
// A request's outcome goes to the delegate that started it (while it is still registered); a new
// advert block on disk is told to every registered delegate. A delegate removes itself with
// removeDelegate() before it goes away. The set is used on the main thread only.

#include "ads/inhouse/RTAdvertObject.h"
#include "ads/inhouse/RTAdvertServiceDelegate.h"
#include "platform/foundation/Locale.h"

#include <optional>
#include <string>
#include <vector>

class RTAdvertService {
public:
    // Service errors of advert checks.
    static constexpr int kErrorNoAdverts = 13;
    static constexpr int kErrorNoNewAdverts = 14;
    static constexpr int kErrorAdvertId = 15;

    static void checkNewAdvertsMessagesWithDelegate(RTAdvertServiceDelegate* delegate);
    static void checkNewAdvertsScreensWithDelegate(RTAdvertServiceDelegate* delegate);
    static void checkAndDisplayNewMessage();
    // The full-screen advert screen over the key window's root controller, when there are adverts.
    static void showAdverts();
    // The price is the exact decimal text ("0.99"); its currency is the price locale's, sent as its
    // ISO 4217 code. A locale whose currency is not known sends nothing, like a missing one.
    static void sendPurchaseWithId(const std::string& productId, const std::string& price,
                                   const platform::Locale& priceLocale, RTAdvertServiceDelegate* delegate);
    static std::vector<RTAdvertObject> getAdverts();
    static void addDelegate(RTAdvertServiceDelegate* delegate);
    static void removeDelegate(RTAdvertServiceDelegate* delegate);

    // The id the service gave this user, when it has given one.
    static std::optional<std::string> getUserId();
    static void storeUserId(const std::string& userId);
    // A random id made once per installation, sent where the service asks for a device id:
    // no hardware address leaves the device.
    static std::string getInstallationId();
    static std::string getDeviceIdenty();
    static std::string getLanguage();
    static std::string getCountry();
    // The bundle's "CFBundleIdentifier" and "CFBundleVersion" ("" when the bundle has none).
    static std::string getAppId();
    static std::string getAppVersion();

    static std::string dataDirectory();
    static std::string getAdvertPath();
    static std::string getLastAdvertPath();
    static std::string getOldAdvertPath();
    static std::string getVeryOldAdvertPath();
    static std::string getLastMessagePath();
    static void checkAdvertsCopied();
    static void removeOldAdverts();

    // The query every request starts from; the advert form adds "&ad_type=3".
    static std::string commonQuery(bool advertForm);
    // An absolute http(s) link for a link the service sent (relative ones are on the service), or
    // empty for anything else.
    static std::string serviceLink(const std::string& link);

    // Waits until every worker started so far has ended (their reports may still be queued on
    // the main run loop).
    static void waitForWorkers();
    // The same, for at most that many real seconds; whether they all ended.
    static bool waitForWorkers(double realSecondsLimit);
    // Cancels the exchanges of every running worker and waits at most `seconds` for the workers
    // to end; whether they all did. The application's termination does this with the default
    // bound, and the process's exit joins every worker (platform::WorkerGroup::finishAll).
    static bool cancelWorkers(double seconds = 2.0);
    // Workers whose job has not ended yet; a worker's thread is joined soon after its job ends.
    static int workersRunning();
    // Tests: while held, a started worker waits before its job begins, as a new thread on a busy
    // machine may; the job runs once the hold ends. Never wait for held workers.
    static void holdWorkers(bool held);
    static int checksStarted();
    // Forgets the delegates and the count; ends a hold and waits for running workers first.
    static void reset();
};
