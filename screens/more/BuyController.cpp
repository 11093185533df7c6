/*
 * Builds the upgrade page in code and leads from its button to the store. The first appearance
 * creates the views and fills them from the constructor's values; a tap shows the confirmation
 * sheet, and the sheet's answer comes back through didDismissWithButtonIndex, which opens the
 * address.
 */
#include "screens/more/BuyController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

} // namespace

BuyController::BuyController(Config& config, std::string title, std::string desc,
                             std::shared_ptr<const platform::Image> background, std::string buttonTitle,
                             std::string appStoreURL, bool isNavigation)
    : config(config), titleText(std::move(title)), desc(std::move(desc)), background(std::move(background)),
      buttonTitle(std::move(buttonTitle)), appStoreURL(std::move(appStoreURL)), isNavigation(isNavigation) {}

BuyController::~BuyController() = default;

void BuyController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // This runs at each appearance; without the test every return to the page would add a second
    // set of views.
    if (isNibLoaded)
        return;
    platform::View& page = view();
    page.setBackgroundColor(platform::Color::blackColor());
    // addSubview takes ownership and hands back a plain pointer, so these members point into the
    // page and must not be used once it is gone. The background is added first so that it lies
    // beneath the texts.
    upgradeBackground =
        page.addSubview(std::make_unique<platform::ImageView>(platform::Rect{{0, 0}, {320, 431}}));
    upgradeBackground->setImage(background);
    upgradeTitle = page.addSubview(std::make_unique<platform::Label>(platform::Rect{{20, 30}, {280, 40}}));
    upgradeTitle->setTextColor(platform::Color::whiteColor());
    upgradeTitle->setFont(platform::Font::boldSystemFontOfSize(22));
    upgradeTitle->setTextAlignment(platform::TextAlignment::Center);
    upgradeLabel = page.addSubview(std::make_unique<platform::Label>(platform::Rect{{20, 90}, {280, 220}}));
    upgradeLabel->setTextColor(platform::Color::whiteColor());
    upgradeLabel->setText(desc);
    upgradeButton = page.addSubview(std::make_unique<platform::Button>(platform::Rect{{60, 330}, {200, 44}}));
    upgradeButton->setAccessibilityIdentifier("upgradeButton");
    upgradeButton->setTitle(buttonTitle);
    upgradeButton->setBackgroundColor(platform::Color{0.18, 0.55, 0.2, 1.0});
    upgradeButton->setTitleColor(platform::Color::whiteColor());
    upgradeButton->addTarget(
        this, [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); },
        platform::ControlEvent::TouchUpInside);
    // The title shows in one place: in the navigation bar, or in the page's own label when there
    // is no such bar.
    if (isNavigation) {
        upgradeTitle->setHidden(true);
        navigationItem().title = titleText;
    } else {
        upgradeTitle->setText(titleText);
    }
    isNibLoaded = true;
}

void BuyController::buttonPressed(platform::Button& sender) {
    if (&sender != upgradeButton)
        return;
    platform::post(note::playClick);
    if (!upgradeConfirm) {
        upgradeConfirm = std::make_unique<platform::ActionSheet>(
            platform::format(text("more__ Open %@ in App Store? (This application will be closed)"),
                             titleText),
            this);
        upgradeConfirm->addButtonWithTitle(text("more__ Open"));
        // Index 0 is the button added just above. didDismissWithButtonIndex tests for the same 0,
        // so the order of the buttons must not change on its own.
        upgradeConfirm->setDestructiveButtonIndex(0);
        upgradeConfirm->setCancelButtonIndex(upgradeConfirm->addButtonWithTitle(text("more__ Cancel")));
        upgradeConfirm->setActionSheetStyle(platform::ActionSheet::Style::Default);
    }
    // The sheet appears over the hook's controller when one is set, otherwise over this page.
    auto* host = config.modalHook.as<platform::ViewController>();
    upgradeConfirm->showInView(host ? host->view() : view());
}

void BuyController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    // Cancel, or an empty address, closes the sheet with no further effect.
    if (&sheet == upgradeConfirm.get() && buttonIndex == 0 && !appStoreURL.empty())
        platform::Application::shared().openURL(appStoreURL);
}
