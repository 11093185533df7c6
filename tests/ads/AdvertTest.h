#pragma once

// A fresh home, the bundle's resources, a virtual clock, a pinned locale and device, and the
// advert clients pointed at a loopback peer.

#include "AdvertPeer.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <optional>
#include <string>
#include <vector>

// What the advert service told a delegate: the messages, the failed and the finished downloads, the
// failed purchases.
struct AdvertListener : RTAdvertServiceDelegate {
    std::vector<std::optional<RTMessageObject>> messages;
    std::vector<platform::Error> failures;
    int downloads = 0, purchaseFailures = 0;
    void didFinishRequestingMessageObject(const RTMessageObject* message) override {
        messages.push_back(message ? std::optional(*message) : std::nullopt);
    }
    void didFailedDownloadNewAdvertsWithError(const platform::Error& error) override {
        failures.push_back(error);
    }
    void didDownloadedNewAdverts() override { ++downloads; }
    void didFailPurchasing() override { ++purchaseFailures; }
};

// The banners a rich-media downloader reported.
struct BannerRecorder : RMAdListener {
    std::vector<RMReceivedBanner> heard;
    void onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) override {
        heard.push_back(banner);
    }
};

class AdvertTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        platform::Locale::setCurrent(platform::Locale("en_GB"));
        platform::Device::current().model = "iPhone2,1";
        platform::Device::current().systemVersion = "4.3";
        AdvertSettings::reload();
        AdvertSettings& s = AdvertSettings::shared();
        s.serviceAddress = peer.address();
        s.trackStateAddress = peer.address() + "/track/state.php";
        s.trackAddress = peer.address() + "/track/track.php";
        s.richMediaAddress = peer.address();
        s.requestTimeout = 60.0; // a loopback answer never takes so long; tests of time-outs set their own
        RTAdvertService::reset();
    }
    void TearDown() override {
        RTAdvertService::reset();
        AdvertSettings::reload();
        platform::Locale::resetCurrent();
        platform::Device::current() = platform::Device();
        TemporaryHome::TearDown();
    }
    // Lets the workers end and their reports reach the main run loop.
    void settle() {
        RTAdvertService::waitForWorkers();
        platform::RunLoop::main().runFor(0.0);
    }

    // One advert check as `listener` hears it: "downloaded", or the failure's code and message.
    template <typename Listener> std::string advertCheck(Listener& listener) {
        listener.failures.clear();
        listener.downloads = 0;
        RTAdvertService::checkNewAdvertsScreensWithDelegate(&listener);
        settle();
        if (listener.downloads == 1 && listener.failures.empty())
            return "downloaded";
        if (listener.failures.size() == 1 && listener.downloads == 0)
            return std::to_string(listener.failures[0].code) + " " + listener.failures[0].message;
        return "unexpected";
    }

    // One rich-media banner asked for, and what the downloader reported of it once its beacons went
    // out.
    std::vector<RMReceivedBanner> loadOneBanner() {
        RMAdDownloader downloader;
        BannerRecorder recorder;
        downloader.addAdListener(&recorder);
        downloader.asyncLoadNewBanner();
        platform::RunLoop::main().runFor(0.02);
        settle();
        settle(); // the beacons go out after the listeners were told
        return recorder.heard;
    }

    // One message check as `listener` hears it: "message <header>", "no message", or how many
    // reports came where one was due.
    template <typename Listener> std::string messageCheck(Listener& listener) {
        listener.messages.clear();
        RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
        settle();
        if (listener.messages.size() != 1)
            return "reports: " + std::to_string(listener.messages.size());
        return listener.messages[0] ? "message " + listener.messages[0]->messageHeader : "no message";
    }

    platform::VirtualClock clock{platform::Date(800000000.0)};
    platform::ScopedClock clockScope{clock};
    AdvertPeer peer;
};

// The fixture with a listener of the test's own type registered with the service throughout.
template <typename Listener> class ListeningAdvertTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        RTAdvertService::addDelegate(&listener);
    }
    void TearDown() override {
        RTAdvertService::removeDelegate(&listener);
        AdvertTest::TearDown();
    }

    Listener listener;
};
