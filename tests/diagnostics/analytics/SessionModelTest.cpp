/*
 * Checks the usage session and event model through its public calls: the bytes an event or session
 * turns into, the archive of the running session, the queue of finished records and the generated
 * device identifier. The tests move a fake clock by hand, so offsets, durations and pauses can be
 * compared as exact milliseconds. Many tests depend on files in the storage folder: a session is
 * written as the current archive, and the next start finds that archive and queues it as a crashed
 * session. Setting the current session to null stands for the death of a process, because it
 * leaves the archive behind. Counters, settings and the current session are shared state, which is
 * why some tests reset them at the start or between cases.
 */
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageAutoIncrement.h"
#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

namespace {

using SessionModelTest = AnalyticsTest;

// The expected bytes are big-endian: a two-byte number, the name with a two-byte length, a
// two-byte parameter count, the parameters as key and value with lengths of their own, then eight
// bytes of offset and eight of duration, both in milliseconds. For "abc", 00 01 is the number, 00
// 03 61 62 63 the name, 00 00 the count, and 05 DC is 1500, the 1.5 seconds the clock moved.
TEST_F(SessionModelTest, anEventWritesItsNumberNameParametersOffsetAndDuration) {
    // The event counter is shared by the whole process, so the numbers 1 and 2 expected below hold
    // only after a reset.
    UsageAutoIncrement::instance().resetAll();
    const platform::Date sessionStart = platform::now();
    m_clock.advance(1.5);
    UsageEvent untimed("abc", false, {});
    EXPECT_EQ(hex(untimed.dataRelativeToSessionStart(sessionStart)),
              "00 01 00 03 61 62 63 00 00 00 00 00 00 00 00 05 DC 00 00 00 00 00 00 00 00");

    // The clock has not moved since the first event, so this one has the same offset of 1500. It
    // takes number 2 from the shared counter.
    UsageEvent timed("t", true, {{"n", 5}});
    EXPECT_TRUE(timed.isUnterminated());
    // A timed event that has not ended yet reports a duration of 0, so isUnterminated is what
    // tells it from one that ended at once.
    EXPECT_EQ(timed.duration(), 0);
    // 0.25 seconds is 250 milliseconds, the FA at the end of the expected bytes.
    timed.ended = timed.started.addingTimeInterval(0.25);
    EXPECT_FALSE(timed.isUnterminated());
    EXPECT_EQ(timed.duration(), 250);
    // The number parameter goes as its text "5".
    EXPECT_EQ(hex(timed.dataRelativeToSessionStart(sessionStart)),
              "00 02 00 01 74 00 01 00 01 6E 00 01 35 00 00 00 00 00 00 05 DC 00 00 00 00 00 00 00 FA");

    // Before the session start: a negative offset, sign-extended.
    platform::Data early = untimed.dataRelativeToSessionStart(sessionStart.addingTimeInterval(2.0));
    // The offset is the eight bytes before the last eight. The event lies 0.5 seconds before the
    // moved session start, and -500 in 64-bit two's complement is FF FF FF FF FF FF FE 0C.
    EXPECT_EQ(hex(platform::Data(early.end() - 16, early.end() - 8)), "FF FF FF FF FF FF FE 0C");
    // A number past 65535 stays at the top instead of starting again from the bottom.
    untimed.eventLogId = 70000;
    // Only the first two bytes matter here. Cut down to its low 16 bits, 70000 would come out as
    // 4464 (11 70); the record must show 65535 instead.
    const platform::Data capped = untimed.dataRelativeToSessionStart(sessionStart);
    EXPECT_EQ(hex(platform::Data(capped.begin(), capped.begin() + 2)), "FF FF");
}

// Creating an event takes the next number of the event kind. Errors draw from a counter of their
// own in the same object, so an error between two events leaves no gap in the event numbers.
TEST_F(SessionModelTest, eventNumbersRunPerKindFromTheSharedCounters) {
    auto& counts = UsageAutoIncrement::instance();
    counts.resetAll();
    EXPECT_EQ(UsageEvent("a").eventLogId, 1);
    counts.nextCountFor(UsageAutoIncrement::kErrors); // an error in between
    EXPECT_EQ(UsageEvent("b", true).eventLogId, 2);
    // Two events and one error were numbered, and the map holds the last number given out for each
    // kind, not the next one.
    EXPECT_EQ(counts.counters(), (std::map<int32_t, int64_t>{{UsageAutoIncrement::kErrors, 1},
                                                             {UsageAutoIncrement::kEvents, 2}}));
    // Setting the counters replaces the whole map. Events go on from 41 to 42, while errors, no
    // longer in the map, begin again at 1.
    counts.setCounters({{UsageAutoIncrement::kEvents, 41}});
    EXPECT_EQ(UsageEvent("c").eventLogId, 42);
    EXPECT_EQ(counts.nextCountFor(UsageAutoIncrement::kErrors), 1);
}

// One event has an end and parameters, the other is still running, so the archive must also carry
// the state of an event without an end. The event number has to come back as stored: reading an
// event must not leave it with a fresh one from the counter.
TEST_F(SessionModelTest, anEventArchiveKeepsEveryField) {
    platform::KeyedUnarchiver::registerClass<UsageEvent>("UsageEvent");
    UsageEvent ended("walk", true, {{"kind", "brisk"}});
    ended.ended = ended.started.addingTimeInterval(2.0);
    // Set by hand so that the flag is true in one event and untouched in the other; a reader that
    // ignored it would fail on one of them.
    ended.automaticallyEnded = true;
    UsageEvent open("lap", true);
    for (const UsageEvent* event : {&ended, &open}) {
        SCOPED_TRACE(event->name);
        auto bytes = platform::archiveRootObject(*event);
        ASSERT_TRUE(bytes.ok());
        auto read = platform::unarchiveObject<UsageEvent>(*bytes);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ((*read)->name, event->name);
        EXPECT_EQ((*read)->started, event->started);
        EXPECT_EQ((*read)->ended, event->ended);
        EXPECT_EQ((*read)->timed, event->timed);
        EXPECT_EQ((*read)->automaticallyEnded, event->automaticallyEnded);
        EXPECT_EQ((*read)->parameters, event->parameters);
        EXPECT_EQ((*read)->eventLogId, event->eventLogId);
    }
}

// Fills a session with one event, one error, user facts and a location, pauses it, saves it and
// compares what is read back. The switches are the exception: event logging was on in the
// original, which logged its event, but it is off in the copy.
TEST_F(SessionModelTest, aSessionArchiveRoundTripsWithItsSwitchesOff) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    session->recordEvent("lap", nullptr, true);
    session->recordError("e1", "message", "std::runtime_error: boom");
    session->setUserID("user");
    session->setGender("f");
    session->setAge(30);
    session->setLatitude(51.50729, -0.12768, 10.0f, -20.0f);
    // The pause comes before the save so that the archive holds a pause time to compare.
    session->pauseSession();
    session->saveToDisk();

    auto read = platform::unarchiveObjectWithFile<UsageSession>(UsageSession::currentSessionFilePath());
    ASSERT_TRUE(read.ok()) << read.error().message;
    auto copy = (*read)->snapshot();
    auto original = session->snapshot();
    EXPECT_EQ(copy.startTime, original.startTime);
    EXPECT_EQ(copy.pauseTime, original.pauseTime);
    EXPECT_EQ(copy.userID, "user");
    EXPECT_EQ(copy.gender, 0);
    EXPECT_EQ(copy.age, original.age);
    EXPECT_EQ(copy.eventLogSize, 1u);
    EXPECT_EQ(copy.totalErrorCount, 1);
    // The location was already reduced when it was set: three decimals are kept and the rest is
    // cut off, so -0.12768 becomes -0.127 and not -0.128.
    EXPECT_DOUBLE_EQ(copy.latitude, 51.507);
    EXPECT_DOUBLE_EQ(copy.longitude, -0.127);
    // The two accuracies given, 10 and -20, are kept as one number, which equals the mean of their
    // magnitudes: (10 + 20) / 2 = 15.
    EXPECT_FLOAT_EQ(copy.accuracy, 15.0f);
    EXPECT_FALSE(copy.eventLoggingEnabled);
    EXPECT_FALSE((*read)->sessionReportsOnCloseEnabled());
    EXPECT_FALSE((*read)->sessionReportsOnPauseEnabled());
    // The record of the copy is the record of the original.
    EXPECT_EQ((*read)->data(), session->data());
}

// A start looks for the archive of a session that never finished, puts its record in the queue and
// then makes a new current session. The queued record must be byte for byte what the lost session
// would have produced itself.
TEST_F(SessionModelTest, aSessionLeftByAnEarlierRunIsQueuedOnceAsCrashed) {
    auto first = UsageSession::createActiveUsageSession("KEY");
    first->recordEvent("before the crash", nullptr, false);
    first->saveToDisk();
    UsageSession::setCurrentSession(nullptr); // the process dies here

    auto second = UsageSession::createActiveUsageSession("KEY");
    auto saved = UsageSession::savedSessions();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], first->data());
    EXPECT_NE(UsageSession::currentSession(), first);
    // A start without a leftover queues nothing more.
    second->saveSession();
    UsageSession::createActiveUsageSession("KEY");
    // The two records are the crashed session and the one that saveSession queued. That call also
    // took the second session's archive away, so the last start had nothing to pick up.
    EXPECT_EQ(UsageSession::savedSessions().size(), 2u);
}

// Filing a session writes the queue, then removes the session's archive. A process killed between
// the two leaves the archive of a session that is queued already: the next start queues it no
// more, whichever filing was cut short, and whatever became of its record since. Another session
// alike in every field is still queued.
TEST_F(SessionModelTest, aSessionWhoseFilingWasCutShortIsQueuedOnce) {
    struct Case {
        const char* name;
        // Leaves a session current, with its archive written.
        std::function<void()> before;
        // Files it (the step the process is killed in, after the queue is written).
        std::function<void()> filing;
        size_t queued; // records after the next start
    };
    // Leaves an archive with no current session, the state in which the next start finds a crashed
    // session.
    auto crashed = [] {
        auto session = UsageSession::createActiveUsageSession("KEY");
        session->recordEvent("before the crash", nullptr, false);
        session->saveToDisk();
        UsageSession::setCurrentSession(nullptr);
    };
    const Case cases[] = {
        {"the session's own end", [] { UsageSession::createActiveUsageSession("KEY"); },
         [] { UsageSession::currentSession()->endSessionAndSend(false, true); }, 1},
        {"a start queuing a crashed session", crashed, [] { UsageSession::createActiveUsageSession("KEY"); },
         1},
        {"the session's end, its record sent since", [] { UsageSession::createActiveUsageSession("KEY"); },
         [] {
             // The record is queued and then removed as sent, so the queue is empty when the old
             // archive comes back. Looking for the record in the queue could not tell that this
             // session was filed, yet the next start must still add nothing.
             UsageSession::currentSession()->saveSession();
             UsageSession::removeSentSessions(UsageSession::savedSessions());
         },
         0},
        // Made at the same moment with the same facts: the same record, another session.
        {"another session alike, crashed",
         [] {
             // The clock stands still, so both sessions produce the same record. The first is
             // filed, the second is left as an archive, and two records are expected because
             // sessions are told apart by identity and not by content.
             UsageSession::createActiveUsageSession("KEY")->saveSession();
             UsageSession::createActiveUsageSession("KEY");
         },
         [] {}, 2},
        // A queue and an archive as an earlier version wrote them, without the identities.
        {"an earlier version's session, crashed",
         [] {
             UsageSession::createActiveUsageSession("KEY");
             // Puts one record in the queue directly, so that it is stored without an identity.
             // With the crashed session added by the next start, this makes the two expected
             // records.
             UsageSession::setSavedSessions({{7}});
             const std::string path = UsageSession::currentSessionFilePath();
             auto archive = platform::readPropertyListFile(path);
             ASSERT_TRUE(archive.ok());
             // A keyed archive keeps its objects in one flat array, where plain values such as
             // strings stand beside the dictionaries of encoded objects. Hence the type check
             // before the key is erased.
             for (platform::Value& object : archive->asDictionary()["$objects"].asArray())
                 if (object.isDictionary())
                     object.asDictionary().erase("sessionID");
             ASSERT_TRUE(
                 platform::writePropertyListFile(path, *archive, platform::PropertyListFormat::Binary));
         },
         [] {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty store and no shared state from the case before, or its count
        // would include older records.
        std::filesystem::remove_all(m_root + "/home");
        UsageSession::reset();
        c.before();
        const std::string current = UsageSession::currentSessionFilePath();
        // Keeps the archive's bytes as they were before the filing. Writing them back afterwards
        // gives the same files as a process killed after the queue was written but before the
        // archive was removed.
        auto archive = platform::readFile(current);
        ASSERT_TRUE(archive.ok());
        c.filing();
        // Killed before the archive went.
        ASSERT_TRUE(platform::writeFileAtomically(current, platform::Data(*archive)));
        // Forgets the session in memory only; the restored archive stays on disk for the next
        // start to find.
        UsageSession::setCurrentSession(nullptr);

        UsageSession::createActiveUsageSession("KEY");
        EXPECT_EQ(UsageSession::savedSessions().size(), c.queued);
        // The archive there is the new session's.
        EXPECT_NE(platform::readFile(current).valueOr(platform::Data()), *archive);
        // The session that start made, cut short in its turn, is queued.
        UsageSession::setCurrentSession(nullptr);
        // This start finds the archive of the session made just above, which was never filed. It
        // has to add exactly one record, so remembering the filed session must not block a later
        // one.
        UsageSession::createActiveUsageSession("KEY");
        EXPECT_EQ(UsageSession::savedSessions().size(), c.queued + 1);
    }
}

// Tries plain text and a file with a valid binary property list header followed by nonsense. In
// both cases a start must go on with a new session and leave the queue empty, since there is no
// session to report.
TEST_F(SessionModelTest, aCorruptOrNewerArchiveIsDroppedWithoutACrashedSession) {
    UsageSession::createActiveUsageSession("KEY");
    const std::string path = UsageSession::currentSessionFilePath();
    UsageSession::setCurrentSession(nullptr);
    for (const std::string& content : {std::string("garbage"), std::string("bplist00\x01\x02")}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(content)));
        UsageSession::createActiveUsageSession("KEY");
        EXPECT_TRUE(UsageSession::savedSessions().empty());
        UsageSession::setCurrentSession(nullptr);
        // The start has written its own archive at this path. Removing it gives the next content a
        // clean place.
        std::filesystem::remove(path);
    }
}

// When a record is added to a full queue, the oldest ones go from the front and the new one stays
// at the back.
TEST_F(SessionModelTest, theQueueKeepsTheNewestUpToItsLimit) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    std::vector<platform::Data> records;
    for (uint8_t i = 0; i < 50; ++i)
        records.push_back({i});
    UsageSession::setSavedSessions(records);
    // 50 records plus this one make 51, one more than the limit in force, so record 0 is dropped
    // and record 1 becomes the front.
    UsageSession::addToSavedSessions(*session);
    auto saved = UsageSession::savedSessions();
    ASSERT_EQ(saved.size(), 50u);
    EXPECT_EQ(saved.front(), platform::Data{1});
    EXPECT_EQ(saved.back(), session->data());

    UsageSession::setMaxSessions(10);
    // Records 0 to 11 plus the session make 13. With a limit of 10 the three oldest go, so the
    // front is record 3.
    UsageSession::setSavedSessions(std::vector<platform::Data>(records.begin(), records.begin() + 12));
    UsageSession::addToSavedSessions(*session);
    saved = UsageSession::savedSessions();
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_EQ(saved.front(), platform::Data{3});
}

// The upload works on a copy of the queue taken earlier. Removal must take out just what that copy
// held; clearing the queue instead would lose record 3, which was never sent.
TEST_F(SessionModelTest, removingSentRecordsKeepsTheOnesQueuedMeanwhile) {
    UsageSession::createActiveUsageSession("KEY");
    UsageSession::setSavedSessions({{1}, {2}});
    const auto sent = UsageSession::savedSessions();
    UsageSession::setSavedSessions({{1}, {2}, {3}}); // queued while the upload ran
    UsageSession::removeSentSessions(sent);
    EXPECT_EQ(UsageSession::savedSessions(), (std::vector<platform::Data>{{3}}));
}

// A resume without a pause before it changes nothing. A real pause adds the time up to the resume,
// here 3000 milliseconds.
TEST_F(SessionModelTest, pausesAddUpAndLengthIsMinusOneUntilTheEnd) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    EXPECT_EQ(session->sessionLength(), -1);
    session->resumeSession(); // nothing to resume
    EXPECT_EQ(session->snapshot().totalPauseIntervalMillis, 0);
    session->pauseSession();
    m_clock.advance(3.0);
    session->resumeSession();
    EXPECT_EQ(session->snapshot().totalPauseIntervalMillis, 3000);
    m_clock.advance(1.0);
    session->setSessionReportsOnCloseEnabled(false);
    session->endSessionAndSend(true, false);
    // The length runs from start to end with the pause included: 3 seconds paused plus 1 second
    // running give 4000. Pauses are kept as a separate total and are not taken off.
    EXPECT_EQ(session->sessionLength(), 4000);
}

// The length follows from the start and end times alone, so setting an end 3 seconds after the
// start gives 3000 without ending the session or moving the clock.
TEST_F(SessionModelTest, theVersionPageViewsAndEndCanBeSet) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    session->setAppVersion("2.0");
    session->setPageViewCount(7);
    session->setEndTime(session->snapshot().startTime.addingTimeInterval(3.0));
    const auto facts = session->snapshot();
    EXPECT_EQ(facts.appVersion, "2.0");
    EXPECT_EQ(facts.pageViewCount, 7);
    EXPECT_EQ(session->sessionLength(), 3000);
}

// The timestamp of the first session ever must survive later ones: the second session starts 100
// seconds later and the stored value stays the same. The second half checks how each storage file
// chooses between its two names.
TEST_F(SessionModelTest, theInitialTimestampIsWrittenOnceAndEachFileKeepsItsOlderName) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    const platform::Date first = UsageSession::initialTimestamp();
    EXPECT_EQ(first, session->snapshot().startTime);
    m_clock.advance(100.0);
    session->saveSession();
    UsageSession::createActiveUsageSession("KEY");
    EXPECT_EQ(UsageSession::initialTimestamp(), first);

    // Each file: the dotted name, unless a file under the older name is there.
    struct File {
        // Pointers to static functions, called again at each check, because the path returned
        // depends on which files exist at that moment.
        std::string (*current)();
        std::string (*older)();
        const char* stem;
    };
    const File kFiles[] = {
        {UsageSession::sessionsFilePath, UsageSession::oldSessionsFilePath, "usageStored"},
        {UsageSession::currentSessionFilePath, UsageSession::oldCurrentSessionFilePath, "usageCurrent"},
        {UsageSession::sessionSentFilePath, UsageSession::oldSessionSentFilePath, "usageSent"},
        {UsageSession::initialTimestampFilePath, UsageSession::oldInitialTimestampFilePath,
         "initialTimestamp"},
        {UsageSession::adStateCallbacksFilePath, UsageSession::oldAdStateCallbacksFilePath,
         "usageAdStateCallbacks"},
    };
    for (const auto& file : kFiles) {
        SCOPED_TRACE(file.stem);
        const std::filesystem::path older = file.older();
        const std::string name = older.filename().string();
        EXPECT_EQ(older.parent_path().string(), UsageSession::filePathDirectory());
        // The stem is the part of the name before the first digit or hyphen; what follows may vary
        // and is not checked.
        EXPECT_EQ(name.substr(0, name.find_first_of("-0123456789")), file.stem);
        // This check has to come before the older file is written, since from then on the same
        // call returns the older path.
        EXPECT_EQ(file.current(), (older.parent_path() / ("." + name)).string());
        ASSERT_TRUE(platform::writeFileAtomically(older.string(), std::string_view("")));
        EXPECT_EQ(file.current(), older.string());
        // Without this the older file would stay and keep deciding the path for whatever asks
        // next.
        std::filesystem::remove(older);
    }
}

// The version becomes major * 10000 + minor * 100 + patch, so 4.3.1 gives 40000 + 300 + 1 = 40301.
// Missing parts count as 0, a fourth part is ignored, and an empty version gives 0.
TEST_F(SessionModelTest, theStorageFolderFollowsTheSystemVersion) {
    struct Case {
        const char* version;
        int32_t number;
    };
    constexpr Case kCases[] = {
        {"4.3.1", 40301}, {"5.0", 50000}, {"5.0.1", 50001}, {"6.1.3.2", 60103}, {"", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(UsageUtil::systemVersionAsInteger(c.version), c.number);
    }
    // The device says 4.3: Caches.
    EXPECT_EQ(UsageSession::filePathDirectory(), platform::Home::caches());
}

// Device facts come from the device the test support sets up. The time zone name is taken from the
// TZ value when there is one, with a leading colon dropped, otherwise from the target of the link,
// and it falls back to UTC when the link does not exist.
TEST_F(SessionModelTest, aSessionNamesTheDeviceAndTheLocalTimeZone) {
    EXPECT_EQ(UsageSession::devicePlatform(), platform::Device::current().model);
    EXPECT_EQ(UsageSession::deviceMemory(), 512);
    EXPECT_EQ(UsageSession::deviceCPUFrequency(), 800000000);

    const std::string link = m_root + "/localtime";
    std::filesystem::create_symlink("/usr/share/zoneinfo/Europe/Berlin", link);
    struct Case {
        const char* tz;
        std::string link;
        const char* zone;
    };
    const Case kCases[] = {
        {"America/New_York", link, "America/New_York"},
        {":Asia/Tokyo", link, "Asia/Tokyo"},
        {nullptr, link, "Europe/Berlin"}, // no TZ: the host's own zone
        {"", link, "Europe/Berlin"},
        {nullptr, m_root + "/no-such-link", "UTC"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(UsageSession::timeZoneNameFor(c.tz, c.link), c.zone);
    }
}

// Goes through the limits one by one: 10 parameters per event, 100 different event names, 1000
// logged events and 10 kept errors. Totals go on counting after the matching log is full.
TEST_F(SessionModelTest, recordingRespectsEveryLimit) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    platform::Dictionary ten;
    for (int i = 0; i < 10; ++i)
        ten["p" + std::to_string(i)] = i;
    session->recordEvent("ten", &ten, false);
    EXPECT_TRUE(session->snapshot().eventLogComplete);
    platform::Dictionary eleven = ten;
    // One parameter over the limit. The event is refused as a whole, so its name does not appear
    // among the counts either.
    eleven["p10"] = 10;
    session->recordEvent("eleven", &eleven, false);
    session->recordEvent("", nullptr, false);
    auto s = session->snapshot();
    EXPECT_FALSE(s.eventLogComplete);
    EXPECT_EQ(s.eventCounts.count("eleven"), 0u);

    // 99 new names and "ten" fill the 100 places. The next new name is refused, while "ten" is
    // already known and still counts, which brings it to 2.
    for (int i = 1; i < 100; ++i)
        session->recordEvent("name" + std::to_string(i), nullptr, false);
    session->recordEvent("one too many", nullptr, false);
    session->recordEvent("ten", nullptr, false);
    s = session->snapshot();
    EXPECT_EQ(s.eventCounts.size(), 100u);
    EXPECT_EQ(s.eventCounts["ten"].asInteger(), 2);

    // The log reaches 1000 and stops there, but the count of "ten" goes from 2 to 1002.
    for (int i = 0; i < 1000; ++i)
        session->recordEvent("ten", nullptr, false);
    EXPECT_EQ(session->snapshot().eventLogSize, 1000u);
    EXPECT_EQ(session->snapshot().eventCounts["ten"].asInteger(), 1002);

    // The eleventh error is counted in the total but not kept.
    for (int i = 0; i < 11; ++i)
        session->recordError("id", "m", "x");
    EXPECT_EQ(session->snapshot().totalErrorCount, 11);
    EXPECT_EQ(session->snapshot().errorCount, 10u);
}

// Both impression logs follow the same rules, so one table drives both operations through member
// pointers and also checks that filling one log leaves the other empty.
TEST_F(SessionModelTest, eachImpressionLogIsFilledByItsOwnOperationAndAFullOneDropsEvenAnEqualRecord) {
    using Record = void (UsageSession::*)(const platform::Data&);
    struct Case {
        const char* operation;
        Record record;
        size_t UsageSession::Snapshot::*filled;
        size_t UsageSession::Snapshot::*untouched;
    };
    const Case kCases[] = {
        {"recordAdImpression", &UsageSession::recordAdImpression, &UsageSession::Snapshot::adLogSize,
         &UsageSession::Snapshot::appSpotAdLogSize},
        {"recordAppSpotAdImpression", &UsageSession::recordAppSpotAdImpression,
         &UsageSession::Snapshot::appSpotAdLogSize, &UsageSession::Snapshot::adLogSize},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.operation);
        auto session = UsageSession::createActiveUsageSession("KEY");
        // A file in place of the archive's folder: each record's save fails at once, so the log
        // fills without a thousand writes to disk.
        const std::filesystem::path folder =
            std::filesystem::path(UsageSession::currentSessionFilePath()).parent_path();
        // The start has already made this folder, so it must be removed before a file can take its
        // name.
        std::filesystem::remove_all(folder);
        std::ofstream(folder) << "not a folder";
        ((*session).*c.record)(platform::Data{7});
        ((*session).*c.record)(platform::Data{7}); // an equal record replaces the first
        EXPECT_EQ(session->snapshot().*c.filled, 1u);
        // The index is split into a low and a high byte so that the records stay different past
        // 255. They have two bytes each and so cannot equal the one-byte record {7} either. With
        // that record, the log ends exactly at its maximum.
        for (size_t i = 1; i < UsageSession::kMaximumImpressions; ++i)
            ((*session).*c.record)(platform::Data{uint8_t(i), uint8_t(i >> 8)});
        EXPECT_EQ(session->snapshot().*c.filled, UsageSession::kMaximumImpressions);
        EXPECT_EQ(session->snapshot().*c.untouched, 0u);
        // The messages checked below need the debug log, which is a global setting; it is turned
        // off again right after the one call under test.
        UsageUtil::setDebugLogEnabled(true);
        platform::LogCapture capture;
        ((*session).*c.record)(platform::Data{7});
        UsageUtil::setDebugLogEnabled(false);
        EXPECT_TRUE(
            capture.contains("UsageAnalytics: Impression not recorded because max impression is reached"));
        EXPECT_TRUE(capture.contains(std::string("UsageAnalytics: Leaving ") + c.operation +
                                     ". Recording ad impression complete."));
        // The record {7} is already in the log, yet it is not replaced: a full log refuses before
        // it looks for an equal record.
        EXPECT_FALSE(capture.contains("Replacing ad impression"));
        // The file must go, or the next case could not create its archive folder.
        std::filesystem::remove(folder);
        UsageSession::reset();
    }
}

// An exception is kept as "name: reason" and an error object as "description: failure reason". A
// missing reason is written as "(null)" and a null pointer as "nil".
TEST_F(SessionModelTest, anErrorKeepsTheTextOfItsExceptionOrErrorObject) {
    UsageAnalytics::startSession("KEY");
    const UsageException exception{"NSInvalidArgumentException", "bad lap", {}};
    const UsageException noReason{"NSGenericException", std::nullopt, {}};
    const UsageError error{4, "NSCocoaErrorDomain", "The file couldn't be opened.", "It is missing.", {}};
    UsageAnalytics::logError("e1", "m", &exception);
    // The cast picks the overload; a bare nullptr would fit both the exception and the error
    // version.
    UsageAnalytics::logError("e2", "m", static_cast<const UsageException*>(nullptr));
    UsageAnalytics::logError("e3", "m", &error);
    UsageAnalytics::logError("e4", "m", static_cast<const UsageError*>(nullptr));
    UsageAnalytics::logError("e5", "m", &noReason);
    const auto s = UsageSession::currentSession()->snapshot();
    EXPECT_EQ(s.errorTexts, (std::vector<std::string>{"NSInvalidArgumentException: bad lap", "nil",
                                                      "The file couldn't be opened.: It is missing.", "nil",
                                                      "NSGenericException: (null)"}));
    EXPECT_EQ(s.totalErrorCount, 5);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
}

// With logging off the event still counts under its name, but the log stays empty and is marked as
// incomplete, because it no longer shows everything that was counted.
TEST_F(SessionModelTest, eventLoggingOffCountsWithoutLogging) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    session->setEventLoggingEnabled(false);
    session->recordEvent("e", nullptr, false);
    auto s = session->snapshot();
    EXPECT_EQ(s.eventCounts["e"].asInteger(), 1);
    EXPECT_EQ(s.eventLogSize, 0u);
    EXPECT_FALSE(s.eventLogComplete);
}

// Ending a timed event by name ends both open events called "run", at 2 seconds. "walk" is left
// open, so the session's end closes it at 2 + 3 = 5 seconds and flags it as ended automatically.
TEST_F(SessionModelTest, timedEventsEndByNameOrWithTheSession) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    session->recordEvent("run", nullptr, true);
    session->recordEvent("run", nullptr, true);
    session->recordEvent("walk", nullptr, true);
    m_clock.advance(2.0);
    platform::Dictionary parameters{{"km", 5}};
    session->endTimedEvent("run", &parameters);
    m_clock.advance(3.0);
    session->setSessionReportsOnCloseEnabled(false);
    session->endSessionAndSend(false, false);
    auto events = session->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->duration(), 2000);
    EXPECT_EQ(events[1]->parameters, parameters);
    EXPECT_FALSE(events[1]->automaticallyEnded);
    EXPECT_EQ(events[2]->duration(), 5000);
    EXPECT_TRUE(events[2]->automaticallyEnded);
    // A later end moves the automatic end along, not the one the application set.
    m_clock.advance(1.0);
    // The events read earlier are shared with the session and not copies, so the vector from above
    // shows the new end: 6000 for "walk", while "run" stays at 2000.
    session->endSessionAndSend(false, false);
    EXPECT_EQ(events[2]->duration(), 6000);
    EXPECT_EQ(events[0]->duration(), 2000);
    // Without the flag an event is not timed.
    session->recordEvent("lap", nullptr);
    EXPECT_FALSE(session->events().back()->timed);
}

// Two of the three page views count: the call only 0.2 seconds after the first is left out, and
// the one 0.5 seconds after the first counts again.
TEST_F(SessionModelTest, pageViewsCountOnlyWhenSpacedAndUserFactsAreChecked) {
    auto session = UsageSession::createActiveUsageSession("KEY");
    m_clock.advance(10.0);
    session->maybeIncrementPageView();
    m_clock.advance(0.2);
    session->maybeIncrementPageView();
    m_clock.advance(0.3);
    session->maybeIncrementPageView();
    EXPECT_EQ(session->snapshot().pageViewCount, 2);

    struct GenderCase {
        const char* given;
        int32_t kept;
    };
    // The order matters: "M" comes after an accepted "f", so the -1 shows that an unknown letter
    // clears the earlier value instead of leaving it. The match is case-sensitive.
    for (const auto& c : {GenderCase{"m", 1}, GenderCase{"f", 0}, GenderCase{"M", -1}, GenderCase{"", -1}}) {
        session->setGender(c.given);
        EXPECT_EQ(session->snapshot().gender, c.kept) << c.given;
    }
    // 0 and 151 lie just outside the accepted ages and leave the age unset.
    session->setAge(0);
    session->setAge(151);
    EXPECT_FALSE(session->snapshot().age.has_value());
    session->setAge(30); // in 2012: born 1982, kept as 1 January at local midnight (UTC here)
    EXPECT_EQ(session->snapshot().age, platform::Date::fromUnixTime(378691200.0));
}

// The status tells how the identifier was obtained: 1 newly made, 2 read back from the store, 3
// replaced because the checksum did not match, 4 replaced because the stored text was not of the
// right form.
TEST_F(SessionModelTest, theGeneratedIdentifierSurvivesAndIsReplacedWhenDamaged) {
    int32_t status = 0;
    const std::string first = UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    EXPECT_EQ(status, 1);
    // "ID" and the 36 characters of a UUID make 38. The stored text adds eight checksum digits,
    // which makes the 46 checked below.
    EXPECT_EQ(first.size(), 38u);
    EXPECT_EQ(first.rfind("ID", 0), 0u);
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const std::string fresh = UsageDeviceIdentifiers::generateCFUUID();
    EXPECT_TRUE(std::regex_match(fresh, uuid)) << fresh;
    EXPECT_NE(UsageDeviceIdentifiers::generateCFUUID(), fresh);
    EXPECT_TRUE(std::regex_match(first.substr(2), uuid)) << first;
    EXPECT_EQ(UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status), first);
    EXPECT_EQ(status, 2);

    auto stored = platform::readFile(UsageDeviceIdentifiers::storePath());
    ASSERT_TRUE(stored.ok());
    std::string text(stored->begin(), stored->end());
    ASSERT_EQ(text.size(), 46u);
    // Overwrites just the checksum and keeps the length, so that the mismatch is found and not a
    // wrong size. The second value is there in case the real checksum is all zeros.
    text.replace(38, 8, text.substr(38, 8) == "00000000" ? "00000001" : "00000000");
    ASSERT_TRUE(platform::writeFileAtomically(UsageDeviceIdentifiers::storePath(), std::string_view(text)));
    EXPECT_NE(UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status), first);
    EXPECT_EQ(status, 3);
    ASSERT_TRUE(
        platform::writeFileAtomically(UsageDeviceIdentifiers::storePath(), std::string_view("short")));
    UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    EXPECT_EQ(status, 4);
}

// Writes many forms of the stored text and checks which are accepted. The length is counted in
// characters and not in bytes, and the last eight characters are compared with the checksum as a
// number and not as text.
TEST_F(SessionModelTest, aStoredIdentifierIsCheckedByCharactersAndItsChecksumReadAsAHexNumber) {
    // An identifier whose checksum has two leading zero digits, so that the same value can be
    // written " 0ABCDEF", "0xABCDEF" or "0ABCDEF" followed by anything else.
    std::mt19937 random(7);
    // The generator has a fixed seed, so the search finds the same identifier on every run. A
    // value below 0x01000000 guarantees that the first two of the eight digits are zeros, which
    // the cases below replace with a blank or a prefix.
    std::string id;
    for (int i = 0; i < 100000 && id.empty(); ++i) {
        char tail[13];
        std::snprintf(tail, sizeof tail, "%06X%06X", unsigned(random() & 0xFFFFFF),
                      unsigned(random() & 0xFFFFFF));
        const std::string candidate = "ID6F9619FF-8B86-D011-B42D-" + std::string(tail);
        if (UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(candidate) < 0x01000000u)
            id = candidate;
    }
    ASSERT_EQ(id.size(), 38u);
    // Formats the checksum of an identifier as eight digits; the ninth byte of the buffer is the
    // terminating zero.
    auto digits = [](const std::string& identifier, const char* format) {
        char text[9];
        std::snprintf(text, sizeof text, format,
                      UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(identifier));
        return std::string(text);
    };
    const std::string upper = digits(id, "%08X");
    // 46 characters in 47 bytes: one letter of the identifier becomes a two-byte one.
    const std::string accented = id.substr(0, 37) + "\u00C9";

    struct Case {
        const char* name;
        std::string stored;
        int32_t status;
    };
    // Reading skips leading white space and an optional 0x, then takes digits until something else
    // comes. A trailing "g" after seven digits therefore does no harm, while a blank in the middle
    // cuts the number short and gives a wrong value. The rows with status 4 fail earlier, on the
    // count of characters or on the encoding.
    const Case kCases[] = {
        {"as written", id + upper, 2},
        {"lower-case digits", id + digits(id, "%08x"), 2},
        {"a character of two bytes, its own checksum", accented + digits(accented, "%08X"), 2},
        {"a character of two bytes, another checksum", accented + upper, 3},
        // The checksum is read as the platform reads a hexadecimal number.
        {"a leading blank", id + " " + upper.substr(1), 2},
        {"a leading line break", id + "\n" + upper.substr(1), 2},
        {"a 0x prefix", id + "0x" + upper.substr(2), 2},
        {"a 0X prefix", id + "0X" + upper.substr(2), 2},
        {"digits, then what is not one", id + upper.substr(1) + "g", 2},
        {"a blank among the digits", id + upper.substr(0, 4) + " " + upper.substr(5), 3},
        {"a sign", id + "+" + upper.substr(1), 3},
        {"no digit", id + "  xyzxyz", 3},
        {"0x and no digit", id + "0xghijkl", 3},
        {"seven digits", id + upper.substr(1), 4},
        {"nine digits", id + upper + "0", 4},
        {"46 bytes, 45 characters", id + upper.substr(2) + "\u00C9", 4},
        {"46 bytes, not UTF-8", id + upper.substr(1) + "\xFF", 4},
        {"empty", "", 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            platform::writeFileAtomically(UsageDeviceIdentifiers::storePath(), std::string_view(c.stored)));
        int32_t status = 0;
        const std::string returned = UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
        EXPECT_EQ(status, c.status);
        auto after = platform::readFile(UsageDeviceIdentifiers::storePath());
        ASSERT_TRUE(after.ok());
        const std::string kept(after->begin(), after->end());
        // An accepted identifier comes back without its last eight bytes and the file is not
        // rewritten, even when its digits were in an unusual form. A refused one is replaced by a
        // new identifier, stored with its own checksum.
        if (c.status == 2) {
            EXPECT_EQ(returned, c.stored.substr(0, c.stored.size() - 8));
            EXPECT_EQ(kept, c.stored); // left as it was
        } else {
            EXPECT_NE(returned, id);
            EXPECT_NE(returned, accented);
            EXPECT_EQ(kept, UsageDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(returned));
        }
    }
}

// The digest function is checked against a published SHA-1 value, and the hex text against bytes
// where a dropped leading zero would show: 0A must become "0a" and not "a".
TEST_F(SessionModelTest, digestsAndTheIdentifierListAreLowerCaseHex) {
    // FIPS 180-2, appendix A.1: SHA-1 of "abc".
    const platform::Data digest = UsageDeviceIdentifiers::hashData({'a', 'b', 'c'});
    EXPECT_EQ(UsageDeviceIdentifiers::hashDataToHexString(digest.data(), digest.size()),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ(UsageDeviceIdentifiers::hashDataToHexString(bytes, sizeof bytes), "0aff");
    // The two hardware-based identifiers are sent empty.
    int32_t status = 0;
    // Made first, so that the list has a stored identifier to read back; its entry must be the
    // same value.
    const std::string generated = UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    EXPECT_EQ(UsageDeviceIdentifiers::usageIDsList(), "2:,4:,3:" + generated);
}

// Without zero padding a small checksum would be stored with fewer than eight digits, and reading
// it back would then refuse the text for its length.
TEST_F(SessionModelTest, smallChecksumsStillFillEightDigits) {
    // Find identifiers whose checksum is below 0x10000000: they too are stored as 46 characters.
    int found = 0;
    // Identifiers are random here, so the loop tries up to 2000 and stops after three with a small
    // checksum. The check after the loop keeps the test from passing without having seen one.
    for (int i = 0; i < 2000 && found < 3; ++i) {
        const std::string id = UsageDeviceIdentifiers::generateCFUUIDBasedUID();
        if (UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(id) >= 0x10000000u)
            continue;
        ++found;
        EXPECT_EQ(UsageDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(id).size(), 46u);
    }
    EXPECT_GT(found, 0);
    // The checksum is the identifier's bytes, as one number, modulo 0xB2733599 (shifted when the
    // last partial remainder is below the divisor); four bytes "ABCD" = 0x41424344 < divisor.
    EXPECT_EQ(UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum("ABCD"),
              uint32_t(0x41424344u - 0xB2733599u));
    // Three bytes do not fill one 32-bit step, and the result is 0.
    EXPECT_EQ(UsageDeviceIdentifiers::generateCFUUIDBasedUIDChecksum("ABC"), 0u);
}

// Cutting differs from both rounding and flooring: -0.12768 would become -0.128 either way, and
// 0.0009 would round up to 0.001. The negative case near zero may give -0.0, which compares equal
// to 0.0.
TEST_F(SessionModelTest, locationPrecisionIsCutTowardZero) {
    struct Case {
        double in;
        double out;
    };
    for (const auto& c :
         {Case{51.50729, 51.507}, Case{-0.12768, -0.127}, Case{0.0009, 0.0}, Case{-0.0009, 0.0}}) {
        EXPECT_DOUBLE_EQ(UsageDeviceIdentifiers::reduceLocationPrecision(c.in), c.out) << c.in;
    }
}

} // namespace
