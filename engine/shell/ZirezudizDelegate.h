#pragma once

// The application controller: the root of everything that runs. It owns the settings, the
// statistics engine, the share object, the target alarm, the keep-alive audio, the tab bar with
// its tab screens, the shell's timers and the sound players, and it is the notification hub
// through which screens, the engine and the platform reach the shell.
//
// Construction builds everything in a fixed order (settings and today's day before the engine,
// the engine before the tabs, the observers after the timers) and ends with the foreground
// routine. It receives the application's life-cycle events as notifications, not as the
// platform's delegate. Split by job over ZirezudizDelegate*.cpp: construction and tabs, hub and
// life cycle, detectors and autosave, screen lock, sound cues, prompts and indicators.

#include "ads/banner/RAZBannerView.h"
#include "ads/inhouse/RTAdvertServiceDelegate.h"
#include "engine/shell/PacerThreadHandle.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Config;
class RAZStatsManager;
class TwitMessage;
class Stopwatch;
class DSKKeepAlive;
class RMDownloadTrack;
class MeterController;
class HistoryController;
class Player;
class DareRadovur;
class BuyController;
class MoreController;
class LockWarning;
class FirstTimeTips;

namespace platform {
class AudioPlayer;
class Button;
class Control;
class Image;
class ImageView;
class Label;
class View;
class ViewController;
} // namespace platform

class ZirezudizDelegate : public platform::TabBarControllerDelegate,
                          public platform::AlertViewDelegate,
                          public platform::ScrollViewDelegate,
                          public platform::LayerAnimationDelegate,
                          public platform::InterfaceOwner,
                          public RTAdvertServiceDelegate,
                          public RAZBannerViewDelegate {
public:
    ZirezudizDelegate(int32_t mode, std::optional<std::string> exitTitle,
                      std::shared_ptr<const platform::Image> exitIcon,
                      const platform::Dictionary& launchOptions);
    ~ZirezudizDelegate() override;
    ZirezudizDelegate(const ZirezudizDelegate&) = delete;
    ZirezudizDelegate& operator=(const ZirezudizDelegate&) = delete;

    // The pacer thread's maker, for every shell made afterwards; none means no pacer runs.
    static void setPacerThreadFactory(PacerThreadFactory factory);

    void deInit();
    static void fadeIn(platform::View& view, double duration, double delay);
    static void fadeOut(platform::View& view, double duration, double delay);
    bool shouldAutorotateToInterfaceOrientation(int) const { return false; }

    // Hub and life cycle.
    void setupObservers();
    void enableProximityMonitoring();
    void disableProximityMonitoring();
    void enableIdleTimer();
    void disableIdleTimer();
    void popToMeterController();
    void popToPlayerController();
    void newStepUpdate() { isMovementDetected = true; }
    void newGPSMoveUpdate() { isMovementDetected = true; }
    void accelDidAccelerate() { isAccelerated = true; }
    void firstTimeTipsDismissed() {}
    void didSelectViewController(platform::TabBarController& tabBarController,
                                 platform::ViewController& viewController) override;
    void saveConfigAndExit();
    void startNewDayIfRequired();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillResignActive() {}
    void applicationWillTerminate();
    void startPacerProcessor();
    void stopPacerProcessor();

    // Timers, detectors and the screen lock.
    void autosaveProcessor();
    // What the autosaves of this process cost on the steady clock (not the virtual one), for the
    // run command to report beside its speed.
    struct AutosaveCost {
        uint64_t saves = 0;
        double seconds = 0.0;
    };
    static AutosaveCost autosaveCost();
    void disableIdleTimerProcessor();
    void idleDetectorProcessor();
    void resetAutoLockTimer();
    void lockScreenTimeout();
    void lockScreen() { lockScreenManual(true); }
    void lockScreenManual(bool withAnimationAndSound);
    void unLockScreenManual(bool withAnimationAndSound);
    void animationDidStart(const platform::LayerAnimation& animation) override;
    void animationDidStop(const platform::LayerAnimation& animation, bool finished) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    void sendUnlockLabelLeft();
    void sendUnlockLabelLeft2();
    void sendUnlockLabelRight();
    void sendUnlockLabelRight2();
    void startNewLap();

    // Sound cues.
    void playClick();
    void playLock();
    void playUnLock();
    void playStart();
    void playStopwatch();
    void playAlarm();
    void playTick();
    void playWalk();
    void playJog();
    void playRun();
    void playWhistle();

    // Prompts, badges, indicators, service messages and opened URLs.
    void showStartupNotifications();
    void clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
    void updateBadges();
    void showBusyIndicator();
    void showBusyIndicatorAndHideTabBar();
    void hideBusyIndicator();
    void buttonPressed(platform::Control& sender);
    void pushNetworkIndicatorStack();
    void popNetworkIndicatorStack();
    void showRemoteMessage();
    void checkNewAdvertMessages();
    void didFinishRequestingMessageObject(const RTMessageObject* message) override;
    void didFailedDownloadNewAdvertsWithError(const platform::Error& error) override;
    void resetAdMessagesCrashReport();
    void bannerStateChanged(RAZBannerView& banner) override;
    // Virtual so that a test can see what the application delegate hands on.
    virtual bool openURL(const std::string& url, const std::string& sourceApplication,
                         const platform::Value* annotation);

    void bindOutlets(platform::OutletBinder& binder) override;

    // Owned services.
    std::unique_ptr<Config> config;
    std::unique_ptr<RAZStatsManager> statsManager;
    std::unique_ptr<TwitMessage> twitProcessor;
    std::unique_ptr<Stopwatch> stopwatch;
    std::unique_ptr<DSKKeepAlive> keepAlive;
    std::unique_ptr<PacerThreadHandle> pacerThread;
    std::unique_ptr<RMDownloadTrack> iRmDownloadTrack;
    // Shown from the More tab on demand; the screens themselves attach none.
    std::unique_ptr<RAZBannerView> rotatingBanner;

    // Tab bar and tabs.
    std::unique_ptr<platform::TabBarController> rootController;
    std::unique_ptr<MeterController> meterController;
    std::unique_ptr<HistoryController> historyController;
    std::unique_ptr<Player> playerController;
    std::unique_ptr<DareRadovur> bodyController;
    std::unique_ptr<BuyController> upgradeController;
    std::unique_ptr<MoreController> moreController;
    std::unique_ptr<platform::ViewController> exitController;

    // Modal screens made on first use.
    std::unique_ptr<LockWarning> lockWarningController;
    std::unique_ptr<FirstTimeTips> firstTimeTipsController;

    // Sound players, one per cue, made on first use.
    std::unique_ptr<platform::AudioPlayer> clickPlayer, lockPlayer, unlockPlayer, startPlayer,
        stopwatchPlayer, alarmPlayer, tickPlayer, walkPlayer, jogPlayer, runPlayer, whistlePlayer;

    platform::Timer autosaveTimer;
    platform::Timer idleDetectorTimer;
    platform::Timer disableIdleTimerTimer;
    platform::Timer autoLockTimer;

    // The lock panel's outlets (reloaded on every lock) and its state.
    platform::View* unlockerView = nullptr;
    platform::Label* unlockerLabel = nullptr;
    platform::Label* lockedLabel = nullptr;
    platform::ScrollView* unlockScrollView = nullptr;
    platform::View* unlockView = nullptr;
    platform::ImageView* unlockImageView = nullptr;
    platform::Rect unlockerLabelRectLeft;
    platform::Rect unlockerLabelRectRight;
    platform::Color unlockerLabelOriginalColor;
    bool doStartNewLap = false;

    // The busy indicator's outlets.
    platform::View* busyIndicatorView = nullptr;
    platform::Label* topBusyLabel = nullptr;
    platform::Label* bottomBusyLabel = nullptr;
    platform::Button* busyCancelButton = nullptr;

    std::unique_ptr<platform::AlertView> rateAlertView;
    std::unique_ptr<platform::AlertView> remoteMessageAlert;
    std::vector<std::string> shownRemoteMessage;

    uint32_t networkIndicatorStack = 0;
    uint32_t lockTimeOutDetected = 0;
    uint32_t noStepsTimeOutDetected = 0;
    // The current lap's steps as the idle detector last saw them: more since then is movement.
    uint32_t lapStepsSeen = 0;
    bool isMovementDetected = false;
    bool isAccelerated = false;
    bool isStartUpNotificationsShown = false;

private:
    static PacerThreadFactory& pacerFactory();
    void buildTabs(const std::optional<std::string>& exitTitle,
                   std::shared_ptr<const platform::Image> exitIcon);
    void runEditionSwitch(int32_t mode);
    void saveEverything();
    // Writes today's day with what the engine still holds back for the current lap.
    void saveDay();
    void scheduleWarning(const std::string& bodyKey, int badge, bool withAction);
    void showAlert(const std::string& title, const std::string& message);
    void playCue(std::unique_ptr<platform::AudioPlayer>& slot, bool gate, const char* sound,
                 const char* slotName);
    bool isModalShown() const;
    void loadUnlocker();
    void fadeUnlockLabelOut(void (ZirezudizDelegate::*then)());
    void fadeUnlockLabelIn(const char* textKey, platform::Color color, platform::Rect frame);
    void putUpBusyIndicator(bool buttonTextIntoTitleLabel);
    void logRetainCounts(const char* stage, bool withServices) const;

    std::vector<platform::ObserverToken> m_observers;
    std::optional<platform::LoadedInterface> m_busyInterface;
    std::optional<platform::LoadedInterface> m_unlockerInterface;
    // Alerts that carry no state of their own stay until they are answered.
    std::vector<std::unique_ptr<platform::AlertView>> m_alerts;
    platform::TabBarItem m_meterItem;
};
