#include "ads/inhouse/RTDisplayAdvertsController.h"

#include "ads/inhouse/RTAdvertService.h"
#include "ads/inhouse/RTAdvertServiceUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Every picture of the bundle is a PNG, the backgrounds too: the platform decodes no other format.
std::shared_ptr<const platform::Image> bundlePicture(const char* name) {
    std::string path = RTAdvertServiceUtils::getBundleFilePath(name, "png");
    if (path.empty())
        return nullptr;
    auto image = platform::Image::fromFile(path);
    return image ? *image : nullptr;
}

std::shared_ptr<const platform::Image> storedPicture(const std::string& path) {
    // An advert without an icon is an ordinary one: its record names the icon's file all the same.
    // Only a file that is there and cannot be read is worth a warning.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return nullptr;
    auto image = platform::Image::fromFile(path);
    if (!image) {
        platform::log("RTDisplayAdvertsView: " + image.error().message);
        return nullptr;
    }
    return *image;
}

platform::Size sizeOf(const std::shared_ptr<const platform::Image>& image) {
    return image ? image->size() : platform::Size{0, 0};
}

platform::Button* pictureButton(platform::View& parent, const char* picture, platform::Point origin,
                                const char* name) {
    auto image = bundlePicture(picture);
    auto button = std::make_unique<platform::Button>(platform::Rect{origin, sizeOf(image)});
    button->setImage(image);
    button->setAccessibilityIdentifier(name);
    return parent.addSubview(std::move(button));
}

// Controllers presented by showAdverts, until their back button lets them go. Main thread only.
std::vector<std::unique_ptr<RTDisplayAdvertsController>>& presented() {
    static std::vector<std::unique_ptr<RTDisplayAdvertsController>> list;
    return list;
}

} // namespace

RTDisplayAdvertsView::RTDisplayAdvertsView(platform::Rect frame) : View(frame) {
    backGroundView = addSubview(std::make_unique<platform::ImageView>(platform::Rect{{0, 0}, frame.size}));
    leftButton = pictureButton(*this, "Extra_Arrowleft1", {0, 0}, "leftButton");
    rightButton = pictureButton(*this, "Extra_Arrowrightt1", {0, 0}, "rightButton");
    buyButton = pictureButton(*this, "Extra_Buttonbuy1", {0, 0}, "buyButton");
    platform::Button* back = pictureButton(*this, "ExtraBackButtonon", {2, 0}, "backButton");
    leftButton->addTarget(
        this,
        [this](platform::Control&) {
            if (delegate)
                delegate->leftPressed();
        },
        platform::ControlEvent::TouchUpInside);
    rightButton->addTarget(
        this,
        [this](platform::Control&) {
            if (delegate)
                delegate->rightPressed();
        },
        platform::ControlEvent::TouchUpInside);
    buyButton->addTarget(
        this,
        [this](platform::Control&) {
            if (delegate)
                delegate->buyPressed();
        },
        platform::ControlEvent::TouchUpInside);
    back->addTarget(
        this,
        [this](platform::Control&) {
            if (delegate)
                delegate->backButtonPressed();
        },
        platform::ControlEvent::TouchUpInside);
    mainImage = addSubview(std::make_unique<platform::ImageView>());
    iconImage = addSubview(std::make_unique<platform::ImageView>());
    // The description lies under the header.
    descriptionText = addSubview(std::make_unique<platform::Label>());
    bool pad = RTAdvertServiceUtils::isIpad();
    auto header = std::make_unique<platform::Label>();
    header->setFont(platform::Font::boldSystemFontOfSize(pad ? 30 : 20));
    header->setTextAlignment(platform::TextAlignment::Center);
    header->setTextColor(platform::Color::whiteColor());
    header->setAccessibilityIdentifier("headerText");
    headerText = addSubview(std::move(header));
    descriptionText->setFont(platform::Font::systemFontOfSize(pad ? 20 : 12));
    descriptionText->setTextColor(platform::Color{0.0, 108.0 / 255.0, 1.0, 1.0});
    descriptionText->setAccessibilityIdentifier("descriptionText");
}

void RTDisplayAdvertsView::setLeftButtonVisible(bool visible) {
    leftButton->setHidden(!visible);
}
void RTDisplayAdvertsView::setRightButtonVisible(bool visible) {
    rightButton->setHidden(!visible);
}

void RTDisplayAdvertsView::setCurrentAdvertObject(const RTAdvertObject& advert) {
    // A new block may keep an advert's id and change its texts or pictures.
    if (advertObject && *advertObject == advert)
        return;
    advertObject = advert;
    iconImage->setImage(storedPicture(advert.iconImage));
    m_landscapeImage = storedPicture(advert.landscapeImage);
    m_portraitImage = storedPicture(advert.portraitImage);
    descriptionText->setText(advert.advertText);
    headerText->setText(advert.advertHeader);
    layoutSubviews();
}

void RTDisplayAdvertsView::layoutSubviews() {
    ++layouts;
    platform::Size b = bounds().size;
    bool pad = RTAdvertServiceUtils::isIpad();
    double m = pad ? 30 : 10;
    double y = std::trunc(b.height / 2 - leftButton->frame().size.height / 2);
    leftButton->setFrame({{m, y}, leftButton->frame().size});
    rightButton->setFrame({{b.width - m - rightButton->frame().size.width, y}, rightButton->frame().size});
    bool landscape = isLandscape();
    // The platform has no autoresizing masks: the background takes the bounds at every layout.
    backGroundView->setFrame({{0, 0}, b});
    backGroundView->setImage(bundlePicture(landscape ? "extra_back" : "extra_back_v"));
    const auto& picture = landscape ? m_landscapeImage : m_portraitImage;
    platform::Size p = sizeOf(picture);
    mainImage->setImage(picture);
    mainImage->setFrame(landscape ? platform::Rect{b.width / 2 - p.width / 2 - 6,
                                                   b.height / 2 - p.height / 2 - 16, p.width, p.height}
                                  : platform::Rect{b.width / 2 - p.width / 2,
                                                   b.height / 2 - p.height / 2 - 18, p.width, p.height});
    platform::Size buy = buyButton->frame().size;
    struct Layout {
        double buyRight, buyBottom;
        int descriptionLines;
        platform::Rect description, header;
    };
    Layout l = landscape ? (pad ? Layout{2, 10, 4, {30, 665, 777, 100}, {0, 28, 1024, 50}}
                                : Layout{10, 10, 4, {10, 254, 350, 66}, {0, 10, 480, 22}})
                         : (pad ? Layout{30, 10, 6, {20, 920, 500, 104}, {0, 48, 768, 50}}
                                : Layout{2, 20, 6, {2, 392, 212, 88}, {0, 10, 320, 22}});
    buyButton->setFrame(
        {b.width - l.buyRight - buy.width, b.height - l.buyBottom - buy.height, buy.width, buy.height});
    // The description wraps between words and shows its first lines, that many; of those, only
    // the lines its frame holds, as a phone's label shows them (a tablet held upright has room for
    // four of its six). The platform's label would draw the rest past its frame.
    const int fitting = static_cast<int>(l.description.height() / descriptionText->font().lineHeight());
    descriptionText->setNumberOfLines(std::max(1, std::min(l.descriptionLines, fitting)));
    descriptionText->setFrame(l.description);
    headerText->setFrame(l.header);
    platform::Size icon = sizeOf(iconImage->image());
    platform::Point at = mainImage->frame().origin;
    iconImage->setFrame({at.x - 0.3 * icon.width, at.y - 0.3 * icon.height, icon.width, icon.height});
}

bool RTDisplayAdvertsController::showAdverts() {
    platform::Window* window = platform::Window::keyWindow();
    if (!window || !window->rootViewController())
        return false;
    auto controller = std::make_unique<RTDisplayAdvertsController>();
    controller->advertObjects = RTAdvertService::getAdverts();
    // The screen needs an advert to show.
    if (controller->advertObjects.empty())
        return false;
    RTAdvertService::addDelegate(controller.get());
    window->rootViewController()->presentModalViewController(*controller, true);
    presented().push_back(std::move(controller));
    return true;
}

RTDisplayAdvertsController::RTDisplayAdvertsController() = default;

RTDisplayAdvertsController::~RTDisplayAdvertsController() {
    RTAdvertService::removeDelegate(this);
}

void RTDisplayAdvertsController::loadView() {
    if (advertObjects.empty())
        advertObjects = RTAdvertService::getAdverts();
    platform::Window* window = platform::Window::keyWindow();
    platform::Rect frame = window ? window->bounds() : platform::Rect{0, 0, 320, 480};
    auto view = std::make_unique<RTDisplayAdvertsView>(frame);
    view->delegate = this;
    m_view = view.get();
    setView(std::move(view));
    currentDisplayNumber = 0;
    m_view->setLeftButtonVisible(false);
    m_view->setRightButtonVisible(advertObjects.size() > 1);
    if (!advertObjects.empty())
        m_view->setCurrentAdvertObject(advertObjects[0]);
}

bool RTDisplayAdvertsController::shouldAutorotateToInterfaceOrientation(int orientation) {
    ViewController* presenter =
        presentingViewController() ? presentingViewController() : parentViewController();
    return presenter ? presenter->shouldAutorotateToInterfaceOrientation(orientation)
                     : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void RTDisplayAdvertsController::show(int32_t index) {
    int32_t n = static_cast<int32_t>(advertObjects.size());
    if (n == 0)
        return;
    currentDisplayNumber = std::clamp(index, 0, n - 1);
    m_view->setLeftButtonVisible(currentDisplayNumber > 0);
    m_view->setRightButtonVisible(currentDisplayNumber < n - 1);
    m_view->setCurrentAdvertObject(advertObjects[static_cast<size_t>(currentDisplayNumber)]);
}

void RTDisplayAdvertsController::rightPressed() {
    show(currentDisplayNumber + 1);
}
void RTDisplayAdvertsController::leftPressed() {
    show(currentDisplayNumber - 1);
}

void RTDisplayAdvertsController::buyPressed() {
    if (advertObjects.empty())
        return;
    size_t index = static_cast<size_t>(
        std::clamp<int32_t>(currentDisplayNumber, 0, static_cast<int32_t>(advertObjects.size()) - 1));
    if (!advertObjects[index].buyUrl.empty())
        platform::Application::shared().openURL(advertObjects[index].buyUrl);
}

void RTDisplayAdvertsController::backButtonPressed() {
    dismissModalViewControllerAnimated(true);
    RTAdvertService::removeDelegate(this);
    // Let go on the next turn, not inside the button's own call.
    platform::RunLoop::performOnMain([this] {
        auto& list = presented();
        auto it = std::find_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; });
        if (it != list.end())
            list.erase(it);
    });
}

void RTDisplayAdvertsController::didDownloadedNewAdverts() {
    advertObjects = RTAdvertService::getAdverts();
    // The page on show stays; the index is kept within the new list.
    if (!advertObjects.empty())
        currentDisplayNumber =
            std::clamp<int32_t>(currentDisplayNumber, 0, static_cast<int32_t>(advertObjects.size()) - 1);
    else
        currentDisplayNumber = 0;
    if (m_view) {
        // Every advert of the new block is new to the view: its pictures may have been replaced
        // under the same paths.
        m_view->advertObject.reset();
        // The arrows follow the new list at once: one may point past its end, or none at an
        // advert that came.
        m_view->setLeftButtonVisible(currentDisplayNumber > 0 && !advertObjects.empty());
        m_view->setRightButtonVisible(currentDisplayNumber + 1 < static_cast<int32_t>(advertObjects.size()));
    }
}

void RTAdvertService::showAdverts() {
    RTDisplayAdvertsController::showAdverts();
}
