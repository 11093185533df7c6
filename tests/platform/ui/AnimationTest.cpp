/*
 * Drives view and layer animations on a virtual clock, so that times and positions can be checked
 * exactly. Running the main loop for a number of seconds moves that clock and fires the callbacks
 * due on the way. The tests keep apart the model value, which changes at once, and the
 * presentation value, which follows the animation.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The clock starts at 1000 and elapsed() counts from there. ScopedClock is declared after the
// clock it refers to, so it is destroyed first.
class AnimationTest : public ::testing::Test {
protected:
    VirtualClock clock{Date(1000.0)};
    ScopedClock use{clock};
    double elapsed() const { return now().timeIntervalSinceReferenceDate() - 1000.0; }
};

// Notes the name value stored on the animation, not the key it was added under, and whether it ran
// to its end.
struct LayerJournal : LayerAnimationDelegate {
    std::vector<std::string> calls;
    void animationDidStart(const LayerAnimation& a) override {
        calls.push_back("start " + a.valueForKey("name"));
    }
    void animationDidStop(const LayerAnimation& a, bool finished) override {
        calls.push_back("stop " + a.valueForKey("name") + (finished ? " finished" : " cut"));
    }
};

} // namespace

TEST_F(AnimationTest, viewAnimationTakesTheNewValueAtOnceAndEndsAtItsTime) {
    View view({0, 0, 10, 10});
    view.setAlpha(0.0);
    std::vector<double> ends;
    // An unfinished end would be recorded as -1, so one list checks both the outcome and the time.
    ViewAnimation::animate(
        {.name = "Fade In", .duration = 0.5, .delay = 0.25}, [&] { view.setAlpha(1.0); },
        [&](bool finished) { ends.push_back(finished ? elapsed() : -1.0); });
    EXPECT_EQ(view.alpha(), 1.0);
    EXPECT_EQ(view.presentationAlpha(), 0.0); // still waiting for its delay
    EXPECT_EQ(ViewAnimation::runningNames(), (std::vector<std::string>{"Fade In"}));

    // At 0.5 the delay of 0.25 is over and half of the duration has passed. Only the limits are
    // checked, which leaves the timing curve open.
    RunLoop::main().runFor(0.5);
    EXPECT_GT(view.presentationAlpha(), 0.0);
    EXPECT_LT(view.presentationAlpha(), 1.0);
    EXPECT_TRUE(ends.empty());

    RunLoop::main().runFor(1.0);
    // Delay plus duration gives 0.75. The loop runs on to 1.5, yet the completion sees the clock
    // at the moment the animation was due to end.
    EXPECT_EQ(ends, (std::vector<double>{0.75}));
    EXPECT_EQ(view.presentationAlpha(), 1.0);
    EXPECT_TRUE(ViewAnimation::runningNames().empty());
}

TEST_F(AnimationTest, chainedDefaultAnimationsEndBackToBack) {
    View view({0, 0, 10, 10});
    std::vector<double> ends;
    ViewAnimation::animate(
        {.name = "out"}, [&] { view.setAlpha(0.0); },
        [&](bool) {
            ends.push_back(elapsed());
            // Started from inside the first completion, so the second animation begins exactly
            // where the first ended and finishes after two default durations.
            ViewAnimation::animate(
                {.name = "in"}, [&] { view.setAlpha(1.0); }, [&](bool) { ends.push_back(elapsed()); });
        });
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], ViewAnimation::kDefaultDuration, 1e-9);
    EXPECT_NEAR(ends[1], 2 * ViewAnimation::kDefaultDuration, 1e-9);
}

TEST_F(AnimationTest, cancelledAnimationsCompleteUnfinishedAndDeadViewsAreForgotten) {
    // Only its address matters, as the key by which the animation is cancelled below.
    int owner = 0;
    std::vector<bool> results;
    {
        View doomed({0, 0, 10, 10});
        ViewAnimation::animate(
            {.name = "x", .duration = 1.0, .owner = &owner},
            [&] {
                doomed.setFrame({5, 5, 10, 10});
            },
            [&](bool finished) { results.push_back(finished); });
    }
    // The view is already gone here. Cancelling must still complete the animation, with false,
    // before the call returns.
    ViewAnimation::cancelAnimations(&owner);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    // Runs past the original duration of 1.0 to show that the completion does not come a second
    // time.
    RunLoop::main().runFor(2.0);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AnimationTest, layerAnimationTellsItsDelegateWhenItStartsAndStops) {
    View panel({0, 385, 320, 100});
    LayerJournal journal;
    // Positions are centres. The end point 435 is the centre of the panel's own frame, 385 plus
    // half of 100, so nothing jumps when the animation is removed.
    auto move = LayerAnimation::basic("position", Point{160, 551}, Point{160, 435});
    auto group = LayerAnimation::group({move}, 0.2);
    group.delegate = &journal;
    group.setValue("name", "animateUnlockerMoveLock");
    panel.layer().addAnimation(group, "animateUnlockerMoveLock");
    EXPECT_TRUE(journal.calls.empty());
    EXPECT_EQ(panel.presentationFrame().y(), 501.0); // centre 551, height 100

    RunLoop::main().runFor(0.1);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"start animateUnlockerMoveLock"}));
    // Halfway through 0.2 seconds the centre is at 493, midway between 551 and 435, and taking off
    // half the height gives 443.
    EXPECT_NEAR(panel.presentationFrame().y(), 443.0, 1e-9);
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(journal.calls.back(), "stop animateUnlockerMoveLock finished");
    EXPECT_EQ(panel.layer().animationForKey("animateUnlockerMoveLock"), nullptr);
    EXPECT_EQ(panel.presentationFrame(), panel.frame());

    // The same group is added again under another key and removed before the loop runs. The
    // journal still shows the stored name, this time as cut.
    panel.layer().addAnimation(group, "again");
    panel.layer().removeAnimationForKey("again");
    EXPECT_EQ(journal.calls.back(), "stop animateUnlockerMoveLock cut");
}
