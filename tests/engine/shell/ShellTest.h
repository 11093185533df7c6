#pragma once

// A fresh world for the application shell: the model's temporary home, virtual clock and pinned
// zone, the repository's resources as the main bundle, and the platform's and the neighbours'
// process-wide state back to a fresh start.

#include "ads/RTAdsTrack.h"
#include "ads/RTAdvertService.h"
#include "diagnostics/CRNotifier.h"
#include "diagnostics/UsageAnalytics.h"
#include "engine/shell/AppDelegate.h"
#include "platform/device/Accelerometer.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/PlaybackLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/ProximitySensor.h"
#include "tests/engine/EngineTest.h"

class ShellTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        resetProcess();
        AppDelegate::registerClass();
    }
    void TearDown() override {
        resetProcess();
        ModelTest::TearDown();
    }

    static void resetProcess() {
        platform::Application::shared().reset();
        platform::ProximitySensor::shared().reset();
        platform::Accelerometer::shared().suspended = false;
        platform::PlaybackLog::clear();
        CRNotifier::reset();
        UsageAnalytics::reset();
        RTAdsTrack::reset();
        RTAdvertService::reset();
    }
};
