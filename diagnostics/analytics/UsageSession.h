#pragma once

// One usage session of the analytics agent: when it started, paused and ended, what was recorded
// during it, and a few facts about the device and the user. At most one session is current.
//
//   UsageSession::createActiveUsageSession(key);  // files a session left by a crash, starts anew
//   session->recordEvent("lap", nullptr, false);
//   session->pauseSession(); ... session->resumeSession();
//   session->endSession();                         // files it and sends (when enabled) on a worker
//
// The current session is archived (keyed archive) on creation, pause and resume, so that one cut
// short by a crash is found at the next start and queued as crashed. Ended sessions wait in the
// saved-session queue as report records (at most 50) until an upload succeeds. The queue also names
// the session saved last, so that one whose archive a kill left after its record was queued is not
// queued again. The files live in
// Documents when the system version, as one number, is above 50000, else in Caches.
//
// Threads: the main thread records and ends sessions; uploads run on worker threads. The
// current-session reference, the saved queue and each session's fields are guarded, and the
// current session is shared, so an upload can never use a session the main thread has let go.

#include "diagnostics/analytics/UsageEvent.h"
#include "diagnostics/analytics/UsageFailure.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class KeyedUnarchiver;
}

class UsageSession : public platform::Coding {
public:
    static constexpr int32_t kAgentVersion = 79;
    static constexpr int32_t kReportFormat = 22;
    static constexpr size_t kMaximumParameters = 10;
    static constexpr size_t kMaximumEventNames = 100;
    static constexpr size_t kMaximumEventLog = 1000;
    static constexpr size_t kMaximumErrors = 10;
    static constexpr size_t kMaximumImpressions = 1000;
    static constexpr double kPageViewSpacing = 0.3;

    UsageSession(std::string apiKey, std::string appVersion);
    explicit UsageSession(platform::KeyedUnarchiver& coder);
    ~UsageSession() override;
    std::string className() const override { return "UsageSession"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Process-wide.
    static std::shared_ptr<UsageSession> createActiveUsageSession(const std::string& apiKey);
    static std::shared_ptr<UsageSession> currentSession();
    static void setCurrentSession(std::shared_ptr<UsageSession> session);
    static std::vector<platform::Data> savedSessions();
    static void setSavedSessions(const std::vector<platform::Data>& records);
    static void addToSavedSessions(const UsageSession& session);
    // Takes out of the queue exactly the records an upload delivered; records queued meanwhile stay.
    static void removeSentSessions(const std::vector<platform::Data>& sent);
    static std::vector<platform::Data> removeOldSessionsIfNecessary(std::vector<platform::Data> records);
    static void setMaxSessions(int32_t count);
    static bool sentSession();
    // The device's machine identifier ("iPhone4,1"), memory in megabytes, clock rate in hertz.
    static std::string devicePlatform();
    static int32_t deviceMemory();
    static int32_t deviceCPUFrequency();
    // The zone a new session records: TZ when set (without a leading ':'), else the zone the host's
    // /etc/localtime names, else "UTC".
    static std::string timeZoneNameFor(const char* tz, const std::string& localtimeLink);
    static void setSentSession();
    static platform::Date initialTimestamp();
    static std::string getAgentVersion() { return std::to_string(kAgentVersion); }

    static std::string filePathDirectory();
    static std::string sessionsFilePath();
    static std::string currentSessionFilePath();
    static std::string sessionSentFilePath();
    static std::string initialTimestampFilePath();
    static std::string adStateCallbacksFilePath();
    // The same files under their older names, without the leading dot: one that exists is used.
    static std::string oldSessionsFilePath();
    static std::string oldCurrentSessionFilePath();
    static std::string oldSessionSentFilePath();
    static std::string oldInitialTimestampFilePath();
    static std::string oldAdStateCallbacksFilePath();
    // `name` is the name of one of the files above, under any key and agent version, with or without
    // the leading dot: the agent's own records, which the undo of a killed run leaves to the agent.
    static bool isRecordFileName(const std::string& name);
    // Tests: forgets the current session, the key, the limit and the last page view.
    static void reset();

    // Life cycle.
    void pauseSession();
    void resumeSession();
    void saveSession();
    void endSession() { endSessionAndSend(true, true); }
    void endSessionAndSend(bool send, bool removeCurrentSession);
    void saveToDisk() const;
    int64_t timeIntervalSinceSessionStart(platform::Date date) const;
    int64_t sessionLength() const;

    // Recording.
    void recordEvent(const std::string& name, const platform::Dictionary* parameters, bool timed);
    void recordEvent(const std::string& name, const platform::Dictionary* parameters) {
        recordEvent(name, parameters, false);
    }
    void endTimedEvent(const std::string& name, const platform::Dictionary* parameters);
    void endTimedEvents();
    void recordError(const std::string& errorId, const std::string& message,
                     const std::string& exceptionText);
    // The text kept is "name: reason" of the exception, "description: failure reason" of the
    // error, or "nil" without one.
    void recordError(const std::string& errorId, const std::string& message, const UsageException* exception);
    void recordError(const std::string& errorId, const std::string& message, const UsageError* error);
    void recordAdImpression(const platform::Data& impression);
    void recordAppSpotAdImpression(const platform::Data& impression);
    void maybeIncrementPageView();
    void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
    void setUserID(const std::string& userID);
    void setGender(const std::string& gender);
    void setAge(int32_t age);
    void setEventLoggingEnabled(bool enabled);
    void setSessionReportsOnCloseEnabled(bool enabled);
    void setSessionReportsOnPauseEnabled(bool enabled);
    bool sessionReportsOnCloseEnabled() const;
    bool sessionReportsOnPauseEnabled() const;
    void setInternetAvailable(bool available);
    // None of these rewrites the session's archive; the next save carries them.
    void setAppVersion(const std::string& version);
    void setPageViewCount(int32_t count);
    void setEndTime(std::optional<platform::Date> endTime);

    // The report.
    std::optional<platform::Data> data() const;
    // What heads a report: the key, version and start of the session it speaks for.
    struct ReportHeader {
        std::string apiKey;
        std::string appVersion;
        std::optional<platform::Date> startTime;
    };
    ReportHeader reportHeader() const;
    // Headed by `header`, or by the current session without one (empty when there is none).
    static platform::Data dataForSessions(const std::vector<platform::Data>& records, bool appCircle,
                                          bool video, bool appSpot, bool reEngage,
                                          const std::optional<ReportHeader>& header = std::nullopt);
    // The same with every ad kind asked for.
    static platform::Data dataForSessions(const std::vector<platform::Data>& records);
    // Appends the CRC-32 of the bytes so far (big-endian) and returns it.
    static int32_t appendSessionsDataChecksum(platform::Data& data);
    // The reflected CRC-32 table (polynomial 0xEDB88320), built on the first call from any thread.
    static const std::array<uint32_t, 256>& generateChecksumTable();

    // Uploads (any thread; an upload finding another under way is skipped).
    using ReplyParser = std::function<size_t(const uint8_t* block, size_t remaining)>;
    struct ReplyParsers {
        ReplyParser appCircle, video, reEngage, appSpot;
    };
    static bool sendSessionsToServer(bool shortForm, bool appCircle, bool video, bool appSpot, bool reEngage,
                                     bool sendCurrentSession,
                                     const std::optional<ReportHeader>& header = std::nullopt,
                                     bool useWebView = false);
    static void sendSessionsToServerForAppCircle();
    static void sendSessionsToServerForSessionPause();
    // The ended session is filed by then, so the report is headed by what it was.
    static void sendSessionsToServerForEndOfSession(const ReportHeader& ended);
    // The short form through a hidden web view, without the current session; nothing calls it.
    static void sendSessionsToServerForAdditionalInfo();
    // Walks the reply's blocks; returns the bytes the parsers took. Every step must move forward
    // and stay inside the body.
    static size_t parseReplyBlocks(const uint8_t* body, size_t length, const ReplyParsers& parsers,
                                   bool appCircle, bool video, bool appSpot, bool reEngage);
    // One slot each, stored as given (none empties the slot); each writes its own debug line.
    static void setAppCircleAdParser(ReplyParser parser);
    static void setVideoAdParser(ReplyParser parser);
    static void setAppSpotAdParser(ReplyParser parser);
    static void setReEngageAdParser(ReplyParser parser);
    // What the four slots hold now.
    static ReplyParsers replyParsers();

    // Read with the session's lock.
    struct Snapshot {
        platform::Date startTime;
        std::optional<platform::Date> endTime;
        std::optional<platform::Date> pauseTime;
        int64_t totalPauseIntervalMillis = 0;
        bool crashed = false;
        std::string apiKey;
        std::string appVersion;
        std::optional<std::string> userID;
        platform::Dictionary eventCounts;
        size_t eventLogSize = 0;
        bool eventLogComplete = true;
        size_t errorCount = 0;
        size_t adLogSize = 0;
        size_t appSpotAdLogSize = 0;
        // The kept errors' texts (the exception or error), oldest first.
        std::vector<std::string> errorTexts;
        int32_t totalErrorCount = 0;
        int32_t pageViewCount = 0;
        bool internetAvailable = true;
        int32_t gender = -1;
        std::optional<platform::Date> age;
        double latitude = 0.0;
        double longitude = 0.0;
        float accuracy = 0.0f;
        bool eventLoggingEnabled = true;
    };
    Snapshot snapshot() const;
    std::vector<std::shared_ptr<UsageEvent>> events() const;
    void setCrashed(bool crashed);

private:
    static void forgetLastPageView();
    // Into one of the two impression logs (guarded by the mutex, which this takes); `operation`
    // names the caller in the closing debug line.
    void recordImpression(std::vector<platform::Data>& log, const platform::Data& impression,
                          const char* operation);
    void saveToDiskLocked() const;
    // Whether the queue names `session` as the one saved last (its record is queued, or was).
    static bool isLastSaved(const UsageSession& session);
    std::optional<platform::Data> dataLocked() const;

    mutable std::mutex m_mutex;
    int32_t m_serializationVersion = 1;
    platform::Date m_startTime;
    std::optional<platform::Date> m_endTime;
    std::optional<platform::Date> m_pauseTime;
    int64_t m_totalPauseIntervalMillis = 0;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    float m_accuracy = 0.0f;
    bool m_crashed = false;
    std::string m_apiKey;
    std::string m_appVersion;
    std::optional<std::string> m_userID;
    platform::Dictionary m_eventCounts;
    std::vector<std::shared_ptr<UsageEvent>> m_eventLog;
    bool m_eventLogComplete = true;
    platform::Array m_errors;
    int32_t m_totalErrorCount = 0;
    std::vector<platform::Data> m_adLog;
    std::vector<platform::Data> m_appSpotAdLog;
    bool m_eventLoggingEnabled = true;
    bool m_sessionReportsOnCloseEnabled = true;
    bool m_sessionReportsOnPauseEnabled = false;
    int32_t m_pageViewCount = 0;
    std::string m_locale;
    std::string m_timeZone;
    bool m_internetAvailable = true;
    int32_t m_gender = -1;
    std::optional<platform::Date> m_age;
    // Set once, when the session is made or read back: names it in the saved-session queue.
    std::string m_sessionID;
};
