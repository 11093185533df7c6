#pragma once

// What the crash notifier may ask or tell its delegate. Every call is optional (the defaults do
// nothing and give no value) and happens on the main thread.

#include <optional>
#include <string>

namespace platform {
class ViewController;
}
struct CRException;

class CRNotifierDelegate {
public:
    virtual ~CRNotifierDelegate() = default;
    // Where the search for the visible controller starts when an exception is logged. Null, the
    // default, counts as not implemented: the search starts at the key window's root controller. A
    // C++ delegate cannot be asked whether it implements an operation, so a delegate that gives null
    // cannot ask for no controller at all.
    virtual platform::ViewController* rootViewControllerForNotice() { return nullptr; }
    virtual void notifierDidLogException(const CRException&) {}
    virtual void notifierDidPostNotices() {}
    virtual void notifierWillPostNotices() {}
    virtual std::optional<std::string> bodyForNoticeAlert() { return std::nullopt; }
    virtual std::optional<std::string> titleForNoticeAlert() { return std::nullopt; }
    virtual void notifierDidDismissAlert() {}
    virtual void notifierWillDisplayAlert() {}
};
