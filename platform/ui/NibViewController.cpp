/*
 * Takes a screen's view from an interface file, and falls back to the base class's view when the
 * file does not load or holds no view.
 */
#include "platform/ui/NibViewController.h"

#include "platform/ui/OutletBinder.h"

namespace platform {

NibViewController::~NibViewController() {
    // The view belongs to the loaded file, which goes with this object.
    setHostedView(nullptr);
}

void NibViewController::loadView() {
    auto loaded = InterfaceLoader::load(m_nibName, *this);
    if (!loaded) {
        ViewController::loadView();
        return;
    }
    // Kept in a member because the file's objects, root included, must outlive this call.
    m_nib = std::move(*loaded);
    View* root = m_nibView;
    if (!root && !m_nib->views.empty())
        root = m_nib->views.front().get();
    if (!root) {
        ViewController::loadView();
        return;
    }
    setHostedView(root);
}

void NibViewController::bindOutlets(OutletBinder& binder) {
    binder.outlet("view", m_nibView);
    bindNibOutlets(binder);
}

} // namespace platform
