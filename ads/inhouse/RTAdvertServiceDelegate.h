#pragma once

// What the advert service tells its delegates, always on the main thread; every call is optional.
// The outcome of a request goes to the delegate that started it; a newly stored advert block is
// news for every delegate.

#include "ads/inhouse/RTMessageObject.h"
#include "platform/foundation/Expected.h"

class RTAdvertServiceDelegate {
public:
    virtual ~RTAdvertServiceDelegate() = default;
    virtual void didFailPurchasing() {}
    virtual void didFailedDownloadNewAdvertsWithError(const platform::Error&) {}
    virtual void didDownloadedNewAdverts() {}
    // The message, or null when there is none now.
    virtual void didFinishRequestingMessageObject(const RTMessageObject*) {}
};
