// A banner of the ad network SDK on the simulated screen, served by a local ad server on
// 127.0.0.1 that this program runs itself: the server answers the support script, the ad and
// its impression ping and prints every request it receives. The hidden page's answer (what the
// support script would do in a browser) is played as the navigation it makes.
//
//   zirezudiz-adnetdemo [--home DIR] [--screenshot FILE.png] [--seconds N]

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNSettings.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char* kAd =
    "<html><body><h3>Pacer Plus</h3><p>Keep your rhythm: a beat for every stride.</p></body></html>";

class Server {
public:
    Server() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                std::printf("server: GET %s\n", request.target.c_str());
            }
            if (request.path == "/sdk-core-v40.js") {
                response.set_content(
                    "function AFMA_buildAdURL(p){document.location='gmsg://x/loadAdURL?url=...';}",
                    "text/javascript");
            } else if (request.path == "/ad") {
                response.set_header("X-Afma-Tracking-Urls", address() + "/imp");
                response.set_header("X-Afma-Refresh-Rate", "60");
                response.set_content(kAd, "text/html");
            } else if (request.path == "/imp") {
                response.status = 204;
            } else {
                response.status = 404;
            }
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~Server() {
        m_server.stop();
        m_thread.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    int m_port = 0;
};

struct Listener : ADNBannerViewDelegate {
    void adViewDidReceiveAd(ADNBannerView*) override { std::printf("banner: received an ad\n"); }
    void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError& error) override {
        std::printf("banner: %s\n", error.localizedDescription().c_str());
    }
};

void runUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < int(seconds * 20) && !done(); ++i)
        platform::RunLoop::main().runFor(0.05);
}

} // namespace

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "zirezudiz-adnetdemo").string();
    std::string screenshot;
    double seconds = 2.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--home") == 0)
            home = argv[i + 1];
        else if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = argv[i + 1];
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
    }
    platform::Home::setRoot(home);
    Server server;
    ADNSettings::shared().serverAddress = server.address();

    platform::Window window;
    window.setBackgroundColor(platform::Color{0.12, 0.12, 0.14, 1});
    auto* title = window.addSubview(std::make_unique<platform::Label>(platform::Rect{20, 60, 280, 40}));
    title->setText("AdNet banner");
    title->setTextColor(platform::Color::whiteColor());
    auto* note = window.addSubview(std::make_unique<platform::Label>(platform::Rect{20, 100, 280, 40}));
    note->setText("served by " + server.address());
    note->setTextColor(platform::Color{0.7, 0.7, 0.7, 1});
    window.makeKeyAndVisible();

    platform::ViewController controller;
    Listener listener;
    auto* banner = window.addSubview(std::make_unique<ADNBannerView>(ADNFrame{0, 430, 320, 50}));
    banner->setAdUnitID("zirezudiz-demo");
    banner->setRootViewController(&controller);
    banner->setDelegate(&listener);
    banner->loadRequest(nullptr);

    ADNObjectPrivate& loader = banner->loader();
    runUntil([&] { return loader.buildAdWebView() && !loader.buildAdWebView()->isLoading(); }, seconds);
    if (!loader.buildAdWebView()) {
        std::printf("no build page: state %d\n", loader.state());
        return 1;
    }
    loader.buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(server.address() + "/ad") + "&type=adnet");
    runUntil([&] { return loader.state() == 6 || loader.state() == 7; }, seconds);
    runUntil([] { return false; }, 0.3); // the impression ping
    std::printf("state %d\n", loader.state());
    if (!screenshot.empty()) {
        auto written = platform::Screen(window).writePng(screenshot);
        std::printf("screenshot: %s\n", written ? screenshot.c_str() : written.error().message.c_str());
    }
    banner->setDelegate(nullptr);
    return loader.state() == 6 ? 0 : 1;
}
