#include "platform/ui/ViewController.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <vector>

namespace platform {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // A screen that goes while still on a stack or among the tabs leaves them, so that its
    // container never points at it.
    if (auto* navigation = dynamic_cast<NavigationController*>(m_parent))
        navigation->forgetViewController(*this);
    else if (auto* tabs = dynamic_cast<TabBarController*>(m_parent))
        tabs->forgetViewController(*this);
    if (m_modal)
        m_modal->m_presenter = nullptr;
    if (m_presenter)
        m_presenter->m_modal = nullptr;
    if (m_view)
        m_view->setViewController(nullptr);
    if (m_view && !m_ownedView)
        m_view->removeFromSuperview();
    if (m_ownedView)
        m_ownedView->removeFromSuperview();
}

View& ViewController::view() {
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_unique<View>(Rect{{0, 0}, Window::kScreenSize}));
        viewDidLoad();
    }
    return *m_view;
}

void ViewController::loadView() {
    auto view = std::make_unique<View>(Rect{{0, 0}, Window::kScreenSize});
    view->setBackgroundColor(Color::whiteColor());
    setView(std::move(view));
}

void ViewController::setView(std::unique_ptr<View> view) {
    View* raw = view.get();
    setHostedView(raw);
    m_ownedView = std::move(view);
}

void ViewController::setHostedView(View* view) {
    if (view == m_view)
        return;
    // The old view leaves the screen; the new one takes its place there.
    View* parent = m_view ? m_view->superview() : nullptr;
    Rect frame = m_view ? m_view->frame() : Rect{};
    if (m_view) {
        m_view->setViewController(nullptr);
        m_view->removeFromSuperview();
    }
    m_ownedView.reset();
    m_view = view;
    if (!m_view)
        return;
    m_view->setViewController(this);
    if (parent) {
        m_view->setFrame(frame);
        parent->addHostedSubview(*m_view);
    } else if (m_parent && m_parent->childOnShow() == this) {
        m_parent->childViewDidReturn(*this);
    }
}

void ViewController::viewWasDestroyed(View& view) {
    if (m_view == &view)
        m_view = nullptr;
}

void ViewController::didReceiveMemoryWarning() {
    // A view held by someone else (an interface file's owner) is theirs to let go.
    if (!m_ownedView || m_onScreen || m_ownedView->window())
        return;
    setHostedView(nullptr);
    viewDidUnload();
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* tabs = dynamic_cast<TabBarController*>(p))
            return tabs;
    return nullptr;
}

void ViewController::presentModalViewController(ViewController& controller, bool animated) {
    if (m_modal) {
        m_modal->presentModalViewController(controller, animated);
        return;
    }
    if (&controller == this || controller.m_presenter)
        return;
    Window* window = m_view ? m_view->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    m_modal = &controller;
    controller.m_presenter = this;
    bool visible = m_onScreen;
    if (visible)
        sendWillDisappear(animated);
    View& view = controller.view();
    if (window) {
        view.setFrame(window->bounds());
        if (visible)
            controller.sendWillAppear(animated);
        window->addHostedSubview(view);
    }
    if (visible) {
        sendDidDisappear(animated);
        controller.sendDidAppear(animated);
    }
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
    if (!m_modal) {
        if (m_presenter)
            m_presenter->dismissModalViewControllerAnimated(animated);
        return;
    }
    ViewController& modal = *m_modal;
    if (modal.m_modal)
        modal.dismissModalViewControllerAnimated(animated);
    bool visible = modal.m_onScreen;
    if (visible) {
        modal.sendWillDisappear(animated);
        sendWillAppear(animated);
    }
    if (View* view = modal.viewIfLoaded())
        view->removeFromSuperview();
    m_modal = nullptr;
    modal.m_presenter = nullptr;
    if (visible) {
        modal.sendDidDisappear(animated);
        sendDidAppear(animated);
    }
}

void ViewController::viewWillAppear(bool animated) {
    if (ViewController* child = childOnShow())
        child->sendWillAppear(animated);
}

void ViewController::viewDidAppear(bool animated) {
    if (ViewController* child = childOnShow())
        child->sendDidAppear(animated);
}

void ViewController::viewWillDisappear(bool animated) {
    if (ViewController* child = childOnShow())
        child->sendWillDisappear(animated);
}

void ViewController::viewDidDisappear(bool animated) {
    if (ViewController* child = childOnShow())
        child->sendDidDisappear(animated);
}

void ViewController::sendWillAppear(bool animated) {
    m_onScreen = true;
    view(); // a screen about to show has its view
    viewWillAppear(animated);
    // A list screen shown again lets go of the row that led away from it, as the phone's table
    // screens do; left selected, the row would stay highlighted under the user's eyes. The list
    // is the screen's view, or a view right inside it, as interface files lay out such screens.
    std::vector<View*> lists{m_view};
    lists.insert(lists.end(), m_view->subviews().begin(), m_view->subviews().end());
    for (View* view : lists)
        if (auto* table = dynamic_cast<TableView*>(view))
            if (auto selected = table->indexPathForSelectedRow())
                table->deselectRowAtIndexPath(*selected, animated);
}

void ViewController::sendDidAppear(bool animated) {
    viewDidAppear(animated);
}

void ViewController::sendWillDisappear(bool animated) {
    viewWillDisappear(animated);
    // A screen that leaves takes its editing along: a field of its own that still holds the
    // keyboard ends its edit, so the keyboard never stays up over the screen that comes next.
    if (TextField* field = Keyboard::shared().field(); field && m_view && field->isDescendantOf(*m_view))
        field->endEditing();
}

void ViewController::sendDidDisappear(bool animated) {
    m_onScreen = false;
    viewDidDisappear(animated);
}

Responder* ViewController::nextResponder() const {
    if (m_view && m_view->superview())
        return m_view->superview();
    return m_parent;
}

} // namespace platform
