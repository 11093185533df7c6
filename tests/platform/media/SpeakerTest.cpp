/*
 * Checks that what the players play is mixed into one wav file along the fixture's clock. A test
 * opens the speaker on a path, starts players and advances the clock by hand, closes the speaker,
 * and then reads the file back to measure the loudest sample in chosen stretches of time. The
 * speaker and its output volume are static state shared by all tests, so the fixture puts both
 * back afterwards. The sounds are constant levels, which lets a measured peak tell which sound was
 * playing and at what volume.
 */
#include "platform/media/Speaker.h"

#include "MediaTest.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/VolumeView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using platform::AudioPlayer;
using platform::Speaker;

class SpeakerTest : public MediaTest {
protected:
    // A test that stops at a failed assertion can leave the speaker open or the volume lowered,
    // and both would carry over into the next test. The result of close is dropped because most
    // tests have already closed it.
    void TearDown() override {
        (void)Speaker::close();
        Speaker::setOutputVolume(1.0f);
        MediaTest::TearDown();
    }
    // Gives the loudest absolute sample between two times in seconds; from 0.5 s the scan starts
    // at index 22050 at 44100 samples a second. Indices are not checked, so the samples must reach
    // at least to the end time.
    static float peak(const std::vector<float>& samples, double from, double to) {
        float peak = 0.0f;
        for (size_t i = size_t(from * Speaker::kSampleRate); i < size_t(to * Speaker::kSampleRate); ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak;
    }
};

TEST_F(SpeakerTest, mixesEachSoundAtItsTimeWithItsVolume) {
    const std::string out = m_root + "/speaker.wav";
    ASSERT_TRUE(Speaker::open(out).ok());
    EXPECT_TRUE(Speaker::isOpen());
    // Different rates and a level each, so the mix shows which sound is where.
    auto lock = AudioPlayer::create(writeLevel("lock.caf", 0.5, 0.4f, 22050)).value();
    auto step = AudioPlayer::create(writeLevel("step.wav", 0.25, 0.8f)).value();
    m_clock.advance(1.0);
    lock->play();
    m_clock.advance(1.0);
    step->volume = 0.5f;
    step->play();
    m_clock.advance(0.1);
    // A second copy started here would overlap the first from 2.1 to 2.25 s and raise the peak
    // there from 0.4 to 0.8.
    step->play(); // plays on: no second copy
    m_clock.advance(0.9);
    ASSERT_TRUE(Speaker::close().ok());
    EXPECT_FALSE(Speaker::isOpen());

    SF_INFO info;
    auto samples = readMono(out, info);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 3 * 44100);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    ASSERT_EQ(samples.size(), size_t(info.frames));
    // The measured stretches stop 0.01 s short of each start and end, so rounding at an edge
    // cannot put a sample on the wrong side. Levels get a tolerance because 16-bit samples cannot
    // hold them exactly, while silence must be exactly zero.
    EXPECT_EQ(peak(samples, 0.0, 0.99), 0.0f);
    EXPECT_NEAR(peak(samples, 1.01, 1.49), 0.4f, 1e-3);
    EXPECT_EQ(peak(samples, 1.51, 1.99), 0.0f);
    EXPECT_NEAR(peak(samples, 2.01, 2.24), 0.4f, 1e-3); // 0.8 at half volume, once
    EXPECT_EQ(peak(samples, 2.26, 3.0), 0.0f);
}

TEST_F(SpeakerTest, rewindCutsTheSoundAndLoudMixesClip) {
    const std::string out = m_root + "/speaker.wav";
    ASSERT_TRUE(Speaker::open(out).ok());
    auto a = AudioPlayer::create(writeLevel("a.caf", 1.0, 0.7f)).value();
    auto b = AudioPlayer::create(writeLevel("b.caf", 1.0, 0.7f)).value();
    a->play();
    b->play();
    m_clock.advance(0.5);
    // Only one sound is left from 0.5 s, so the level falls from the clipped sum to 0.7. That
    // sound runs out at 1.0 s, and the file goes on silent until the close at 1.5 s.
    b->stop();
    m_clock.advance(1.0);
    ASSERT_TRUE(Speaker::close().ok());
    SF_INFO info;
    auto samples = readMono(out, info);
    EXPECT_NEAR(peak(samples, 0.0, 0.49), 1.0f, 1e-3); // 1.4 clipped
    EXPECT_NEAR(peak(samples, 0.51, 0.99), 0.7f, 1e-3);
    EXPECT_EQ(peak(samples, 1.01, 1.5), 0.0f);
}

TEST_F(SpeakerTest, openingFailsAtOnceAndTwiceIsRefused) {
    // The missing folder must be reported by open itself, not first at close, and a failed open
    // must not leave the speaker counted as open.
    EXPECT_FALSE(Speaker::open(m_root + "/no/such/folder/out.wav").ok());
    EXPECT_FALSE(Speaker::isOpen());
    ASSERT_TRUE(Speaker::open(m_root + "/out.wav").ok());
    EXPECT_FALSE(Speaker::open(m_root + "/other.wav").ok());
    // Closing twice is harmless; the second does nothing.
    EXPECT_TRUE(Speaker::close().ok());
    EXPECT_TRUE(Speaker::close().ok());
}

// The file appears whole when the speaker closes, by a rename: what was at the name stays until
// then, and for good when the speaker is discarded; a file the name was a hard link to is left alone.
TEST_F(SpeakerTest, theFileIsReplacedOnlyWhenTheSpeakerCloses) {
    const std::string out = m_root + "/out.wav";
    const std::string other = m_root + "/other-name";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the link is made and read.
    std::ofstream(out) << "an earlier sound";
    ASSERT_EQ(::link(out.c_str(), other.c_str()), 0);
    auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(Speaker::open(out).ok());
    m_clock.advance(1.0);
    // A second of device time has passed with the speaker open, yet a reader of the final name
    // still sees the old content.
    EXPECT_EQ(text(out), "an earlier sound");
    Speaker::discard();
    EXPECT_FALSE(Speaker::isOpen());
    EXPECT_EQ(text(out), "an earlier sound");
    ASSERT_TRUE(Speaker::open(out).ok());
    m_clock.advance(1.0);
    ASSERT_TRUE(Speaker::close().ok());
    SF_INFO info;
    EXPECT_EQ(readMono(out, info).size(), size_t(Speaker::kSampleRate));
    // Both names began as one file. Writing into it in place would have changed the text under
    // this name too, whereas a rename gives only the first name a new file.
    EXPECT_EQ(text(other), "an earlier sound");
    // No temporary file is left beside them.
    for (const auto& entry : std::filesystem::directory_iterator(m_root))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(SpeakerTest, theOutputVolumeScalesTheWholeMixFromTheMomentItIsSet) {
    // One second of sound playing from 0.5 s to 2.5 s; the volume control moves at given times.
    struct Slide {
        double at; // seconds after the speaker opened; negative: before it opened
        float volume;
    };
    // Slides must be listed in time order, since the clock is only moved forward to each. The
    // sound has level 0.5, so volume 0.5 is heard as 0.25. A slide at 1.0 s takes effect from the
    // third entry of the heard levels, as (1.0 - 0.5) / 0.25 = 2. In the out-of-range case 3.0
    // acts as 1, -0.5 acts as 0, and the value that is not a number leaves it at 0.
    struct Case {
        const char* name;
        std::vector<Slide> slides;
        // The level heard in each quarter second from 0.5 s to 2.5 s.
        std::vector<float> heard;
    } cases[] = {
        {"untouched", {}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"set before the speaker opened",
         {{-1.0, 0.5f}},
         {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {"down, off and up again while playing",
         {{1.0, 0.5f}, {1.5, 0.0f}, {2.0, 1.0f}},
         {0.5f, 0.5f, 0.25f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f}},
        {"out of range is held to the control's ends, not a number changes nothing",
         {{1.0, 3.0f}, {1.5, -0.5f}, {2.0, std::nanf("")}},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"set while nothing plays, kept for the next sound",
         {{0.25, 0.2f}},
         {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
    };
    const std::string sound = writeLevel("song.wav", 2.0, 0.5f, 22050);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The volume outlives the speaker, so without this a case would start at the level the
        // previous one ended with.
        Speaker::setOutputVolume(1.0f);
        // Both loops share this index: slides with a negative time are applied before the speaker
        // opens, and the later loop carries on with the rest.
        size_t next = 0;
        for (; next < c.slides.size() && c.slides[next].at < 0.0; ++next)
            Speaker::setOutputVolume(c.slides[next].volume);
        const std::string out = m_root + "/volume.wav";
        ASSERT_TRUE(Speaker::open(out).ok());
        const double opened = 0.0;
        double now = opened;
        auto advanceTo = [&](double t) {
            // Times in a case are absolute, but the clock takes steps, so the step is the
            // difference from the last time reached.
            m_clock.advance(t - now);
            now = t;
        };
        auto player = AudioPlayer::create(sound).value();
        bool started = false;
        for (; next < c.slides.size(); ++next) {
            // The sound has to start at 0.5 s, in between the slides: one at 0.25 s is applied
            // first, while nothing plays, and one at 1.0 s comes after the start.
            if (!started && c.slides[next].at >= 0.5) {
                advanceTo(0.5);
                player->play();
                started = true;
            }
            advanceTo(c.slides[next].at);
            Speaker::setOutputVolume(c.slides[next].volume);
        }
        // Cases with no slide at 0.5 s or later, such as the untouched one, have not started the
        // sound yet.
        if (!started) {
            advanceTo(0.5);
            player->play();
        }
        advanceTo(3.0);
        ASSERT_TRUE(Speaker::close().ok());
        SF_INFO info;
        const auto samples = readMono(out, info);
        ASSERT_EQ(samples.size(), size_t(3 * Speaker::kSampleRate));
        for (size_t quarter = 0; quarter < c.heard.size(); ++quarter) {
            // Entry 3, for example, is measured from 1.26 to 1.49 s, clear of any volume change on
            // a quarter boundary.
            const double from = 0.5 + 0.25 * double(quarter);
            EXPECT_NEAR(peak(samples, from + 0.01, from + 0.24), c.heard[quarter], 1e-3)
                << "from " << from << " s";
        }
    }
}

// The file is a record of the device's own time: a date set forward or back while a sound plays
// neither pads the file nor empties it, and moves no sound, the volume's change included.
TEST_F(SpeakerTest, aDateSetForwardOrBackMovesNothingInTheFile) {
    // Each case must give the same file, with the unmoved date as the baseline: the first sound at
    // 1.0 to 1.5 s, the volume halved at 2.0 s, the second sound at 2.2 to 2.45 s and the close at
    // 3.0 s.
    struct Case {
        const char* name;
        double moved; // the date, set 1.2 s after the speaker opened, while the first sound plays
    } cases[] = {
        {"left alone", 0.0},
        {"ten minutes forward", 600.0},
        {"half a second back, into the first sound", -0.5},
        {"an hour back, to before the speaker opened", -3600.0},
        {"a day back", -86400.0},
    };
    const std::string first = writeLevel("first.caf", 0.5, 0.4f, 22050);
    const std::string second = writeLevel("second.wav", 0.25, 0.8f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = m_root + "/moved.wav";
        ASSERT_TRUE(Speaker::open(out).ok());
        auto a = AudioPlayer::create(first).value();
        auto b = AudioPlayer::create(second).value();
        m_clock.advance(1.0);
        a->play();
        m_clock.advance(0.2);
        // Only the date jumps here; the advances around it still add up to 3.0 s of device time.
        m_clock.setNow(platform::Date(m_clock.now().timeIntervalSinceReferenceDate() + c.moved));
        m_clock.advance(0.8);
        Speaker::setOutputVolume(0.5f);
        m_clock.advance(0.2);
        b->play();
        m_clock.advance(0.8);
        ASSERT_TRUE(Speaker::close().ok());
        // Put back before the checks, because a wrong length skips the rest of the loop body and
        // the next case needs full volume from its start.
        Speaker::setOutputVolume(1.0f);

        SF_INFO info;
        const auto samples = readMono(out, info);
        EXPECT_EQ(samples.size(), size_t(3 * Speaker::kSampleRate));
        // Measuring a file that is too short would read past its samples, so this case ends here
        // while the remaining ones still run.
        if (samples.size() != size_t(3 * Speaker::kSampleRate))
            continue;
        EXPECT_EQ(peak(samples, 0.0, 0.99), 0.0f);
        EXPECT_NEAR(peak(samples, 1.01, 1.49), 0.4f, 1e-3);
        EXPECT_EQ(peak(samples, 1.51, 2.19), 0.0f);
        EXPECT_NEAR(peak(samples, 2.21, 2.44), 0.4f, 1e-3); // 0.8 at half volume
        EXPECT_EQ(peak(samples, 2.46, 3.0), 0.0f);
    }
}

TEST_F(SpeakerTest, theVolumeViewSetsTheOutputVolumeAndShowsAChangeMadeElsewhere) {
    platform::VolumeView view({0, 0, 200, 30});
    EXPECT_FLOAT_EQ(view.value(), 1.0f);
    view.userSlide(0.3f);
    EXPECT_FLOAT_EQ(Speaker::outputVolume(), 0.3f);
    view.setEnabled(false);
    view.userSlide(0.9f);
    EXPECT_FLOAT_EQ(Speaker::outputVolume(), 0.3f) << "a disabled control changes nothing";
    // The change goes straight to the speaker, not through the view, and the view must still
    // describe it, even while disabled.
    Speaker::setOutputVolume(0.7f);
    EXPECT_NE(view.describeState().find("volume=70%"), std::string::npos) << view.describeState();
}

} // namespace
