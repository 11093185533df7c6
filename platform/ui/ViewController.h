#pragma once

// Manages one screen: its view (loaded on first use), its titles for the navigation and tab
// bars, and the appear and disappear callbacks.
//
// Order of callbacks when one screen replaces another (push, pop, modal presentation and
// dismissal, tab selection): the old one's viewWillDisappear, the new one's viewWillAppear, the
// views are swapped, the old one's viewDidDisappear, the new one's viewDidAppear. Containers
// (navigation and tab bar controllers) pass their own callbacks on to the screen they show.
// Callbacks come only for screens in a visible window. Transitions complete at once.
//
// Containers do not own the controllers they show: whoever created a controller keeps it.

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarItem.h"

#include <memory>
#include <string>

namespace platform {

class NavigationController;
class TabBarController;
class View;

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view first when needed (loadView, then viewDidLoad).
    View& view();
    View* viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::unique_ptr<View> view);
    // A view that someone else owns (an interface file's root view kept by its owner); null
    // drops the view.
    void setHostedView(View* view);

    const std::string& title() const { return m_navigationItem.title; }
    void setTitle(const std::string& title) { m_navigationItem.title = title; }
    NavigationItem& navigationItem() { return m_navigationItem; }
    TabBarItem& tabBarItem() { return m_tabBarItem; }

    ViewController* parentViewController() const { return m_parent; }
    void setParentViewController(ViewController* parent) { m_parent = parent; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation: the presented screen covers the window until dismissed. Presenting
    // on a screen that already shows one presents on top of that one.
    void presentModalViewController(ViewController& controller, bool animated);
    // On the presenter, or on the presented screen itself.
    void dismissModalViewControllerAnimated(bool animated);
    ViewController* modalViewController() const { return m_modal; }
    ViewController* presentingViewController() const { return m_presenter; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // Memory runs short: a screen out of every window lets its own view go and builds it anew on
    // next use; viewDidUnload follows, where the screen lets go of what pointed into that view.
    // Screens that hear the warning themselves pass it on here.
    virtual void didReceiveMemoryWarning();
    virtual void viewDidUnload() {}
    // Portrait (1) only, as every screen of the application.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }

    // Between viewWillAppear and viewDidDisappear.
    bool isOnScreen() const { return m_onScreen; }

    // The appearance calls as containers and windows make them; they keep isOnScreen right.
    void sendWillAppear(bool animated);
    void sendDidAppear(bool animated);
    void sendWillDisappear(bool animated);
    void sendDidDisappear(bool animated);

    Responder* nextResponder() const override;
    // A container's screen on show, to which the appearance callbacks are passed on.
    virtual ViewController* childOnShow() const { return nullptr; }
    // The container's screen on show has a view again after going without one (its interface
    // unloaded while away, then loaded anew): the container puts it in place.
    virtual void childViewDidReturn(ViewController& /*child*/) {}
    // The view's destructor tells its controller.
    void viewWasDestroyed(View& view);

private:
    View* m_view = nullptr;
    std::unique_ptr<View> m_ownedView;
    NavigationItem m_navigationItem;
    TabBarItem m_tabBarItem;
    ViewController* m_parent = nullptr;
    ViewController* m_modal = nullptr;
    ViewController* m_presenter = nullptr;
    bool m_onScreen = false;
};

} // namespace platform
