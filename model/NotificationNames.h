#pragma once

// Every notification name the application posts or observes, declared once. The texts are the
// system's own and must stay as they are (some are misspelt on purpose: "bannerSateChanged").
// Add a name to the group of the part that posts it.

#include "platform/foundation/NotificationName.h"

namespace note {

using platform::NotificationName;

// Counting, laps and days: screens and shell to the engine, and the engine's answers.
inline constexpr NotificationName startCounting{"startCounting"};
inline constexpr NotificationName stopCounting{"stopCounting"};
inline constexpr NotificationName start{"start"};
inline constexpr NotificationName stop{"stop"};
inline constexpr NotificationName startNewLap{"startNewLap"};
inline constexpr NotificationName resetCurrentLapStats{"resetCurrentLapStats"};
inline constexpr NotificationName updateCurrentLapStats{"updateCurrentLapStats"};
inline constexpr NotificationName startNewDay{"startNewDay"};
inline constexpr NotificationName newLapStarted{"newLapStarted"};
inline constexpr NotificationName daysArchiveChanged{"daysArchiveChanged"};
inline constexpr NotificationName refreshTodaysLaps{"refreshTodaysLaps"};
// History's "Clear whole today data", posted while today's record is still the cleared one:
// screens that show its laps close, since no file keeps an edit to them any more.
inline constexpr NotificationName todayCleared{"todayCleared"};
// What happens to the count besides counting: steps the user took away, the idle detector's
// pause, a step heard while the meter does not count (see CountingEvents).
inline constexpr NotificationName stepsCleared{"stepsCleared"};
inline constexpr NotificationName idleStopped{"idleStopped"};
inline constexpr NotificationName stepNotCounted{"stepNotCounted"};
inline constexpr NotificationName stepsUpdated{"stepsUpdated"};
inline constexpr NotificationName statsUpdated{"statsUpdated"};
inline constexpr NotificationName averageStatsUpdated{"averageStatsUpdated"};
inline constexpr NotificationName newStepUpdate{"newStepUpdate"};

// The accelerometer and the step detector.
inline constexpr NotificationName accelDidAccelerate{"accelDidAccelerate"};
inline constexpr NotificationName accelDidStep{"accelDidStep"};
inline constexpr NotificationName accelStatusUpdated{"accelStatusUpdated"};
inline constexpr NotificationName accelTurnedOff{"accelTurnedOff"};
inline constexpr NotificationName accelTurnedOn{"accelTurnedOn"};
inline constexpr NotificationName newRawAccelData{"newRawAccelData"};
inline constexpr NotificationName startRawAccelerometer{"startRawAccelerometer"};
inline constexpr NotificationName stopRawAccelerometer{"stopRawAccelerometer"};
inline constexpr NotificationName updateAccelStatus{"updateAccelStatus"};
inline constexpr NotificationName accelSettingsChanged{"accelSettingsChanged"};

// Location.
inline constexpr NotificationName gpsStatusUpdated{"gpsStatusUpdated"};
inline constexpr NotificationName gpsTurnedOff{"gpsTurnedOff"};
inline constexpr NotificationName gpsTurnedOn{"gpsTurnedOn"};
inline constexpr NotificationName gpsUpdated{"gpsUpdated"};
inline constexpr NotificationName newGPSUpdate{"newGPSUpdate"};
inline constexpr NotificationName newGPSMoveUpdate{"newGPSMoveUpdate"};
inline constexpr NotificationName newGPSLocationAdded{"newGPSLocationAdded"};

// The heart-rate sensor.
inline constexpr NotificationName heartBeatDetected{"heartBeatDetected"};
inline constexpr NotificationName heartSensorMonitorUpdated{"heartSensorMonitorUpdated"};
inline constexpr NotificationName heartratemonitorStateChanged{"heartratemonitorStateChanged"};
inline constexpr NotificationName startHeartSensorMonitor{"startHeartSensorMonitor"};
inline constexpr NotificationName stopHeartSensorMonitor{"stopHeartSensorMonitor"};

// Sound cues, played by the shell.
inline constexpr NotificationName playClick{"playClick"};
inline constexpr NotificationName playStart{"playStart"};
inline constexpr NotificationName playStopwatch{"playStopwatch"};
inline constexpr NotificationName playTick{"playTick"};
inline constexpr NotificationName playLock{"playLock"};
inline constexpr NotificationName playUnLock{"playUnLock"};
inline constexpr NotificationName playWalk{"playWalk"};
inline constexpr NotificationName playJog{"playJog"};
inline constexpr NotificationName playRun{"playRun"};
inline constexpr NotificationName playWhistle{"playWhistle"};

// The shell's hub: indicators, the screen lock, navigation and exit.
inline constexpr NotificationName showBusyIndicator{"showBusyIndicator"};
inline constexpr NotificationName showBusyIndicatorAndHideTabBar{"showBusyIndicatorAndHideTabBar"};
inline constexpr NotificationName hideBusyIndicator{"hideBusyIndicator"};
inline constexpr NotificationName busyCancelled{"busyCancelled"};
inline constexpr NotificationName pushNetworkIndicatorStack{"pushNetworkIndicatorStack"};
inline constexpr NotificationName popNetworkIndicatorStack{"popNetworkIndicatorStack"};
inline constexpr NotificationName enableIdleTimer{"enableIdleTimer"};
inline constexpr NotificationName disableIdleTimer{"disableIdleTimer"};
inline constexpr NotificationName enableProximityMonitoring{"enableProximityMonitoring"};
inline constexpr NotificationName disableProximityMonitoring{"disableProximityMonitoring"};
inline constexpr NotificationName resetAutoLockTimer{"resetAutoLockTimer"};
inline constexpr NotificationName manualLockScreen{"manualLockScreen"};
inline constexpr NotificationName meterLockScreen{"meterLockScreen"};
inline constexpr NotificationName meterUnlockScreen{"meterUnlockScreen"};
inline constexpr NotificationName popToMeterController{"popToMeterController"};
inline constexpr NotificationName popToPlayerController{"popToPlayerController"};
inline constexpr NotificationName popToStopwatchController{"popToStopwatchController"};
inline constexpr NotificationName updateBadges{"updateBadges"};
inline constexpr NotificationName showStartUpNotifications{"showStartUpNotifications"};
inline constexpr NotificationName firstTimeTipsDismissed{"firstTimeTipsDismissed"};
inline constexpr NotificationName closeZirezudizNotification{"closeZirezudizNotification"};
inline constexpr NotificationName saveConfigAndExit{"saveConfigAndExit"};

// The pacer, the target alarm and the daily goal.
inline constexpr NotificationName startPacerProcessor{"startPacerProcessor"};
inline constexpr NotificationName stopPacerProcessor{"stopPacerProcessor"};
inline constexpr NotificationName pacerStateChanged{"pacerStateChanged"};
inline constexpr NotificationName pulsePacerIndicator{"pulsePacerIndicator"};
inline constexpr NotificationName pulseAlarmIndicator{"pulseAlarmIndicator"};
inline constexpr NotificationName stopwatchUpdated{"stopwatchUpdated"};
inline constexpr NotificationName stopwatchSettingsUpdated{"stopwatchSettingsUpdated"};
inline constexpr NotificationName dailyGoalSettingsUpdated{"dailyGoalSettingsUpdated"};

// Adverts.
inline constexpr NotificationName bannerSateChanged{"bannerSateChanged"};

// Crash reports and usage analytics.
inline constexpr NotificationName CRNotifierWillDisplayAlert{"CRNotifierWillDisplayAlert"};
inline constexpr NotificationName CRNotifierDidDismissAlert{"CRNotifierDidDismissAlert"};
inline constexpr NotificationName CRNotifierWillPostNotices{"CRNotifierWillPostNotices"};
inline constexpr NotificationName CRNotifierDidPostNotices{"CRNotifierDidPostNotices"};
inline constexpr NotificationName UsageHeartBeatNotification{"UsageHeartBeatNotification"};

// Sharing: the share object's sign-ins.
inline constexpr NotificationName needUpdateSocialSettings{"needUpdateSocialSettings"};

// The More tab and the music player.
inline constexpr NotificationName resetCustomPlaylist{"resetCustomPlaylist"};
inline constexpr NotificationName playerStateChanged{"playerStateChanged"};

// Ad SDK: the hidden page's answers, the ad pages' actions and the SDK's full-screen views. They
// travel on the SDK's own centre (ADNNotificationCenter), never on the application's.
inline constexpr NotificationName loadAdURL{"loadAdURL"};
inline constexpr NotificationName invalidRequest{"invalidRequest"};
inline constexpr NotificationName unableToServe{"unableToServe"};
inline constexpr NotificationName didReceiveWebAction{"didReceiveWebAction"};
inline constexpr NotificationName ADNViewControllerWillPresentFullScreen{
    "ADNViewControllerWillPresentFullScreen"};
inline constexpr NotificationName ADNViewControllerDidRelinquishFullScreen{
    "ADNViewControllerDidRelinquishFullScreen"};

// The More tab's profile pickers: a desired size or weight was chosen.
inline constexpr NotificationName idealChestSizeChanged{"idealChestSizeChanged"};
inline constexpr NotificationName idealWaistSizeChanged{"idealWaistSizeChanged"};
inline constexpr NotificationName idealHipsSizeChanged{"idealHipsSizeChanged"};
inline constexpr NotificationName idealWeightSizeChanged{"idealWeightSizeChanged"};

} // namespace note
