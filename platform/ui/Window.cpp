/*
 * Keeps the list of existing windows and the key window, and tells the root controller when its
 * screen comes and goes. Appearance callbacks are sent only once the window is visible; a root set
 * earlier gets them from makeKeyAndVisible.
 */
#include "platform/ui/Window.h"

#include "platform/ui/ViewController.h"

#include <algorithm>

namespace platform {

namespace {
Window* g_keyWindow = nullptr;

std::vector<Window*>& allWindows() {
    static std::vector<Window*> windows;
    return windows;
}
} // namespace

Window::Window() : View({{0, 0}, kScreenSize}) {
    setBackgroundColor(Color::blackColor());
    allWindows().push_back(this);
}

Window::~Window() {
    // The key window is a bare pointer and would dangle otherwise.
    if (g_keyWindow == this)
        g_keyWindow = nullptr;
    std::erase(allWindows(), this);
}

Window* Window::keyWindow() {
    return g_keyWindow;
}

const std::vector<Window*>& Window::windows() {
    return allWindows();
}

void Window::makeKeyAndVisible() {
    g_keyWindow = this;
    // A repeated call only makes the window key again, without a second round of callbacks.
    if (m_visible)
        return;
    m_visible = true;
    if (m_root) {
        m_root->sendWillAppear(false);
        m_root->sendDidAppear(false);
    }
}

void Window::setRootViewController(ViewController* controller) {
    if (controller == m_root)
        return;
    if (m_root) {
        if (m_visible)
            m_root->sendWillDisappear(false);
        if (View* old = m_root->viewIfLoaded())
            old->removeFromSuperview();
        if (m_visible)
            m_root->sendDidDisappear(false);
    }
    m_root = controller;
    if (!m_root)
        return;
    View& view = m_root->view();
    view.setFrame(bounds());
    if (m_visible)
        m_root->sendWillAppear(false);
    // Index 0 puts the root behind views already in the window, such as a modal screen's.
    insertHostedSubview(view, 0);
    if (m_visible)
        m_root->sendDidAppear(false);
}

} // namespace platform
