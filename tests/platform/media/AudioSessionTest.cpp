/*
 * Drives the shared audio session by hand (properties, headset, interruptions) and checks the
 * values, statuses and events that come back. Events raised on the main thread reach the listeners
 * during the call, while those from another thread and the change caused by a speaker override
 * wait in the main run loop until it runs. Running the loop for zero seconds delivers what is
 * waiting, so the tests look once before and once after. The session is a single object with
 * lasting state, and listeners stay on it until a reset.
 */
#include "MediaTest.h"
#include "platform/foundation/RunLoop.h"

#include <thread>

namespace {

using platform::AudioSession;

class AudioSessionTest : public MediaTest {
protected:
    AudioSession& session = AudioSession::shared();
    // The route is read inside the listener, so an entry shows what a listener sees at that
    // moment: the new route is already in place.
    std::vector<std::pair<int32_t, std::string>> changes; // reason, route after the change
    std::vector<uint32_t> interruptions;

    // Registers both kinds of listener. They hold this fixture's address, so they may be called
    // only while it exists. A failed ASSERT leaves this helper but not the calling test, which
    // would then go on without a route listener.
    void listen() {
        session.initialize([this](uint32_t state) { interruptions.push_back(state); });
        ASSERT_EQ(session.addPropertyListener(
                      AudioSession::PropertyAudioRouteChange,
                      [this](platform::AudioPropertyID id, const platform::AudioRouteChange& c) {
                          EXPECT_EQ(id, AudioSession::PropertyAudioRouteChange);
                          changes.emplace_back(c.reason, route());
                      }),
                  platform::noErr);
    }
    std::string route() {
        std::string name;
        EXPECT_EQ(session.getProperty(AudioSession::PropertyAudioRoute, name), platform::noErr);
        return name;
    }
};

// Each character takes one byte with the first at the top: 'a' 0x61, 'c' 0x63, 'a' 0x61, 't' 0x74
// give 0x61636174.
TEST_F(AudioSessionTest, fourCharacterCodesPackMostSignificantFirst) {
    EXPECT_EQ(AudioSession::PropertyAudioCategory, 0x61636174u); // 'acat'
    EXPECT_EQ(AudioSession::CategoryMediaPlayback, 0x6d656469u); // 'medi'
    EXPECT_EQ(AudioSession::PropertyOverrideCategoryMixWithOthers, 0x636d6978u);
}

TEST_F(AudioSessionTest, propertiesReadBackWhatWasSet) {
    EXPECT_EQ(session.initialize(), platform::noErr);
    EXPECT_EQ(session.setActive(true), platform::noErr);
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.setProperty(AudioSession::PropertyAudioCategory, AudioSession::CategoryMediaPlayback),
              platform::noErr);
    EXPECT_EQ(session.setProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, 1), platform::noErr);
    uint32_t value = 0;
    // The type of the second argument picks the overload: an integer here, a double for the sample
    // rate and a string for the route.
    EXPECT_EQ(session.getProperty(AudioSession::PropertyAudioCategory, value), platform::noErr);
    EXPECT_EQ(value, AudioSession::CategoryMediaPlayback);
    EXPECT_EQ(session.category(), AudioSession::CategoryMediaPlayback);
    EXPECT_EQ(session.getProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, value),
              platform::noErr);
    EXPECT_EQ(value, 1u);

    double rate = 0.0;
    session.setHardwareSampleRate(22050.0);
    EXPECT_EQ(session.getProperty(AudioSession::PropertyCurrentHardwareSampleRate, rate), platform::noErr);
    EXPECT_EQ(rate, 22050.0);
    // Without a headset and in a playback category the sound goes to the speaker, and the route
    // names no microphone.
    EXPECT_EQ(route(), "Speaker");
}

TEST_F(AudioSessionTest, wrongPropertiesAndSizesAreRefused) {
    uint32_t value = 0;
    double rate = 0.0;
    std::string name;
    EXPECT_EQ(session.setProperty(platform::fourCharCode("zzzz"), 1), AudioSession::ErrorUnsupportedProperty);
    // The sample rate can be read but not set as a property, so the answer is the same as for an
    // unknown one.
    EXPECT_EQ(session.setProperty(AudioSession::PropertyCurrentHardwareSampleRate, 1),
              AudioSession::ErrorUnsupportedProperty);
    // Reading a known property into the wrong type is a size error, for a number as for the
    // route's text.
    EXPECT_EQ(session.getProperty(AudioSession::PropertyCurrentHardwareSampleRate, value),
              AudioSession::ErrorBadPropertySize);
    EXPECT_EQ(session.getProperty(AudioSession::PropertyAudioRoute, rate),
              AudioSession::ErrorBadPropertySize);
    // Here the kind of value decides: the category is not offered as text at all, so the property
    // counts as unsupported and not as wrongly sized.
    EXPECT_EQ(session.getProperty(AudioSession::PropertyAudioCategory, name),
              AudioSession::ErrorUnsupportedProperty);
    EXPECT_EQ(session.addPropertyListener(AudioSession::PropertyAudioCategory, [](auto, auto&) {}),
              AudioSession::ErrorUnsupportedProperty);
    // The speaker override needs the microphone's category.
    EXPECT_EQ(session.setProperty(AudioSession::PropertyOverrideAudioRoute,
                                  AudioSession::OverrideAudioRouteSpeaker),
              AudioSession::ErrorIncompatibleCategory);
}

TEST_F(AudioSessionTest, injectedFailureAnswersUntilCleared) {
    const platform::OSStatus failure = -50;
    session.failProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, failure);
    EXPECT_EQ(session.setProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, 1), failure);
    // A value no read would give here. It has to survive the call, which shows that a failed read
    // leaves the caller's variable alone.
    uint32_t value = 7;
    EXPECT_EQ(session.getProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, value), failure);
    EXPECT_EQ(value, 7u);
    // Other properties are not affected.
    EXPECT_EQ(session.setProperty(AudioSession::PropertyAudioCategory, AudioSession::CategoryMediaPlayback),
              platform::noErr);
    // Injecting the success status is how a failure is taken back, for this one property.
    session.failProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, platform::noErr);
    EXPECT_EQ(session.setProperty(AudioSession::PropertyOverrideCategoryMixWithOthers, 1), platform::noErr);
}

TEST_F(AudioSessionTest, headsetPlugAndUnplugReportRouteChanges) {
    // Set before listening, so whatever this does to the route is not among the recorded changes.
    session.setProperty(AudioSession::PropertyAudioCategory, AudioSession::CategoryPlayAndRecord);
    listen();
    EXPECT_EQ(route(), "ReceiverAndMicrophone");
    session.plugHeadset();
    session.unplugHeadset();
    using Change = std::pair<int32_t, std::string>;
    // Both calls came from the main thread, so the changes are here without running the loop.
    // Unplugging returns to the route held before, with its own reason.
    EXPECT_EQ(changes, (std::vector<Change>{
                           {AudioSession::RouteChangeReasonNewDeviceAvailable, "HeadsetInOut"},
                           {AudioSession::RouteChangeReasonOldDeviceUnavailable, "ReceiverAndMicrophone"}}));
    // A route may be empty, and the change to it is reported like any other.
    session.setRoute("", AudioSession::RouteChangeReasonUnknown);
    EXPECT_EQ(changes.back(), Change(AudioSession::RouteChangeReasonUnknown, ""));
}

// The override's own route change comes after the call returns, so a listener that overrides
// is not re-entered, and it settles on the speaker.
TEST_F(AudioSessionTest, speakerOverrideReportsItsRouteChangeLater) {
    session.setProperty(AudioSession::PropertyAudioCategory, AudioSession::CategoryPlayAndRecord);
    int depth = 0;
    std::vector<std::string> seen;
    // The listener captures this test's locals by reference, so it must not be called once the
    // test is over.
    session.addPropertyListener(AudioSession::PropertyAudioRouteChange, [&](auto, auto&) {
        // A nested call would find the depth at 2 and fail here.
        EXPECT_EQ(++depth, 1);
        seen.push_back(route());
        // Only the receiver's route triggers the override. The change this causes names the
        // speaker, so the listener does not answer it and the sequence ends.
        if (seen.back() == "ReceiverAndMicrophone")
            session.setProperty(AudioSession::PropertyOverrideAudioRoute,
                                AudioSession::OverrideAudioRouteSpeaker);
        --depth;
    });
    session.plugHeadset();
    session.unplugHeadset();
    // The override was set during the unplugging, yet its change is still waiting at this point.
    EXPECT_EQ(seen, (std::vector<std::string>{"HeadsetInOut", "ReceiverAndMicrophone"}));
    platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"HeadsetInOut", "ReceiverAndMicrophone", "SpeakerAndMicrophone"}));
    // Plugging in forgets the override.
    session.plugHeadset();
    // Starts at another value, so the comparison below shows that the property was really read.
    uint32_t value = 1;
    session.getProperty(AudioSession::PropertyOverrideAudioRoute, value);
    EXPECT_EQ(value, AudioSession::OverrideAudioRouteNone);
}

TEST_F(AudioSessionTest, interruptionsReachTheListenerAndDeactivate) {
    listen();
    session.setActive(true);
    session.beginInterruption();
    EXPECT_FALSE(session.isActive());
    // The interruption alone has already made the session inactive; ending it is reported as a
    // second state.
    session.endInterruption();
    EXPECT_EQ(interruptions,
              (std::vector<uint32_t>{AudioSession::BeginInterruption, AudioSession::EndInterruption}));
}

TEST_F(AudioSessionTest, eventsFromAnotherThreadArriveOnTheMainLoop) {
    listen();
    // Joined before the checks, so both events have certainly been raised. That nothing has
    // arrived is then due to the loop not having run, not to a slow thread.
    std::thread([this] {
        session.plugHeadset();
        session.beginInterruption();
    }).join();
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(interruptions.empty());
    platform::RunLoop::main().runFor(0.0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, "HeadsetInOut");
    EXPECT_EQ(interruptions, (std::vector<uint32_t>{AudioSession::BeginInterruption}));
}

TEST_F(AudioSessionTest, resetDropsListenersAndPendingEvents) {
    listen();
    // From another thread on purpose: this leaves an event waiting in the loop for the reset to
    // drop.
    std::thread([this] { session.plugHeadset(); }).join();
    session.reset();
    // Gives the waiting event its chance to arrive; without this the empty lists would prove
    // nothing about it.
    platform::RunLoop::main().runFor(0.0);
    // These two are raised on the main thread after the reset and would arrive at once if a
    // listener were still registered.
    session.plugHeadset();
    session.beginInterruption();
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(interruptions.empty());
    // The reset also puts the category back to its starting value.
    EXPECT_EQ(session.category(), AudioSession::CategorySoloAmbientSound);
}

} // namespace
