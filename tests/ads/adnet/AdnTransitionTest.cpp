#include "AdNetTestSupport.h"
#include "ads/adnet/ADNMAdUnits.h"
#include "ads/adnet/ADNMacros.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewAnimation.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Rect;

struct AnimationListener : ADNMDelegate {
    int animated = 0;
    platform::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
    std::string gadmApplicationKey() override { return "slot"; }
    void gadmDidAnimateToNewAdIn(ADNMAdUnit&) override { ++animated; }
};

// A mediated banner container of 320 x 50 with three network banners, A shown, in the
// virtual clock's time.
class AdnTransitionTest : public AdNetTest {
protected:
    void make(int animation) {
        m_container.reset();
        auto json =
            ADNMacros::readJson(R"({"settings":{"ad_transition_anim":)" + std::to_string(animation) + "}}");
        auto config = std::make_shared<ADNMConfig>("slot", *json);
        m_container = std::make_unique<ADNMView>(Rect{0, 380, 320, 50}, config, &m_listener);
        m_container->transitionToView(&a);
        settle();
        m_listener.animated = 0;
    }
    void TearDown() override {
        m_container.reset();
        AdNetTest::TearDown();
    }
    static void settle() { platform::RunLoop::main().runFor(0.0); }
    static void advance(double seconds) { platform::RunLoop::main().runFor(seconds); }
    bool holds(const platform::View& view) const { return view.superview() == m_container.get(); }
    size_t indexOf(const platform::View& view) const {
        const auto& list = m_container->subviews();
        return static_cast<size_t>(std::find(list.begin(), list.end(), &view) - list.begin());
    }

    AnimationListener m_listener;
    platform::View a{Rect{0, 0, 320, 50}};
    platform::View b{Rect{0, 0, 320, 50}};
    platform::View c{Rect{0, 0, 320, 50}};
    std::unique_ptr<ADNMView> m_container;
};

struct Frames {
    Rect newFrame;
    double newAlpha;
    Rect oldFrame;
};

struct TransitionCase {
    const char* name;
    int type;
    Frames start, early, middle, late; // at 0, 0.1, 0.2 and 0.3 of the 0.4 s
};

// The platform's ease in and out: 0.15625 of the way at a quarter of the time, 0.84375 at three
// quarters; the flips move each banner in one half of the time, so each is halfway at 0.1 / 0.3.
constexpr Rect kFull{0, 0, 320, 50};
constexpr Rect kLeftEdge{0, 0, 0, 50};
constexpr Rect kRightEdge{320, 0, 0, 50};
const TransitionCase kTransitions[] = {
    {"flip from left",
     1,
     {kLeftEdge, 1, kFull},
     {kLeftEdge, 1, {160, 0, 160, 50}},
     {kLeftEdge, 1, kRightEdge},
     {{0, 0, 160, 50}, 1, kRightEdge}},
    {"flip from right",
     2,
     {kRightEdge, 1, kFull},
     {kRightEdge, 1, {0, 0, 160, 50}},
     {kRightEdge, 1, kLeftEdge},
     {{160, 0, 160, 50}, 1, kLeftEdge}},
    {"curl up",
     3,
     {kFull, 1, kFull},
     {kFull, 1, {0, 0, 320, 42.1875}},
     {kFull, 1, {0, 0, 320, 25}},
     {kFull, 1, {0, 0, 320, 7.8125}}},
    {"curl down",
     4,
     {{0, 0, 320, 0}, 1, kFull},
     {{0, 0, 320, 7.8125}, 1, kFull},
     {{0, 0, 320, 25}, 1, kFull},
     {{0, 0, 320, 42.1875}, 1, kFull}},
    {"slide from the left",
     5,
     {{-320, 0, 320, 50}, 1, kFull},
     {{-270, 0, 320, 50}, 1, kFull},
     {{-160, 0, 320, 50}, 1, kFull},
     {{-50, 0, 320, 50}, 1, kFull}},
    {"slide from the right",
     6,
     {{320, 0, 320, 50}, 1, kFull},
     {{270, 0, 320, 50}, 1, kFull},
     {{160, 0, 320, 50}, 1, kFull},
     {{50, 0, 320, 50}, 1, kFull}},
    {"fade in", 7, {kFull, 0, kFull}, {kFull, 0.15625, kFull}, {kFull, 0.5, kFull}, {kFull, 0.84375, kFull}},
};

// The clock's dates are far from zero, so times in them are exact only to about 1e-7 s.
void expectNear(Rect actual, Rect expected, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3);
}

void expectFrames(const Frames& expected, const platform::View& fresh, const platform::View& old) {
    expectNear(fresh.presentationFrame(), expected.newFrame, "new banner");
    EXPECT_NEAR(fresh.presentationAlpha(), expected.newAlpha, 1e-5);
    expectNear(old.presentationFrame(), expected.oldFrame, "old banner");
}

TEST_F(AdnTransitionTest, eachTransitionMovesTheBannersOverItsTimeAndLeavesOnlyTheNewOne) {
    for (const auto& t : kTransitions) {
        SCOPED_TRACE(t.name);
        make(t.type);
        m_container->transitionToView(&b);
        EXPECT_EQ(m_container->currentAd(), &b);
        EXPECT_EQ(b.tag(), ADNMView::kAdViewTag);
        EXPECT_EQ(a.tag(), 0);
        // The curl up uncovers the new banner from under the old one; the others come on top.
        EXPECT_EQ(indexOf(b) < indexOf(a), t.type == 3);
        {
            SCOPED_TRACE("start");
            expectFrames(t.start, b, a);
        }
        advance(0.1);
        {
            SCOPED_TRACE("early");
            expectFrames(t.early, b, a);
        }
        advance(0.1);
        {
            SCOPED_TRACE("middle");
            expectFrames(t.middle, b, a);
        }
        advance(0.1);
        {
            SCOPED_TRACE("late");
            expectFrames(t.late, b, a);
        }
        EXPECT_TRUE(holds(a));
        EXPECT_EQ(m_listener.animated, 0);
        advance(0.1);
        settle();
        EXPECT_FALSE(holds(a));
        EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&b});
        EXPECT_EQ(b.presentationFrame(), kFull);
        EXPECT_EQ(b.presentationAlpha(), 1.0);
        EXPECT_EQ(m_listener.animated, 1);
        // What the program reads of the new banner is its final place from the start.
        EXPECT_EQ(b.frame(), kFull);
    }
}

// A network's banner narrower than the container keeps its size, and a banner folded away by a
// flip or a curl comes back whole when it is shown again.
TEST_F(AdnTransitionTest, eachBannerKeepsItsOwnFrameThroughTheTransitions) {
    constexpr Rect kNarrow{0, 0, 300, 50};
    for (const auto& t : kTransitions) {
        SCOPED_TRACE(t.name);
        make(t.type);
        b.setFrame(kNarrow);
        m_container->transitionToView(&b);
        advance(0.5);
        settle();
        EXPECT_EQ(b.frame(), kNarrow);
        EXPECT_EQ(b.presentationFrame(), kNarrow);
        EXPECT_EQ(a.frame(), kFull);
        m_container->transitionToView(&a);
        advance(0.5);
        settle();
        EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&a});
        EXPECT_EQ(a.presentationFrame(), kFull);
        EXPECT_EQ(b.frame(), kNarrow);
        b.setFrame(kFull);
    }
}

TEST_F(AdnTransitionTest, withoutAnimationTheNewBannerReplacesTheOldAtOnce) {
    make(0);
    m_container->transitionToView(&b);
    EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&b});
    EXPECT_EQ(b.presentationFrame(), kFull);
    EXPECT_EQ(m_listener.animated, 0); // told on the next turn, not inside the call
    settle();
    EXPECT_EQ(m_listener.animated, 1);
}

TEST_F(AdnTransitionTest, theFirstBannerAndTheShownOneAgainNeedNoTransition) {
    make(5);
    EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&a});
    EXPECT_EQ(a.presentationFrame(), kFull);
    m_container->transitionToView(&a);
    EXPECT_TRUE(platform::ViewAnimation::runningNames().empty());
    settle();
    EXPECT_EQ(m_listener.animated, 0);
}

TEST_F(AdnTransitionTest, aBannerArrivingMidwayStartsItsOwnTransitionAndBothEnd) {
    for (const auto& t : kTransitions) {
        SCOPED_TRACE(t.name);
        make(t.type);
        m_container->transitionToView(&b);
        advance(0.2);
        m_container->transitionToView(&c);
        EXPECT_EQ(m_container->currentAd(), &c);
        EXPECT_EQ(b.tag(), 0);
        advance(0.2); // the first transition ends: A leaves, B stays under C
        settle();
        EXPECT_FALSE(holds(a));
        EXPECT_TRUE(holds(b));
        EXPECT_TRUE(holds(c));
        EXPECT_EQ(m_listener.animated, 1);
        advance(0.2);
        settle();
        EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&c});
        EXPECT_EQ(c.presentationFrame(), kFull);
        EXPECT_EQ(c.presentationAlpha(), 1.0);
        EXPECT_EQ(m_listener.animated, 2);
        EXPECT_TRUE(platform::ViewAnimation::runningNames().empty());
    }
}

// The flip has folded B to nothing when C comes: B stays folded instead of first jumping back
// to its full width.
TEST_F(AdnTransitionTest, aSecondFlipMovesOnFromWhatTheScreenShows) {
    make(1);
    m_container->transitionToView(&b);
    advance(0.1);
    m_container->transitionToView(&c);
    expectNear(b.presentationFrame(), kLeftEdge, "B when C comes");
    advance(0.1);
    expectNear(b.presentationFrame(), {160, 0, 0, 50}, "B while C waits");
    expectNear(c.presentationFrame(), kLeftEdge, "C");
}

// The two flips turn opposite ways: at every moment each banner of the flip from the right
// stands where the mirror image of the flip from the left puts it (mirrored about the
// container's middle), and midway the two differ.
TEST_F(AdnTransitionTest, theFlipsFromTheLeftAndFromTheRightAreMirrorImages) {
    const auto record = [this](int type) {
        make(type);
        m_container->transitionToView(&b);
        std::vector<std::pair<Rect, Rect>> frames; // new banner, old banner
        for (int step = 0; step <= 8; ++step) {
            frames.emplace_back(b.presentationFrame(), a.presentationFrame());
            advance(0.05);
        }
        m_container->transitionToView(&a);
        advance(0.5);
        return frames;
    };
    const auto mirrored = [](Rect frame) {
        return Rect{320 - frame.x() - frame.width(), frame.y(), frame.width(), frame.height()};
    };
    const auto fromLeft = record(1);
    const auto fromRight = record(2);
    ASSERT_EQ(fromLeft.size(), fromRight.size());
    for (size_t step = 0; step < fromLeft.size(); ++step) {
        SCOPED_TRACE("at " + std::to_string(step * 0.05) + " s");
        expectNear(fromRight[step].first, mirrored(fromLeft[step].first), "new banner");
        expectNear(fromRight[step].second, mirrored(fromLeft[step].second), "old banner");
    }
    for (size_t step : {2u, 6u}) {
        SCOPED_TRACE("at " + std::to_string(step * 0.05) + " s");
        EXPECT_NE(fromLeft[step], fromRight[step]);
    }
}

TEST_F(AdnTransitionTest, theOldBannerShownAgainBeforeTheEndStays) {
    for (const auto& t : kTransitions) {
        SCOPED_TRACE(t.name);
        make(t.type);
        m_container->transitionToView(&b);
        advance(0.1);
        m_container->transitionToView(&a); // the first network fills again at once
        advance(1.0);
        settle();
        EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&a});
        EXPECT_EQ(m_container->currentAd(), &a);
        EXPECT_EQ(a.presentationFrame(), kFull);
        EXPECT_EQ(a.presentationAlpha(), 1.0);
    }
}

TEST_F(AdnTransitionTest, bannersThatGoOrAContainerThatGoesMidwayEndTheTransitionQuietly) {
    make(6);
    {
        platform::View leaving{Rect{0, 0, 320, 50}};
        m_container->transitionToView(&leaving);
        advance(0.1);
        m_container->transitionToView(&b);
        advance(0.1);
    } // the adapter that showed it is gone
    advance(0.5);
    settle();
    EXPECT_EQ(m_container->subviews(), std::vector<platform::View*>{&b});

    m_container->transitionToView(&c);
    advance(0.2);
    m_container.reset();
    EXPECT_EQ(b.superview(), nullptr);
    EXPECT_EQ(c.superview(), nullptr);
    advance(1.0);
    EXPECT_EQ(m_listener.animated, 2);
}

} // namespace
