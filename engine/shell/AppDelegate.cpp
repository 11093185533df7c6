/*
 * Launch builds the application controller and keeps it in zirezudiz; the URL entry points then
 * only pass URLs on to it. registerClass runs before the platform's main loop starts, since the
 * loop makes this delegate through the factory registered there.
 */
#include "engine/shell/AppDelegate.h"

#include "diagnostics/crash/CRNotifier.h"
#include "engine/shell/ShellInfo.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "sharing/RAZReportsAndExport.h"

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::registerClass() {
    platform::registerApplicationDelegateClass("AppDelegate", [] { return std::make_unique<AppDelegate>(); });
}

bool AppDelegate::didFinishLaunchingWithOptions(platform::Application&,
                                                const platform::Dictionary& launchOptions) {
    if (shell::systemVersionAtLeast("4.0"))
        CRNotifier::startNotifierWithAPIKey(shell::crashReportAPIKey(), "Release", true, this);
    RAZReportsAndExport::removeLeftoverExportFolders();
    zirezudiz = std::make_unique<ZirezudizDelegate>(4, std::nullopt, nullptr, launchOptions);
    platform::View& root = zirezudiz->rootController->view();
    // Made transparent before the window shows it, so the fade below starts from nothing instead
    // of from a fully drawn screen.
    root.setAlpha(0.0);
    if (window) {
        window->setRootViewController(zirezudiz->rootController.get());
        window->makeKeyAndVisible();
    }
    ZirezudizDelegate::fadeIn(root, 0.5, 0.0);
    return true;
}

bool AppDelegate::openURL(platform::Application&, const std::string& url,
                          const std::string& sourceApplication, const platform::Value* annotation) {
    // A URL that comes before launch has made the controller is also answered no, as there is
    // nothing to hand it to.
    if (url.empty() || !zirezudiz)
        return false;
    zirezudiz->openURL(url, sourceApplication, annotation);
    return true;
}

bool AppDelegate::handleOpenURL(platform::Application& application, const std::string& url) {
    return openURL(application, url, {}, nullptr);
}
