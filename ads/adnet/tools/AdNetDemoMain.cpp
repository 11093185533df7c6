// The ad network's server on 127.0.0.1, and a banner of the SDK on the simulated screen served by
// it. The server answers the support script, two banner ads (/ad, /ad2), a full-screen ad (/full),
// a landing page both link to (/landing), a mediation configuration (/mediation) and their pings,
// and prints every request it receives.
//
//   zirezudiz-adnetdemo [--home DIR] [--screenshot FILE.png] [--seconds N]
//       shows a banner from a server of its own; the hidden page's answer (what the support
//       script would do in a browser) is played as the navigation it makes
//   zirezudiz-adnetdemo --serve [--port 8473] [--seconds N]
//       only the server, for the application on the device (Info.plist ZZAdNetServerAddress);
//       port 0 takes a free port, and the first line names it; a port another process serves
//       is refused (status 1)

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNSettings.h"
#include "platform/device/Screen.h"
#include "platform/device/tools/PeerPort.h"
#include "platform/device/tools/ToolOptions.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The link has no host, so it resolves against the address the page came from, whichever port the
// server took.
const char* kAd =
    "<html><body><h3>Pacer Plus</h3><p><a href='/landing'>Keep your rhythm: a beat for every stride.</a></p>"
    "</body></html>";
const char* kAd2 = "<html><body><h3>Trail Shoes</h3><p>Grip for every season, 20% off this week.</p>"
                   "</body></html>";
const char* kFull = "<html><body><h1>Run Club</h1><p>Run together, every week. Join the spring "
                    "challenge and compare your laps with friends.</p>"
                    "<p><a href='/landing'>Join the challenge</a></p></body></html>";
// The two links leave the web on purpose: their schemes, itms-apps and mailto, name something
// other than a page to load.
const char* kLanding =
    "<html><head><title>Pacer Plus</title></head><body><h2>Pacer Plus</h2>"
    "<p>A beat for every stride, from a walk to a sprint.</p>"
    "<p><a href='itms-apps://itunes.example.com/app/pacer-plus'>Get it in the store</a></p>"
    "<p><a href='mailto:hello@pacer.example.com?subject=Pacer%20Plus'>Write to us</a></p>"
    "</body></html>";
const char* kNotFound = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
                        "<p>The page you asked for is not on this server.</p></body></html>";

// Runs an HTTP server on a thread of its own for as long as the object lives. The constructor
// installs the handler, binds the port and returns once the server runs; after a failed bind there
// is no thread, listening() is false and error() holds the reason. The handler and the thread keep
// this object's address, so it must stay where it was built.
class Server {
public:
    explicit Server(int port = 0) {
        // One pattern catches every GET and the chain below picks the answer by path, so that
        // unknown addresses are printed too before they get the 404.
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The library answers requests on several worker threads; the lock keeps each line
                // and its flush together.
                std::lock_guard lock(m_mutex);
                // The target includes the query string, while the comparisons below use the path
                // without it, so "/ad?x=1" still gets the ad.
                std::printf("server: GET %s\n", request.target.c_str());
                std::fflush(stdout);
            }
            if (request.path == "/sdk-core-v40.js") {
                // The script's function answers by navigating to a gmsg address; main makes a
                // navigation of the same form itself, with a real ad address in it.
                response.set_content(
                    "function AFMA_buildAdURL(p){document.location='gmsg://x/loadAdURL?url=...';}",
                    "text/javascript");
            } else if (request.path == "/ad") {
                // The address is built per request, after the port is known, so the ping comes
                // back to this same server and is printed as a GET of /imp.
                response.set_header("X-Afma-Tracking-Urls", address() + "/imp");
                response.set_header("X-Afma-Refresh-Rate", "60");
                response.set_content(kAd, "text/html");
            } else if (request.path == "/mediation") {
                // One network, served by the SDK itself; a new banner every 5 s, sliding in.
                response.set_content(
                    R"({"ad_networks":[{"id":"1","data":"zirezudiz-device-mediated",)"
                    R"("adapters":["ADNMAdapterAdNetAds"]}],"ad_type":"banner","qdata":"device",)"
                    R"("settings":{"refresh":5,"ad_transition_anim":5}})",
                    "application/json");
            } else if (request.path == "/ad2") {
                response.set_content(kAd2, "text/html");
            } else if (request.path == "/landing") {
                response.set_content(kLanding, "text/html");
            } else if (request.path == "/full") {
                response.set_header("X-Afma-Tracking-Urls", address() + "/fullimp");
                response.set_content(kFull, "text/html");
            } else if (request.path == "/imp" || request.path == "/fullimp" || request.path == "/clk" ||
                       request.path == "/nofill") {
                // Status 204 means success with no body, which is enough for a ping.
                response.status = 204;
            } else {
                // A site's own error page, as a web server sends one.
                response.status = 404;
                response.set_content(kNotFound, "text/html");
            }
        });
        // Port 0 asks for a free port, so the number that counts is the one returned, not the one
        // passed in.
        auto bound = platform::bindLoopbackPort(m_server, port);
        if (!bound) {
            m_error = bound.error().message;
            return;
        }
        // Stored before the thread starts, so a handler that calls address() sees the final port.
        m_port = *bound;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waiting here lets the caller use the address at once, and lets the destructor's stop()
        // meet a server that is already running.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // Stopping comes first because it makes listen_after_bind return; a join before it would wait
    // forever. The join must finish before the members go, since the thread uses m_server and the
    // handler uses m_mutex. After a failed bind there is nothing to join.
    ~Server() {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool listening() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    int m_port = 0;
    std::string m_error;
};

// Only prints what the banner reports; the exit status comes from the loader's state in main.
struct Listener : ADNBannerViewDelegate {
    void adViewDidReceiveAd(ADNBannerView*) override { std::printf("banner: received an ad\n"); }
    void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError& error) override {
        std::printf("banner: %s\n", error.localizedDescription().c_str());
    }
};

// Removes the folder named by path, with all its contents, when it goes out of scope. The path
// stays empty when --home was given, so a folder the user chose is left alone. The error code
// overload keeps a failed removal from throwing out of the destructor.
struct OwnHome {
    std::string path;
    ~OwnHome() {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
};

// Runs the main loop in slices of 0.05 s, since loading goes on only while that loop runs, and
// tests the condition before each slice. Two seconds make at most 40 slices. It returns nothing
// about a timeout, so callers look at the state again afterwards.
void runUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < int(seconds * 20) && !done(); ++i)
        platform::RunLoop::main().runFor(0.05);
}

} // namespace

constexpr const char* kUsage =
    "usage: zirezudiz-adnetdemo [--home DIR] [--screenshot FILE.png] [--seconds N]\n"
    "       zirezudiz-adnetdemo --serve [--port N] [--seconds N]\n"
    "\n"
    "Without --serve: starts an ad server of its own on a free port of 127.0.0.1 and shows one of\n"
    "its banners through the ad SDK on an empty screen, waiting at most N seconds (default 2) for\n"
    "each step; --screenshot writes that screen as a PNG. --home is the phone's data folder (default:\n"
    "a new folder under $TMPDIR, removed at the end). Exit status 0 when the banner showed.\n"
    "With --serve: only the server, printing every request, for N seconds (default 2) on --port\n"
    "(default 8473; 0 takes a free port, named on the first line). Exit status 1 when the port\n"
    "cannot be had, 2 on a bad option.\n";

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-adnetdemo", kUsage))
        return *answered;
    std::string home;
    std::string screenshot;
    double seconds = 2.0;
    bool serveOnly = false;
    int port = 8473;
    for (int i = 1; i < argc; ++i) {
        // The only option without a value, so it is handled before the check that another argument
        // follows.
        if (std::strcmp(argv[i], "--serve") == 0) {
            serveOnly = true;
            continue;
        }
        if (i + 1 >= argc)
            return platform::usageError(kUsage);
        if (std::strcmp(argv[i], "--port") == 0) {
            // The increment consumes the value, so argv[i] in the error message below is the
            // rejected text and no longer the option.
            const auto parsed = platform::parsePort(argv[++i]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-adnetdemo",
                                            platform::badPort("--port", argv[i]));
            port = *parsed;
        } else if (std::strcmp(argv[i], "--home") == 0) {
            home = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            const auto parsed = platform::parseSeconds(argv[++i]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-adnetdemo", platform::badSeconds(argv[i]));
            seconds = *parsed;
        } else {
            return platform::usageError(kUsage);
        }
    }
    // This mode returns before any home folder, bundle or window is set up, so --home and
    // --screenshot have no effect with it.
    if (serveOnly) {
        Server peer(port);
        if (!peer.listening()) {
            std::fprintf(stderr, "zirezudiz-adnetdemo: %s\n", peer.error().c_str());
            return 1;
        }
        std::printf("serving %s for %.0f s\n", peer.address().c_str(), seconds);
        // Without the flush, a program reading this through a pipe could wait for the address
        // until the buffer fills.
        std::fflush(stdout);
        // Requests are answered on the server's own threads, so this one can simply sleep;
        // returning then destroys the server, which stops and joins it.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return 0;
    }
    // The SDK reads the application's Info.plist: the one beside the program, wherever it is run.
    const std::string resources = platform::Bundle::resourcesBesideThisProgram();
    if (resources.empty()) {
        std::fprintf(stderr, "zirezudiz-adnetdemo: no resources beside the program or in "
                             "<prefix>/share/zirezudiz\n");
        return 1;
    }
    platform::Bundle::setMainPath(resources);
    // Without --home, a folder of its own that goes when the demo ends: a fixed name under the
    // temporary folder may be another user's.
    OwnHome own;
    if (home.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zirezudiz-adnetdemo-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and pattern
        // afterwards holds the name of the folder it made.
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "zirezudiz-adnetdemo: error: cannot make a home folder %s: %s\n",
                         pattern.c_str(), std::strerror(errno));
            return 1;
        }
        // Setting own.path only after the folder exists, and only on this branch, is what limits
        // the removal to a folder made here.
        home = own.path = pattern;
    }
    platform::Home::setRoot(home);
    // Takes a free port whatever --port says; that option counts only with --serve.
    Server server;
    if (!server.listening()) {
        std::fprintf(stderr, "zirezudiz-adnetdemo: %s\n", server.error().c_str());
        return 1;
    }
    // Must come before loadRequest below, so that the banner's first request already goes to this
    // server.
    ADNSettings::shared().serverAddress = server.address();

    platform::Window window;
    window.setBackgroundColor(platform::Color{0.12, 0.12, 0.14, 1});
    // The window takes ownership of each view; the plain pointers kept here are valid only while
    // the window holds it.
    auto* title = window.addSubview(std::make_unique<platform::Label>(platform::Rect{10, 60, 300, 40}));
    title->setText("AdNet banner");
    title->setTextColor(platform::Color::whiteColor());
    auto* note = window.addSubview(std::make_unique<platform::Label>(platform::Rect{10, 100, 300, 40}));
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
    // The view may not exist yet, hence the null test first. Navigation has to wait until the page
    // has loaded. If the time runs out while it is still loading, the demo goes on; only a missing
    // view ends it below.
    runUntil([&] { return loader.buildAdWebView() && !loader.buildAdWebView()->isLoading(); }, seconds);
    if (!loader.buildAdWebView()) {
        std::printf("no build page: state %d\n", loader.state());
        return 1;
    }
    // The ad's address is itself a parameter inside another address, so it is encoded to keep its
    // own punctuation apart from the "&type" that follows.
    loader.buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(server.address() + "/ad") + "&type=adnet");
    // Either state ends the wait, but only 6 gives exit status 0 at the end.
    runUntil([&] { return loader.state() == 6 || loader.state() == 7; }, seconds);
    // The condition never holds, so all six slices run (0.3 * 20).
    runUntil([] { return false; }, 0.3); // the impression ping
    std::printf("state %d\n", loader.state());
    if (!screenshot.empty()) {
        // A failed write is only printed and leaves the exit status as it is.
        auto written = platform::Screen(window).writePng(screenshot);
        std::printf("screenshot: %s\n", written ? screenshot.c_str() : written.error().message.c_str());
    }
    // The listener was declared after the window and so is destroyed before it and the banner it
    // owns; clearing the delegate keeps the banner from calling an object that is gone.
    banner->setDelegate(nullptr);
    return loader.state() == 6 ? 0 : 1;
}
