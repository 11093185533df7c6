/*
 * Checks the signals the SDK reads from the device and the text it makes of them. The gesture
 * tests play recorded motion through the shared accelerometer to an application delegate and
 * compare what the delegate got with the snapshot the SDK kept. The view tests cover class chains,
 * the walk over a window, network flags and websafe base64, and the last group covers the written
 * form of a call stack. Accelerometer, gesture state and network flags outlive a single test, so
 * they are put back after use.
 */
#include "AdNetTestSupport.h"
#include "ads/adnet/ADNCallStack.h"
#include "ads/adnet/ADNClickSignals.h"
#include "ads/adnet/ADNGestureUtil.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// The application's own motion delegate (the pedometer's place), counting what reaches it.
struct AppMotion final : platform::AccelerometerDelegate {
    std::vector<platform::Acceleration> samples;
    void didAccelerate(platform::Accelerometer&, const platform::Acceleration& a) override {
        samples.push_back(a);
    }
};

// Clears the gesture state and the accelerometer's delegate on both sides of a test. The delegate
// points to an object that belongs to the test body, so it must not carry over into the next test.
class AdnGestureTest : public AdNetTest {
protected:
    void SetUp() override {
        AdNetTest::SetUp();
        ADNGestureUtil::reset();
        platform::Accelerometer::shared().delegate = nullptr;
    }
    void TearDown() override {
        auto& accelerometer = platform::Accelerometer::shared();
        accelerometer.stop();
        accelerometer.delegate = nullptr;
        ADNGestureUtil::reset();
        AdNetTest::TearDown();
    }
    // Plays the samples from the present moment and runs the main loop half a second past the end,
    // so the last one has been delivered on return. The recording is a member, so it stays alive
    // while the loop runs.
    void play(std::vector<platform::AccelSample> samples) {
        m_recording.samples = std::move(samples);
        platform::Accelerometer::shared().play(m_recording, platform::now());
        platform::RunLoop::main().runFor(m_recording.duration() + 0.5);
    }
    platform::AccelRecording m_recording;
};

TEST_F(AdnGestureTest, beforeTheFirstSampleTheSnapshotIsZero) {
    AppMotion app;
    platform::Accelerometer::shared().delegate = &app;
    // The snapshot holds x, y, z and a time; with no sample played, all four are zero.
    EXPECT_EQ(ADNGestureUtil::accelerometerSnapshot(), (ADNGestureUtil::Sample{0, 0, 0, 0}));
}

// Each value in g is multiplied by 100 and its fraction dropped: -0.987 gives -98.7 and is kept as
// -98, and 0.0099 gives 0.99 and is kept as 0. Values too large stop at the limits of int32_t, and
// not-a-number becomes 0.
TEST_F(AdnGestureTest, samplesAreKeptInHundredthsOfGTruncatedTowardZero) {
    const double huge = 1e12;
    struct Case {
        const char* name;
        double x, y, z;
        int32_t ex, ey, ez;
    } cases[] = {
        {"ordinary", -0.987, 0.5, 1.0, -98, 50, 100},
        {"just below a hundredth", 0.0099, -0.0099, 1.999, 0, 0, 199},
        {"beyond the integer range", huge, -huge, 0.0, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::min(), 0},
        {"not a number", std::nan(""), 0.25, -0.25, 0, 25, -25},
    };
    AppMotion app;
    platform::Accelerometer::shared().delegate = &app;
    // Comes after the delegate is set, because without one the gesture helpers do not attach to
    // the motion at all.
    ADNGestureUtil::initGestures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play({{0.1, c.x, c.y, c.z}});
        auto sample = ADNGestureUtil::accelerometerSnapshot();
        EXPECT_EQ(sample[0], c.ex);
        EXPECT_EQ(sample[1], c.ey);
        EXPECT_EQ(sample[2], c.ez);
        // The fourth entry is the sample's own timestamp in whole units, taken here from the copy
        // the application received.
        EXPECT_EQ(sample[3], static_cast<int32_t>(app.samples.back().timestamp));
    }
}

TEST_F(AdnGestureTest, theApplicationStillGetsEverySampleOnceAndUnchanged) {
    AppMotion app;
    platform::Accelerometer::shared().delegate = &app;
    ADNGestureUtil::initGestures();
    ADNGestureUtil::initGestures(); // chaining twice changes nothing
    play({{0.1, 0.1, 0.2, 0.3}, {0.2, -0.4, 0.5, -0.6}, {0.3, 1.5, -1.5, 0.0}});
    ASSERT_EQ(app.samples.size(), 3u);
    // Compared exactly, since the application must get the original numbers and not the truncated
    // hundredths.
    EXPECT_EQ(app.samples[1].x, -0.4);
    EXPECT_EQ(app.samples[2].y, -1.5);
    // The SDK listens without taking the delegate's place, so code that compares the delegate with
    // itself still works.
    EXPECT_EQ(platform::Accelerometer::shared().delegate, &app);
    // The last sample wins: its x of 1.5 is kept as 150.
    EXPECT_EQ(ADNGestureUtil::accelerometerSnapshot()[0], 150);
}

TEST_F(AdnGestureTest, withoutAnApplicationDelegateMotionIsNotTurnedOn) {
    ADNGestureUtil::initGestures();
    // Were motion on, this sample would leave 50, 50, 50 in the snapshot.
    play({{0.1, 0.5, 0.5, 0.5}});
    EXPECT_EQ(platform::Accelerometer::shared().delegate, nullptr);
    EXPECT_EQ(ADNGestureUtil::accelerometerSnapshot(), (ADNGestureUtil::Sample{0, 0, 0, 0}));
}

// The pedometer leaves while an ad is up: nothing may reach the object that is gone, and the
// SDK stops seeing samples with it.
TEST_F(AdnGestureTest, anApplicationDelegateThatGoesIsNeverCalledAfterwards) {
    auto app = std::make_unique<AppMotion>();
    auto& accelerometer = platform::Accelerometer::shared();
    accelerometer.delegate = app.get();
    ADNGestureUtil::initGestures();
    play({{0.1, 0.3, 0.0, 0.0}});
    // The comparison holds only because initGestures() left the application's object in place. Had
    // another object been put there, the delegate would not be cleared here.
    if (accelerometer.delegate == app.get()) // what the pedometer does when it stops
        accelerometer.delegate = nullptr;
    app.reset();
    play({{0.1, 0.9, 0.0, 0.0}});
    // Still 30, from the 0.3 played first; the later 0.9 would have given 90.
    EXPECT_EQ(ADNGestureUtil::accelerometerSnapshot()[0], 30);
}

TEST_F(AdnGestureTest, theAdLoadEntryStartsTheGestureHelpers) {
    AppMotion app;
    platform::Accelerometer::shared().delegate = &app;
    // No call to initGestures() here: adLoad() has to make it, or the 42 below would stay 0.
    ADNClickSignals::adLoad(0, "afma-sdk-i-v6.1.0");
    play({{0.1, 0.42, 0.0, 0.0}});
    EXPECT_EQ(ADNGestureUtil::accelerometerSnapshot()[0], 42);
    // The module itself writes nothing into clicks or requests.
    std::string out;
    EXPECT_FALSE(ADNClickSignals::clickSignals("ai-value", out));
    EXPECT_FALSE(ADNClickSignals::requestSignals(out));
    EXPECT_TRUE(out.empty());
}

// Class names are joined by colons, and the result is cut to maxSize characters even inside a
// name: 12 leaves Button, the colon and Contr. A null view gives an empty string.
TEST(AdnViewSignals, classChainsRunFromTheViewsOwnClassToTheRoot) {
    platform::Button button(platform::Rect{0, 0, 10, 10});
    platform::Label label;
    struct Case {
        const char* name;
        const platform::View* view;
        size_t maxSize;
        const char* chain;
    } cases[] = {
        {"button", &button, 128, "Button:Control:View:Responder"},
        {"label", &label, 128, "Label:View:Responder"},
        {"cut at the maximum", &button, 12, "Button:Contr"},
        {"no view", nullptr, 128, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ADNGestureUtil::viewInheritenceHierarchy(c.view, c.maxSize), c.chain);
    }
}

TEST(AdnViewSignals, theWalkListsVisibleViewsInWindowCoordinatesAndStopsAtTheStopName) {
    platform::Window window;
    window.makeKeyAndVisible();
    auto* box = window.addSubview(std::make_unique<platform::View>(platform::Rect{10, 20, 100, 100}));
    auto* label = box->addSubview(std::make_unique<platform::Label>(platform::Rect{5, 6, 50, 20}));
    auto* button = box->addSubview(std::make_unique<platform::Button>(platform::Rect{1, 2, 30, 30}));
    // Lies below the button, where the walk is told to stop, so its absence from the list proves
    // the stop.
    button->addSubview(std::make_unique<platform::View>(platform::Rect{0, 0, 5, 5}));
    auto* hidden = window.addSubview(std::make_unique<platform::View>(platform::Rect{0, 0, 9, 9}));
    hidden->setHidden(true);
    hidden->addSubview(std::make_unique<platform::Label>(platform::Rect{0, 0, 9, 9}));
    (void)label;

    // The stop name is the button's full class chain, the same form the records carry in ViewName,
    // and not just its first name.
    const std::string buttonChain = ADNGestureUtil::viewInheritenceHierarchy(button, 128);
    platform::Array records = ADNGestureUtil::walkViews(buttonChain);
    std::vector<std::string> seen;
    for (const auto& record : records) {
        const auto& d = record.asDictionary();
        std::ostringstream line;
        // Keeps the part of the chain before the first colon, which is the view's own class.
        line << d.at("ViewName").asString().substr(0, d.at("ViewName").asString().find(':')) << " "
             << d.at("x").asReal() << "," << d.at("y").asReal() << " " << d.at("w").asReal() << "x"
             << d.at("h").asReal();
        seen.push_back(line.str());
    }
    // The button's own subview is not listed, nor the hidden view and what it holds.
    EXPECT_EQ(seen, (std::vector<std::string>{"Window 0,0 320x480", "View 10,20 100x100", "Label 15,26 50x20",
                                              "Button 11,22 30x30"}));
}

TEST(AdnViewSignals, reachabilityReportsTheDevicesFlagsWhenAskedWithAPlace) {
    // The flags belong to the whole process, so they are saved here and restored after the cases.
    const uint32_t before = platform::Reachability::deviceFlags();
    struct Case {
        const char* name;
        uint32_t device;
    } cases[] = {{"wifi", platform::Reachability::kReachable},
                 {"cellular", platform::Reachability::kReachable | platform::Reachability::kIsWWAN},
                 {"no network", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Reachability::setDeviceFlags(c.device);
        // Not zero, so that a call which writes nothing cannot pass for the case without a
        // network.
        uint32_t flags = 0xdead;
        EXPECT_TRUE(ADNGestureUtil::reachability(&flags));
        EXPECT_EQ(flags, c.device);
    }
    platform::Reachability::setDeviceFlags(before);
    EXPECT_FALSE(ADNGestureUtil::reachability(nullptr));
}

TEST(AdnViewSignals, websafeBase64HasNoPaddingAndTheWebsafeAlphabet) {
    // The first three bytes split into the six-bit values 62, 63, 62, 63, the two places where the
    // websafe alphabet differs: they give - and _ in turn. The last byte gives A and Q, and the
    // usual two padding signs are left out.
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf, 0x01};
    EXPECT_EQ(ADNClickSignals::websafeBase64(bytes, sizeof bytes), "-_-_AQ");
    EXPECT_EQ(ADNClickSignals::websafeBase64(bytes, 0), "");
}

// Addresses the loader knows by name, from the C library.
void* libcAddress(const char* symbol) {
    // Null when no loaded library has the symbol, so the caller asserts the result before using
    // it.
    return ::dlsym(RTLD_DEFAULT, symbol);
}

TEST(AdnCallStack, linesNumberTheFramesBelowTheCapturingOne) {
    void* getenvAddress = libcAddress("getenv");
    void* unsetenvAddress = libcAddress("unsetenv");
    ASSERT_TRUE(getenvAddress && unsetenvAddress);
    // An address this low lies in no loaded library, so neither a library nor a function name can
    // be found for it.
    void* unknown = reinterpret_cast<void*>(uintptr_t{0x10});
    char expectedUnknown[80];
    // The question marks and the parentheses are separate literals because, written together, they
    // would contain a trigraph that some language modes turn into a bracket.
    std::snprintf(expectedUnknown, sizeof expectedUnknown,
                  "#2  %-35s 0x%016lx ???"
                  "()",
                  "??", 0x10ul);

    // Four addresses give three lines: the first stands for the frame that captured the stack and
    // is left out, so numbering starts at getenv.
    std::string text = ADNCallStack::describe({unsetenvAddress, getenvAddress, unsetenvAddress, unknown});
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), "#0  ");
    EXPECT_NE(lines[0].find("libc.so"), std::string::npos);
    // Comparing the end of the line also shows that nothing follows the function's name.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "getenv()");
    EXPECT_EQ(lines[1].substr(0, 4), "#1  ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 10), "unsetenv()");
    EXPECT_EQ(lines[2], expectedUnknown);
    EXPECT_NE(text.back(), '\n');

    // With only the capturing frame, or none at all, no lines are left to write.
    EXPECT_EQ(ADNCallStack::describe({getenvAddress}), "");
    EXPECT_EQ(ADNCallStack::describe({}), "");
}

// Every level a frame of its own: the volatile local must live until the call returns.
__attribute__((noinline)) size_t recurse(int depth, std::string& out) {
    volatile int level = depth;
    if (depth == 0) {
        out = ADNCallStack::symbolize();
        return out.size();
    }
    // Work remains after this call, so it cannot become a tail call that reuses the frame. Here
    // level is above 0, so 0 is added and the size comes back unchanged.
    size_t size = recurse(depth - 1, out);
    return size + static_cast<size_t>(level > 0 ? 0 : 1);
}

// A deep stack is written whole, down to the C library's start of the program: every level of
// the recursion has its line, numbered on without a gap.
TEST(AdnCallStack, aDeepStackIsWrittenWhole) {
    constexpr size_t kDepth = 300;
    std::string text;
    recurse(kDepth, text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Depths 300 down to 0 make 301 frames, and the test body and its callers must add at least
    // one more.
    ASSERT_GT(lines.size(), kDepth + 1);
    // Searching backwards from position 0 can match only at the start of the line. The space after
    // the number keeps #1 from matching #10.
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].rfind("#" + std::to_string(i) + " ", 0), 0u) << lines[i];
    EXPECT_NE(text.find("__libc_start_main()"), std::string::npos) << lines.back();
}

} // namespace
