#pragma once

// A stack of screens under a navigation bar. Push shows a screen on top; pop goes back. The
// delegate hears which screen is about to be shown, before the appearance callbacks.
//
// The bar (44 points) shows the top screen's title, a back button titled with the screen below
// (unless the top screen has a left item or hides it) and the top screen's right item.
//
// A screen taken off the stack goes back to the parent it had before it was pushed, so that a
// tab shown on another container's stack still belongs to its tab bar controller.

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <vector>

namespace platform {

class NavigationBar;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
public:
    static constexpr double kBarHeight = 44.0;

    NavigationController();
    explicit NavigationController(ViewController& root);
    ~NavigationController() override;

    const std::vector<ViewController*>& viewControllers() const { return m_stack; }
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    // The modal screen of the top one when there is one.
    ViewController* visibleViewController() const;

    void pushViewController(ViewController& controller, bool animated);
    ViewController* popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    void popToViewController(ViewController& controller, bool animated);
    // Takes a screen that is being destroyed off the stack, without transitions.
    void forgetViewController(ViewController& controller);

    NavigationBar& navigationBar() { return *m_bar; }
    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated);

    NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    ViewController* childOnShow() const override { return topViewController(); }
    void childViewDidReturn(ViewController&) override { layoutContent(); }

private:
    // Shows `next` in place of the current top, with the callbacks in the platform's order.
    void transition(ViewController* from, ViewController* to, bool animated);
    Rect contentFrame() const;
    void layoutContent();

    std::vector<ViewController*> m_stack;
    // The parent each screen of the stack had before it was pushed.
    std::vector<ViewController*> m_formerParents;
    NavigationBar* m_bar = nullptr;
    std::unique_ptr<NavigationBar> m_barBeforeLoad;
    NavigationControllerDelegate* m_delegate = nullptr;
};

} // namespace platform
