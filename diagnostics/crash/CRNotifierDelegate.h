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
    // Where the search for the visible controller starts when an exception is logged.
    virtual platform::ViewController* rootViewControllerForNotice() { return nullptr; }
    virtual void notifierDidLogException(const CRException&) {}
    virtual void notifierDidPostNotices() {}
    virtual void notifierWillPostNotices() {}
    virtual std::optional<std::string> bodyForNoticeAlert() { return std::nullopt; }
    virtual std::optional<std::string> titleForNoticeAlert() { return std::nullopt; }
    virtual void notifierDidDismissAlert() {}
    virtual void notifierWillDisplayAlert() {}
};
