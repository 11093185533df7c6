/*
 * Keeps the running usage session in memory and on disk, and files ended or interrupted sessions
 * as records in a queue file. createActiveUsageSession sets the key that file names derive from,
 * queues what an interrupted run left, then makes a session that archives itself at once. Pausing
 * and resuming rewrite that archive; ending can file the session and start a background send. A
 * session's m_mutex guards its fields, currentMutex the current pointer, queueMutex the key, limit
 * and queue. Code holding m_mutex may take queueMutex, as building a file path does, so never take
 * them the other way round.
 */
#include "diagnostics/analytics/UsageSession.h"

#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageProtocolData.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Uuid.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

// The saved-session queue's file: a keyed archive whose root holds the records, and the identity
// of the session saved last. Filing a session is two steps, the queue written and then the session's
// archive removed; a process killed between them leaves the archive of a session already queued,
// and the identity is how the next start knows it. A reader that knows only the records (a peer, an
// earlier version) reads the file as before.
class SavedSessions final : public platform::Coding {
public:
    SavedSessions() = default;
    explicit SavedSessions(platform::KeyedUnarchiver& coder) {
        // Anything of the wrong type is passed over, so a damaged entry costs that one record and
        // not the whole queue.
        platform::Value value = coder.decodeValue("records");
        if (value.isArray())
            for (const auto& record : value.asArray())
                if (record.isData())
                    records.push_back(record.asData());
        if (platform::Value last = coder.decodeValue("lastSavedSessionID"); last.isString())
            lastSaved = last.asString();
    }
    std::string className() const override { return "UsageSavedSessions"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        platform::Array list;
        for (const auto& record : records)
            list.emplace_back(record);
        coder.encodeValue("records", platform::Value(std::move(list)));
        if (!lastSaved.empty())
            coder.encodeValue("lastSavedSessionID", platform::Value(lastSaved));
    }
    std::vector<platform::Data> records;
    std::string lastSaved; // empty: none known (a queue an earlier version wrote)
};

// The first use's date.
class InitialTimestamp final : public platform::Coding {
public:
    explicit InitialTimestamp(platform::Date when) : date(when) {}
    explicit InitialTimestamp(platform::KeyedUnarchiver& coder) {
        platform::Value value = coder.decodeValue("date");
        // A missing or mistyped date only clears the flag; initialTimestamp checks it and then
        // writes a new file.
        if (value.isDate())
            date = value.asDate();
        else
            valid = false;
    }
    std::string className() const override { return "UsageInitialTimestamp"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeValue("date", platform::Value(date));
    }
    platform::Date date;
    bool valid = true;
};

// Has to run before an archive is read, as the unarchiver finds classes by these names. They must
// equal what className returns, or files already written could no longer be matched to their
// class. The once flag lets several entry points call this freely.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::KeyedUnarchiver::registerClass<UsageSession>("UsageSession");
        platform::KeyedUnarchiver::registerClass<UsageEvent>("UsageEvent");
        platform::KeyedUnarchiver::registerClass<SavedSessions>("UsageSavedSessions");
        platform::KeyedUnarchiver::registerClass<InitialTimestamp>("UsageInitialTimestamp");
    });
}

// Process-wide state with two separate locks, so asking for the current session does not wait for
// a queue file being read or written. The queue lock is recursive because functions holding it
// build file paths, and keyedName locks it again to read the key.
struct SessionState {
    std::mutex currentMutex;
    std::shared_ptr<UsageSession> current;
    // Guards the key, the limit and every read-modify-write of the saved-session file.
    std::recursive_mutex queueMutex;
    std::string apiKey;
    int32_t maxSessions = 50;
};

SessionState& sessionState() {
    // Allocated once and never deleted, so code still running while the process exits finds the
    // mutexes alive.
    static auto* state = new SessionState();
    return *state;
}

// A stable hash of the key names its files (FNV-1a, as a signed decimal).
std::string keyHash(const std::string& key) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    // The cast makes the upper half of the hash range negative: 0xFFFFFFFF prints as -1. That is
    // why isRecordFileName accepts a minus sign before the digits.
    return std::to_string(int32_t(hash));
}

// The older name without the leading dot is used when such a file exists.
std::string agentFile(const std::string& older) {
    // Checked afresh on each call, so an existing file keeps its plain name in use, while without
    // one "usageStored5_22.archive" becomes ".usageStored5_22.archive" in the same directory.
    if (platform::FileManager::fileExists(older))
        return older;
    const std::filesystem::path path(older);
    return (path.parent_path() / ("." + path.filename().string())).string();
}

std::string olderFile(const std::string& name) {
    return platform::appendingPathComponent(UsageSession::filePathDirectory(), name);
}

// The name carries both the key's hash and the agent version, so changing either leads to a
// different set of files. The key is copied under the lock, which is released before the name is
// put together.
std::string keyedName(const char* stem) {
    std::string key;
    {
        std::lock_guard lock(sessionState().queueMutex);
        key = sessionState().apiKey;
    }
    return std::string(stem) + keyHash(key) + "_" + UsageSession::getAgentVersion() + ".archive";
}

} // namespace

// A TZ value wins over the link, less its optional leading colon: ":Europe/Paris" gives
// "Europe/Paris". An empty TZ counts as unset.
std::string UsageSession::timeZoneNameFor(const char* tz, const std::string& localtimeLink) {
    if (tz && *tz)
        return tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
    // Without TZ the host's own zone: the zone file /etc/localtime names.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(localtimeLink, error).string();
    // Skips the 9 characters of "zoneinfo/", so "/usr/share/zoneinfo/Europe/Paris" gives
    // "Europe/Paris". If the path is not a link, or its target lacks that part, the result is UTC.
    if (const size_t at = target.find("zoneinfo/"); !error && at != std::string::npos)
        return target.substr(at + 9);
    return "UTC";
}

namespace {

std::string timeZoneName() {
    return UsageSession::timeZoneNameFor(std::getenv("TZ"), "/etc/localtime");
}

// A failed write is logged whatever the debug switch: it is never silent.
template <typename T> void writeArchive(const T& root, const std::string& path) {
    // The backup attribute is set only after a successful write, since it applies to the file just
    // written.
    if (auto written = platform::archiveRootObjectToFile(root, path); !written)
        platform::log("UsageAnalytics: could not write " + path + ": " + written.error().message);
    else
        (void)UsageUtil::addSkipBackupAttributeToItemAtURL(path);
}

} // namespace

UsageSession::UsageSession(std::string apiKey, std::string appVersion)
    : m_startTime(platform::now()), m_apiKey(std::move(apiKey)), m_appVersion(std::move(appVersion)),
      m_locale(platform::Locale::current().identifier), m_timeZone(timeZoneName()),
      m_sessionID(platform::Uuid::newUuidString()) {
    generateChecksumTable();
    UsageUtil::debugLog("UsageAnalytics: Initialized session from scratch with startTime[" +
                        UsageUtil::dateText(m_startTime) + "]");
    // Archived right away, so that a process killed before any pause or end still leaves a file
    // for the next start to queue. The path comes from the shared key and not from m_apiKey, so
    // the key must be set before a session is constructed.
    saveToDisk();
}

UsageSession::~UsageSession() {
    UsageUtil::debugLog("UsageAnalytics: dealloc session");
}

// Rebuilds a session from its archive without writing anything back. The two lambdas treat a value
// of the wrong type like a missing one, so optional fields stay empty and required ones fall back
// to a default.
UsageSession::UsageSession(platform::KeyedUnarchiver& coder) {
    m_serializationVersion = coder.decodeInt32("serializationVersion");
    auto date = [&](const char* key) -> std::optional<platform::Date> {
        platform::Value value = coder.decodeValue(key);
        return value.isDate() ? std::optional<platform::Date>(value.asDate()) : std::nullopt;
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        platform::Value value = coder.decodeValue(key);
        return value.isString() ? std::optional<std::string>(value.asString()) : std::nullopt;
    };
    m_startTime = date("startTime").value_or(platform::Date());
    m_endTime = date("endTime");
    m_pauseTime = date("pauseTime");
    m_totalPauseIntervalMillis = coder.decodeInt64("pauseIntervalMillis");
    if (platform::Value counts = coder.decodeValue("eventCounts"); counts.isDictionary())
        m_eventCounts = counts.asDictionary();
    m_eventLog = coder.decodeObjects<UsageEvent>("eventLog");
    // Drops null entries, so that code walking the log can rely on each pointer leading to an
    // event.
    std::erase(m_eventLog, nullptr);
    m_eventLogComplete = coder.decodeBool("eventLogComplete");
    if (platform::Value errors = coder.decodeValue("errors"); errors.isArray())
        m_errors = errors.asArray();
    m_totalErrorCount = coder.decodeInt32("totalErrorCount");
    // Both ad logs have the same layout, so one loop pairs each key with its member.
    // encodeWithCoder uses the same pairs, and the keys must stay equal in both places.
    for (auto [key, log] : {std::pair{"adLog", &m_adLog}, std::pair{"appSpotAdLog", &m_appSpotAdLog}})
        if (platform::Value entries = coder.decodeValue(key); entries.isArray())
            for (const auto& entry : entries.asArray())
                if (entry.isData())
                    log->push_back(entry.asData());
    m_latitude = coder.decodeDouble("latitude");
    m_longitude = coder.decodeDouble("longitude");
    m_accuracy = coder.decodeFloat("accuracy");
    m_crashed = coder.decodeBool("crashed");
    m_apiKey = text("apiKey").value_or("");
    m_appVersion = text("appVersion").value_or("");
    m_userID = text("userID");
    m_pageViewCount = coder.decodeInt32("pageViewCount");
    m_locale = text("locale").value_or("");
    m_timeZone = text("timeZone").value_or("");
    m_internetAvailable = coder.decodeBool("internetAvailable");
    m_age = date("age");
    m_gender = coder.decodeInt32("gender");
    m_sessionID = text("sessionID").value_or("");
    // The switches are not kept: a session read back sends nothing on its own.
    m_eventLoggingEnabled = false;
    m_sessionReportsOnCloseEnabled = false;
    m_sessionReportsOnPauseEnabled = false;
}

// Reads the fields without locking: saveToDisk, pauseSession and resumeSession already hold
// m_mutex when they archive. A field added here needs its counterpart in the decoding constructor
// under the same key and type.
void UsageSession::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // createActiveUsageSession queues a former session only up to version 1, so raising this
    // number alone would make it discard interrupted sessions.
    coder.encodeInt32("serializationVersion", 1);
    coder.encodeValue("startTime", platform::Value(m_startTime));
    if (m_endTime)
        coder.encodeValue("endTime", platform::Value(*m_endTime));
    if (m_pauseTime)
        coder.encodeValue("pauseTime", platform::Value(*m_pauseTime));
    coder.encodeInt64("pauseIntervalMillis", m_totalPauseIntervalMillis);
    coder.encodeValue("eventCounts", platform::Value(m_eventCounts));
    coder.encodeObjects("eventLog", m_eventLog);
    coder.encodeBool("eventLogComplete", m_eventLogComplete);
    coder.encodeValue("errors", platform::Value(m_errors));
    coder.encodeInt32("totalErrorCount", m_totalErrorCount);
    for (auto [key, log] : {std::pair{"adLog", &m_adLog}, std::pair{"appSpotAdLog", &m_appSpotAdLog}}) {
        platform::Array entries;
        for (const auto& entry : *log)
            entries.emplace_back(entry);
        coder.encodeValue(key, platform::Value(std::move(entries)));
    }
    coder.encodeDouble("latitude", m_latitude);
    coder.encodeDouble("longitude", m_longitude);
    coder.encodeFloat("accuracy", m_accuracy);
    coder.encodeBool("crashed", m_crashed);
    coder.encodeValue("apiKey", platform::Value(m_apiKey));
    coder.encodeValue("appVersion", platform::Value(m_appVersion));
    // An absent user is written as an empty value, which is not a string, so reading it back gives
    // an absent user again and not an empty name.
    coder.encodeValue("userID", m_userID ? platform::Value(*m_userID) : platform::Value());
    coder.encodeInt32("pageViewCount", m_pageViewCount);
    coder.encodeValue("locale", platform::Value(m_locale));
    coder.encodeValue("timeZone", platform::Value(m_timeZone));
    coder.encodeBool("internetAvailable", m_internetAvailable);
    if (m_age)
        coder.encodeValue("age", platform::Value(*m_age));
    coder.encodeInt32("gender", m_gender);
    // Not part of the record: it tells whether this session is queued already (see SavedSessions).
    coder.encodeValue("sessionID", platform::Value(m_sessionID));
}

std::string UsageSession::filePathDirectory() {
    return UsageUtil::getSystemVersionAsAnInteger() > 50000 ? platform::Home::documents()
                                                            : platform::Home::caches();
}

std::string UsageSession::sessionsFilePath() {
    return agentFile(oldSessionsFilePath());
}

std::string UsageSession::currentSessionFilePath() {
    return agentFile(oldCurrentSessionFilePath());
}

std::string UsageSession::sessionSentFilePath() {
    return agentFile(oldSessionSentFilePath());
}

std::string UsageSession::adStateCallbacksFilePath() {
    return agentFile(oldAdStateCallbacksFilePath());
}

std::string UsageSession::initialTimestampFilePath() {
    return agentFile(oldInitialTimestampFilePath());
}

std::string UsageSession::oldSessionsFilePath() {
    return olderFile(keyedName("usageStored"));
}

std::string UsageSession::oldCurrentSessionFilePath() {
    return olderFile(keyedName("usageCurrent"));
}

std::string UsageSession::oldSessionSentFilePath() {
    return olderFile(keyedName("usageSent"));
}

std::string UsageSession::oldAdStateCallbacksFilePath() {
    return olderFile(keyedName("usageAdStateCallbacks"));
}

std::string UsageSession::oldInitialTimestampFilePath() {
    std::string key;
    {
        std::lock_guard lock(sessionState().queueMutex);
        key = sessionState().apiKey;
    }
    // Unlike the other names this one leaves out the agent version, so the first-use date is still
    // found after the agent is updated.
    return olderFile("initialTimestamp" + keyHash(key) + ".archive");
}

// Tells the files named above from others, with or without the leading dot. The whole name must
// match: ".usageStored-12_22.archive" does, but "usageStored-12.archive" does not, as the version
// part is missing. A new file stem has to be added to the pattern as well.
bool UsageSession::isRecordFileName(const std::string& name) {
    static const std::regex kRecord(
        R"(\.?(?:usage(?:Stored|Current|Sent|AdStateCallbacks)-?[0-9]+_[0-9]+|initialTimestamp-?[0-9]+)\.archive)");
    return std::regex_match(name, kRecord);
}

std::shared_ptr<UsageSession> UsageSession::createActiveUsageSession(const std::string& apiKey) {
    registerClasses();
    {
        std::lock_guard lock(sessionState().queueMutex);
        // Comes before any path is asked for, because the hash of this key is part of each file
        // name below.
        sessionState().apiKey = apiKey;
    }
    const std::string currentPath = currentSessionFilePath();
    // The former archive must be dealt with before the new session is made, since the new
    // session's constructor writes to this same path and would overwrite it.
    if (platform::FileManager::fileExists(currentPath)) {
        auto former = platform::unarchiveObjectWithFile<UsageSession>(currentPath);
        // Mends a session queued twice: one whose filing was cut short after the queue was written
        // (by this step at an earlier start, or by its own end) is queued already; only its archive
        // is left to go.
        if (former && (*former)->m_serializationVersion <= 1 && !isLastSaved(**former)) {
            (*former)->setCrashed(true);
            // The crash mark is set on the former session before it is filed, so that it is in
            // place when the record is made.
            addToSavedSessions(**former);
            UsageUtil::debugLog("UsageAnalytics: Add crashed former session");
        }
        (void)platform::FileManager::removeItem(currentPath);
    }
    // A version the application has set comes first, even an empty one. Otherwise the bundle's
    // version is used if it is a string, and failing that the text stays empty.
    std::string version = UsageAnalytics::appVersion().value_or("");
    if (!UsageAnalytics::appVersion())
        if (const platform::Value* bundleVersion =
                platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
            bundleVersion && bundleVersion->isString())
            version = bundleVersion->asString();
    auto session = std::make_shared<UsageSession>(apiKey, version);
    setCurrentSession(session);
    // The key stays out of the log, as in the facade's lines: it is configuration, not a diagnostic.
    UsageUtil::debugLog("UsageAnalytics: Created active session");
    return session;
}

std::shared_ptr<UsageSession> UsageSession::currentSession() {
    std::lock_guard lock(sessionState().currentMutex);
    return sessionState().current;
}

void UsageSession::setCurrentSession(std::shared_ptr<UsageSession> session) {
    // The replaced session may be destroyed inside this lock, so its destructor must not ask for
    // the current session: this mutex is not recursive.
    std::lock_guard lock(sessionState().currentMutex);
    sessionState().current = std::move(session);
}

namespace {

// Both under the queue's lock.
SavedSessions readQueue() {
    registerClasses();
    const std::string path = UsageSession::sessionsFilePath();
    if (!platform::FileManager::fileExists(path))
        return {};
    auto saved = platform::unarchiveObjectWithFile<SavedSessions>(path);
    // A queue file that cannot be read counts as empty, and the next write then replaces it.
    return saved ? std::move(**saved) : SavedSessions();
}

void writeQueue(const SavedSessions& queue) {
    writeArchive(queue, UsageSession::sessionsFilePath());
}

} // namespace

std::vector<platform::Data> UsageSession::savedSessions() {
    std::lock_guard lock(sessionState().queueMutex);
    // Returns a copy, which may be out of date once the lock is released. To change the queue on
    // the basis of it, hold the lock across both steps as removeSentSessions does.
    return readQueue().records;
}

void UsageSession::setSavedSessions(const std::vector<platform::Data>& records) {
    std::lock_guard lock(sessionState().queueMutex);
    // The session saved last stays known when its record goes (sent, or trimmed): its archive may
    // still be there.
    SavedSessions queue = readQueue();
    queue.records = records;
    writeQueue(queue);
}

// Works on the list it is given and does not touch the file; the caller writes the result.
std::vector<platform::Data> UsageSession::removeOldSessionsIfNecessary(std::vector<platform::Data> records) {
    int32_t limit;
    {
        std::lock_guard lock(sessionState().queueMutex);
        // A negative limit keeps nothing: taking out more records than there are would fail.
        limit = std::max(sessionState().maxSessions, 0);
    }
    if (records.size() > size_t(limit)) {
        // New records are appended, so the oldest stand at the front and go first: with 53 records
        // and a limit of 50, the excess is 3 and the first three are erased.
        const size_t excess = records.size() - size_t(limit);
        UsageUtil::debugLog("UsageAnalytics: Max sessions allowed[" + std::to_string(limit) + "] exceeded");
        UsageUtil::debugLog("UsageAnalytics: Removing [" + std::to_string(excess) +
                            "] sessions from saved sessions");
        records.erase(records.begin(), records.begin() + long(excess));
    }
    return records;
}

void UsageSession::addToSavedSessions(const UsageSession& session) {
    // Made before the queue lock is taken. If no record can be made, the queue and its last
    // identity stay as they were.
    auto record = session.data();
    if (!record)
        return;
    // reportHeader takes the session's own lock, so it is called before the queue lock. saveToDisk
    // takes the two in the order session, then queue; the reverse order here could deadlock with
    // it.
    UsageUtil::debugLog("UsageAnalytics: Add session with startTime[" +
                        UsageUtil::dateText(session.reportHeader().startTime) + "] to saved sessions");
    std::lock_guard lock(sessionState().queueMutex);
    SavedSessions queue = readQueue();
    queue.records.push_back(std::move(*record));
    // The new record counts towards the limit. With a limit of 0 it is trimmed at once, yet the
    // queue still names the session as the last one filed.
    queue.records = removeOldSessionsIfNecessary(std::move(queue.records));
    // Written with the record, in the one write: a queue that holds it names it.
    queue.lastSaved = session.m_sessionID;
    writeQueue(queue);
}

bool UsageSession::isLastSaved(const UsageSession& session) {
    std::lock_guard lock(sessionState().queueMutex);
    // An empty identity never matches. Without that check, an archive without one would equal a
    // queue that knows none, and its session would be dropped as already queued.
    return !session.m_sessionID.empty() && readQueue().lastSaved == session.m_sessionID;
}

void UsageSession::removeSentSessions(const std::vector<platform::Data>& sent) {
    // Held from reading to writing, so a session filed by another thread in between cannot be
    // lost. The two calls below lock again, which the recursive mutex allows.
    std::lock_guard lock(sessionState().queueMutex);
    auto records = savedSessions();
    // Records are compared by content, and each one sent removes at most one equal record. Those
    // already trimmed are simply not found, and those filed while the report was on its way stay
    // queued.
    for (const auto& record : sent)
        if (auto found = std::find(records.begin(), records.end(), record); found != records.end())
            records.erase(found);
    setSavedSessions(records);
}

void UsageSession::setMaxSessions(int32_t count) {
    std::lock_guard lock(sessionState().queueMutex);
    // Takes effect when a session is next filed; the records already in the file are not trimmed
    // here.
    sessionState().maxSessions = count;
}

bool UsageSession::sentSession() {
    const bool sent = platform::FileManager::fileExists(sessionSentFilePath());
    UsageUtil::debugLog(std::string("UsageAnalytics: application sent session[") + (sent ? "1" : "0") + "]");
    return sent;
}

void UsageSession::setSentSession() {
    if (sentSession())
        return;
    // The file's existence is the whole message, as sentSession checks nothing else, so it is
    // written empty.
    if (platform::writeFileAtomically(sessionSentFilePath(), std::string_view()))
        UsageUtil::addSkipBackupAttributeToItemAtURL(sessionSentFilePath());
}

std::string UsageSession::devicePlatform() {
    return platform::Device::current().model;
}

int32_t UsageSession::deviceMemory() {
    return platform::Device::current().physicalMemoryMegabytes;
}

int32_t UsageSession::deviceCPUFrequency() {
    return platform::Device::current().cpuFrequency;
}

// Returns the saved date of first use, or settles it on the first call. A file that is unreadable
// or holds no date is replaced.
platform::Date UsageSession::initialTimestamp() {
    registerClasses();
    const std::string path = initialTimestampFilePath();
    if (platform::FileManager::fileExists(path))
        if (auto saved = platform::unarchiveObjectWithFile<InitialTimestamp>(path);
            saved && (*saved)->valid) {
            UsageUtil::debugLog("UsageAnalytics: Initial timestamp[" + UsageUtil::dateText((*saved)->date) +
                                "] from saved source");
            return (*saved)->date;
        }
    auto current = currentSession();
    // The session's start is preferred to the present moment, so a first call made late in a run
    // does not move the date of first use.
    const platform::Date first = current ? current->snapshot().startTime : platform::now();
    writeArchive(InitialTimestamp(first), path);
    UsageUtil::debugLog("UsageAnalytics: Initial timestamp[" + UsageUtil::dateText(first) +
                        "] created and saved");
    return first;
}

// Drops the current session without ending or filing it. Its archive stays on disk, where a later
// start with the same key finds it and treats it as interrupted.
void UsageSession::reset() {
    setCurrentSession(nullptr);
    forgetLastPageView();
    std::lock_guard lock(sessionState().queueMutex);
    sessionState().apiKey.clear();
    sessionState().maxSessions = 50;
}

void UsageSession::saveToDisk() const {
    std::lock_guard lock(m_mutex);
    saveToDiskLocked();
}

// The caller must hold m_mutex, so that the fields cannot change while they are being archived.
// Methods that already hold the lock call this one instead of saveToDisk.
void UsageSession::saveToDiskLocked() const {
    writeArchive(*this, currentSessionFilePath());
}

void UsageSession::pauseSession() {
    std::lock_guard lock(m_mutex);
    m_pauseTime = platform::now();
    // Saved while paused, so that if the process is ended in the background the archive still
    // shows when the pause began.
    saveToDiskLocked();
    UsageUtil::debugLog("UsageAnalytics: Pause session with pauseTime[" + UsageUtil::dateText(m_pauseTime) +
                        "]");
}

void UsageSession::resumeSession() {
    std::lock_guard lock(m_mutex);
    // A resume without a pause changes nothing, so the first resume after a start or a second one
    // in a row is harmless.
    if (!m_pauseTime)
        return;
    const platform::Date now = platform::now();
    // Adds up over all pauses: one of 30.5 s and another of 10 s leave 40500 in the total.
    // Clearing the pause time afterwards keeps the same pause from being added twice.
    m_totalPauseIntervalMillis += UsageProtocolData::timeIntervalFrom(m_pauseTime, now);
    m_pauseTime.reset();
    saveToDiskLocked();
    UsageUtil::debugLog("UsageAnalytics: Resume session with resumeTime[" + UsageUtil::dateText(now) + "]");
}

void UsageSession::endSessionAndSend(bool send, bool removeCurrentSession) {
    bool reportsOnClose;
    std::string ending;
    {
        // The lock covers only this block, because reportHeader below takes it again. The switch
        // is copied out here, to be used once the session has been filed.
        std::lock_guard lock(m_mutex);
        m_endTime = platform::now();
        reportsOnClose = m_sessionReportsOnCloseEnabled;
        ending = "UsageAnalytics: Ending session with endTime[" + UsageUtil::dateText(m_endTime) + "]";
    }
    UsageUtil::debugLog(ending);
    endTimedEvents();
    // Filed first and sent on a worker: this mends an ended session taken for a crashed one. The
    // session ends as the application leaves, and a report sent here, on the ending thread and
    // before the filing, held the exit for up to 5 s against a silent service; a phone ends an
    // application whose exit runs that long, and ended there the session was never filed, so the
    // next start queued it as crashed, without its end. Filed, it is still in the report, as the last
    // record, and no longer current: the report is headed by the facts taken here.
    const ReportHeader header = reportHeader();
    // From here on only local values are used: saveSession may release the last reference to this
    // session. For the same reason the background job captures the header by value and not the
    // session.
    if (removeCurrentSession)
        saveSession();
    if (reportsOnClose && send)
        UsageAnalytics::runInBackground([header] { sendSessionsToServerForEndOfSession(header); });
    UsageUtil::debugLog(ending + " complete");
}

void UsageSession::saveSession() {
    // The queue is written before the archive is removed. In the opposite order, a process killed
    // between the two steps would lose the session altogether.
    addToSavedSessions(*this);
    // A session whose file was never written (a full disk, a home the run may no longer write)
    // has none to remove.
    if (const std::string current = currentSessionFilePath(); platform::FileManager::fileExists(current))
        (void)platform::FileManager::removeItem(current);
    // Only this session stops being current: one filed after a successor was made must not end it.
    std::lock_guard lock(sessionState().currentMutex);
    if (sessionState().current.get() == this)
        sessionState().current.reset();
}

int64_t UsageSession::timeIntervalSinceSessionStart(platform::Date date) const {
    std::lock_guard lock(m_mutex);
    // Measured on the wall clock, with pauses included. A date before the start gives a negative
    // number.
    return UsageProtocolData::timeIntervalFrom(m_startTime, date);
}

int64_t UsageSession::sessionLength() const {
    std::lock_guard lock(m_mutex);
    // -1 marks a session that has not ended, which keeps it apart from one that ended in its first
    // millisecond and has length 0.
    return m_endTime ? UsageProtocolData::timeIntervalFrom(m_startTime, m_endTime) : -1;
}

// Copies the three facts under one lock, so they belong together and stay usable after the session
// is gone.
UsageSession::ReportHeader UsageSession::reportHeader() const {
    std::lock_guard lock(m_mutex);
    return {m_apiKey, m_appVersion, m_startTime};
}

UsageSession::Snapshot UsageSession::snapshot() const {
    // One lock for all fields makes the copy consistent: no event or error can be recorded between
    // reading two of them. The logs are given by size only, the error texts in full.
    std::lock_guard lock(m_mutex);
    Snapshot s;
    s.startTime = m_startTime;
    s.endTime = m_endTime;
    s.pauseTime = m_pauseTime;
    s.totalPauseIntervalMillis = m_totalPauseIntervalMillis;
    s.crashed = m_crashed;
    s.apiKey = m_apiKey;
    s.appVersion = m_appVersion;
    s.userID = m_userID;
    s.eventCounts = m_eventCounts;
    s.eventLogSize = m_eventLog.size();
    s.eventLogComplete = m_eventLogComplete;
    s.errorCount = m_errors.size();
    s.adLogSize = m_adLog.size();
    s.appSpotAdLogSize = m_appSpotAdLog.size();
    // Relies on each error entry being a non-empty array whose last element is a string; code that
    // adds entries must keep the text at the end.
    for (const auto& entry : m_errors)
        s.errorTexts.push_back(entry.asArray().back().asString());
    s.totalErrorCount = m_totalErrorCount;
    s.pageViewCount = m_pageViewCount;
    s.internetAvailable = m_internetAvailable;
    s.gender = m_gender;
    s.age = m_age;
    s.latitude = m_latitude;
    s.longitude = m_longitude;
    s.accuracy = m_accuracy;
    s.eventLoggingEnabled = m_eventLoggingEnabled;
    return s;
}

std::vector<std::shared_ptr<UsageEvent>> UsageSession::events() const {
    std::lock_guard lock(m_mutex);
    // The list is copied but the events are shared, so the caller can walk it without the lock
    // while still seeing the session's own event objects.
    return m_eventLog;
}

// Like the setters below, this changes memory only. The archive on disk picks the value up at the
// next save, for example when the session is paused.
void UsageSession::setCrashed(bool crashed) {
    std::lock_guard lock(m_mutex);
    m_crashed = crashed;
}

void UsageSession::setInternetAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_internetAvailable = available;
}

void UsageSession::setAppVersion(const std::string& version) {
    std::lock_guard lock(m_mutex);
    m_appVersion = version;
}

void UsageSession::setPageViewCount(int32_t count) {
    std::lock_guard lock(m_mutex);
    m_pageViewCount = count;
}

// Passing no value makes the session count as running again, and sessionLength then returns -1.
void UsageSession::setEndTime(std::optional<platform::Date> endTime) {
    std::lock_guard lock(m_mutex);
    m_endTime = endTime;
}
