#pragma once

// Pieces shared by the advert service's jobs (not for its callers).

#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/RTAdvertObject.h"
#include "ads/inhouse/RTMessageObject.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/LeadingInteger.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class RTAdvertServiceDelegate;

namespace advertservice {

// A GET of the service returning its body, whatever its HTTP status; only a request that got no
// reply is a failure.
platform::Expected<std::string> fetchText(const std::string& url);
// The text form of a reply value: strings as they are, numbers in decimal, anything else "".
std::string textForm(const platform::Value* value);
using platform::leadingInteger;
// ids that become folder names: letters, digits, '-' and '_', 1 to 64 of them.
bool isSafeId(const std::string& id);
platform::Error serviceError(int code, const char* key);

// A message check's outcome. A message counts as handed over only once its delivery on the main
// thread has run: markHandedOver() then records its id, so a message whose delivery never ran (the
// application ended first) is offered again.
struct MessageCheck {
    std::optional<RTMessageObject> message;
    std::string publishedId;
    platform::Dictionary state; // the message state as the check left it
};
MessageCheck checkNewMessages();
void markHandedOver(MessageCheck& check);

// One advert of a block reply, checked: a safe id, its texts, and the picture links it names
// (empty when it names none).
struct AdvertEntry {
    std::string id, title, text, link;
    std::string icon, landscape, portrait;
};
struct AdvertBlock {
    std::string blockId;
    std::vector<AdvertEntry> adverts; // in the service's order, at most the cap
    // The error of the first faulty advert, which ends the list: the download fetches the
    // pictures of the adverts before it, one advert at a time, and then fails with it.
    std::optional<platform::Error> entryError;
};
// Reads a block reply; the errors are the service errors the check reports.
platform::Expected<AdvertBlock> parseAdvertBlock(const std::string& body, size_t maxAdverts);

struct AdvertOutcome {
    bool downloaded = false;
    platform::Error error;
};
AdvertOutcome checkNewAdverts();
// Removes the scratch folders of earlier checks, unless a check is under way (main thread).
void removeLeftScratchFolders();
// Tests: the next new block's last step, putting its list in place once its pictures have been
// swapped in, fails with this error.
void failNextBlockPlacement(std::error_code error);

// Runs a job on a new worker thread.
void startWorker(std::function<void()> job);
// A launch's own report (the install tracker, the download ping) on a worker, or nothing when the
// device has no network at this moment. The launch decides, not the worker: a worker may get to
// its exchange only after the network has come on (a script's first "network on"), and must not
// send then what an offline launch never sends.
void startLaunchReport(std::function<void()> job);

} // namespace advertservice
