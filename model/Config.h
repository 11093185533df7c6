#pragma once

// The one settings store and meeting point of the running program. The shell makes it at start-up
// with Config(true), which reads "Zirezudiz-Settings.plist" from Documents (every missing key takes
// its default), and saves it with saveState(); screens and the engine read and write its fields
// directly. initWithFile(false) on the live object is the reset of all settings: the body series,
// progress counters and prompt flags survive it, every other setting returns to its default.
//
// What it does not do: accessors never notify, validate or save; saving is the shell's business.
// The social sign-in tokens live in the keychain, not in the settings file (the Facebook token's
// expiry, no secret, stays in the settings file). The table theme and
// the action cell arrive with the UI toolkit (screens/history/HistoryTheme.h).

#include "model/Day.h"
#include "model/OpaqueHandle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Relaxed.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The four body series, for the readers that take one by name.
enum class BodyMeasure { Chest, Waist, Hips, Weight };

// A stored body value and the calendar date it was entered for.
struct BodyEntry {
    float value = 0.0f;
    CalendarDate date;
    // The file the value came from (an earlier build's) did not keep its date: a guess from its
    // midnight, which no later value replaces.
    bool guessed = false;
};

// The calendar date a body value was entered on, or the guess at it where it was not kept.
struct EnteredDay {
    CalendarDate date;
    bool guessed = false;
    auto operator<=>(const EnteredDay&) const = default;
};

class Config {
public:
    // A remote service message: [identifier, text, header, confirmation URL, button title].
    using RemoteMessage = std::vector<std::string>;

    Config();
    explicit Config(bool load);
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Persistence.
    void initWithFile(bool load);
    void saveState();
    void initFilePath();

    // Units, formats and days.
    bool isMetric() const;
    std::string getDecimalSeparator() const;
    std::string getCSVSeparator() const;
    static platform::Date stripTimeFromDate(platform::Date date);

    // Body series: kilograms for weight, metres for sizes. They are kept in the order the values
    // were entered, so the last one is the current value, and hold one value per calendar date:
    // a second value of a date takes the first one's place at the end.
    float getWeight() const;
    float getChest() const;
    float getWaist() const;
    float getHips() const;
    void updateWeight(float value);
    void updateChest(float value);
    void updateWaist(float value);
    void updateHips(float value);
    // A series' values in stored order, each with the calendar date it was entered for: the one
    // answer to which date a body value is of, in every time zone and after any move.
    std::vector<BodyEntry> bodyEntries(BodyMeasure measure) const;
    // The calendar date of a stored local midnight whose entry date nobody kept (the settings of
    // earlier builds). The instant alone is the same for the midnights of two dates in the zones
    // 24 hours apart (UTC-11 and UTC+13, Pago Pago and Apia), so this is a guess: the date in the
    // zone now in force when it is a midnight there, else the date whose midnight it is in a zone
    // from UTC-10 to UTC+13:45, where far more people live than at -12, -11 or +14.
    static CalendarDate guessedEntryDate(platform::Date storedMidnight);
    float getHeight() const;
    float getAge() const;
    void recalculateAutoStride();

    // Device capabilities.
    bool allowedToUseGPS() const;
    bool doesSupportGPS() const;
    bool doesSupportLowPowerGPS() const;
    bool doesSupportAccurateGPS() const;
    bool doesSupportProximitySensor() const;

    // Lifecycle.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void deInit();

    std::optional<std::string> createTemporaryDirectory() const;

    // Service messages.
    void storeRemoteMessage(const std::vector<std::string>& message);
    void removeRemoteMessage(const std::string& identifier);
    static std::optional<std::string> getRemoteMessageCategory(const std::string& text);
    static std::string getRemoteMessageText(const std::string& text);

    // --- Persisted settings: the kept group, which a reset leaves alone. ---
    // Each body series is a list of values and, entry by entry, the local midnight of the day each
    // was entered on and that day's calendar date ("...Days"), fixed while the zone of entry was
    // known. Readers ask bodyEntries() for the dates: a "...Days" list that does not line up with
    // its values (filled by hand, or cleared with them) is not used.
    std::vector<float> chests;
    std::vector<platform::Date> chestsDates;
    std::vector<EnteredDay> chestsDays;
    std::vector<float> waists;
    std::vector<platform::Date> waistsDates;
    std::vector<EnteredDay> waistsDays;
    std::vector<float> hips;
    std::vector<platform::Date> hipsDates;
    std::vector<EnteredDay> hipsDays;
    std::vector<float> weights;
    std::vector<platform::Date> weightsDates;
    std::vector<EnteredDay> weightsDays;
    float stopWatchMetersPassed = 0.0f;
    float stopWatchCaloriesBurned = 0.0f;
    float stopWatchActiveTimeSpent = 0.0f;
    std::vector<float> currentCalories;
    std::vector<float> currentSpeed;
    std::vector<float> currentSteps;
    std::vector<float> currentHeartrate;
    bool isRateMeShown = false;
    float hoursCovered = 0.0f;
    bool isRateMeOnStartShown = false;
    int32_t runs = 0;
    bool isFirstTimeTipsShown = false;
    platform::Date lastRun;
    bool doUseNewTheme = false;
    bool isMen = false;
    uint32_t numberOfTimesUpgradeShown = 0;

    // --- Persisted settings that a reset returns to their defaults. ---
    float step_thresh = 0.0f;
    float step_threshJog = 0.0f;
    float step_threshRun = 0.0f;
    float avg_thresh = 0.0f;
    float avg_threshJog = 0.0f;
    float avg_threshRun = 0.0f;
    platform::Relaxed<float> walkStride{0.0f};
    float jogStride = 0.0f;
    float runStride = 0.0f;
    uint32_t strideCalcMode = 0;
    bool playStrideSound = false;
    bool blankScreen = false;
    uint32_t idealWeightMode = 0;
    bool idealChestMode = false;
    bool idealWaistMode = false;
    bool idealHipsMode = false;
    float idealWeight = 0.0f;
    float idealChest = 0.0f;
    float idealWaist = 0.0f;
    float idealHips = 0.0f;
    float age = 0.0f;
    uint32_t goalMode = 0;
    float goalMetersToPass = 0.0f;
    float goalCaloriesToBurn = 0.0f;
    float goalMinutesToAct = 0.0f;
    bool useAutoLock = false;
    uint32_t autoLockTime = 0;
    platform::Relaxed<bool> isPaused{false};
    uint32_t stopWatchMode = 0;
    float stopWatchMetersRequired = 0.0f;
    float stopWatchCaloriesRequired = 0.0f;
    float stopWatchActiveTimeRequired = 0.0f;
    uint32_t stopWatchState = 0;
    uint32_t metricMode = 0;
    bool showPace = false;
    uint32_t bigDisplayMode = 0;
    bool doPauseBeforeStart = false;
    bool pauseOnUnlock = false;
    bool startOnLock = false;
    float height = 0.0f;
    bool showBMI = false;
    bool doPlayClicks = false;
    bool doPlayLock = false;
    bool doPlayStart = false;
    bool doPlayCountdown = false;
    uint32_t lockDetectorTimeout = 0;
    bool useiPodPlaylist = false;
    int32_t customPlaybackState = 0;
    int32_t customShuffleMode = 0;
    int32_t customRepeatMode = 0;
    uint32_t customNowPlaying = 0;
    double customCurrentPlaybackTime = 0.0;
    int32_t mainGraphMode = 0;
    float idleTimeout = 0.0f;
    float gpsIdleTimeout = 0.0f;
    // The pacer settings, and the figures and switches above and below that the pacer thread
    // reads while the main thread writes them, are Relaxed.
    platform::Relaxed<float> pacerSpeed{0.0f};
    platform::Relaxed<uint32_t> pacerMode{0};
    platform::Relaxed<bool> pacerTurnOffOnStanding{false};
    platform::Relaxed<bool> pacerOnlyIfDiffersFor{false};
    platform::Relaxed<float> pacerDifference{0.0f};
    platform::Relaxed<uint32_t> pacerRateDifference{0};
    platform::Relaxed<uint32_t> pacerRate{0};
    bool doUseGPS = false;
    bool gpsOverrideAccel = false;
    uint32_t mapMode = 0;
    std::vector<float> lastGPSDistances;
    float gpsAltitudeToSubstruct = 0.0f;
    bool gpsBestForNavigation = false;
    bool doShowAltitude = false;
    bool notifyOnGPSLost = false;
    bool notifyOnBadGPS = false;
    bool playPulseMeterSound = false;
    bool notifyOnQuit = false;
    bool doUseHeartSensorMonitor = false;
    bool showHeartrate = false;
    bool isHeartSensorHeartrateMonitorAgreementAccepted = false;

    // --- Persisted, read back only when present. ---
    std::optional<platform::Date> prevAdsCheckDate;
    std::optional<platform::Date> prevAdMessagesCheckDate;
    std::optional<std::vector<RemoteMessage>> remoteMessages;
    bool didPrevAdMessagesCheckCrashed = false;
    std::optional<platform::Date> nextTimeToShowMigrateSummit;
    double recentGPSAccuracy = 0.0;
    double recentGPSLatitude = 0.0;
    double recentGPSLongitude = 0.0;
    // Kept in the keychain rather than the settings file.
    std::optional<std::string> twitterToken;
    std::optional<std::string> twitterSecret;
    std::optional<std::string> facebookAccessToken;
    // Not a secret: kept in the settings file.
    std::optional<platform::Date> facebookAccessTokenExpiration;
    std::optional<std::string> shareEmail;
    std::optional<std::string> exportEmail;
    // The address exports are mailed to: exportEmail when it is at least 6 characters long (as the
    // user typed them, not their bytes); none leaves the recipient to the user.
    std::optional<std::string> exportRecipient() const;

    // --- Live state, never read from the file. ---
    int32_t mode = 0;
    std::string version;
    // Shared: a screen that shows or edits a day's laps keeps them alive when a new day
    // replaces this record.
    std::shared_ptr<Day> day;
    bool backgroundSupported = false;
    bool isBackground = false;
    bool terminationCompleted = false;
    bool isScreenLocked = false;
    std::string busyLabelTop;
    std::string busyLabelBottom;
    // No title: the busy indicator shows no cancel button.
    std::optional<std::string> busyLabelButton;
    int32_t playerPlaybackState = 0;
    std::string filePath;
    // The banner's slot; not owned, and no component assigns one.
    OpaqueHandle banner; // a RAZBannerView
    // The outlet that loading "raz_HistoryActionCell" fills; getActionCell takes the cell and
    // clears it at once, so it holds nothing between loads.
    OpaqueHandle historyActionCell; // a platform::TableViewCell

    uint32_t currentLapSteps = 0;
    float currentLapDistance = 0.0f;
    float currentLapCalories = 0.0f;
    float currentLapTime = 0.0f;
    platform::Relaxed<float> currentLapSpeed{0.0f};

    platform::Relaxed<uint32_t> currentStepsForPacer{0};
    platform::Relaxed<float> currentStepLengthForPacer{0.0f};

    bool isAccelSuspended = false;
    uint32_t accelStatus = 0;
    float acclRaw = 0.0f;
    bool playCalibrationSound = false;
    uint32_t gpsStatus = 0;
    uint32_t bgStatus = 0;
    bool isGPSSynced = false;
    int32_t gpsSignalStrength = 0;
    float gpsAltitude = 0.0f;
    float gpsHAccuracy = 0.0f;
    float gpsVAccuracy = 0.0f;
    std::optional<platform::Date> lastGPSUpdate;
    bool gpsWasLost = false;
    uint32_t averageHeartrate = 0;
    bool isHeartrateMonitorActive = false;
    int32_t heartSensorMonitorStatus = 0;

    // The screen that presents modal screens and shows action sheets (the tab bar controller);
    // set by the shell at start-up, cleared at its teardown.
    OpaqueHandle modalHook; // a platform::ViewController

private:
    void readSettings(const platform::Dictionary* settings, bool load);
    void writeSettings(platform::Dictionary& settings) const;
    std::optional<platform::Dictionary> readSettingsFile();
    void writeSettingsFile();
    void loadSecrets(const platform::Dictionary* settings);
    bool saveSecrets();

    std::vector<platform::ObserverToken> m_observers;
    bool m_secretsMigrated = false;
    // What the keychain holds for each token, as far as this object knows.
    std::vector<std::optional<std::string>> m_keychainSecrets;
};
