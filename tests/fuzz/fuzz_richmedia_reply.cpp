// Feeds arbitrary bytes to the rich-media reply parser. It must always return a record whose
// values lie in their tables, never call a malformed reply a success, and read a reply the same way
// every time (no state kept between parses).

#include "ads/richmedia/RMReceivedBanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_richmedia_reply: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    RMReceivedBanner banner = RMReceivedBannerParser().parse(reply);
    check(banner.status == 0 || banner.status == 1, "a status that is neither success nor error");
    check(banner.status == 1 || banner.errorCode != 5, "a parse error reported as success");
    check(banner.adType >= 0 && banner.adType <= 4, "an ad type outside the table");
    check(banner.errorCode >= 0 && banner.errorCode <= 5, "an error code outside the table");
    RMReceivedBanner again = RMReceivedBannerParser().parse(reply);
    check(again.status == banner.status && again.errorCode == banner.errorCode &&
              again.beacons == banner.beacons && again.clickUrl == banner.clickUrl,
          "two parses of one reply differ");
    return 0;
}
