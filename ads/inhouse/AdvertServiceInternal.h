#pragma once

// Pieces shared by the advert service's jobs (not for its callers).

#include "ads/inhouse/AdvertHttp.h"
#include "ads/inhouse/RTAdvertObject.h"
#include "ads/inhouse/RTMessageObject.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class RTAdvertServiceDelegate;

namespace advertservice {

// A GET of the service returning its body; a status other than 200 is a failure.
platform::Expected<std::string> fetchText(const std::string& url);
// The text form of a reply value: strings as they are, numbers in decimal, anything else "".
std::string textForm(const platform::Value* value);
// The leading decimal integer of a text (0 when there is none), clamped to 32 bits.
int leadingInteger(const std::string& text);
// ids that become folder names: letters, digits, '-' and '_', 1 to 64 of them.
bool isSafeId(const std::string& id);
platform::Error serviceError(int code, const char* key);

std::optional<RTMessageObject> checkNewMessages();

struct AdvertOutcome {
    bool downloaded = false;
    platform::Error error;
};
AdvertOutcome checkNewAdverts();

// Runs a job on a new worker thread.
void startWorker(std::function<void()> job);

} // namespace advertservice
