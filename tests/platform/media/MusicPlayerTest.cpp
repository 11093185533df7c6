/*
 * Checks the music library and the player fed from it with real sound files, written by libsndfile
 * into a folder below the test's temporary home. The library lists that folder as items, the items
 * become a player's queue, and the player tests run the main run loop for a set time, then compare
 * song, position, state and playback log with sums of the song lengths. The folder is a static
 * setting of the library, so the fixture sets it before a test and empties it afterwards. A second
 * fixture splices picture blocks into FLAC files, to test how covers are read and how false
 * lengths are met.
 */
#include "platform/media/MusicPlayer.h"

#include "MediaTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/MusicLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace {

using platform::MediaItem;
using platform::MusicLibrary;
using platform::MusicPlayer;
using platform::PlaybackLog;

class MusicPlayerTest : public MediaTest {
protected:
    void SetUp() override {
        // The base set-up goes first: the music folder is made below `m_root`, and the playback
        // log is cleared there, so tests can count its records from index 0.
        MediaTest::SetUp();
        m_music = m_root + "/music";
        std::filesystem::create_directories(m_music);
        MusicLibrary::setFolder(m_music);
    }
    void TearDown() override {
        // The folder setting is static and would outlast the fixture, leaving the library pointed
        // at this test's folder.
        MusicLibrary::setFolder("");
        MediaTest::TearDown();
    }

    // A song of `seconds` at 8 kHz, with tags when a title is given.
    void song(const std::string& name, double seconds, const char* title = nullptr,
              const char* artist = nullptr, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
        // The name is joined as it stands, so "../outside/x.wav" writes beside the music folder,
        // which the test of plain names relies on.
        const std::string path = m_music + "/" + name;
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // A fatal failure here returns from this function only; the calling test goes on without
        // the file.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Tags are set before any samples are written, so that libsndfile can put them ahead of
        // the audio data.
        if (title)
            sf_set_string(file, SF_STR_TITLE, title);
        if (artist)
            sf_set_string(file, SF_STR_ARTIST, artist);
        // The frame count is the length cut to whole samples: 1.5 s gives 12000 frames. With one
        // channel, frames and samples are the same number.
        std::vector<float> samples(size_t(seconds * 8000), 0.25f);
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
    }

    // Three songs: a.wav 2 s, b.wav 3 s, c.wav 1 s.
    std::vector<MediaItem> threeSongs() {
        // The names sort in playing order, so queue indices 0, 1 and 2 are a, b and c. Played
        // through, the songs start at 0, 2 and 5 s and end at 6 s; the expected values below come
        // from these sums.
        song("a.wav", 2.0, "Alpha", "Ann");
        song("b.wav", 3.0, "Beta", "Bob");
        song("c.wav", 1.0);
        return MusicLibrary::items();
    }

    // "none" stands for a player without a current item, so that tests can compare both cases as
    // text.
    static std::string nowPlaying(const MusicPlayer& player) {
        return player.nowPlayingItem() ? player.nowPlayingItem()->reference : "none";
    }

    std::string m_music;
};

TEST_F(MusicPlayerTest, libraryReadsTagsElseTheFileNameAndLeavesOutWhatIsNoSound) {
    song("b.flac", 0.5, "Tagged", "Someone", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    song("a.wav", 1.5);
    song("c.ogg", 0.5, "Vorbis", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // Has a sound's extension but no sound in it, so the name alone must not be enough to be
    // listed.
    std::ofstream(m_music + "/notes.wav") << "not a sound";
    std::ofstream(m_music + "/cover.jpg") << "jpeg";
    auto items = MusicLibrary::items();
    ASSERT_EQ(items.size(), 3u);
    // Items come in order of file name, not of writing: b.flac was written first but is second
    // here.
    EXPECT_EQ(items[0].reference, "a.wav");
    EXPECT_EQ(items[0].title, "a");
    EXPECT_EQ(items[0].artist, "");
    EXPECT_DOUBLE_EQ(items[0].playbackDuration, 1.5);
    EXPECT_EQ(items[1].title, "Tagged");
    EXPECT_EQ(items[1].artist, "Someone");
    EXPECT_EQ(items[2].title, "Vorbis");
    // Vorbis is lossy and gets a tolerance: 0.01 s is 80 frames at 8 kHz.
    EXPECT_NEAR(items[2].playbackDuration, 0.5, 0.01);
}

// A picture as FLAC stores it: type, MIME, description, four sizes, data, big-endian lengths.
// `claimedLength` puts another data length in the block than the data it holds.
std::string pictureBlock(uint32_t type, const std::string& mime, const std::string& data,
                         std::optional<uint32_t> claimedLength = std::nullopt) {
    // Writes the highest byte first: 1000, which is 0x3E8, becomes 00 00 03 E8.
    auto be = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    // The 5 is the length of "cover" and must change with it. With "image/png" and "front" the
    // block is 4 + 4 + 9 + 4 + 5 + 16 + 4 + 5 = 51 bytes; a claimed length changes only the number
    // before the data, not the block's size.
    return be(type) + be(uint32_t(mime.size())) + mime + be(5) + "cover" + be(1) + be(1) + be(32) + be(0) +
           be(claimedLength.value_or(uint32_t(data.size()))) + data;
}

// The 1 x 1 PNG picture that image tools write for a single transparent pixel.
const std::string kOnePixelPNG(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\nIDATx"
    "\x9c\x63\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae\x42\x60\x82",
    67);

class ArtworkTest : public MusicPlayerTest {
protected:
    // A FLAC song from libsndfile with `blocks` (type, body) put in right after its STREAMINFO;
    // `claimedSize` overrides the last block's length field.
    std::string flacWith(const std::string& name, const std::vector<std::pair<uint8_t, std::string>>& blocks,
                         std::optional<uint32_t> claimedSize = std::nullopt) {
        song(name, 0.5, "Tagged", "Someone", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        const std::string path = m_music + "/" + name;
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(0, 4), "fLaC");
        EXPECT_EQ(bytes[4] & 0x7F, 0) << "STREAMINFO first";
        // The top bit of a block's type byte marks the last metadata block. If STREAMINFO carries
        // it, it is cleared there and moves to the last added block, so a picture's type byte
        // becomes 0x86 instead of 0x06. Otherwise the file's own last block keeps it. The move
        // needs at least one block in `blocks`.
        const bool streamInfoLast = (bytes[4] & 0x80) != 0;
        bytes[4] = char(bytes[4] & 0x7F);
        std::string added;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const bool last = streamInfoLast && i + 1 == blocks.size();
            // The length field has 24 bits, so a claimed size must stay below 2^24. Only the
            // number changes; the body is still written whole.
            const uint32_t size =
                i + 1 == blocks.size() && claimedSize ? *claimedSize : uint32_t(blocks[i].second.size());
            added += char(blocks[i].first | (last ? 0x80 : 0));
            added += std::string{char(size >> 16 & 0xFF), char(size >> 8 & 0xFF), char(size & 0xFF)};
            added += blocks[i].second;
        }
        // Offset 42 is just past the 4-byte signature, the 4-byte block header and the 34 bytes of
        // STREAMINFO, which has to stay the first block.
        bytes.insert(4 + 4 + 34, added);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the caller reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
};

TEST_F(ArtworkTest, theFrontCoverOfAFlacFileIsChosenAndEveryLengthIsChecked) {
    // Block types of the FLAC format. They differ from the picture type inside a block, where 3 is
    // the front cover.
    constexpr uint8_t kPicture = 6;
    constexpr uint8_t kPadding = 1;
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, std::string>> blocks;
        std::optional<uint32_t> claimedSize;
        // An empty string means that no picture is found. The bad lengths sit at different levels:
        // 1000 claimed for 5 bytes of data, a MIME length of 0xFFFFFFFF that would wrap a 32-bit
        // sum of offsets, and a block of 2^23 bytes in a file of half a second.
        std::string expected;
    } cases[] = {
        {"the front cover among other pictures",
         {{kPicture, pictureBlock(0, "image/png", "other")},
          {kPicture, pictureBlock(3, "image/png", "front")}},
         {},
         "front"},
        {"no front cover: the first picture",
         {{kPadding, std::string(8, '\0')},
          {kPicture, pictureBlock(4, "image/png", "first")},
          {kPicture, pictureBlock(5, "image/png", "second")}},
         {},
         "first"},
        {"a picture claiming more data than its block holds",
         {{kPicture, pictureBlock(3, "image/png", "front", 1000)}},
         {},
         ""},
        {"a MIME length past the block's end",
         {{kPicture, std::string("\0\0\0\x03\xff\xff\xff\xff", 8)}},
         {},
         ""},
        {"a block longer than the file", {{kPicture, pictureBlock(3, "image/png", "front")}}, 1u << 23, ""},
        {"no picture", {{kPadding, std::string(16, '\0')}}, {}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name for each case keeps one case's blocks out of the next.
        const std::string path = flacWith("song" + std::to_string(n++) + ".flac", c.blocks, c.claimedSize);
        const auto picture = MusicLibrary::embeddedPicture(path);
        EXPECT_EQ(std::string(picture.begin(), picture.end()), c.expected);
    }
    song("plain.wav", 0.5);
    EXPECT_TRUE(MusicLibrary::embeddedPicture(m_music + "/plain.wav").empty());
}

// A picture that gives no artwork must not cost the song its place: all four files are listed, b
// with a JPEG, c with data that is no PNG despite its MIME type, and d with no picture.
TEST_F(ArtworkTest, aPngCoverBecomesTheSongsArtworkAndOtherPicturesGiveNone) {
    flacWith("a.flac", {{6, pictureBlock(3, "image/png", kOnePixelPNG)}});
    flacWith("b.flac", {{6, pictureBlock(3, "image/jpeg", "\xff\xd8\xff\xe0 not shown")}});
    flacWith("c.flac", {{6, pictureBlock(3, "image/png", "not a PNG at all")}});
    song("d.wav", 0.5);
    const auto items = MusicLibrary::items();
    ASSERT_EQ(items.size(), 4u);
    // Has to be fatal, because the next line dereferences the artwork.
    ASSERT_TRUE(items[0].artwork);
    EXPECT_EQ(items[0].artwork->size().width, 1.0);
    EXPECT_EQ(items[0].title, "Tagged") << "the tags are still read past the added blocks";
    EXPECT_NEAR(items[0].playbackDuration, 0.5, 1e-9);
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(items[i].reference);
        EXPECT_FALSE(items[i].artwork);
    }
}

TEST_F(MusicPlayerTest, onlyPlainNamesOfTheFolderResolve) {
    song("a.wav", 0.5);
    std::filesystem::create_directories(m_root + "/outside");
    // The file really exists outside the folder, so its refusal below comes from the form of the
    // reference and not from a missing file.
    song("../outside/x.wav", 0.5);
    struct Case {
        const char* reference;
        bool resolves;
    } cases[] = {{"a.wav", true}, {"missing.wav", false}, {"../outside/x.wav", false},
                 {"", false},     {"..", false},          {"/etc/passwd", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(MusicLibrary::itemWithReference(c.reference).has_value(), c.resolves);
    }
    // With no folder set, even a.wav, still on disk, no longer resolves.
    MusicLibrary::setFolder("");
    EXPECT_TRUE(MusicLibrary::items().empty());
    EXPECT_FALSE(MusicLibrary::itemWithReference("a.wav"));
}

TEST_F(MusicPlayerTest, theQueuePlaysThroughInTheDevicesTimeAndStopsAtItsEnd) {
    MusicPlayer player;
    player.setQueue(threeSongs());
    player.play();
    // a.wav takes the first 2 s, which leaves 0.5 s of b.wav.
    platform::RunLoop::main().runFor(2.5);
    EXPECT_EQ(nowPlaying(player), "b.wav");
    EXPECT_NEAR(player.currentPlaybackTime(), 0.5, 1e-9);
    platform::RunLoop::main().runFor(10.0);
    EXPECT_EQ(player.playbackState(), MusicPlayer::kStopped);
    EXPECT_EQ(nowPlaying(player), "none");
    auto records = PlaybackLog::records();
    ASSERT_EQ(records.size(), 3u);
    // Each start is the sum of the lengths before it: 0, then 2, then 2 + 3. The log counts from
    // zero, although the fixture's clock starts at 5000.
    const double starts[] = {0.0, 2.0, 5.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(records[i].start, starts[i]);
        EXPECT_DOUBLE_EQ(records[i].offset, 0.0);
    }
    EXPECT_EQ(records[2].sound, "c.wav");
    EXPECT_DOUBLE_EQ(records[2].end, 6.0);
}

TEST_F(MusicPlayerTest, repeatAllGoesRoundAndRepeatOnePlaysTheSongAgain) {
    struct Case {
        const char* name;
        int32_t repeat;
        // One round lasts 6 s. After 6.5 s, a.wav is 0.5 s into round two; after 8.5 s, b.wav has
        // followed it. Repeating one song, 7 s falls in the fourth playing of the 2 s a.wav.
        // Without repeat, the queue ended at 6 s.
        double runFor;
        const char* expected;
    } cases[] = {
        {"repeat all, second round", MusicPlayer::kRepeatAll, 6.5, "a.wav"},
        {"repeat all, later", MusicPlayer::kRepeatAll, 8.5, "b.wav"},
        {"repeat one", MusicPlayer::kRepeatOne, 7.0, "a.wav"},
        {"no repeat", MusicPlayer::kRepeatNone, 6.5, "none"},
    };
    auto songs = threeSongs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that no mode or position carries over; the clock runs on
        // between cases, and only the time spent in `runFor` counts.
        MusicPlayer player;
        player.setQueue(songs);
        player.setRepeatMode(c.repeat);
        player.play();
        platform::RunLoop::main().runFor(c.runFor);
        EXPECT_EQ(nowPlaying(player), c.expected);
        EXPECT_EQ(player.playbackState(),
                  std::string(c.expected) == "none" ? MusicPlayer::kStopped : MusicPlayer::kPlaying);
    }
}

TEST_F(MusicPlayerTest, skipsFollowThePlayOrderAndTheRepeatMode) {
    struct Case {
        const char* name;
        int32_t repeat;
        size_t start;
        bool forward;
        const char* expected;
    } cases[] = {
        {"next in the middle", MusicPlayer::kRepeatNone, 1, true, "c.wav"},
        {"next on the last, no repeat", MusicPlayer::kRepeatNone, 2, true, "none"},
        {"next on the last, repeat all", MusicPlayer::kRepeatAll, 2, true, "a.wav"},
        {"previous in the middle", MusicPlayer::kRepeatNone, 1, false, "a.wav"},
        {"previous on the first, no repeat", MusicPlayer::kRepeatNone, 0, false, "a.wav"},
        {"previous on the first, repeat all", MusicPlayer::kRepeatAll, 0, false, "c.wav"},
    };
    auto songs = threeSongs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPlayer player;
        player.setQueue(songs);
        player.setRepeatMode(c.repeat);
        player.setNowPlayingIndex(c.start);
        player.play();
        // Moves off the start of the song, so that the zero checked after the skip shows a
        // restart. This matters for "previous" on the first song without repeat, where the song
        // stays the same.
        platform::RunLoop::main().runFor(0.5);
        if (c.forward)
            player.skipToNextItem();
        else
            player.skipToPreviousItem();
        EXPECT_EQ(nowPlaying(player), c.expected);
        EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0.0);
    }
}

TEST_F(MusicPlayerTest, shufflePlaysEverySongOncePerRoundStartingWithTheCurrentOne) {
    for (int i = 0; i < 6; ++i)
        song(std::string(1, 's').append(std::to_string(i)) + ".wav", 1.0);
    MusicPlayer player;
    player.setQueue(MusicLibrary::items());
    // Chosen before shuffling, since the shuffled round must begin with the song that is current
    // at that moment.
    player.setNowPlayingIndex(3);
    player.setShuffleMode(MusicPlayer::kShuffleSongs);
    EXPECT_EQ(nowPlaying(player), "s3.wav");
    player.play();
    std::vector<std::string> heard{nowPlaying(player)};
    for (int i = 1; i < 6; ++i) {
        // The songs last 1 s each, so every step reaches the next one; the first was noted before
        // the loop, which makes six.
        platform::RunLoop::main().runFor(1.0);
        heard.push_back(nowPlaying(player));
    }
    // Six different names among six entries mean that no song came twice.
    EXPECT_EQ(std::set<std::string>(heard.begin(), heard.end()).size(), 6u);
    std::vector<std::string> sorted = heard;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(heard, sorted) << "a shuffled round of six songs in library order";
    // Off again: the queue's own order from the song that plays.
    const std::string current = nowPlaying(player);
    player.setShuffleMode(MusicPlayer::kShuffleOff);
    player.skipToNextItem();
    // The digit in the name is also the queue index, as one-digit names sort in number order:
    // after "s4.wav" comes "s5.wav", and after "s5.wav" nothing, as nothing repeats.
    const size_t currentIndex = size_t(current[1] - '0');
    EXPECT_EQ(nowPlaying(player),
              currentIndex == 5 ? "none"
                                : std::string(1, 's').append(std::to_string(currentIndex + 1)) + ".wav");
    // Unknown or default modes mean off.
    player.setShuffleMode(7);
    EXPECT_EQ(player.shuffleMode(), MusicPlayer::kShuffleOff);
    player.setRepeatMode(0);
    EXPECT_EQ(player.repeatMode(), MusicPlayer::kRepeatNone);
}

// An owner that edits the queue hands the round's order back; the player takes only a reordering
// of its queue, and only while shuffling: without shuffle the queue's own order is the play order.
TEST_F(MusicPlayerTest, aPlayOrderIsTakenOnlyWhileShufflingAndOnlyAsAReorderingOfTheQueue) {
    MusicPlayer player;
    player.setQueue(threeSongs());
    const std::vector<size_t> listOrder{0, 1, 2};
    // A valid reordering, so only the missing shuffle can be the reason for refusing it.
    player.setPlayOrder({2, 0, 1});
    EXPECT_EQ(player.playOrder(), listOrder) << "not shuffling";
    player.setShuffleMode(MusicPlayer::kShuffleSongs);
    // The drawn order isn't known beforehand, so refusals are checked against this copy.
    const std::vector<size_t> drawn = player.playOrder();
    // One too short, one too long, one with an index twice and one with an index past the end of
    // three songs.
    const std::vector<std::vector<size_t>> refused{{2, 0}, {2, 0, 1, 3}, {2, 2, 1}, {2, 0, 3}};
    for (const auto& order : refused) {
        player.setPlayOrder(order);
        EXPECT_EQ(player.playOrder(), drawn) << ::testing::PrintToString(order);
    }
    // Picks an order unlike the drawn one, or taking it would change nothing visible. Both choices
    // begin with 0, the current song; a draw of 0, 2, 1 gives 0, 1, 2, and the skip below then
    // leads to b.wav.
    const std::vector<size_t> taken =
        drawn == std::vector<size_t>{0, 2, 1} ? std::vector<size_t>{0, 1, 2} : std::vector<size_t>{0, 2, 1};
    player.setPlayOrder(taken);
    EXPECT_EQ(player.playOrder(), taken);
    EXPECT_EQ(nowPlaying(player), "a.wav") << "the song that plays stays";
    player.skipToNextItem();
    EXPECT_EQ(nowPlaying(player), player.queue()[taken[1]].reference);
}

TEST_F(MusicPlayerTest, pauseKeepsThePlaceAndPlayGoesOnFromIt) {
    MusicPlayer player;
    player.setQueue(threeSongs());
    player.setNowPlayingIndex(1);
    player.play();
    platform::RunLoop::main().runFor(1.25);
    player.pause();
    EXPECT_EQ(player.playbackState(), MusicPlayer::kPaused);
    // A minute is far more than the 1.75 s left of b.wav, so a pause that let time run would show
    // in the song as well as in the position.
    platform::RunLoop::main().runFor(60.0);
    EXPECT_EQ(nowPlaying(player), "b.wav");
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1.25);
    player.play();
    platform::RunLoop::main().runFor(1.0);
    EXPECT_NEAR(player.currentPlaybackTime(), 2.25, 1e-9);
    // Brings the total to 3.25 s of playing, past the 3 s of b.wav.
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(nowPlaying(player), "c.wav");
    auto records = PlaybackLog::records();
    // Pausing ends one record and playing again opens another, which starts at the offset where
    // the first stopped. Only these two are checked; c.wav has started by now too.
    ASSERT_GE(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[1].offset, 1.25);
    EXPECT_DOUBLE_EQ(records[0].end, 1.25);
    // A position past the song's end is clamped to it, a nonsense one is the start.
    player.pause();
    player.setCurrentPlaybackTime(99.0);
    // The current song is c.wav, so 99 is clamped to its length of 1 s.
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1.0);
    // NaN fails every ordering comparison, so a clamp made of comparisons alone could let it
    // through.
    player.setCurrentPlaybackTime(std::nan(""));
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0.0);
}

TEST_F(MusicPlayerTest, notificationsComeOnlyWhileAskedFor) {
    auto& center = platform::NotificationCenter::defaultCenter();
    int changes = 0;
    auto item = center.addObserver(this, MusicPlayer::kNowPlayingItemDidChange, [&](auto&) { ++changes; });
    auto state = center.addObserver(this, MusicPlayer::kPlaybackStateDidChange, [&](auto&) { ++changes; });
    MusicPlayer player;
    player.setQueue(threeSongs());
    player.play();
    // Setting the queue and playing changed both the item and the state, but nobody had asked for
    // notifications yet.
    EXPECT_EQ(changes, 0);
    player.beginGeneratingPlaybackNotifications();
    platform::RunLoop::main().runFor(2.5); // one song change
    player.pause();                        // one state change
    EXPECT_EQ(changes, 2);
    player.endGeneratingPlaybackNotifications();
    // Changes the current item, which would raise the count to 3 if notifications were still on.
    player.skipToNextItem();
    EXPECT_EQ(changes, 2);
}

TEST_F(MusicPlayerTest, aSongGoneFromTheLibraryStopsThePlayerInsteadOfLooping) {
    MusicPlayer player;
    player.setQueue(threeSongs());
    player.setRepeatMode(MusicPlayer::kRepeatAll);
    // Removed after the queue was set, so the player still holds an item whose file is gone.
    // Repeat all is the hard case, as a player that passed over missing songs could go round
    // without end.
    std::filesystem::remove(m_music + "/a.wav");
    player.play();
    EXPECT_EQ(player.playbackState(), MusicPlayer::kStopped);
    platform::RunLoop::main().runFor(10.0);
    // The player gives up at the missing song: b.wav and c.wav still exist, but neither is played.
    EXPECT_TRUE(PlaybackLog::records().empty());
}

} // namespace
