#pragma once

// The adverts pager, pushed from the More tab: one portrait picture per advert side by side in a
// horizontal scroll view, the current advert's title and text underneath, and back and buy
// buttons. It asks the advert service for a new block at most once per calendar day, under the
// shell's busy overlay; a finished check of any outcome (or the overlay's Cancel) takes the
// overlay down and shows the adverts on disk.

#include "ads/inhouse/RTAdvertObject.h"
#include "ads/inhouse/RTAdvertServiceDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Config;

namespace platform {
class Button;
class ImageView;
class Label;
class View;
} // namespace platform

class GMPRTAdvertController : public platform::ViewController,
                              public platform::InterfaceOwner,
                              public RTAdvertServiceDelegate,
                              public platform::ScrollViewDelegate {
public:
    static constexpr double kPageWidth = 252.0;
    static constexpr double kSmallestTitle = 8.0; // points
    static constexpr double kSmallestText = 7.0;
    // Small type drawn on the screen runs a few per cent wider than it measures: lines are broken
    // with that much room to spare.
    static constexpr double kDrawnWidthMargin = 0.9;

    explicit GMPRTAdvertController(Config& config);
    ~GMPRTAdvertController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void back();
    void buy();
    void refreshAds();
    void refresh();
    void changeAd();
    void updateCurrentAdInfo();
    // The title and text in the band under the pictures, shrunk and wrapped to fit it whole.
    void layOutTexts(const std::string& header, const std::string& body);
    void adsLoadFinished();
    void releaseMemory();
    void unloadNib();

    // The service's reports.
    void didDownloadedNewAdverts() override;
    void didFailedDownloadNewAdvertsWithError(const platform::Error& error) override;

    void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;

    platform::View* toolbar = nullptr;
    platform::Button* backButton = nullptr;
    platform::Button* buyButton = nullptr;
    platform::Label* title = nullptr;
    platform::Label* text = nullptr;
    platform::ImageView* adImage = nullptr;    // the interface file's; only cleared here
    std::vector<platform::View*> topUIObjects; // the interface file's top-level views
    platform::ScrollView* scrollView = nullptr;
    std::optional<std::vector<RTAdvertObject>> ads;
    bool isNibLoaded = false;
    bool isViewVisible = false;
    uint32_t currentAd = 0;
    Config* config;
    float startDragX = 0;
    // Whether a check is running (its overlay is up).
    bool isChecking() const { return m_checking; }
    // When a shown pager's check will start at its interface load (the first visit's), the
    // earliest such moment; none when no check waits for it. Main thread.
    static std::optional<platform::Date> nextCheckAtInterfaceLoad();

    void bindOutlets(platform::OutletBinder& binder) override;
    void loadNibBackground();

private:
    // Whether the day's check is still to be made.
    bool dayCheckDue() const;

    std::optional<platform::LoadedInterface> m_nib;
    platform::View* m_nibView = nullptr;

    platform::DelayedCalls m_later; // the interface load
    platform::ObserverToken m_cancelObserver;
    bool m_checking = false;
    // Where the title and text may go, and their largest fonts, as the nib gave them.
    std::optional<platform::Rect> m_textBand;
    platform::Font m_titleFont, m_textFont;
};
