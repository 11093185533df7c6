#pragma once

// The maker's advert and message service. checkNewAdvertsMessagesWithDelegate adds the delegate
// to the service's set and fetches new messages; the answer reaches every delegate on the main
// run loop. A delegate that goes away first removes itself.
//
// For now no request leaves the device: each check is counted and answered on the main run loop
// with a failure, as an unreachable service would be.

#include <set>

class RTAdvertServiceDelegate;

class RTAdvertService {
public:
    static void checkNewAdvertsMessagesWithDelegate(RTAdvertServiceDelegate* delegate);
    static void removeDelegate(RTAdvertServiceDelegate* delegate);
    static int checksStarted();
    static void reset();
};
