#pragma once

// The full-screen advert screen: one stored advert at a time with its large picture and icon,
// header and text, a buy button, arrows to the previous and next advert and a back button. It is
// opened only when there are adverts, and keeps its page within the list when a new block
// arrives.

#include "ads/inhouse/RTAdvertObject.h"
#include "ads/inhouse/RTAdvertServiceDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class RTDisplayAdvertsController;

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
} // namespace platform

class RTDisplayAdvertsView : public platform::View {
public:
    explicit RTDisplayAdvertsView(platform::Rect frame);
    const char* className() const override { return "RTDisplayAdvertsView"; }

    void setLeftButtonVisible(bool visible);
    void setRightButtonVisible(bool visible);
    void setCurrentAdvertObject(const RTAdvertObject& advert);
    void layoutSubviews() override;
    // The platform tells a view no interface orientation; a turned screen gives its view the wider
    // bounds, so the bounds tell.
    bool isLandscape() const { return bounds().size.width > bounds().size.height; }

    RTDisplayAdvertsController* delegate = nullptr; // not owned
    platform::ImageView* backGroundView = nullptr;
    platform::Button* leftButton = nullptr;
    platform::Button* rightButton = nullptr;
    platform::Button* buyButton = nullptr;
    platform::Label* headerText = nullptr;
    platform::Label* descriptionText = nullptr;
    platform::ImageView* mainImage = nullptr;
    platform::ImageView* iconImage = nullptr;
    std::optional<RTAdvertObject> advertObject;
    int layouts = 0; // times laid out, for the screen's own checks

private:
    std::shared_ptr<const platform::Image> m_landscapeImage;
    std::shared_ptr<const platform::Image> m_portraitImage;
};

class RTDisplayAdvertsController : public platform::ViewController, public RTAdvertServiceDelegate {
public:
    // Presents the screen over the key window's root controller; false (and nothing shown) when
    // there is no advert to show.
    static bool showAdverts();

    RTDisplayAdvertsController();
    ~RTDisplayAdvertsController() override;

    void loadView() override;
    void leftPressed();
    void rightPressed();
    void buyPressed();
    void backButtonPressed();
    void didDownloadedNewAdverts() override;
    // Turns as the screen that presented it does.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    std::vector<RTAdvertObject> advertObjects;
    int32_t currentDisplayNumber = 0;
    RTDisplayAdvertsView* displayView() const { return m_view; }

private:
    void show(int32_t index);
    RTDisplayAdvertsView* m_view = nullptr;
};
