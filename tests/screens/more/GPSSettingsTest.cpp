// The location settings: the reset of the six settings, the questions before the risky switches,
// the base altitude field that a location update leaves alone while it is typed in, and the
// minimal route diameter.

#include "model/NotificationNames.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/TextField.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "tests/engine/EngineTest.h"

namespace {

class GPSSettingsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        config->gpsStatus = 6;
        config->doUseGPS = true;
        config->metricMode = 2;
        screen = std::make_unique<GMPGPSSettingsController>(*config);
        screen->viewWillAppear(false);
    }
    static void answer(int index) {
        auto panels = platform::ChoicePanel::visiblePanels();
        ASSERT_FALSE(panels.empty());
        panels.back()->answer(index);
    }
    std::unique_ptr<GMPGPSSettingsController> screen;
};

TEST_F(GPSSettingsTest, theResetAsksThenReturnsTheSixSettingsToTheirDefaults) {
    config->doShowAltitude = true;
    config->notifyOnGPSLost = false;
    config->notifyOnBadGPS = false;
    config->gpsAltitudeToSubstruct = 120.0f;
    config->gpsOverrideAccel = !config->doesSupportAccurateGPS();
    config->gpsIdleTimeout = 7.0f;
    screen->resetButton.tap();
    answer(1);
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 120.0f) << "Cancel changes nothing";
    PostRecorder posts({note::averageStatsUpdated, note::gpsTurnedOff, note::gpsTurnedOn});
    screen->resetButton.tap();
    answer(0);
    EXPECT_FALSE(config->doShowAltitude);
    EXPECT_TRUE(config->notifyOnGPSLost);
    EXPECT_TRUE(config->notifyOnBadGPS);
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 0.0f);
    EXPECT_EQ(config->gpsOverrideAccel, config->doesSupportAccurateGPS());
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, config->doesSupportLowPowerGPS() ? 2.0f : 0.5f);
    EXPECT_TRUE(config->doUseGPS) << "location use is not a setting the reset touches";
    EXPECT_TRUE(posts.order().empty());
    EXPECT_EQ(screen->commonAltitudeTextField->text(), "0");
}

TEST_F(GPSSettingsTest, switchingLocationOffAsksFirst) {
    struct Case {
        int answer;
        bool useGPS;
        size_t turnedOff;
    } cases[] = {{1, true, 0}, {0, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        config->doUseGPS = true;
        screen->updateControls();
        PostRecorder posts({note::gpsTurnedOff, note::gpsTurnedOn});
        screen->useGPSSwitch->userToggle();
        EXPECT_TRUE(config->doUseGPS) << "nothing changes while the question is up";
        answer(c.answer);
        EXPECT_EQ(config->doUseGPS, c.useGPS);
        EXPECT_EQ(screen->useGPSSwitch->isOn(), c.useGPS);
        EXPECT_EQ(posts.count(note::gpsTurnedOff), c.turnedOff);
        EXPECT_EQ(posts.count(note::gpsTurnedOn), 0u);
    }
}

TEST_F(GPSSettingsTest, aLocationUpdateLeavesTheAltitudeBeingTyped) {
    config->gpsAltitudeToSubstruct = 30.0f;
    screen->updateControls();
    platform::TextField& field = *screen->commonAltitudeTextField;
    EXPECT_EQ(field.text(), "30");
    for (const char* typed : {"-", "12.", "12.7"}) {
        SCOPED_TRACE(typed);
        field.setText(typed);
        field.sendActionsForControlEvents(platform::ControlEvent::EditingChanged);
        platform::post(note::gpsUpdated);
        EXPECT_EQ(field.text(), typed);
    }
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 12.7f);
    field.sendActionsForControlEvents(platform::ControlEvent::EditingDidEnd);
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 12.0f) << "the whole number when typing ends";
    platform::post(note::gpsUpdated);
    EXPECT_EQ(field.text(), "12");
    config->metricMode = 1;
    field.typeText("100");
    EXPECT_NEAR(config->gpsAltitudeToSubstruct, 30.48f, 1e-3);
}

TEST_F(GPSSettingsTest, theIdleSwitchAndTheRouteDiameter) {
    config->gpsIdleTimeout = 0.0f;
    screen->updateControls();
    screen->idleTimeoutSwitch->userToggle();
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, config->doesSupportLowPowerGPS() ? 2.0f : 0.5f);
    screen->idleTimeoutSwitch->userToggle();
    answer(0);
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, 0.0f);
    EXPECT_NEAR(GMPGPSSettingsController::minimalRouteDiameter({0.01f, 0.01f, 0.01f, 0.01f, 0.01f}), 32.36f,
                0.01f);
    config->lastGPSDistances = {0.01f, 0.01f, 0.01f, 0.01f};
    screen->updateControls();
    EXPECT_TRUE(screen->minimalDiameterValueLabel->isHidden());
    config->lastGPSDistances.push_back(0.01f);
    screen->updateControls();
    EXPECT_FALSE(screen->minimalDiameterValueLabel->isHidden());
    EXPECT_NE(screen->minimalDiameterValueLabel->text().find("32"), std::string::npos);
}

} // namespace
