#pragma once

// The screen-sized root of the view tree (320x480 points). Its root view controller's view
// fills it; making the window key and visible makes that controller appear. Views presented
// modally are shown on top of the root's view.

#include "platform/ui/View.h"

#include <vector>

namespace platform {

class ViewController;

class Window : public View {
public:
    static constexpr Size kScreenSize{320, 480};

    Window();
    ~Window() override;
    const char* className() const override { return "Window"; }

    // The last window made key, or null.
    static Window* keyWindow();
    // The windows that exist, oldest first.
    static const std::vector<Window*>& windows();
    void makeKeyAndVisible();
    bool isVisible() const { return m_visible; }

    ViewController* rootViewController() const { return m_root; }
    void setRootViewController(ViewController* controller);

private:
    ViewController* m_root = nullptr;
    bool m_visible = false;
};

} // namespace platform
