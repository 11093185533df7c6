/*
 * Operates the pacer settings screen through its picker, slider, mode control and touches, and
 * checks what reaches the config, the labels and the notifications. The config holds the truth: a
 * user action writes to it, and refresh rebuilds the controls from it. A test that changes the
 * config directly must therefore call refresh before it looks at the screen. Speeds and tolerances
 * are stored in km/h in either unit system, so miles and paces exist only on the wheels and
 * labels.
 */
#include "engine/pacer/PacerController.h"

#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Touch.h"
#include "tests/engine/EngineTest.h"

#include <cmath>

namespace {

class PacerControllerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The screen takes its layout and texts from the bundle, so the path must be set before
        // the screen is loaded.
        platform::Bundle::setMainPath(std::string(ZZ_SOURCE_DIR) + "/resources");
        config->pacerMode = 1;
        screen = std::make_unique<PacerController>(*config);
        screen->viewWillAppear(false);
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // picker without checking it.
        ASSERT_TRUE(screen->isNibLoaded);
        ASSERT_NE(screen->picker, nullptr);
    }
    void TearDown() override {
        screen.reset();
        EngineTest::TearDown();
    }
    // Writes the setting only; the wheels and labels follow at the next refresh.
    void setMetric(bool metric) { config->metricMode = metric ? 2 : 1; }
    // The second value is -1 when the picker has just one wheel, as in rate mode.
    std::pair<int, int> rows() const {
        return {screen->picker->selectedRowInComponent(0), screen->picker->selectedRowInComponent(1)};
    }
    // The first wheel is set by the program and the second turned as a user would, so the handler
    // for the second finds both rows in place and stores the complete target.
    void pick(int row0, int row1) {
        screen->picker->selectRow(row0, 0, false);
        screen->picker->userSelectRow(row1, 1);
    }
    // A touch at the centre of `view`, or at (dx, dy) from its top left corner.
    platform::Touch touchOn(platform::View& view) {
        const platform::Rect frame = view.frameInWindow();
        return touchOn(view, frame.width() / 2, frame.height() / 2);
    }
    // Touch positions are in window coordinates, hence the view's frame in the window and not the
    // one in its parent.
    platform::Touch touchOn(platform::View& view, double dx, double dy) {
        const platform::Rect frame = view.frameInWindow();
        return platform::Touch({frame.x() + dx, frame.y() + dy}, &view);
    }

    std::unique_ptr<PacerController> screen;
};

TEST_F(PacerControllerTest, interfaceTextsComeFromTheStringsTable) {
    EXPECT_EQ(screen->title(), "Pacer");
    EXPECT_EQ(screen->mode->titleForSegmentAtIndex(3), "Rate");
    EXPECT_EQ(screen->turnOffOnStandingLabel->text(), "Turn off on standing:");
    EXPECT_EQ(screen->view().subviews().size(), 9u);
}

TEST_F(PacerControllerTest, modeChangesPostInOrder) {
    struct Case {
        const char* name;
        int segment;
        std::vector<platform::NotificationName> posts;
    };
    // SetUp leaves the screen in mode 1, but the sequence below starts from off. Each case
    // continues from the mode the last one chose, so their order matters.
    config->pacerMode = 0;
    screen->refresh();
    // The processor is started or stopped only when the pacer goes on or off. Switching between
    // speed, pace and rate posts just the click and the state change, which comes last in each
    // case.
    const Case cases[] = {
        {"off to speed", 1, {note::playClick, note::startPacerProcessor, note::pacerStateChanged}},
        {"speed to pace", 2, {note::playClick, note::pacerStateChanged}},
        {"pace to rate", 3, {note::playClick, note::pacerStateChanged}},
        {"rate to off", 0, {note::playClick, note::stopPacerProcessor, note::pacerStateChanged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostRecorder posts(
            {note::playClick, note::startPacerProcessor, note::stopPacerProcessor, note::pacerStateChanged});
        screen->mode->userSelect(c.segment);
        EXPECT_EQ(posts.order(), c.posts);
        EXPECT_EQ(config->pacerMode, static_cast<uint32_t>(c.segment));
        EXPECT_EQ(screen->picker->isHidden(), c.segment == 0);
        EXPECT_EQ(screen->numberOfComponentsInPickerView(*screen->picker), c.segment == 0   ? 0
                                                                           : c.segment == 3 ? 1
                                                                                            : 2);
    }
}

TEST_F(PacerControllerTest, storedTargetSelectsItsRows) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool metric;
        float speed;
        uint32_t rate;
        std::pair<int, int> rows;
    };
    // Speed wheels begin at 1, pace wheels at 2 and the rate wheel at 30. So 5.1 km/h is rows 4
    // and 1, 5.0 km/h is 60 / 5 = 12 minutes and row 10, and rate 100 is row 70. At 0.5 km/h the
    // pace would be 120 minutes, so the wheel stops at its last row, 59. The very large rate does
    // not fit a signed 32-bit int and must still end on the last row.
    const Case cases[] = {
        {"speed 5.1", 1, true, 5.1f, 100, {4, 1}},
        {"pace of 5.0 km/h is 12,0", 2, true, 5.0f, 100, {10, 0}},
        {"rate 100", 3, true, 5.0f, 100, {70, -1}},
        {"speed in miles", 1, false, Converter::milesToKms(3.1f), 100, {2, 1}},
        // Targets off the wheel show at its nearest end.
        {"rate below the wheel", 3, true, 5.0f, 10, {0, -1}},
        {"rate above the wheel", 3, true, 5.0f, 4000000000u, {270, -1}},
        {"no speed in pace mode", 2, true, 0.0f, 100, {0, 0}},
        {"pace too slow", 2, true, 0.5f, 100, {59, 0}},
        {"speed too fast", 1, true, 45.0f, 100, {29, 0}},
        {"speed too slow", 1, true, 0.2f, 100, {0, 2}},
        {"speed not a number", 1, true, std::nanf(""), 100, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMetric(c.metric);
        config->pacerMode = c.mode;
        config->pacerSpeed = c.speed;
        config->pacerRate = c.rate;
        screen->refresh();
        EXPECT_EQ(rows(), c.rows);
    }
}

// Row counts follow from the ranges: 1 to 18 mi/h, 2 to 97 minutes per mile, 2 to 61 minutes per
// kilometre and 30 to 300 steps per minute, both ends included.
TEST_F(PacerControllerTest, wheelRowsAndTitlesFollowTheUnits) {
    setMetric(false);
    config->pacerMode = 1;
    screen->refresh();
    EXPECT_EQ(screen->picker->numberOfRowsInComponent(0), 18);
    EXPECT_EQ(screen->titleForRow(*screen->picker, 17, 0), "18");
    EXPECT_EQ(screen->titleForRow(*screen->picker, 5, 1), ".5 mi/h");
    config->pacerMode = 2;
    screen->refresh();
    EXPECT_EQ(screen->picker->numberOfRowsInComponent(0), 96);
    EXPECT_EQ(screen->titleForRow(*screen->picker, 95, 0), "97");
    setMetric(true);
    screen->refresh();
    EXPECT_EQ(screen->picker->numberOfRowsInComponent(0), 60);
    EXPECT_EQ(screen->titleForRow(*screen->picker, 3, 1), ",3 min/km");
    EXPECT_EQ(screen->widthForComponent(*screen->picker, 1), 120);
    // Asking for a wheel that does not exist gives no rows.
    EXPECT_EQ(screen->numberOfRowsInComponent(*screen->picker, 2), 0);
    config->pacerMode = 3;
    screen->refresh();
    EXPECT_EQ(screen->picker->numberOfRowsInComponent(0), 271);
    EXPECT_EQ(screen->titleForRow(*screen->picker, 0, 0), "30 steps/min");
}

TEST_F(PacerControllerTest, pickedTargetsAreStored) {
    config->pacerMode = 2;
    screen->refresh();
    // Row 10 is 12 minutes and row 5 adds half a minute; 60 / 12.5 gives the 4.8 km/h that is
    // stored.
    pick(10, 5);
    EXPECT_FLOAT_EQ(config->pacerSpeed, 4.8f);
    config->pacerMode = 3;
    screen->refresh();
    screen->picker->userSelectRow(70, 0);
    EXPECT_EQ(config->pacerRate, 100u);
    setMetric(false);
    config->pacerMode = 1;
    screen->refresh();
    pick(2, 0);
    EXPECT_FLOAT_EQ(config->pacerSpeed, Converter::milesToKms(3.0f));
}

// Every pace and speed on the wheel, picked and reopened, shows the same rows again.
TEST_F(PacerControllerTest, pickedTargetReopensAsTheSameRows) {
    // The pace is stored as a float speed and divided back, which can land just under the picked
    // tenth. The rows must survive that, even though other stored speeds have their tenth cut.
    for (bool metric : {true, false}) {
        setMetric(metric);
        for (uint32_t mode : {1u, 2u}) {
            config->pacerMode = mode;
            screen->refresh();
            const int wholeRows = screen->picker->numberOfRowsInComponent(0);
            for (int row0 = 0; row0 < wholeRows; ++row0) {
                for (int row1 = 0; row1 < 10; ++row1) {
                    pick(row0, row1);
                    // Both wheels are turned away first, so the rows can only come back from the
                    // stored speed.
                    screen->picker->selectRow(0, 0, false);
                    screen->picker->selectRow(0, 1, false);
                    screen->refresh();
                    ASSERT_EQ(rows(), std::make_pair(row0, row1))
                        << (metric ? "metric" : "imperial") << " mode " << mode;
                }
            }
        }
    }
}

// A stored speed no pace was picked for shows the tenth of its pace cut, not rounded.
TEST_F(PacerControllerTest, aStoredSpeedShowsItsPaceWithTheTenthCut) {
    struct Case {
        bool metric;
        float kmh;
        std::pair<int, int> rows; // whole minutes from 2, then the tenth
    } cases[] = {
        {true, 5.1f, {9, 7}},   // 11.76 min/km
        {true, 6.7f, {6, 9}},   // 8.96 min/km
        {false, 8.0f, {10, 0}}, // 12.07 min/mi
    };
    config->pacerMode = 2;
    for (const Case& c : cases) {
        setMetric(c.metric);
        config->pacerSpeed = c.kmh;
        screen->refresh();
        EXPECT_EQ(rows(), c.rows) << c.kmh << (c.metric ? " km/h" : " km/h in miles");
    }
}

TEST_F(PacerControllerTest, toleranceSliderAndItsText) {
    config->pacerMode = 3;
    screen->refresh();
    // The rate tolerance is a whole number and loses its fraction, so 37.8 becomes 37. In the
    // speed modes the fraction is kept.
    screen->onlyIfDiffersForSlider->userSlide(37.8f);
    EXPECT_EQ(config->pacerRateDifference, 37u);
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "37 s/min");
    EXPECT_EQ(screen->onlyIfDiffersForSlider->maximumValue(), 100.0f);

    config->pacerMode = 1;
    screen->refresh();
    screen->onlyIfDiffersForSlider->userSlide(1.5f);
    EXPECT_EQ(config->pacerDifference, 1.5f);
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "1.5 km/h");
    setMetric(false);
    screen->refresh();
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "0.9 mi/h");
    // The slider works in km/h in either unit.
    EXPECT_EQ(screen->onlyIfDiffersForSlider->value(), 1.5f);

    // The pace text is the gap between the pace at the target speed and at that speed plus the
    // tolerance: 60 / 5 - 60 / 6 = 2.0 minutes.
    setMetric(true);
    config->pacerMode = 2;
    config->pacerSpeed = 5.0f;
    config->pacerDifference = 1.0f;
    screen->refresh();
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "2.0 min/km");
    config->pacerDifference = 0.0f;
    screen->refresh();
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "0.0 min/km");
    // A target speed of 0 has no pace, so the text must fall back to 0.0 instead of showing the
    // result of a division by zero.
    config->pacerSpeed = 0.0f;
    config->pacerDifference = 1.0f;
    screen->refresh();
    EXPECT_EQ(screen->onlyIfDiffersForValueLabel->text(), "0.0 min/km");
}

TEST_F(PacerControllerTest, checkBoxesFlipTheirSettings) {
    config->pacerTurnOffOnStanding = true;
    config->pacerOnlyIfDiffersFor = true;
    screen->refresh();
    PostRecorder posts({note::playClick});
    // A touch on the label works like one on the icon. Clearing this box also hides the slider,
    // since the tolerance no longer applies.
    screen->touchesEnded(touchOn(*screen->onlyIfDiffersForLabel));
    EXPECT_FALSE(config->pacerOnlyIfDiffersFor);
    EXPECT_TRUE(screen->onlyIfDiffersForSlider->isHidden());
    EXPECT_FALSE(screen->onlyIfDiffersForIcon->isHighlighted());
    // The far corner still counts.
    const platform::Size icon = screen->turnOffOnStandingIcon->frame().size;
    // The edge belongs to the box: a touch at exactly its width and height still flips the
    // setting, while half a point above the top does not.
    screen->touchesEnded(touchOn(*screen->turnOffOnStandingIcon, icon.width, icon.height));
    EXPECT_FALSE(config->pacerTurnOffOnStanding);
    EXPECT_EQ(posts.count(note::playClick), 2u);
    // Just outside both boxes: nothing.
    screen->touchesEnded(touchOn(*screen->turnOffOnStandingIcon, icon.width / 2, -0.5));
    EXPECT_EQ(posts.count(note::playClick), 2u);
}

TEST_F(PacerControllerTest, hiddenCheckBoxesIgnoreTouches) {
    config->pacerMode = 0;
    config->pacerTurnOffOnStanding = true;
    config->pacerOnlyIfDiffersFor = true;
    screen->refresh();
    // Confirms that the boxes are hidden in mode 0, as otherwise the touches below would prove
    // nothing. The hidden views keep their frames, so the positions alone would still hit them.
    ASSERT_TRUE(screen->turnOffOnStandingIcon->isHidden());
    PostRecorder posts({note::playClick});
    screen->touchesEnded(touchOn(*screen->turnOffOnStandingIcon));
    screen->touchesEnded(touchOn(*screen->onlyIfDiffersForLabel));
    EXPECT_TRUE(config->pacerTurnOffOnStanding);
    EXPECT_TRUE(config->pacerOnlyIfDiffersFor);
    EXPECT_EQ(posts.count(note::playClick), 0u);
}

} // namespace
