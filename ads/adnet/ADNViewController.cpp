#include "ads/adnet/ADNViewController.h"

#include "ads/adnet/ADNDelegateManager.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNPrivateUtilities.h"
#include "ads/adnet/ADNStatistics.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::unique_ptr<ADNViewController>>& presented() {
    static auto* holds = new std::vector<std::unique_ptr<ADNViewController>>; // lives for the process
    return *holds;
}

} // namespace

ADNViewController::ADNViewController() {
    // Systems before 4.0 have no background to come back from.
    if (ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0))
        m_foregroundToken = platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::Application::kWillEnterForeground,
            [this](const platform::Notification&) { appDidEnterForeground(); });
    m_orientationToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::DeviceOrientation::kDidChange,
        [this](const platform::Notification&) { deviceOrientationChanged(); });
}

ADNViewController::~ADNViewController() {
    m_foregroundToken = {};
    m_orientationToken = {};
    // Only a screen that was presented reports its end: a screen dropped unpresented (no
    // controller to present it from) never told the delegate it would show.
    if (auto record = ADNPrivateUtilities::privateObjectForKey<ADNViewControllerPrivate>(this)) {
        if (m_presented && isFirstADNViewController() && record->delegateManager)
            record->delegateManager->didDismissScreen();
    }
    ADNPrivateUtilities::removePrivateObjectForKey(this);
}

std::shared_ptr<ADNViewControllerPrivate> ADNViewController::createPrivateData() const {
    return std::make_shared<ADNViewControllerPrivate>();
}

ADNViewControllerPrivate& ADNViewController::privateData() const {
    auto record = ADNPrivateUtilities::privateObjectForKey<ADNViewControllerPrivate>(this);
    if (!record) {
        record = createPrivateData();
        ADNPrivateUtilities::setPrivateObject(record, this);
    }
    return *record; // the registry holds it until the controller goes
}

platform::ViewController* ADNViewController::parent() const {
    if (platform::ViewController* presenter = presentingViewController())
        return presenter;
    return parentViewController();
}

bool ADNViewController::isFirstADNViewController() const {
    if (platform::ViewController* above = parent())
        return dynamic_cast<ADNViewController*>(above) == nullptr;
    return m_wasFirst;
}

int ADNViewController::orientationFromString(const std::string& text) {
    if (text == "any")
        return 1;
    if (text == "portrait")
        return 2;
    if (text == "landscape")
        return 3;
    return 0;
}

bool ADNViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    const int supported = supportedOrientations();
    if (supported == 3)
        return orientation == 3 || orientation == 4;
    if (supported == 2)
        return orientation == 1;
    return true;
}

void ADNViewController::loadView() {
    auto view = std::make_unique<platform::View>(platform::Rect{0, 0, 320, 480});
    view->setBackgroundColor(platform::Color::blackColor());
    setView(std::move(view));
}

size_t ADNViewController::presentedCount() {
    return presented().size();
}

ADNViewController* ADNViewController::presentedAt(size_t index) {
    return index < presented().size() ? presented()[index].get() : nullptr;
}

void ADNViewController::loaderWillGo(ADNDelegateManager* manager, ADNObjectPrivate* loader) {
    for (auto& held : presented())
        held->forgetLoader(manager, loader);
}

void ADNViewController::forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate*) {
    if (delegateManager() == manager)
        setDelegateManager(nullptr);
}

void ADNViewController::relinquishAll() {
    std::vector<ADNViewController*> screens;
    for (auto& held : presented())
        screens.push_back(held.get());
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        (*it)->relinquishScreen();
}

void ADNViewController::present(std::unique_ptr<ADNViewController> controller,
                                platform::ViewController* presenter) {
    if (!controller)
        return;
    if (!presenter) {
        platform::log("<AdNet> No UIViewController supplied to the ad.  Cannot continue.");
        return;
    }
    ADNViewController& screen = *controller;
    // No touch reaches the screen while it slides in.
    screen.view().setUserInteractionEnabled(false);
    presented().push_back(std::move(controller));
    ADNNotificationCenter::defaultCenter().center().post(note::ADNViewControllerWillPresentFullScreen,
                                                         &screen);
    screen.m_presented = true;
    const int statusBar = platform::Application::shared().statusBarOrientation();
    if (platform::DeviceOrientation::isInterfaceOrientation(statusBar) &&
        screen.shouldAutorotateToInterfaceOrientation(statusBar))
        screen.m_interfaceOrientation = statusBar;
    // The platform presents on top of what the presenter already shows; that one is the parent.
    platform::ViewController* above = presenter;
    while (above->modalViewController())
        above = above->modalViewController();
    if (dynamic_cast<ADNViewController*>(above)) {
        screen.m_wasFirst = false;
        screen.privateData().interactingWithParent = false;
        presenter->presentModalViewController(screen, true);
        return;
    }
    screen.m_wasFirst = true;
    ADNViewControllerPrivate& record = screen.privateData();
    record.interactingWithParent = true;
    if (record.delegateManager)
        record.delegateManager->willPresentScreen();
    screen.hideStatusBar();
    auto& application = platform::Application::shared();
    record.publisherIdleTimerDisabled = application.isIdleTimerDisabled();
    application.setIdleTimerDisabled(true);
    presenter->presentModalViewController(screen, true);
    // A presenter that is not on screen sends no appearance; the screen must still take touches.
    screen.m_later.performAfterDelay(kAppearanceDelay, [&screen] { screen.viewDidAppear(true); });
}

void ADNViewController::relinquishScreen() {
    // Once, and only for a screen that is up: a second close (the done button and a page's
    // "close" in one turn) would tell the delegate twice that the screen goes, put the idle timer
    // back over a later screen's setting and announce the end of the full screen twice.
    if (m_relinquished || !m_presented)
        return;
    m_relinquished = true;
    // Nor while it slides out.
    view().setUserInteractionEnabled(false);
    ADNViewControllerPrivate& record = privateData();
    if (isFirstADNViewController()) {
        record.interactingWithParent = true;
        if (record.delegateManager)
            record.delegateManager->willDismissScreen();
        restoreStatusBar();
        platform::Application::shared().setIdleTimerDisabled(record.publisherIdleTimerDisabled);
    } else {
        record.interactingWithParent = false;
    }
    if (platform::ViewController* above = parent())
        above->dismissModalViewControllerAnimated(true);
    ADNNotificationCenter::defaultCenter().center().post(note::ADNViewControllerDidRelinquishFullScreen,
                                                         this);
    // The presentation lets go once this turn is over: whoever called us may still be running.
    platform::RunLoop::main().post([this] {
        auto& holds = presented();
        auto found =
            std::find_if(holds.begin(), holds.end(), [this](const auto& held) { return held.get() == this; });
        if (found == holds.end())
            return;
        std::unique_ptr<ADNViewController> finished = std::move(*found);
        holds.erase(found);
    });
}

void ADNViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (m_presented && !m_relinquished)
        turnView();
}

// The root view gets the turned screen's sides about the screen's centre, is laid out in them and
// then turned to stand upright for the user; touches and the layout check follow the turn.
void ADNViewController::turnView() {
    platform::View& root = view();
    const platform::Rect screen = root.frameInWindow();
    const bool sideways = m_interfaceOrientation == 3 || m_interfaceOrientation == 4;
    const double width = sideways ? screen.height() : screen.width();
    const double height = sideways ? screen.width() : screen.height();
    const platform::Point centre = screen.center();
    root.setFrame({centre.x - width / 2, centre.y - height / 2, width, height});
    layoutForOrientation();
    root.setRotation(platform::DeviceOrientation::uprightRotation(m_interfaceOrientation));
}

void ADNViewController::viewDidAppear(bool animated) {
    if (view().isUserInteractionEnabled() || m_relinquished)
        return; // only the appearance that ends a presentation
    platform::ViewController::viewDidAppear(animated);
    view().setUserInteractionEnabled(true);
    if (isFirstADNViewController())
        privateData().interactingWithParent = false;
}

void ADNViewController::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    auto& stats = ADNStatistics::sharedStatistics();
    stats.endTimingNamed("plpd");
    stats.endTimingNamed("pcl");
    ADNViewControllerPrivate& record = privateData();
    if (isFirstADNViewController() && record.interactingWithParent) {
        record.interactingWithParent = false;
        if (record.appClosing && record.delegateManager)
            record.delegateManager->willLeaveApplication();
    }
}

void ADNViewController::deviceOrientationChanged() {
    const int turned = platform::DeviceOrientation::shared().orientation();
    if (!m_presented || m_relinquished || !platform::DeviceOrientation::isInterfaceOrientation(turned) ||
        turned == m_interfaceOrientation || !shouldAutorotateToInterfaceOrientation(turned))
        return;
    const int from = m_interfaceOrientation;
    m_interfaceOrientation = turned;
    turnView();
    didRotateFromInterfaceOrientation(from);
}

void ADNViewController::appDidEnterForeground() {
    // A screen not up (not yet presented, or already going) has nothing to close or hide.
    if (!m_presented || m_relinquished)
        return;
    if (shouldDismissOnAppClose())
        m_later.performAfterDelay(0, [this] { relinquishScreen(); });
    else
        ensureStatusBarHidden();
}

// Only the first screen of a stack touches the status bar (presented over the application; the
// device presents every screen full size).
void ADNViewController::hideStatusBar() {
    auto& application = platform::Application::shared();
    ADNViewControllerPrivate& record = privateData();
    record.statusBarWasHidden = application.isStatusBarHidden();
    if (!record.statusBarWasHidden)
        application.setStatusBarHidden(true);
}

void ADNViewController::restoreStatusBar() {
    if (!privateData().statusBarWasHidden)
        platform::Application::shared().setStatusBarHidden(false);
}

void ADNViewController::ensureStatusBarHidden() {
    if (isFirstADNViewController())
        platform::Application::shared().setStatusBarHidden(true);
}
