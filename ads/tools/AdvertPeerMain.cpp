// A stand-in for the maker's advert, message and tracking services and the rich-media ad server
// on 127.0.0.1, for running the application on a PC: it serves a block of adverts whose pictures
// it draws itself, one pop-up message, tracking on, and 200 to the download ping, which goes to
// the rich-media ad server's own address.
//
//   zirezudiz-advertpeer [--port 8471] [--richmedia-port 8472] [--adverts 3] [--seconds N]
//
// Port 0 takes a free port; the first line names both addresses it serves. A port another
// process serves is refused (status 1).

#include "platform/device/tools/PeerPort.h"
#include "platform/device/tools/ToolOptions.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "sharing/zip/ZPAdditions.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Prepares all its answers before it serves, then lets two HTTP servers hand them out until they
// are stopped. The options set the ports, the number of adverts and the running time; each
// advert's picture is drawn, padded and kept in memory, and one JSON text lists them all. The
// handlers only read that data, which main owns and which outlives both servers. Both ports must
// be bound before the address line is printed, as it reports the ports really taken. The main
// thread runs the first server and a second thread the other, while an optional third ends both.
const char* kTitles[] = {"Stridebar Pro", "Pacer Plus", "Body Log", "Trail Maps", "Sleep Well", "Run Club"};
// Titles, texts and colours belong together by index and each table has six entries; the `% 6` in
// picture() and the upper limit of --adverts rely on that. Titles and texts go into the JSON
// unescaped, so they must hold no quotes, backslashes or control characters.
const char* kTexts[] = {"Every step, every lap, no adverts.",
                        "Keep your rhythm with a beat.",
                        "Weight, waist and hips at a glance.",
                        "Your routes, offline.",
                        "Rest counts too.",
                        "Run together, every week."};
const platform::Color kColours[] = {{0.85, 0.33, 0.18, 1}, {0.18, 0.55, 0.80, 1}, {0.35, 0.68, 0.30, 1},
                                    {0.55, 0.35, 0.75, 1}, {0.20, 0.20, 0.45, 1}, {0.80, 0.60, 0.15, 1}};

// A comment of filler put before the picture's end, so that each picture reaches a client in
// several pieces (the write of one of them can then fail alone); it draws the same.
std::string padded(std::string png) {
    // The insertion point lies 12 bytes from the end, so shorter data, such as the empty string of
    // a failed drawing, is returned as it came.
    if (png.size() < 12)
        return png;
    // Chunk type, keyword, the zero byte that ends the keyword, then 48 KB of spaces. The zero is
    // added as a string of its own because a literal would be cut off there.
    const std::string typed = "tEXtComment" + std::string(1, '\0') + std::string(48 * 1024, ' ');
    std::string chunk;
    // PNG stores its numbers with the highest byte first, so the shift runs from 24 down to 0.
    auto put32 = [&chunk](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((value >> shift) & 0xff);
    };
    // A chunk's length counts its data alone, without the four type letters: 7 + 1 + 49152 = 49160
    // here.
    put32(static_cast<uint32_t>(typed.size() - 4));
    chunk += typed;
    // The checksum covers the type and the data but not the length, which is why `typed` holds
    // just those two.
    put32(zp_crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
    // IEND has no data, so it takes 12 bytes: four each for length, type and checksum. It has to
    // stay the last chunk.
    png.insert(png.size() - 12, chunk); // before IEND
    return png;
}

// Draws the advert at a zero-based index and returns it as padded PNG bytes. On a failed write it
// logs the error and returns an empty string, which still takes its place in the list, so the
// later pictures keep their numbers.
std::string picture(int index) {
    platform::Bitmap bitmap({222, 333}, 1.0);
    {
        // The context lives in a block of its own so that it is gone before the bitmap is written
        // out.
        platform::CairoContext c(bitmap);
        c.setFillColor(kColours[index % 6]);
        c.fillRect({0, 0, 222, 333});
        // A faint white band over the bottom, from 220 down to 333. It has to follow the full-size
        // fill, which would cover it, and precede the text drawn on it.
        c.setFillColor({1, 1, 1, 0.18});
        c.fillRect({0, 220, 222, 113});
        c.setFillColor(platform::Color::whiteColor());
        c.drawText(kTitles[index % 6], {10, 120, 202, 30}, platform::Font::boldSystemFontOfSize(22),
                   platform::TextAlignment::Center);
        c.drawText(std::to_string(index + 1), {10, 30, 202, 60}, platform::Font::boldSystemFontOfSize(48),
                   platform::TextAlignment::Center);
        c.drawText("Tap to get it", {10, 260, 202, 20}, platform::Font::systemFontOfSize(14),
                   platform::TextAlignment::Center);
    }
    // The PNG goes through a temporary file; the process id and the index in its name keep peers
    // running side by side from overwriting each other's pictures.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("advertpeer-" + std::to_string(::getpid()) + "-" + std::to_string(index) + ".png"))
                           .string();
    std::string bytes;
    if (auto written = bitmap.writePng(path)) {
        if (auto data = platform::readFile(path))
            bytes.assign(data->begin(), data->end());
        std::filesystem::remove(path);
    } else {
        platform::log(written.error().message);
    }
    return padded(std::move(bytes));
}

} // namespace

// Printed for a wrong command line; the help text below opens with the same line, so change them
// together.
constexpr const char* kUsage =
    "usage: zirezudiz-advertpeer [--port N] [--richmedia-port N] [--adverts N] [--seconds N]\n";

// The defaults and limits quoted here repeat the starting values and the clamp in main and must be
// kept in step with them.
constexpr const char* kHelp =
    "usage: zirezudiz-advertpeer [--port N] [--richmedia-port N] [--adverts N] [--seconds N]\n"
    "\n"
    "Plays the advert services on 127.0.0.1: a block of adverts whose pictures it draws, a pop-up\n"
    "message and tracking, and the rich-media server's download ping; prints each request. Its\n"
    "first line names both addresses:\n"
    "  advert peer on http://127.0.0.1:PORT with N adverts, download ping on http://127.0.0.1:PORT\n"
    "\n"
    "  --port N            the services' port (default 8471); 0 a free one\n"
    "  --richmedia-port N  the download ping's port (default 8472); 0 a free one\n"
    "  --adverts N         adverts in the block, 1 to 6 (default 3)\n"
    "  --seconds N         how long it serves (default 0: until it is stopped)\n"
    "Exit status: 0 served, 1 a port cannot be had, 2 a usage error.\n";

int main(int argc, char** argv) {
    // This comes before the count of arguments is checked: a lone --help makes argc 2, which the
    // check for pairs would refuse.
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-advertpeer", kHelp))
        return *answered;
    int port = 8471;
    int richMediaPort = 8472;
    int adverts = 3;
    double seconds = 0;
    // Options come in pairs: a lone one at the end is a mistake, not something to skip.
    if (argc % 2 == 0)
        return platform::usageError(kUsage);
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--port" || option == "--richmedia-port") {
            // Both port options share this branch, and the parsed value goes to the variable the
            // option names.
            const auto parsed = platform::parsePort(argv[i + 1]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-advertpeer",
                                            platform::badPort(option, argv[i + 1]));
            (option == "--port" ? port : richMediaPort) = *parsed;
        } else if (option == "--adverts") {
            // Out-of-range counts are pulled into 1 to 6 instead of refused: 9 becomes 6, and a
            // word, which atoi reads as 0, becomes 1. The JSON loop below indexes the titles
            // without a modulo, so it depends on this limit.
            adverts = std::max(1, std::min(6, std::atoi(argv[i + 1])));
        } else if (option == "--seconds") {
            const auto parsed = platform::parseSeconds(argv[i + 1]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-advertpeer",
                                            platform::badSeconds(argv[i + 1]));
            seconds = *parsed;
        } else {
            return platform::usageError(kUsage);
        }
    }
    std::vector<std::string> pictures;
    for (int i = 0; i < adverts; ++i)
        pictures.push_back(picture(i));
    // Adverts are numbered from 1 in ids and links while the tables start at 0: the first has id
    // 1, /buy/1 and /img/1.png, which is pictures[0].
    std::string block = R"({"id_adblock":"demo-1","adverts":[)";
    for (int i = 0; i < adverts; ++i)
        block += (i ? "," : "") + std::string(R"({"id_ad":)") + std::to_string(i + 1) + R"(,"title":")" +
                 kTitles[i] + R"(","text":")" + kTexts[i] + R"(","yesbuttonlink":"/buy/)" +
                 std::to_string(i + 1) + R"(","image_portraite":"/img/)" + std::to_string(i + 1) +
                 R"(.png"})";
    block += "]}";

    httplib::Server server;
    // Two query parameters choose among four answers. With ad_type=3, onlyid=1 gives just the
    // block's id and otherwise the whole block; without it, onlyid=1 gives the message's id and
    // conditions, and otherwise the message itself.
    server.Get("/json/", [&](const httplib::Request& request, httplib::Response& response) {
        bool onlyId = request.get_param_value("onlyid") == "1";
        bool advert = request.get_param_value("ad_type") == "3";
        if (advert)
            response.set_content(onlyId ? R"([{"id_adblock":"demo-1"}])" : block, "application/json");
        else if (onlyId)
            response.set_content(R"([{"id_ad":"1","min_runs":"1","min_days_of_use":"0"}])",
                                 "application/json");
        else
            response.set_content(
                R"([{"title":"New: Stridebar Pro","text":"History, body tracker and pacer.",)"
                R"("yesbuttontext":"Show me","yesbuttonlink":"/buy/1","nobuttontext":"Later"}])",
                "application/json");
    });
    server.Get(R"(/img/(\d+)\.png)", [&](const httplib::Request& request, httplib::Response& response) {
        size_t n = std::stoul(request.matches[1]);
        // Zero is refused before 1 is subtracted, as the unsigned result would wrap round. With
        // three adverts, /img/1.png to /img/3.png are served and 4 gets a 404.
        if (n < 1 || n > pictures.size()) {
            response.status = 404;
            return;
        }
        response.set_content(pictures[n - 1], "image/png");
    });
    server.Get("/track/state.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status":200,"enabled":true})", "application/json");
    });
    server.Post("/track/track.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status":200})", "application/json");
    });
    httplib::Server richMedia;
    richMedia.Get("/oapi/dl.jsp",
                  [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
    for (httplib::Server* each : {&server, &richMedia})
        each->set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::printf("%d %s %s\n", response.status, request.method.c_str(), request.path.c_str());
            // Output to a pipe or file is buffered in blocks; the flush lets a reader see each
            // request as it comes.
            std::fflush(stdout);
        });
    // Each server is paired with a pointer to its port variable, so a port chosen for 0 is written
    // back for the address line. A failure returns here, before any thread has been started.
    for (auto [each, eachPort] : {std::pair{&server, &port}, std::pair{&richMedia, &richMediaPort}}) {
        auto bound = platform::bindLoopbackPort(*each, *eachPort);
        if (!bound) {
            std::fprintf(stderr, "zirezudiz-advertpeer: %s\n", bound.error().message.c_str());
            return 1;
        }
        *eachPort = *bound;
    }
    std::thread stopper;
    // With 0 seconds no thread is made, and `stopper` stays unjoinable, which the end of main
    // checks.
    if (seconds > 0)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            server.stop();
            richMedia.stop();
        });
    std::printf("advert peer on http://127.0.0.1:%d with %d adverts, download ping on http://127.0.0.1:%d\n",
                port, adverts, richMediaPort);
    std::fflush(stdout);
    // listen_after_bind blocks until its server stops, so the second server needs a thread while
    // the main thread serves the first.
    std::thread richMediaThread([&] { richMedia.listen_after_bind(); });
    server.listen_after_bind();
    // The main server can also return without the stopper; unless the ping's server is then
    // stopped too, the join below would wait for ever.
    richMedia.stop();
    richMediaThread.join();
    if (stopper.joinable())
        stopper.join();
    return 0;
}
