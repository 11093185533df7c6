// Feeds arbitrary bytes to the web view's page layout, at a wide and a very narrow width. Whatever
// the page, its style rules included, the layout must end, every run must have a finite place, a
// height and some text, a background gradient's stops must lie in order within its box, and a tap
// on any run's centre must find a link only where that run is one.

#include "platform/web/HTMLLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_html_layout: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    for (double width : {320.0, 3.0}) {
        platform::HTMLPage page = platform::layoutHTML(html, width);
        check(std::isfinite(page.height) && page.height >= 0, "page height");
        check(page.lineCount >= 0, "line count");
        if (page.backgroundGradient) {
            check(std::isfinite(page.backgroundTileHeight) && page.backgroundTileHeight >= 1,
                  "gradient tile");
            double last = 0;
            for (const auto& stop : page.backgroundGradient->stops) {
                check(stop.at >= last && stop.at <= 1, "gradient stops out of order");
                last = stop.at;
            }
        }
        for (const platform::HTMLRun& run : page.runs) {
            check(std::isfinite(run.frame.x()) && std::isfinite(run.frame.y()), "run place");
            check(run.frame.height() > 0 && run.frame.width() >= 0, "run size");
            check(!run.text.empty(), "empty run");
            const platform::HTMLRun* hit = page.linkAt(run.frame.center());
            check(run.href.empty() || (hit && !hit->href.empty()), "a link's centre misses it");
        }
    }
    return 0;
}
