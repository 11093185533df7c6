/*
 * Checks a music playlist from three sides: the stored list file, the player that reads and
 * rewrites it, and the tab pages through which a user builds, edits and plays it. The tests run in
 * a temporary home with three short generated songs, drive the player by direct calls, taps or
 * posted notifications, and let time pass by running the main run loop. They then compare the
 * queue, the settings, the file and the views. The page controls exist once show() or a window has
 * brought the tab up; the list in memory is read from the file when the player is set up.
 */
#include "ads/banner/RAZBannerView.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MusicLibrary.h"
#include "platform/media/PlaybackLog.h"
#include "platform/media/Speaker.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Slider.h"
#include "screens/more/MorePage.h"
#include "screens/more/Player.h"
#include "screens/more/PlaylistArchive.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/EngineTest.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::MusicPlayer;

// m_config is shared by the players a test makes, so settings left by one are what the next starts
// from. The music folder and the playback log are process-wide state, set afresh before a test.
class PlaylistTest : public TemporaryHome {
protected:
    // The base class goes first because m_root and the home folders come from it. The library is
    // pointed at the music folder before the songs are written, which works because items are
    // looked up later, by reference.
    void SetUp() override {
        TemporaryHome::SetUp();
        std::filesystem::create_directories(platform::Home::documents());
        m_music = m_root + "/music";
        std::filesystem::create_directories(m_music);
        platform::MusicLibrary::setFolder(m_music);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            song(name, 2.0);
        platform::PlaybackLog::clear();
    }
    // The library's folder is a static setting that would outlive the test, so it is unset while
    // the temporary home is still in place.
    void TearDown() override {
        platform::MusicLibrary::setFolder("");
        TemporaryHome::TearDown();
    }

    // Writes a mono WAV of a constant level: 2.0 s at 8000 samples a second gives 16000 samples.
    // The assertion ends this helper and marks the test failed, but the caller carries on.
    void song(const std::string& name, double seconds) {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        // 16-bit samples in the file; libsndfile converts the floats handed to it below.
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((m_music + "/" + name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(size_t(seconds * 8000), 0.1f);
        // The call counts frames, not samples. With one channel the two are the same number.
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
    }

    // Dereferences the lookup unchecked, so the reference must name a song that is in the music
    // folder. Tests of missing songs put the name straight into the stored file instead.
    static platform::MediaItem item(const std::string& reference) {
        return *platform::MusicLibrary::itemWithReference(reference);
    }

    // The player works on the fixture's m_config itself, which is how tests set it up beforehand
    // and read back what it recorded. The second argument is null here; the sharing test passes a
    // TwitMessage and so creates its player itself.
    std::unique_ptr<Player> makePlayer() {
        auto player = Player::create(m_config, nullptr);
        EXPECT_TRUE(player);
        return player;
    }

    // The tab's first showing: its pages are built 0.2 s later.
    static void show(Player& player) {
        player.viewWillAppear(false);
        // 0.25 s passes the 0.2 s delay with a margin, so the pages exist by the time
        // viewDidAppear is called, as the tests that touch labels and tables need.
        platform::RunLoop::main().runFor(0.25);
        player.viewDidAppear(false);
    }

    // A failed read is recorded as a test failure and gives an empty list. A missing file also
    // reads as an empty list, without an error, so tests of deletion ask fileExists() instead.
    static std::vector<std::string> stored() {
        auto read = PlaylistArchive::read(PlaylistArchive::path());
        EXPECT_TRUE(read.ok()) << (read ? "" : read.error().message);
        return read ? *read : std::vector<std::string>{};
    }

    static bool fileExists() { return std::filesystem::exists(PlaylistArchive::path()); }

    // Goes round the archive's writer so that a test can store what the writer would refuse. The
    // stream is a temporary, closed at the end of the statement, so the bytes are on file before
    // the next read.
    static void writeRaw(const std::string& bytes) {
        std::ofstream(PlaylistArchive::path(), std::ios::binary) << bytes;
    }

    // Gives an empty string after a recorded failure, so a caller still gets something to write to
    // the file.
    static std::string binaryPlist(const platform::Value& root) {
        auto bytes = platform::serializePropertyList(root, platform::PropertyListFormat::Binary);
        EXPECT_TRUE(bytes.ok());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    // Declared before m_useClock, which holds on to it: members are built in this order and
    // destroyed in reverse, so the clock outlives its use.
    platform::VirtualClock m_clock{platform::Date(1000.0)};
    platform::ScopedClock m_useClock{m_clock};
    Config m_config{false};
    std::string m_music;
};

// The list is out of alphabetical order, repeats b.wav and has spaces, an ampersand and non-ASCII
// letters, so sorting, merging of duplicates or a wrong encoding would show.
TEST_F(PlaylistTest, aPlaylistRoundTripsThroughTheFileInOrderWithDuplicates) {
    const std::vector<std::string> songs{"b.wav", "a.wav", "b.wav", "name with spaces & ünïcode.wav"};
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), songs).ok());
    EXPECT_EQ(stored(), songs);
    struct stat info {};
    ASSERT_EQ(::stat(PlaylistArchive::path().c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode. What is left must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Outside check: a standard property-list reader sees a plain list of strings.
    const std::string command =
        "python3 -c \"import plistlib,sys; v=plistlib.load(open(sys.argv[1],'rb')); "
        "sys.exit(0 if v==['b.wav','a.wav','b.wav','name with spaces & \\u00fcn\\u00efcode.wav'] "
        "else 1)\" '" +
        PlaylistArchive::path() + "'";
    // A list that differs, a file Python cannot load and a machine without python3 all give a
    // non-zero status. The accented letters are passed as Python escapes: the doubled backslash
    // leaves one in the command, and the shell keeps it inside double quotes.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A refused file is an error that names the file, not an empty playlist; just a missing file
// counts as empty. The player relies on that difference to avoid overwriting a file it could not
// read.
TEST_F(PlaylistTest, theReaderRefusesEverythingButAListOfSongReferences) {
    platform::Dictionary keyed;
    keyed["$archiver"] = "NSKeyedArchiver";
    keyed["$objects"] = platform::Array{platform::Value("$null")};
    // One song more than the limit, the smallest list that must be refused. The overlong reference
    // and the oversized file below are likewise one past their limits.
    platform::Array tooMany(PlaylistArchive::kMaxSongs + 1, platform::Value("a.wav"));
    // One bad entry condemns the whole list: the number follows a valid "a.wav" and the file is
    // still refused. The truncated case keeps 20 bytes, fewer than the 32-byte trailer that ends a
    // binary property list.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"garbage", "not a property list at all"},
        {"truncated", binaryPlist(platform::Array{platform::Value("a.wav")}).substr(0, 20)},
        {"a keyed archive", binaryPlist(platform::Value(keyed))},
        {"a string root", binaryPlist(platform::Value("a.wav"))},
        {"a number in the list", binaryPlist(platform::Array{platform::Value("a.wav"), platform::Value(3)})},
        {"a nested list",
         binaryPlist(platform::Array{platform::Value(platform::Array{platform::Value("a.wav")})})},
        {"an empty reference", binaryPlist(platform::Array{platform::Value("")})},
        {"a path", binaryPlist(platform::Array{platform::Value("../Documents/Zirezudiz-Settings.plist")})},
        {"an overlong reference", binaryPlist(platform::Array{platform::Value(
                                      std::string(PlaylistArchive::kMaxReferenceLength + 1, 'x'))})},
        {"too many songs", binaryPlist(platform::Value(tooMany))},
        {"too large", std::string(PlaylistArchive::kMaxFileSize + 1, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.bytes);
        auto read = PlaylistArchive::read(PlaylistArchive::path());
        ASSERT_FALSE(read.ok());
        // The message must contain the path, so that a reported error tells which file was
        // refused.
        EXPECT_NE(read.error().message.find(PlaylistArchive::path()), std::string::npos)
            << read.error().message;
    }
    // With the file gone, the read succeeds with an empty list. The check at the end then also
    // shows that the two refused writes created nothing.
    std::filesystem::remove(PlaylistArchive::path());
    auto missing = PlaylistArchive::read(PlaylistArchive::path());
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());
    // The writer refuses an empty list, so storing an empty playlist means deleting the file
    // rather than writing it. It also refuses a reference with a slash, as the reader does with a
    // path.
    EXPECT_FALSE(PlaylistArchive::write(PlaylistArchive::path(), {}).ok());
    EXPECT_FALSE(PlaylistArchive::write(PlaylistArchive::path(), {"a/b.wav"}).ok());
    EXPECT_FALSE(fileExists());
}

TEST_F(PlaylistTest, anUnreadableFileGivesAnEmptyPlaylistAndStaysUntilTheUserBuildsANewOne) {
    // The second entry is a number, which makes the reader refuse the file. The valid a.wav before
    // it is not rescued: the player starts with nothing.
    const std::string damaged = binaryPlist(platform::Array{platform::Value("a.wav"), platform::Value(1.5)});
    writeRaw(damaged);
    auto player = makePlayer();
    player->setupPlayer();
    EXPECT_TRUE(player->customItems().empty());
    // The save must fail without touching the file, because an empty list here means "could not be
    // read", not "the user has no songs". Deleting the file would lose what it still holds, so its
    // bytes are compared next.
    EXPECT_FALSE(player->saveCustomItems());
    auto bytes = platform::readFile(PlaylistArchive::path());
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), damaged);
    // Adding a song is the user's decision to start a new list, and that is what lets the damaged
    // file be replaced.
    player->addSongs({item("c.wav")});
    EXPECT_EQ(stored(), std::vector<std::string>{"c.wav"});
}

// Every change of the playlist writes the file at once, and every save writes it again whole,
// changed or not: a file altered or removed behind the player's back holds the playlist again.
TEST_F(PlaylistTest, theFileIsWrittenAtEveryChangeAndAgainAtEverySave) {
    auto player = makePlayer();
    EXPECT_FALSE(player->saveCustomItems()) << "no player yet: the file has not been read this run";
    player->setupPlayer();
    EXPECT_TRUE(player->saveCustomItems())
        << "an empty playlist: the file is deleted, none there is no error";
    EXPECT_FALSE(fileExists());
    player->addSongs({item("a.wav"), item("b.wav")});
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Stands for a change from outside. The player does not read it back: its own list in memory
    // is what the next save writes, so other.wav disappears.
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"other.wav"}).ok());
    EXPECT_TRUE(player->saveCustomItems()) << "the autosave of an unchanged playlist";
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
    std::filesystem::remove(PlaylistArchive::path());
    EXPECT_TRUE(player->saveCustomItems());
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // The song in row 1 goes to row 0: a, b becomes b, a.
    player->moveSong(1, 0);
    EXPECT_EQ(stored(), (std::vector<std::string>{"b.wav", "a.wav"}));
    player->addSongs({item("b.wav")});
    EXPECT_EQ(stored(), (std::vector<std::string>{"b.wav", "a.wav", "b.wav"}));
    // Deletion goes by row, not by name: of b, a, b the first entry goes and the second b stays.
    player->deleteSong(0);
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Deleted from the end so that row 0 is still right for the second call. When the last song
    // goes, the file goes too, and saving the empty list again is a success that leaves no file.
    player->deleteSong(1);
    player->deleteSong(0);
    EXPECT_FALSE(fileExists());
    EXPECT_TRUE(player->saveCustomItems());
    EXPECT_FALSE(fileExists());
}

// Until the player is set up its list is empty because the file has not been read. A save at that
// point has to fail, since treating that emptiness as the playlist would delete the stored songs.
TEST_F(PlaylistTest, anAutosaveBeforeThePlayerIsSetUpLeavesTheStoredPlaylist) {
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"a.wav"}).ok());
    auto player = makePlayer();
    EXPECT_FALSE(player->saveCustomItems());
    EXPECT_EQ(stored(), std::vector<std::string>{"a.wav"});
}

TEST_F(PlaylistTest, songsTheLibraryLacksStayInTheFileButAreNotQueued) {
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"gone.wav", "a.wav"}).ok());
    auto player = makePlayer();
    player->setupPlayer();
    // Of the two stored references the library knows a.wav alone, so that one is queued and the
    // other is remembered for the file.
    ASSERT_EQ(player->customItems().size(), 1u);
    EXPECT_EQ(player->customItems()[0].reference, "a.wav");
    EXPECT_TRUE(player->saveCustomItems());
    // The missing songs are written after the ones found, so gone, a comes back as a, gone. A song
    // added later goes before them too: a, c, gone.
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "gone.wav"}));
    player->addSongs({item("c.wav")});
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "c.wav", "gone.wav"}));
    // Only the stored songs missing: still nothing queued, and the file is kept.
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"gone.wav"}).ok());
    // A new player reads the file just written; the first has its list in memory already and would
    // not see it.
    auto second = makePlayer();
    second->setupPlayer();
    // An empty queue alone must not lead to deleting the file. The save has to take the remembered
    // missing song into account, or the file would be lost at the first autosave.
    EXPECT_TRUE(second->customItems().empty());
    EXPECT_TRUE(second->saveCustomItems());
    EXPECT_EQ(stored(), std::vector<std::string>{"gone.wav"});
}

TEST_F(PlaylistTest, aFailedWriteIsReportedAndTriedAgainAtTheNextSave) {
    auto player = makePlayer();
    player->setupPlayer();
    // Something in the file's place that no rename replaces.
    std::filesystem::create_directories(PlaylistArchive::path() + "/in-the-way");
    // Adding tries to write at once and fails on the folder in the way. The song stays in the
    // player's list, so the later save has something to store.
    player->addSongs({item("a.wav")});
    EXPECT_FALSE(player->saveCustomItems());
    // The failure is noted per path and remains until a write of that path succeeds, which the
    // same check shows further down.
    EXPECT_TRUE(platform::failedWrite(PlaylistArchive::path()));
    // The failed write must leave what stands in its place alone, the folder inside included.
    EXPECT_TRUE(std::filesystem::is_directory(PlaylistArchive::path() + "/in-the-way"));
    std::filesystem::remove_all(PlaylistArchive::path());
    // With the obstacle gone the same list is written without the user changing it again.
    EXPECT_TRUE(player->saveCustomItems());
    EXPECT_FALSE(platform::failedWrite(PlaylistArchive::path()));
    EXPECT_EQ(stored(), std::vector<std::string>{"a.wav"});
}

// Whether the failed save left a stored list or none behind, clearing afterwards is a save that goes
// through, and the run must not count the playlist as unsaved.
TEST_F(PlaylistTest, clearingThePlaylistAfterAFailedSaveStoresItAndClearsTheFailure) {
    // The two passes differ in whether the player has already stored a list successfully, which
    // must not change how clearing deals with the failure.
    for (bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "a list stored before" : "no list stored before");
        std::filesystem::remove_all(PlaylistArchive::path());
        auto player = makePlayer();
        player->setupPlayer();
        if (storedBefore) {
            player->addSongs({item("a.wav")});
            ASSERT_EQ(stored(), std::vector<std::string>{"a.wav"});
            // The folder created next has the file's own path, so the file has to make room for
            // it.
            std::filesystem::remove(PlaylistArchive::path());
        }
        std::filesystem::create_directories(PlaylistArchive::path() + "/in-the-way");
        player->addSongs({item("c.wav")});
        ASSERT_TRUE(platform::failedWrite(PlaylistArchive::path()));
        // Now neither file nor folder is left. Clearing has nothing to delete, yet it must still
        // count as a successful save and wipe the noted failure.
        std::filesystem::remove_all(PlaylistArchive::path());
        player->resetCustomPlaylist();
        EXPECT_FALSE(platform::failedWrite(PlaylistArchive::path()));
        EXPECT_FALSE(std::filesystem::exists(PlaylistArchive::path()));
    }
}

// A file name from another system may not be UTF-8 (a Latin-1 name): it cannot be a string of the
// archive, so it is stored as its bytes and every later save still goes through.
TEST_F(PlaylistTest, aSongWhoseNameIsNotUtf8IsStoredAndReadBackAsItsBytes) {
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
    // joined, the "d" of "d-walk" would become part of the escape.
    const std::string latin1 = "b\xff"
                               "d-walk.wav";
    song(latin1, 1.0);
    auto player = makePlayer();
    player->setupPlayer();
    // Adding saves at once.
    player->addSongs({item("a.wav"), item(latin1)});
    // The bytes must come back unchanged, since they are the file's name and the library finds the
    // song by them.
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", latin1}));
    EXPECT_FALSE(platform::failedWrite(PlaylistArchive::path()));
    player->addSongs({item("c.wav")});
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", latin1, "c.wav"}));
    // A name the archive refuses whatever its form is a failed save the run is told of.
    EXPECT_FALSE(PlaylistArchive::write(PlaylistArchive::path(), {"a\xff/b.wav"}).ok());
}

// The earlier failure tests have no file left to lose. Here a good one exists, and a write that
// fails must leave it complete with its old content.
TEST_F(PlaylistTest, aFailedWriteKeepsTheOldFileWhole) {
    auto player = makePlayer();
    player->setupPlayer();
    player->addSongs({item("a.wav")});
    // A Documents folder nothing can be written into: immutable for root, read-only for others.
    const std::string documents = platform::Home::documents();
    // Permission bits do not hold root back, so a read-only folder would still be written to. Root
    // sets the immutable flag instead, which some file systems do not support; the test is then
    // skipped.
    const bool root = ::geteuid() == 0;
    const std::string lock =
        root ? "chattr +i '" + documents + "' 2>/dev/null" : "chmod 0500 '" + documents + "'";
    const std::string unlock = root ? "chattr -i '" + documents + "'" : "chmod 0700 '" + documents + "'";
    if (std::system(lock.c_str()) != 0)
        GTEST_SKIP() << "no way to make a folder unwritable here";
    player->addSongs({item("b.wav")});
    // The result is kept and checked after the unlocking, so that the folder is writable again
    // before the checks that follow.
    const bool saved = player->saveCustomItems();
    ASSERT_EQ(std::system(unlock.c_str()), 0);
    EXPECT_FALSE(saved);
    // The file still holds the list from before the lock, while the player's own list has both
    // songs. The next save brings the file up to date.
    EXPECT_EQ(stored(), std::vector<std::string>{"a.wav"});
    EXPECT_TRUE(player->saveCustomItems());
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// The settings are filled in before the player is made, because a player that was playing sets
// itself up on creation, without a call to setupPlayer.
TEST_F(PlaylistTest, thePlaceInThePlaylistIsRestoredFromTheSettings) {
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"a.wav", "b.wav", "c.wav"}).ok());
    struct Case {
        const char* name;
        // An index into the stored list, counted from 0. With three songs, 2 is the last and 3
        // lies beyond the end, where the player falls back to the first song.
        uint32_t nowPlaying;
        const char* expected;
    } cases[] = {{"second song", 1, "b.wav"}, {"last song", 2, "c.wav"}, {"beyond the end", 3, "a.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each pass, because the player of the pass before has changed the settings,
        // at least the playback state, which it left at paused.
        m_config.customNowPlaying = c.nowPlaying;
        m_config.customCurrentPlaybackTime = 1.5;
        m_config.customShuffleMode = MusicPlayer::kShuffleOff;
        m_config.customRepeatMode = MusicPlayer::kRepeatAll;
        m_config.customPlaybackState = MusicPlayer::kPlaying;
        auto player = makePlayer(); // was playing: set up at once and plays on
        ASSERT_TRUE(player->player());
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(player->player()->nowPlayingItem()->reference, c.expected);
        // The stored time is kept in the fallback case as well: index 3 gives a.wav, also at 1.5
        // s.
        EXPECT_DOUBLE_EQ(player->player()->currentPlaybackTime(), 1.5);
        EXPECT_EQ(player->player()->repeatMode(), MusicPlayer::kRepeatAll);
        EXPECT_EQ(m_config.customPlaybackState, MusicPlayer::kPlaying);
        // The pause must reach both playback states in the settings, the playlist's own and the
        // general one.
        player->pause();
        EXPECT_EQ(m_config.customPlaybackState, MusicPlayer::kPaused);
        EXPECT_EQ(m_config.playerPlaybackState, MusicPlayer::kPaused);
    }
}

TEST_F(PlaylistTest, theButtonsGoRoundThePlaylistAndTheSettingsFollow) {
    auto player = makePlayer();
    player->setupPlayer();
    player->addSongs({item("a.wav"), item("b.wav"), item("c.wav")});
    // From the last of three songs, forward wraps to index 0, rewind wraps back to 2, and a second
    // rewind steps to 1. The settings are compared after each press, as they are what restores the
    // place at the next start.
    player->player()->setNowPlayingIndex(2);
    player->forwardPressed();
    EXPECT_EQ(player->player()->nowPlayingItem()->reference, "a.wav");
    EXPECT_EQ(m_config.customNowPlaying, 0u);
    player->rewindPressed();
    EXPECT_EQ(player->player()->nowPlayingItem()->reference, "c.wav");
    EXPECT_EQ(m_config.customNowPlaying, 2u);
    player->rewindPressed();
    EXPECT_EQ(m_config.customNowPlaying, 1u);
    player->toggleShuffle();
    EXPECT_EQ(m_config.customShuffleMode, MusicPlayer::kShuffleSongs);
    player->toggleShuffle();
    EXPECT_EQ(m_config.customShuffleMode, MusicPlayer::kShuffleOff);
    player->toggleRepeat();
    EXPECT_EQ(m_config.customRepeatMode, MusicPlayer::kRepeatAll);
    player->play();
    // The setting is updated by a timer that ticks each 0.1 s, so after 0.75 s of play it holds
    // the last tick, 0.7, and not the true position.
    platform::RunLoop::main().runFor(0.75);
    EXPECT_NEAR(m_config.customCurrentPlaybackTime, 0.7, 1e-9) << "the 0.1 s progress timer";
}

TEST_F(PlaylistTest, theObservationOutlivesAMemoryWarningButNotTheBackground) {
    auto player = makePlayer();
    player->setupPlayer();
    player->addSongs({item("a.wav"), item("b.wav")});
    // The warning must not end the player's watch on its own playback: the play that follows still
    // has to reach the settings.
    platform::NotificationCenter::defaultCenter().post(
        platform::ApplicationNotifications::kDidReceiveMemoryWarning);
    player->play();
    EXPECT_EQ(m_config.customPlaybackState, MusicPlayer::kPlaying);
    platform::NotificationCenter::defaultCenter().post(
        platform::ApplicationNotifications::kDidEnterBackground);
    // The pause takes effect, but the setting keeps its old value because the state changes are
    // not followed in the background.
    player->pause();
    EXPECT_EQ(m_config.customPlaybackState, MusicPlayer::kPlaying) << "not observed in the background";
    platform::NotificationCenter::defaultCenter().post(
        platform::ApplicationNotifications::kWillEnterForeground);
    // Back in the foreground the changes are followed again, so the skip from song 0 to song 1 is
    // recorded.
    player->player()->skipToNextItem();
    EXPECT_EQ(m_config.customNowPlaying, 1u);
}

TEST_F(PlaylistTest, resettingThePlaylistStopsThePlayerAndDeletesTheFile) {
    auto player = makePlayer();
    player->setupPlayer();
    player->addSongs({item("a.wav")});
    player->play();
    // Posted rather than called, which tests that the player listens for the reset as well as what
    // the reset does.
    platform::NotificationCenter::defaultCenter().post(note::resetCustomPlaylist);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->customItems().empty());
    EXPECT_FALSE(fileExists());
}

// Fractions are cut off, not rounded: 65.7 s is 01:05, and 3725.9 s is 3600 + 120 + 5, so
// 01:02:05. Negative and not-a-number input gives zero, and hours go past 24 without starting
// again: 90000 s is 25 hours.
TEST_F(PlaylistTest, trackTimesAreCountedInWholeSecondsNeverBelowZero) {
    struct Case {
        double seconds;
        bool withHours;
        const char* expected;
    } cases[] = {
        {65.7, false, "01:05"},           {0.0, false, "00:00"},       {-3.2, false, "00:00"},
        {3599.0, false, "59:59"},         {3600.0, true, "01:00:00"},  {3725.9, true, "01:02:05"},
        {std::nan(""), true, "00:00:00"}, {90000.0, true, "25:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Player::formatTrackTime(c.seconds, c.withHours), c.expected);
    }
}

} // namespace

namespace {

// The same fixture under a name of its own, for tests that go through the pages. They call show()
// first, since the labels and tables are null until the pages are built.
class PlayerPagesTest : public PlaylistTest {};

// "Add songs" covers the tab with the picker, under a bar of its own (its title and Done), over
// the playlist page, which stays where it was; Done takes it off again and adds what was ticked.
TEST_F(PlayerPagesTest, thePickerIsPresentedOverThePlaylistAndDoneTakesItOff) {
    auto player = makePlayer();
    show(*player);
    player->playlistButton.tap();
    // In the playlist table section 0 holds the command rows: row 0 adds songs and row 1 clears
    // the list. The songs are in section 1.
    player->playlistTable->userSelectRow({0, 0});
    platform::ViewController* presented = player->modalViewController();
    ASSERT_NE(presented, nullptr);
    auto* picker = dynamic_cast<platform::NavigationController*>(presented);
    ASSERT_NE(picker, nullptr);
    // The picker is wrapped in a navigation controller of its own, which gives it a bar with a
    // title and Done. The tab's own stack keeps the playlist page on top, so nothing has to be
    // rebuilt when the picker goes.
    EXPECT_EQ(picker->topViewController(), player->pickerController.get());
    EXPECT_EQ(picker->navigationBar().title(),
              platform::Bundle::main().localizedStringForKey("music__ Add to playlist"));
    EXPECT_EQ(picker->navigationBar().rightItem(), &player->pickerDoneButton);
    EXPECT_EQ(player->topViewController(), player->playlistController.get());
    // A second "Add songs" while it shows presents nothing more.
    player->playlistTable->userSelectRow({0, 0});
    EXPECT_EQ(player->modalViewController(), presented);
    // Row 1 is the second of the three library songs, b.wav. The tick alone stores nothing; the
    // list is changed when Done is tapped.
    player->pickerTable->userSelectRow({0, 1});
    player->pickerDoneButton.tap();
    EXPECT_EQ(player->modalViewController(), nullptr);
    EXPECT_EQ(picker->presentingViewController(), nullptr);
    EXPECT_EQ(player->topViewController(), player->playlistController.get());
    EXPECT_EQ(stored(), std::vector<std::string>{"b.wav"});
}

TEST_F(PlayerPagesTest, thePagesBuildAPlaylistFromThePickerAndPlayIt) {
    auto player = makePlayer();
    show(*player);
    // With an empty playlist the title label carries a hint, and the position slider is hidden as
    // there is no song to move through.
    EXPECT_EQ(player->songLabel->text(),
              platform::Bundle::main().localizedStringForKey("music__ Please press 'Playlist' button"));
    EXPECT_TRUE(player->currentPositionSlider->isHidden());
    EXPECT_EQ(player->playerController->navigationItem().rightBarButtonItem, nullptr) << "nothing to share";
    player->playlistButton.tap();
    ASSERT_NE(player->playlistTable, nullptr);
    // An empty playlist shows the command section alone. The songs' section appears with the first
    // song, hence the 2 after the picker's Done.
    EXPECT_EQ(player->numberOfSectionsInTableView(*player->playlistTable), 1);
    player->playlistTable->userSelectRow({0, 0});
    ASSERT_NE(player->pickerTable, nullptr);
    EXPECT_EQ(player->numberOfRowsInSection(*player->pickerTable, 0), 3);
    // A tap toggles the tick. Row 2 is ticked once and row 0 twice, so just c.wav is added.
    player->pickerTable->userSelectRow({0, 2});
    player->pickerTable->userSelectRow({0, 0});
    player->pickerTable->userSelectRow({0, 0}); // ticked and unticked again
    player->pickerDoneButton.tap();
    EXPECT_EQ(stored(), std::vector<std::string>{"c.wav"});
    EXPECT_EQ(player->numberOfSectionsInTableView(*player->playlistTable), 2);
    // Tapping a song's row starts it and brings its title and the slider onto the player page.
    player->playlistTable->userSelectRow({1, 0});
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->songLabel->text(), "c");
    EXPECT_FALSE(player->currentPositionSlider->isHidden());
    platform::RunLoop::main().runFor(
        1.15); // the 0.1 s progress timer ticks past the second, whatever its phase
    EXPECT_EQ(player->currentPositionLabel->text(), "00:01");
    // Position and remaining time are each cut to whole seconds. Past 1 s of a 2 s song the
    // position shows 1 and what is left shows 0, so the two need not add up to the song's length.
    EXPECT_EQ(player->songLenghtLabel->text(), "-00:00") << "under a second left of the 2 s song";
    EXPECT_EQ(m_config.playerPlaybackState, MusicPlayer::kPlaying);
    // Clearing asks first; the list and its file go.
    player->playlistButton.tap();
    player->playlistTable->userSelectRow({0, 1});
    ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
    // The first button confirms. Until it is answered the panel is merely a question, so the file
    // and the playback are checked after this call.
    platform::ChoicePanel::visiblePanels().back()->answer(0);
    EXPECT_FALSE(fileExists());
    EXPECT_FALSE(player->isPlaying());
}

// The two command rows are dark grey (a third of white); the songs under them are grey 74/255.
TEST_F(PlayerPagesTest, theCommandRowsAreDarkGreyAboveTheGreySongs) {
    auto player = makePlayer();
    show(*player);
    // Added before the page is opened, so the table has both its sections when the cells are asked
    // for.
    player->addSongs({item("a.wav"), item("b.wav")});
    player->playlistButton.tap();
    ASSERT_NE(player->playlistTable, nullptr);
    const platform::Color darkGrey{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0};
    const platform::Color songGrey{74.0 / 255.0, 74.0 / 255.0, 74.0 / 255.0, 1.0};
    const struct {
        platform::IndexPath row;
        platform::Color colour;
        platform::TableViewCell::SelectionStyle selection;
    } rows[] = {
        {{0, 0}, darkGrey, platform::TableViewCell::SelectionStyle::None},
        {{0, 1}, darkGrey, platform::TableViewCell::SelectionStyle::None},
        {{1, 0}, songGrey, platform::TableViewCell::SelectionStyle::Gray},
        {{1, 1}, songGrey, platform::TableViewCell::SelectionStyle::Gray},
    };
    for (const auto& r : rows) {
        // Section and row as one number: 10 is the first song, 11 the second.
        SCOPED_TRACE(r.row.section * 10 + r.row.row);
        platform::TableViewCell* cell = player->playlistTable->cellForRowAtIndexPath(r.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->backgroundColor(), r.colour);
        EXPECT_EQ(cell->selectionStyle(), r.selection);
        EXPECT_EQ(cell->textLabel().textColor(), platform::Color::whiteColor());
        EXPECT_EQ(cell->accessoryType(), platform::TableViewCell::Accessory::DisclosureIndicator);
    }
}

// The progress timer once went on moving the slider under the user's finger.
TEST_F(PlayerPagesTest, draggingThePositionHoldsTheProgressAndShareClicksTwice) {
    // Set before the player is made, because the pages pick their background from it when they are
    // built.
    m_config.doUseNewTheme = true;
    // Declared before the player, which is given its address, so that it is destroyed after it.
    TwitMessage twit(m_config);
    auto player = Player::create(m_config, &twit);
    ASSERT_TRUE(player);
    show(*player);
    ASSERT_NE(player->mainView, nullptr);
    // Subviews are listed from the bottom up, so the first one is what lies under the rest.
    auto* bg = dynamic_cast<platform::ImageView*>(player->mainView->subviews().front());
    ASSERT_NE(bg, nullptr) << "the new theme's background lies under everything";
    ASSERT_TRUE(bg->image());
    EXPECT_EQ(bg->image()->name(), "raz_stridebar_player_background.png");
    player->playlistButton.tap();
    player->playlistTable->userSelectRow({0, 0});
    player->pickerTable->userSelectRow({0, 1});
    player->pickerDoneButton.tap();
    player->playlistTable->userSelectRow({1, 0});
    ASSERT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isUpdateTimerRunning());
    // Starts as true so that the check fails if the slider's callback does not run at all.
    bool runningWhileDragged = true;
    // The callback looks at the timer in the middle of the slide. After userSlide returns the
    // finger has let go and the timer is running again, so the pause could not be seen from
    // outside.
    player->currentPositionSlider->addTarget(
        &runningWhileDragged,
        [&](platform::Control&) { runningWhileDragged = player->isUpdateTimerRunning(); },
        platform::ControlEvent::ValueChanged);
    // Half of the 2 s song, so the player must land at about 1.0 s.
    player->currentPositionSlider->userSlide(0.5f);
    EXPECT_FALSE(runningWhileDragged);
    EXPECT_TRUE(player->isUpdateTimerRunning()) << "running again once the finger lets go";
    EXPECT_NEAR(player->player()->currentPlaybackTime(), 1.0, 0.05);

    // Made after the earlier taps so that just the share button's clicks are counted.
    PostRecorder clicks({note::playClick});
    ASSERT_NE(player->playerController->navigationItem().rightBarButtonItem, nullptr);
    player->playerController->navigationItem().rightBarButtonItem->tap();
    EXPECT_EQ(clicks.count(note::playClick), 2u);
    ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
    // The visible panels are a process-wide list, so the one opened here is answered before the
    // test ends.
    platform::ChoicePanel::visiblePanels().back()->answer(4);
}

} // namespace

namespace {

// Adds what the tab's tests need on top of the playlist fixture: clearing up after panels and
// volume changes, and the player's queue as plain references to compare.
class MusicTabTest : public PlaylistTest {
protected:
    // Panels and output volume are process-wide. A test that stopped early could leave a panel up,
    // so the rest are answered until none is visible, and the volume goes back to full. This comes
    // before the base class takes the folders away.
    void TearDown() override {
        while (!platform::ChoicePanel::visiblePanels().empty())
            platform::ChoicePanel::visiblePanels().back()->answer(1);
        platform::Speaker::setOutputVolume(1.0f);
        PlaylistTest::TearDown();
    }
    static std::string text(const char* key) { return platform::Bundle::main().localizedStringForKey(key); }
    // Gives an empty list when there is no underlying player yet, so a caller can compare without
    // checking first.
    static std::vector<std::string> queue(Player& player) {
        std::vector<std::string> references;
        if (player.player())
            for (const auto& song : player.player()->queue())
                references.push_back(song.reference);
        return references;
    }
};

TEST_F(MusicTabTest, theModeSwitchAsksThenFlipsTheModeForTheNextStartWhichPlaysItsOwnQueue) {
    struct Case {
        const char* name;
        // The mode the run starts in. Continue flips the setting and asks for the exit; Cancel
        // changes neither. The expected queue is that of the following start.
        bool systemMode;
        int answer; // 0 Continue, 1 Cancel
        bool systemModeAfter;
        std::vector<std::string> nextQueue;
    } cases[] = {
        {"own playlist, Continue", false, 0, true, {}},
        {"own playlist, Cancel", false, 1, false, {"b.wav", "a.wav"}},
        {"system player, Continue", true, 0, false, {"b.wav", "a.wav"}},
        {"system player, Cancel", true, 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each pass: the stored list has to be there whichever mode the pass
        // begins in, and the last check shows that it survives.
        ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"b.wav", "a.wav"}).ok());
        m_config.useiPodPlaylist = c.systemMode;
        int exits = 0;
        // The exit is a notification, so the test can count the requests without the process
        // ending.
        auto watch = platform::NotificationCenter::defaultCenter().addObserver(this, note::saveConfigAndExit,
                                                                               [&](auto&) { ++exits; });
        auto player = makePlayer();
        show(*player);
        EXPECT_EQ(player->useiPodIcon->isHighlighted(), c.systemMode);
        const std::vector<std::string> none;
        const std::vector<std::string> ownPlaylist{"b.wav", "a.wav"};
        // The system mode starts with nothing queued although the file holds two songs: the stored
        // list belongs to the other mode.
        EXPECT_EQ(queue(*player), c.systemMode ? none : ownPlaylist) << "this run's queue";
        player->buttonPressed(*player->useiPodButton);
        ASSERT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);
        auto* sheet = platform::ChoicePanel::visiblePanels().back();
        EXPECT_EQ(sheet->title(), text("music__ Changing of playlist mode requires application restart"));
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), text("music__ Continue"));
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), text("music__ Cancel"));
        EXPECT_EQ(exits, 0) << "nothing before the answer";
        sheet->answer(c.answer);
        EXPECT_EQ(m_config.useiPodPlaylist, c.systemModeAfter);
        EXPECT_EQ(exits, c.answer == 0 ? 1 : 0);
        EXPECT_EQ(player->doUsediPod, c.systemMode) << "the mode of a run never changes";
        // What the shell does before ending the process, then the next start.
        player->deInit();
        // The first player goes before the second is made, so that two of them do not share the
        // settings and the notifications.
        player.reset();
        auto next = makePlayer();
        show(*next);
        // For example, own playlist and Continue: this run keeps b, a to its end, the setting
        // flips, and the next start has an empty queue. The file is untouched, so flipping back
        // finds the songs again.
        EXPECT_EQ(queue(*next), c.nextQueue);
        if (c.nextQueue.empty())
            EXPECT_EQ(next->authorLabel->text(), text("music__ iPod playlist is empty"));
        else
            EXPECT_EQ(next->songLabel->text(), "b") << "the stored playlist's first song, paused";
        next->play();
        // With an empty queue, play has nothing to start and the player stays stopped.
        EXPECT_EQ(next->isPlaying(), !c.nextQueue.empty());
        EXPECT_EQ(stored(), (std::vector<std::string>{"b.wav", "a.wav"})) << "the file outlives either mode";
    }
}

// Deleting or moving songs changes the list only: the song that plays goes on playing from its
// place wherever it now stands, a paused one stays paused there. When the playing song itself is
// deleted, the song in its row plays from its start; the player stops only with the last song.
TEST_F(MusicTabTest, editingThePlaylistRewritesTheFileAndKeepsTheSongThatPlays) {
    using platform::IndexPath;
    // One edit made through the table. A deletion uses the first path and leaves the second at its
    // default. The last member is false where the table must refuse: the command rows in section
    // 0, or row 3 when the three songs are rows 0 to 2.
    struct Op {
        bool move;
        IndexPath from;
        IndexPath to;
        bool accepted = true;
    };
    struct Case {
        const char* name;
        // Carried out in order, with rows as the edit before left them. In the paused case,
        // deleting row 0 turns a, b, c into b, c, and moving row 1 to 0 then gives c, b.
        std::vector<Op> ops;
        // Also the expected queue and table rows: file, player and page have to agree after an
        // edit.
        std::vector<std::string> file; // empty: no file
        const char* nowPlaying;        // null: no song
        // 0.5 is how long the song has played before the edit, so it stands for "undisturbed". A
        // song that takes the place of a deleted one starts at 0.0.
        double at = 0.5;               // its place after the edit
        bool paused = false;           // paused before the edit
    } cases[] = {
        {"the first song to the end", {{true, {1, 0}, {1, 2}}}, {"b.wav", "c.wav", "a.wav"}, "b.wav"},
        {"the last song to the top", {{true, {1, 2}, {1, 0}}}, {"c.wav", "a.wav", "b.wav"}, "b.wav"},
        {"the playing song down", {{true, {1, 1}, {1, 2}}}, {"a.wav", "c.wav", "b.wav"}, "b.wav"},
        {"the playing song up", {{true, {1, 1}, {1, 0}}}, {"b.wav", "a.wav", "c.wav"}, "b.wav"},
        {"a drop on the command rows lands on the first song",
         {{true, {1, 2}, {0, 1}}},
         {"c.wav", "a.wav", "b.wav"},
         "b.wav"},
        {"a drop past the last row lands on it",
         {{true, {1, 0}, {1, 9}}},
         {"b.wav", "c.wav", "a.wav"},
         "b.wav"},
        {"a drop where it started", {{true, {1, 1}, {1, 1}}}, {"a.wav", "b.wav", "c.wav"}, "b.wav"},
        {"a song before the playing one deleted", {{false, {1, 0}, {}}}, {"b.wav", "c.wav"}, "b.wav"},
        {"the playing song deleted: the next in its row plays",
         {{false, {1, 1}, {}}},
         {"a.wav", "c.wav"},
         "c.wav",
         0.0},
        {"the last song deleted while the middle one plays",
         {{false, {1, 2}, {}}},
         {"a.wav", "b.wav"},
         "b.wav"},
        {"a paused song stays paused at its place",
         {{false, {1, 0}, {}}, {true, {1, 1}, {1, 0}}},
         {"c.wav", "b.wav"},
         "b.wav",
         0.5,
         true},
        {"every song deleted", {{false, {1, 0}, {}}, {false, {1, 0}, {}}, {false, {1, 0}, {}}}, {}, nullptr},
        {"the command rows are neither deleted nor moved",
         {{false, {0, 0}, {}, false},
          {false, {0, 1}, {}, false},
          {true, {0, 1}, {1, 0}, false},
          {false, {1, 3}, {}, false}},
         {"a.wav", "b.wav", "c.wav"},
         "b.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The song list of the pass before is still on file and would be read by the new player,
        // so it is removed first.
        std::filesystem::remove(PlaylistArchive::path());
        auto player = makePlayer();
        show(*player);
        player->addSongs({item("a.wav"), item("b.wav"), item("c.wav")});
        // The middle of three songs plays, so there is one before it and one after it to edit. Its
        // index must shift with the list while the song itself goes on.
        player->player()->setNowPlayingIndex(1);
        player->play();
        platform::RunLoop::main().runFor(0.5);
        if (c.paused)
            player->pause();
        player->playlistButton.tap();
        // Editing has to be on before the rows can be deleted or moved.
        player->editButton.tap();
        ASSERT_TRUE(player->playlistTable->isEditing());
        for (const Op& op : c.ops) {
            const bool accepted = op.move ? player->playlistTable->userMoveRow(op.from, op.to)
                                          : player->playlistTable->userDeleteRow(op.from);
            EXPECT_EQ(accepted, op.accepted);
        }
        // No expected songs means no file at all, and a table that is back to its command section.
        if (c.file.empty()) {
            EXPECT_FALSE(fileExists());
            EXPECT_EQ(player->numberOfSectionsInTableView(*player->playlistTable), 1);
        } else {
            EXPECT_EQ(stored(), c.file);
            EXPECT_EQ(queue(*player), c.file);
            EXPECT_EQ(player->playlistTable->numberOfRowsInSection(1), int(c.file.size()));
            for (size_t row = 0; row < c.file.size(); ++row)
                EXPECT_EQ(player->playlistTable->cellForRowAtIndexPath({1, int(row)})->textLabel().text(),
                          item(c.file[row]).title);
        }
        // The player object remains after its last song is deleted; it just has no current song.
        // There is no place to check, so the pass ends here.
        if (!c.nowPlaying) {
            EXPECT_FALSE(player->isPlaying());
            EXPECT_EQ(player->player()->nowPlayingItem(), nullptr);
            continue;
        }
        EXPECT_EQ(player->isPlaying(), !c.paused);
        ASSERT_NE(player->player()->nowPlayingItem(), nullptr);
        EXPECT_EQ(player->player()->nowPlayingItem()->reference, c.nowPlaying);
        EXPECT_NEAR(player->player()->currentPlaybackTime(), c.at, 1e-6);
        if (!c.paused) {
            // The clock must move on from the place just checked, which a player that claims to
            // play but has stalled would not do.
            platform::RunLoop::main().runFor(0.25);
            EXPECT_NEAR(player->player()->currentPlaybackTime(), c.at + 0.25, 1e-6) << "and plays on";
        }
    }
}

// With shuffle on and repeat off, an edit keeps the round's shuffled order for the songs that stay,
// so each of them plays once and the player stops at the round's end, not before. A deleted
// playing song gives way to the song after it in that order (the one before it when it was the
// round's last), as the song in its row does without shuffle. The order was once drawn again at
// every edit: songs still to come were skipped and the player stopped early.
TEST_F(MusicTabTest, editingAShuffledPlaylistKeepsTheRoundsOrderSoEachSongPlaysOnce) {
    // Five songs of 2 s make a round of 10 s, with enough places to edit before, at and after the
    // song that plays.
    song("d.wav", 2.0);
    song("e.wav", 2.0);
    // Songs are named by their place in the round's order (0 plays first); rows follow from it.
    struct Case {
        const char* name;
        // Two songs ended means 2.0 * 2 + 0.5 = 4.5 s of play, so place 2 is half a second in.
        // With four ended, 8.5 s, the round's last song is playing.
        int ended; // songs of the round heard to their end before the edit
        bool move;
        int edited;             // the song deleted or moved
        bool toTop = false;     // a move's destination: the first row, else the last
        // Places, not rows. Deleting the playing song 2 still leaves 0 to 4, as its first half
        // second was heard. Deleting song 4 while it plays ends in 4, 3, as the player falls back
        // to the song before it.
        std::vector<int> heard; // the round as it sounds, start to end
        bool shuffle = true;
    } cases[] = {
        {"a song already heard deleted", 2, false, 0, false, {0, 1, 2, 3, 4}},
        {"the playing song deleted", 2, false, 2, false, {0, 1, 2, 3, 4}},
        {"the next song deleted", 2, false, 3, false, {0, 1, 2, 4}},
        {"the round's last song deleted", 2, false, 4, false, {0, 1, 2, 3}},
        {"the round's last song deleted while it plays", 4, false, 4, false, {0, 1, 2, 3, 4, 3}},
        {"the playing song moved to the top", 2, true, 2, true, {0, 1, 2, 3, 4}},
        {"the playing song moved to the end", 2, true, 2, false, {0, 1, 2, 3, 4}},
        {"a song to come moved to the top", 2, true, 4, true, {0, 1, 2, 3, 4}},
        {"a song heard moved to the end", 2, true, 0, false, {0, 1, 2, 3, 4}},
        // Without shuffle the round is the list: the song moved to the end is heard again.
        {"no shuffle: a song heard moved to the end", 2, true, 0, false, {0, 1, 2, 3, 4, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(PlaylistArchive::path());
        auto player = makePlayer();
        show(*player);
        player->addSongs({item("a.wav"), item("b.wav"), item("c.wav"), item("d.wav"), item("e.wav")});
        if (c.shuffle)
            player->buttonPressed(*player->shuffleButton);
        ASSERT_EQ(player->player()->shuffleMode(),
                  c.shuffle ? MusicPlayer::kShuffleSongs : MusicPlayer::kShuffleOff);
        ASSERT_EQ(player->player()->repeatMode(), MusicPlayer::kRepeatNone);
        std::vector<std::string> round;
        // The play order holds rows of the current list. They are turned into references before
        // the edit, because afterwards the same song may stand in another row.
        for (size_t index : player->player()->playOrder())
            round.push_back(player->customItems()[index].reference);
        ASSERT_EQ(round.size(), 5u);
        // The log covers the whole process, so what earlier passes played is dropped before this
        // round starts.
        platform::PlaybackLog::clear();
        player->play();
        platform::RunLoop::main().runFor(2.0 * c.ended + 0.5);
        ASSERT_EQ(player->player()->nowPlayingItem()->reference, round[size_t(c.ended)]);
        // Finds the row where the song of a given place stands now. This works because the five
        // songs are distinct; with a duplicate it would find the first.
        const auto rowOf = [&](int place) {
            const auto& items = player->customItems();
            return int(std::find(items.begin(), items.end(), item(round[size_t(place)])) - items.begin());
        };
        player->playlistButton.tap();
        player->editButton.tap();
        const int row = rowOf(c.edited);
        // Row 4 is the last of five. A deletion ignores it.
        const int destination = c.toTop ? 0 : 4;
        // The row follows from the shuffled order, so this makes sure that the move really changes
        // the list.
        ASSERT_TRUE(!c.move || row != destination) << "a move that moves the song";
        const bool accepted = c.move ? player->playlistTable->userMoveRow({1, row}, {1, destination})
                                     : player->playlistTable->userDeleteRow({1, row});
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(player->isPlaying());
        // Long enough for the longest rest: without shuffle, 1.5 s of song 2, then songs 3, 4 and
        // 0 at 2 s each, 7.5 s in all. If the player went on past the round, the extra songs would
        // be in the log.
        platform::RunLoop::main().runFor(15.0);
        std::vector<std::string> expected;
        for (int place : c.heard)
            expected.push_back(round[size_t(place)]);
        // What sounded, one entry a song: a song restarted at its place by the edit is one hearing.
        std::vector<std::string> heard;
        // Successive records of one song are merged. A song that comes back after another, as in
        // 4, 3 at the end, still counts twice.
        for (const auto& record : platform::PlaybackLog::records())
            if (heard.empty() || heard.back() != record.sound)
                heard.push_back(record.sound);
        EXPECT_EQ(heard, expected);
        EXPECT_FALSE(player->isPlaying()) << "the round is over";
        EXPECT_EQ(player->player()->nowPlayingItem(), nullptr);
    }
}

// Picked songs make a new queue: a playing player starts it from its first song, a paused one
// waits on that song.
TEST_F(MusicTabTest, pickingSongsStartsTheNewQueueFromItsFirstSongPlayingOrPausedAsBefore) {
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        std::filesystem::remove(PlaylistArchive::path());
        auto player = makePlayer();
        show(*player);
        player->addSongs({item("a.wav"), item("b.wav")});
        // The second song, half a second in, so that both the song and the time have to change for
        // the new queue to start at the beginning.
        player->player()->setNowPlayingIndex(1);
        player->play();
        platform::RunLoop::main().runFor(0.5);
        if (!playing)
            player->pause();
        player->playlistButton.tap();
        player->playlistTable->userSelectRow({0, 0});
        ASSERT_NE(player->pickerTable, nullptr);
        // Rows 0 and 2 are a.wav and c.wav. They are appended to a, b, and the second a.wav stays
        // as an entry of its own.
        player->pickerTable->userSelectRow({0, 0});
        player->pickerTable->userSelectRow({0, 2});
        player->pickerDoneButton.tap();
        const std::vector<std::string> expected{"a.wav", "b.wav", "a.wav", "c.wav"};
        EXPECT_EQ(stored(), expected) << "the picked songs after the others, duplicates kept";
        EXPECT_EQ(queue(*player), expected);
        EXPECT_EQ(player->playlistTable->numberOfRowsInSection(1), 4);
        EXPECT_EQ(player->isPlaying(), playing);
        ASSERT_NE(player->player()->nowPlayingItem(), nullptr);
        EXPECT_EQ(player->player()->nowPlayingItem()->reference, "a.wav");
        // A paused player is at 0.0 too: it waits at the start of the new queue, not at the half
        // second it had reached.
        EXPECT_NEAR(player->player()->currentPlaybackTime(), 0.0, 1e-6);
        if (playing) {
            platform::RunLoop::main().runFor(0.3);
            EXPECT_NEAR(player->player()->currentPlaybackTime(), 0.3, 1e-6) << "and plays on";
        }
    }
}

TEST_F(MusicTabTest, editingNeedsTwoSongsAndDoneEndsIt) {
    auto player = makePlayer();
    show(*player);
    player->playlistButton.tap();
    // The button follows the list directly: it is off with no song and on as soon as one is added.
    EXPECT_FALSE(player->editButton.isEnabled()) << "no playlist";
    player->addSongs({item("a.wav")});
    EXPECT_TRUE(player->editButton.isEnabled());
    // With one song the button can be tapped but there is nothing to reorder, so the table does
    // not enter editing and the bar keeps Edit instead of changing to Done.
    player->editButton.tap();
    EXPECT_FALSE(player->playlistTable->isEditing()) << "one song";
    EXPECT_EQ(player->playlistController->navigationItem().rightBarButtonItem, &player->editButton);
    player->addSongs({item("b.wav")});
    player->playlistTable->reloadData(); // as the song picker's Done does
    player->editButton.tap();
    EXPECT_TRUE(player->playlistTable->isEditing());
    ASSERT_NE(player->playlistTable->cellForRowAtIndexPath({1, 0}), nullptr);
    EXPECT_EQ(player->playlistController->navigationItem().rightBarButtonItem, &player->editDoneButton);
    // Just the songs can be deleted; the command rows above them stay plain while editing.
    EXPECT_TRUE(player->playlistTable->cellForRowAtIndexPath({1, 0})->showsDeleteControl());
    EXPECT_FALSE(player->playlistTable->cellForRowAtIndexPath({0, 0})->showsDeleteControl());
    player->editDoneButton.tap();
    EXPECT_FALSE(player->playlistTable->isEditing());
    EXPECT_EQ(player->playlistController->navigationItem().rightBarButtonItem, &player->editButton);
    // The request is refused by the table itself, so the list and the file stay as they were.
    EXPECT_FALSE(player->playlistTable->userDeleteRow({1, 0})) << "no deleting outside editing";
    EXPECT_EQ(stored(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST_F(MusicTabTest, theEditionsWithBannersKeepABandAtTheTopAndNothingOverlaps) {
    struct Case {
        int32_t mode;
        bool band;
    } cases[] = {{0, true}, {3, true}, {7, true}, {1, false}, {2, false}, {4, false}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before the player is made, since the pages decide on the band when they are built.
        m_config.mode = c.mode;
        auto player = makePlayer();
        show(*player);
        player->addSongs({item("a.wav")});
        player->play();
        ASSERT_EQ(player->bannerView != nullptr, c.band);
        if (c.mode == 0) {
            // The page as the banner editions show it, for a look at the band and what is below.
            player->bannerView->setBackgroundColor(platform::Color{0.3, 0.3, 0.3, 1.0});
            platform::Window window;
            window.setRootViewController(player.get());
            window.makeKeyAndVisible();
            writeScreen(window, "music-banner-edition");
            expectNoOverlappingLabels(window);
            // The player outlives this window, which ends with the block, so it is taken out of
            // the window first.
            window.setRootViewController(nullptr);
        }
        if (c.band) {
            EXPECT_EQ(player->bannerView->frame(), (platform::Rect{0, 0, 320, 50}));
            EXPECT_TRUE(player->bannerView->subviews().empty()) << "the screen puts nothing there";
        }
        // The visible views of the page without the band itself, which the checks below treat as
        // space taken.
        std::vector<const platform::View*> shown;
        for (const platform::View* view : player->mainView->subviews())
            if (!view->isHidden() && view != player->bannerView)
                shown.push_back(view);
        for (size_t i = 0; i < shown.size(); ++i) {
            // With a band the content starts at 50 or lower, the band's height; without one it may
            // start at the top. Nothing may reach below 387 in either case.
            EXPECT_GE(shown[i]->frame().y(), c.band ? 50.0 : 0.0) << shown[i]->describeState();
            EXPECT_LE(shown[i]->frame().maxY(), 387.0) << shown[i]->describeState();
            // Starting after i compares each pair once and no view with itself.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->frame().intersects(shown[j]->frame()))
                    << shown[i]->describeState() << " / " << shown[j]->describeState();
        }
    }
}

TEST_F(MusicTabTest, leavingThePageTakesTheBannerOutOfItsBandOnly) {
    m_config.mode = 0;
    auto player = makePlayer();
    show(*player);
    ASSERT_NE(player->bannerView, nullptr);
    RAZBannerView banner(m_config);
    // The page finds the banner through this handle in the settings, not through its own subviews.
    m_config.banner = OpaqueHandle::of(&banner);
    banner.attachTo(player->bannerView);
    // The banner sits in this page's band, so leaving the page has to take it out.
    player->viewWillDisappear(false);
    EXPECT_EQ(banner.superview(), nullptr);
    // Shown by another screen: this page leaves it there.
    platform::View elsewhere({0, 0, 320, 50});
    banner.attachTo(&elsewhere);
    player->viewWillDisappear(false);
    EXPECT_EQ(banner.superview(), &elsewhere);
    // Taken out of the other view, which is destroyed before the banner. The handle is then
    // emptied because the settings and the player outlive the banner.
    banner.attachTo(nullptr);
    m_config.banner = OpaqueHandle();
}

TEST_F(MusicTabTest, thePagesVolumeControlSetsTheDevicesOutputVolume) {
    auto player = makePlayer();
    show(*player);
    ASSERT_NE(player->volumeControlView, nullptr);
    ASSERT_EQ(player->volumeControlView->subviews().size(), 1u);
    auto* volume = dynamic_cast<platform::VolumeView*>(player->volumeControlView->subviews()[0]);
    ASSERT_NE(volume, nullptr);
    // The volume control fills the view that holds it, so it needs no layout of its own.
    EXPECT_EQ(volume->frame(), player->volumeControlView->bounds());
    // Sliding the control must change the device's volume, not a setting of the player. The
    // fixture's TearDown puts it back to full.
    volume->userSlide(0.25f);
    EXPECT_FLOAT_EQ(platform::Speaker::outputVolume(), 0.25f);
}

TEST_F(MusicTabTest, theCoverIsHiddenWithoutArtworkAndTheLampsFollowThePlayer) {
    auto player = makePlayer();
    show(*player);
    player->addSongs({item("a.wav"), item("b.wav")});
    player->play();
    EXPECT_TRUE(player->albumCover->isHidden()) << "a WAV song has no picture";
    EXPECT_TRUE(player->playButtonView->isHighlighted());
    // The lamps are the icons' highlighted state, switched by the buttons and not by the mode of
    // the playlist: the third icon stays dark throughout.
    player->buttonPressed(*player->shuffleButton);
    player->buttonPressed(*player->repeatButton);
    EXPECT_TRUE(player->shuffleIcon->isHighlighted());
    EXPECT_TRUE(player->repeatIcon->isHighlighted());
    EXPECT_FALSE(player->useiPodIcon->isHighlighted());
    player->buttonPressed(*player->playPauseButton);
    EXPECT_FALSE(player->playButtonView->isHighlighted());
    // A second press turns repeat off again, and the lamp must follow in that direction too.
    player->buttonPressed(*player->repeatButton);
    EXPECT_FALSE(player->repeatIcon->isHighlighted());
}

// The tab's pages are built 0.2 s after its first showing behind the busy indicator; a memory
// warning or the background drops them only while the tab is out of view, and the next showing
// builds them afresh. The player plays on throughout.
TEST_F(MusicTabTest, thePagesLoadLateAndGoUnderMemoryPressureOnlyOutOfView) {
    auto player = makePlayer();
    int moment = 0;
    // The recorder is given the address of the counter, so each post is stored with the value the
    // counter has at that moment.
    PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator}, &moment);
    player->viewWillAppear(false);
    EXPECT_FALSE(player->isNibLoaded);
    EXPECT_EQ(player->songLabel, nullptr);
    moment = 1;
    platform::RunLoop::main().runFor(0.1);
    // A second showing while the pages are still due must neither show the indicator again nor
    // start the wait anew. Counted from here the pages would be due at 0.3 s, but the run loop
    // stops at 0.25 s and they must be there.
    player->viewWillAppear(false);
    moment = 2;
    platform::RunLoop::main().runFor(0.15);
    player->viewDidAppear(false);
    ASSERT_TRUE(player->isNibLoaded);
    // The interface's playlist cell comes and goes with the pages; it turns only to portrait.
    ASSERT_TRUE(player->playlistCell);
    EXPECT_STREQ(player->playlistCell->className(), "PlaylistCell");
    EXPECT_TRUE(PlaylistCell::shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(PlaylistCell::shouldAutorotateToInterfaceOrientation(3));
    // One post during the first showing and none from the second. The hiding falls in the last
    // stretch, when the pages are built.
    EXPECT_EQ(posts.at(note::showBusyIndicator), std::vector<int>{0});
    EXPECT_EQ(posts.at(note::hideBusyIndicator), std::vector<int>{2});
    EXPECT_EQ(player->navigationBar().barStyle(), platform::NavigationBar::Style::Black);
    player->addSongs({item("a.wav"), item("b.wav")});
    player->play();

    using App = platform::ApplicationNotifications;
    // The cases share one player and run in this order: each ends with show(), which gives the
    // next one built pages on display.
    struct Case {
        const char* name;
        bool onDisplay;
        platform::NotificationName pressure;
        bool dropped;
    } cases[] = {
        {"memory warning on display", true, App::kDidReceiveMemoryWarning, false},
        {"memory warning out of view", false, App::kDidReceiveMemoryWarning, true},
        {"background out of view", false, App::kDidEnterBackground, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the page is what allows the pages to be dropped; playback is not affected by it.
        if (!c.onDisplay)
            player->viewWillDisappear(false);
        posts.clear();
        platform::post(c.pressure);
        EXPECT_EQ(player->isNibLoaded, !c.dropped);
        EXPECT_EQ(player->songLabel == nullptr, c.dropped);
        EXPECT_EQ(player->playlistCell == nullptr, c.dropped);
        EXPECT_EQ(player->playerController->navigationItem().leftBarButtonItem == nullptr, c.dropped);
        EXPECT_EQ(player->customItems().size(), 2u);
        // Back to the foreground before the next showing, so that the player follows its playback
        // again.
        if (c.pressure == App::kDidEnterBackground)
            platform::post(App::kWillEnterForeground);
        EXPECT_TRUE(player->isPlaying());
        show(*player);
        // The indicator comes up just when pages have to be built. After the warning on display
        // they are still there, and showing the tab again posts nothing.
        EXPECT_EQ(posts.count(note::showBusyIndicator), c.dropped ? 1u : 0u);
        ASSERT_TRUE(player->isNibLoaded);
        EXPECT_EQ(player->songLabel->text(), "a") << "the page shows the song that plays";
    }
}

// Entering the background takes the song picker off at once, its picks given up; the playlist
// page under it stays.
TEST_F(MusicTabTest, theBackgroundTakesTheSongPickerOff) {
    auto player = makePlayer();
    show(*player);
    player->playlistButton.tap();
    player->playlistTable->userSelectRow({0, 0});
    ASSERT_NE(player->modalViewController(), nullptr);
    // A tick that must not end up in the playlist: going to the background is not a Done.
    player->pickerTable->userSelectRow({0, 1});
    platform::post(platform::ApplicationNotifications::kDidEnterBackground);
    EXPECT_EQ(player->modalViewController(), nullptr);
    EXPECT_EQ(player->pickerNavigation->presentingViewController(), nullptr);
    EXPECT_EQ(player->topViewController(), player->playlistController.get());
    platform::post(platform::ApplicationNotifications::kWillEnterForeground);
    EXPECT_TRUE(player->customItems().empty());
}

// A memory warning while the picker covers the tab drops the pages under it (the tab is out of
// view) but not the picker: its ticks stay, and whichever way it goes the tab shows its controls
// again by itself, without the user leaving it. It once took the picker off too, without building
// the pages again: a black page until the next change of tab.
TEST_F(MusicTabTest, aMemoryWarningUnderThePickerLeavesItUpAndTheTabComesBackWithItsControls) {
    struct Case {
        const char* name;
        bool done; // else the background takes the picker off, its ticks given up
        std::vector<std::string> playlist;
    } cases[] = {
        {"Done", true, {"a.wav", "c.wav"}},
        {"the background", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(PlaylistArchive::path());
        auto player = makePlayer();
        // On screen, so that the picker's coming and going tell the tab as they do in the program.
        platform::Window window;
        window.setRootViewController(player.get());
        window.makeKeyAndVisible();
        // The window brings the tab up by itself, so there is no call to show() here, just the
        // wait for the pages.
        platform::RunLoop::main().runFor(0.25);
        ASSERT_TRUE(player->isNibLoaded);
        player->playlistButton.tap();
        player->playlistTable->userSelectRow({0, 0});
        ASSERT_EQ(player->modalViewController(), player->pickerNavigation.get());
        EXPECT_FALSE(player->isViewVisible) << "the picker covers the whole tab";
        player->pickerTable->userSelectRow({0, 0});
        player->pickerTable->userSelectRow({0, 2});
        // Made after the first build, so the counts below belong to the rebuilding.
        PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator});
        platform::post(platform::ApplicationNotifications::kDidReceiveMemoryWarning);
        EXPECT_FALSE(player->isNibLoaded);
        // The playlist page was under the picker and goes with the other pages. The picker's own
        // table is kept, which is why its ticks survive.
        EXPECT_EQ(player->playlistTable, nullptr);
        EXPECT_NE(player->modalViewController(), nullptr) << "the picker stays up";
        EXPECT_EQ(player->modalViewController(), player->pickerNavigation.get());
        EXPECT_NE(player->pickerTable, nullptr);
        // The loop tests the table again, so that a picker wrongly taken off is reported as a
        // failure above and does not crash here. Row 1 is the one left without a tick.
        for (int row = 0; player->pickerTable && row < 3; ++row)
            EXPECT_EQ(player->pickerTable->cellForRowAtIndexPath({0, row})->accessoryType(),
                      row == 1 ? platform::TableViewCell::Accessory::None
                               : platform::TableViewCell::Accessory::Checkmark)
                << "row " << row << " keeps its tick";
        if (c.done) {
            player->pickerDoneButton.tap();
        } else {
            // The background takes the picker off and gives up its ticks, so the playlist stays
            // empty and no file is written.
            platform::post(platform::ApplicationNotifications::kDidEnterBackground);
            platform::post(platform::ApplicationNotifications::kWillEnterForeground);
        }
        EXPECT_EQ(player->modalViewController(), nullptr);
        EXPECT_EQ(posts.count(note::showBusyIndicator), 1u) << "the pages are built again at once";
        // The rebuilding takes the usual 0.2 s delay. The indicator is up since the picker went
        // and is hidden when the pages are there.
        platform::RunLoop::main().runFor(0.25);
        EXPECT_EQ(posts.count(note::hideBusyIndicator), 1u);
        ASSERT_TRUE(player->isNibLoaded);
        EXPECT_TRUE(player->isViewVisible);
        // The tab comes back at the player page, although the picker was opened from the playlist
        // page, since that page was dropped.
        EXPECT_EQ(player->topViewController(), player->playerController.get());
        ASSERT_NE(player->mainView, nullptr);
        EXPECT_EQ(player->mainView->window(), &window) << "the controls are on screen";
        EXPECT_EQ(player->navigationBar().leftItem(), &player->playlistButton);
        EXPECT_EQ(player->songLabel->text(), c.done ? "a" : text("music__ Please press 'Playlist' button"));
        EXPECT_EQ(player->customItems().size(), c.playlist.size());
        if (c.done)
            EXPECT_EQ(stored(), c.playlist);
        else
            EXPECT_FALSE(fileExists());
        // The tab works on as ever: its Playlist button leads to the picker again.
        player->playlistButton.tap();
        ASSERT_NE(player->playlistTable, nullptr);
        EXPECT_EQ(player->numberOfSectionsInTableView(*player->playlistTable), c.playlist.empty() ? 1 : 2);
        player->playlistTable->userSelectRow({0, 0});
        EXPECT_EQ(player->modalViewController(), player->pickerNavigation.get());
        // Takes the picker off before the tab leaves the window, which is destroyed before the
        // player.
        player->pickerDoneButton.tap();
        window.setRootViewController(nullptr);
    }
}

// Erasing the playlist is a change of the run's like writing it, so a failed run puts it back.
TEST_F(PlaylistTest, erasingThePlaylistIsNotedAsAChange) {
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"a.wav"}).ok());
    // Lets the write above finish before the journal is opened, so that the path found in the
    // journal comes from the erasing alone.
    platform::settleWrites();
    platform::openJournal();
    EXPECT_TRUE(PlaylistArchive::erase(PlaylistArchive::path()).ok());
    const std::vector<std::string> noted = platform::closeJournal();
    // The journal is searched for an absolute path without dots or doubled separators, so the
    // archive's path is brought into that form first.
    const std::string path = std::filesystem::absolute(PlaylistArchive::path()).lexically_normal().string();
    EXPECT_NE(std::find(noted.begin(), noted.end(), path), noted.end()) << path;
    EXPECT_FALSE(fileExists());
    // The player's own erase, whatever the mode and with no player made; a missing file is no error.
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"a.wav"}).ok());
    // A static call, so the stored list can be erased without a player. The second call finds no
    // file and must pass quietly.
    Player::eraseCustomItems();
    EXPECT_FALSE(fileExists());
    Player::eraseCustomItems();
    EXPECT_FALSE(fileExists());
}

} // namespace
