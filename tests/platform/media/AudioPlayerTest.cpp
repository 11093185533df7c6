/*
 * Plays short sound files against the fixture's virtual clock and checks the player's state and
 * the records in the playback log. Starting a sound adds a record with its expected end; stopping,
 * rewinding or destroying the player cuts that record to the present time. No test waits: time
 * passes only through m_clock.advance(), so starts and ends can be compared exactly. The log is
 * static and shared by all players, which the tests with threads and with a full log rely on.
 */
#include "platform/media/AudioPlayer.h"

#include "MediaTest.h"

#include <cmath>
#include <fstream>
#include <thread>

namespace {

using platform::AudioPlayer;
using platform::PlaybackLog;

class AudioPlayerTest : public MediaTest {
protected:
    // Gives null when the file cannot be opened, after reporting the message as a failure. The
    // message is read only in that case, since a successful result holds no error.
    std::unique_ptr<AudioPlayer> player(const std::string& path) {
        auto created = AudioPlayer::create(path);
        EXPECT_TRUE(created.ok()) << (created ? "" : created.error().message);
        return created ? std::move(*created) : nullptr;
    }
};

TEST_F(AudioPlayerTest, missingOrUnreadableFilesFailWithTheirName) {
    const std::string missing = m_root + "/click.caf";
    const std::string garbage = m_root + "/lock.caf";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // player opens the file.
    std::ofstream(garbage) << "not a sound";
    // A failure has to name the file it concerns. An empty path has no name to show, so the
    // message says so in words.
    struct Case {
        const char* name;
        std::string path;
        std::string inMessage;
    } cases[] = {
        {"missing", missing, missing},
        {"unreadable", garbage, garbage},
        {"empty path", "", "empty path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto created = AudioPlayer::create(c.path);
        ASSERT_FALSE(created.ok());
        EXPECT_NE(created.error().message.find(c.inMessage), std::string::npos) << created.error().message;
    }
    EXPECT_TRUE(PlaybackLog::records().empty());
}

TEST_F(AudioPlayerTest, durationComesFromTheFileAndPlaybackEndsInTheDevicesTime) {
    auto click = player(writeLevel("click.caf", 0.5, 0.5f, 22050));
    ASSERT_TRUE(click);
    EXPECT_DOUBLE_EQ(click->duration(), 0.5);
    EXPECT_TRUE(click->prepareToPlay());
    EXPECT_TRUE(click->play());
    EXPECT_TRUE(click->isPlaying());
    m_clock.advance(0.2);
    EXPECT_NEAR(click->currentTime(), 0.2, 1e-9);
    // 0.2 and 0.3 make up the whole length. Reaching the end exactly counts as finished, and the
    // position goes back to 0.
    m_clock.advance(0.3);
    EXPECT_FALSE(click->isPlaying());
    EXPECT_EQ(click->currentTime(), 0.0);
    auto records = PlaybackLog::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sound, "click.caf");
    EXPECT_EQ(records[0].start, 0.0);
    EXPECT_EQ(records[0].end, 0.5);
    EXPECT_EQ(records[0].volume, 1.0f);
}

// A second request while the sound plays lets it play on: one uninterrupted sound.
TEST_F(AudioPlayerTest, playWhilePlayingContinues) {
    auto click = player(writeLevel("click.caf", 0.3, 0.5f));
    click->play();
    m_clock.advance(0.1);
    click->play();
    EXPECT_NEAR(click->currentTime(), 0.1, 1e-9);
    EXPECT_EQ(PlaybackLog::count("click.caf"), 1u);
    // Now 0.3 s after the first play, the full length. Had the second request restarted the sound,
    // it would run until 0.4.
    m_clock.advance(0.2);
    EXPECT_FALSE(click->isPlaying());
    click->play();
    EXPECT_EQ(PlaybackLog::count("click.caf"), 2u);
}

// The pacer's click: rewinding a playing sound plays on from the start.
TEST_F(AudioPlayerTest, rewindWhilePlayingRestartsFromTheStart) {
    auto pop = player(writeLevel("pop1.caf", 0.3, 0.5f));
    pop->play();
    m_clock.advance(0.2);
    pop->setCurrentTime(0.0);
    EXPECT_TRUE(pop->isPlaying());
    EXPECT_EQ(pop->currentTime(), 0.0);
    m_clock.advance(0.2);
    EXPECT_TRUE(pop->isPlaying()); // 0.4 s after the first start: still playing
    auto records = PlaybackLog::records();
    // The rewind closed the first record at 0.2 and opened another from offset 0, so the log tells
    // a restart from one long sound.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].end, 0.2);
    EXPECT_EQ(records[1].start, 0.2);
    EXPECT_EQ(records[1].offset, 0.0);
}

TEST_F(AudioPlayerTest, stopKeepsThePositionAndLoopsRepeat) {
    auto tick = player(writeLevel("tick.caf", 1.0, 0.5f));
    tick->volume = 0.25f;
    // One loop means one repeat: the second of sound is played twice and would end at 2.0.
    tick->numberOfLoops = 1;
    tick->play();
    m_clock.advance(1.5);
    EXPECT_TRUE(tick->isPlaying());
    // 1.5 s after the start the sound is halfway through its second pass, so the position is 0.5
    // and not 1.5.
    EXPECT_NEAR(tick->currentTime(), 0.5, 1e-9);
    tick->stop();
    EXPECT_FALSE(tick->isPlaying());
    EXPECT_NEAR(tick->currentTime(), 0.5, 1e-9);
    tick->numberOfLoops = -1; // until stopped
    tick->play();
    m_clock.advance(100.0);
    EXPECT_TRUE(tick->isPlaying());
    auto records = PlaybackLog::records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].end, 1.5);
    EXPECT_EQ(records[0].volume, 0.25f);
    // Playing after a stop resumes where it was left, and the new record notes that as its offset.
    EXPECT_NEAR(records[1].offset, 0.5, 1e-9);
    // An endless sound has no end to foretell, so infinity stands in the record until something
    // cuts it.
    EXPECT_TRUE(std::isinf(records[1].end));
    tick.reset();
    // Destroying the player stops the sound: 1.5 plus the 100 seconds that passed.
    EXPECT_EQ(PlaybackLog::records()[1].end, 101.5);
}

// A sound without samples is over as it starts, even when told to loop.
TEST_F(AudioPlayerTest, emptySoundEndsAtOnce) {
    auto empty = player(writeSound("empty.wav", {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->duration(), 0.0);
    empty->numberOfLoops = -1;
    EXPECT_TRUE(empty->play());
    EXPECT_FALSE(empty->isPlaying());
    auto records = PlaybackLog::records();
    ASSERT_EQ(records.size(), 1u);
    // The play is logged all the same, as a record of no length.
    EXPECT_EQ(records[0].end, records[0].start);
}

TEST_F(AudioPlayerTest, logTakesPlaysFromSeveralThreads) {
    const std::string path = writeLevel("pop1.caf", 0.01, 0.5f);
    auto worker = [&] {
        // Each thread has a player of its own; the log is what they share.
        auto pop = player(path);
        for (int i = 0; i < 50; ++i) {
            pop->play();
            pop->setCurrentTime(0.0);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // Per thread: the first play, then one restart per rewind (the clock stands still).
    EXPECT_EQ(PlaybackLog::count("pop1.caf"), 2u * (1u + 50u));
    PlaybackLog::clear();
    EXPECT_TRUE(PlaybackLog::records().empty());
}

// A long run keeps only the latest records.
TEST_F(AudioPlayerTest, logKeepsTheLatestRecords) {
    uint64_t first = 0;
    // Runs one time more than the log has room for, so exactly one record, the first, has to give
    // way.
    for (size_t i = 0; i <= PlaybackLog::kMaxRecords; ++i) {
        const uint64_t id = PlaybackLog::add({0, "tick.caf", "", double(i), 0.0, 1.0f, 0, double(i) + 1.0});
        if (i == 0)
            first = id;
    }
    auto records = PlaybackLog::records();
    ASSERT_EQ(records.size(), PlaybackLog::kMaxRecords);
    // Ids go up by one and are not reused, so the oldest survivor is the second one added.
    EXPECT_EQ(records.front().id, first + 1);
    EXPECT_EQ(records.back().start, double(PlaybackLog::kMaxRecords));
    // By now the first record is gone and positions have shifted; the cut still has to find its
    // record by id.
    PlaybackLog::cut(records.back().id, 0.5);
    EXPECT_EQ(PlaybackLog::records().back().end, 0.5);
}

} // namespace
