#pragma once

// What the advert service tells its delegates, on the main thread; every call is optional.

#include "ads/RTMessageObject.h"
#include "platform/foundation/Expected.h"

class RTAdvertServiceDelegate {
public:
    virtual ~RTAdvertServiceDelegate() = default;
    // The message, or null when there is none.
    virtual void didFinishRequestingMessageObject(const RTMessageObject*) {}
    virtual void didFailedDownloadNewAdvertsWithError(const platform::Error&) {}
};
