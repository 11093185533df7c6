#pragma once

// The base of the SDK's full-screen screens (the canvas and the in-app browser). It presents
// itself modally over the application's controller, keeps the device awake while it is up, tells
// the delegate manager when it is presented and dismissed, and announces itself to every loader
// so that refresh timers pause. Screens can stack (a browser opened from a canvas); only the
// bottom one reports to the delegate and touches the idle timer.
//
//   auto browser = std::make_unique<ADNBrowserController>();
//   ADNViewController::present(std::move(browser), &applicationController);
//   ... relinquishScreen() (the done button, a "close" message) gives the screen back
//
// A presented screen is kept alive by the presentation until the end of the run-loop turn in
// which it gave up the screen; it takes no touches while it is being presented or given up. The
// delegate hears, in order: willPresentScreen, willDismissScreen,
// didDismissScreen (when the screen is destroyed). The first screen also hides the status bar while
// it is up (again after a return to the foreground) and shows it afterwards if it was shown.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class ADNDelegateManager;
class ADNObjectPrivate;
class ADNWebView;

// The controller's state, held in the private-object registry under the controller. Derived
// screens keep a derived record by overriding createPrivateData.
struct ADNViewControllerPrivate {
    virtual ~ADNViewControllerPrivate() = default;
    int supportedOrientations = 1;                 // 0 unset, 1 any, 2 portrait, 3 landscape
    ADNWebView* openingWebView = nullptr;          // not owned
    ADNDelegateManager* delegateManager = nullptr; // not owned: the loader's
    bool statusBarWasHidden = true;
    bool publisherIdleTimerDisabled = false;
    bool appClosing = false;
    bool interactingWithParent = false;
};

class ADNViewController : public platform::ViewController {
public:
    ADNViewController();
    ~ADNViewController() override;

    // After this long a presented screen takes touches even when no appearance came.
    static constexpr double kAppearanceDelay = 0.6;
    static int orientationFromString(const std::string& text);
    // Hands the controller to the presentation; with no presenter it is dropped with a log line.
    static void present(std::unique_ptr<ADNViewController> controller, platform::ViewController* presenter);
    // Screens the presentation keeps alive now, the first presented first.
    static size_t presentedCount();
    static ADNViewController* presentedAt(size_t index);
    // Gives up every SDK screen (the application is going away, or a test ends).
    static void relinquishAll();
    // A loader is going away: no screen may report to its delegate manager or ping for it.
    static void loaderWillGo(ADNDelegateManager* manager, ADNObjectPrivate* loader);

    int supportedOrientations() const { return privateData().supportedOrientations; }
    void setSupportedOrientations(int orientation) {
        if (orientation != 0)
            privateData().supportedOrientations = orientation;
    }
    ADNWebView* openingWebView() const { return privateData().openingWebView; }
    void setOpeningWebView(ADNWebView* webView) { privateData().openingWebView = webView; }
    ADNDelegateManager* delegateManager() const { return privateData().delegateManager; }
    void setDelegateManager(ADNDelegateManager* manager) { privateData().delegateManager = manager; }
    bool appClosing() const { return privateData().appClosing; }
    void setAppClosing(bool closing) { privateData().appClosing = closing; }

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    // The way the screen is turned (1 to 4). The application's own screens stay upright; a
    // presented SDK screen starts the way the status bar is turned and turns with the phone into
    // the orientations it supports.
    int interfaceOrientation() const { return m_interfaceOrientation; }
    // After each turn of a presented screen, with the orientation it had before.
    virtual void didRotateFromInterfaceOrientation(int /*fromOrientation*/) {}
    // The controller that presented this one (or, where none did, the one it is a child of).
    platform::ViewController* parent() const;
    bool isFirstADNViewController() const;
    bool isPresented() const { return m_presented; }

    virtual void relinquishScreen();
    virtual void forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader);
    virtual bool shouldDismissOnAppClose() { return true; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // The record's class; called once, on the first reach of the record (a constructor cannot
    // reach an override).
    virtual std::shared_ptr<ADNViewControllerPrivate> createPrivateData() const;
    ADNViewControllerPrivate& privateData() const;

    // Lays the screen's views out in the root view's bounds, which have the sides of the screen
    // as it is turned; called as the screen appears and after each turn.
    virtual void layoutForOrientation() {}

private:
    void appDidEnterForeground();
    void turnView();
    void hideStatusBar();
    void restoreStatusBar();
    void ensureStatusBarHidden();
    void deviceOrientationChanged();

    int m_interfaceOrientation = 1;
    // Whether the screen was presented over the application, for the time it has no parent (before
    // it is presented and once it is dismissed).
    bool m_wasFirst = true;
    bool m_presented = false;
    bool m_relinquished = false;
    platform::ObserverToken m_foregroundToken;
    platform::ObserverToken m_orientationToken;
    platform::DelayedCalls m_later;
};
