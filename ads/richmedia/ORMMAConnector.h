#pragma once

// Between a rich-media banner and the web view of its current ad: decides what every link of the
// ad page does, expands the page over the screen as its landing page, and keeps the page told of
// its state and of the phone's turns through its script interface.
//
// Nothing leaves the application without the user's tap: a link to the store, a map, a phone
// number, a text message or a video is opened only after the user accepts it in an alert, and
// only http(s) and those store, map, sms and tel links are ever handed on. A landing page opens in
// place for a link the user tapped, or, once the user accepts it, for the ad's own click-through
// that a text ad's page follows by script; any other page that moves itself gets nowhere.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/AlertView.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <string>

class RMBannerView;

namespace platform {
class Button;
class View;
} // namespace platform

class ORMMAConnector : public platform::AlertViewDelegate {
public:
    enum State : int32_t {
        Unknown = 0,
        Default = 1,
        Expanded = 2,
        Resized = 3,
        Hidden = 4,
        LoadingVideo = 5,
        PlayingVideo = 6
    };
    static std::string bannerStateString(int32_t state);

    explicit ORMMAConnector(RMBannerView& bannerView);
    ~ORMMAConnector() override;

    void setOrmmaView(platform::WebView* view);
    platform::WebView* ormmaView() const { return m_ormmaView; }
    void webViewFinishedLoad(bool isRichMedia);
    // Whether the web view may load the URL itself.
    bool parseORMMAResponse(const std::string& url, platform::WebViewNavigationType type);
    void injectJavaScript(const std::string& script);

    void expandViewWithRect(platform::Rect rect, bool animated);
    void expandViewWithAnimation(bool animated);
    void closeView() { closeViewWithAnimation(true); }
    void closeViewWithAnimation(bool animated);

    // The phone turned: the page hears its new orientation, and after a turn between portrait and
    // landscape also its new room.
    void orientationChanged();
    // Degrees of a turn: true for 90 and 270.
    static bool isLandScape(int degrees);
    // This device is a phone: the platform has no tablet.
    static bool runningOnPad() { return false; }

    void showAlertViewWithTitle(const std::string& title, const std::string& url);
    void clickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    int32_t bannerState = Unknown;
    bool isORMMA = false;
    platform::Rect mDefaultRect;
    int mLastOrientation = 0; // degrees: 0, 90, 180 or 270
    std::string mExternalRequestURL;
    platform::AlertView* alert() const { return m_alert.get(); }
    platform::Button* closeButton() const { return m_closeButton; }

private:
    platform::View* findMasterView() const;
    platform::Rect masterRect() const;
    // A phone whose status bar shows over the top 20 points of the screen.
    static bool statusBarCoversTop();
    // Where the banner's page sits in the master view while the banner shows it.
    platform::Rect defaultRect() const;
    void expandFinished();
    void closeViewFinished();
    void openWebStore();
    void openLandingPage();
    // The kind of an outside link that may be opened after the user agrees, or "" for none.
    std::string confirmedKind(const std::string& url) const;

    RMBannerView& m_banner;
    platform::WebView* m_ormmaView = nullptr;
    platform::View* m_masterView = nullptr;
    platform::Button* m_closeButton = nullptr;
    int32_t m_preHiddenState = Unknown;
    std::unique_ptr<platform::AlertView> m_alert;
    bool m_landingPending = false; // the alert asks for the ad's landing page
    std::string m_landingURL;      // the landing page the user agreed to, until it starts loading
    platform::DelayedCalls m_later;
    platform::ObserverToken m_orientationToken;
};
