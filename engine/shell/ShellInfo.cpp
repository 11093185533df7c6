/*
 * Looks up the shell's service keys and addresses in the main bundle on each call, and compares
 * dotted versions by taking one numeric part off the front of both texts at a time.
 */
#include "engine/shell/ShellInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"

#include <charconv>

namespace shell {

namespace {

// The next numeric part of a dotted version; missing parts count as 0.
long nextPart(std::string_view& rest) {
    long part = 0;
    const char* end = rest.data() + rest.size();
    auto [stop, ec] = std::from_chars(rest.data(), end, part);
    // A part that is no number, or is too large for a long, counts as 0; the search for the next
    // dot goes on from where parsing stopped.
    if (ec != std::errc())
        part = 0;
    const size_t used = static_cast<size_t>(stop - rest.data());
    const size_t dot = rest.find('.', used);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part;
}

} // namespace

std::string crashReportAPIKey() {
    return platform::Bundle::main().infoString("ZZCrashReportAPIKey");
}

std::string analyticsApplicationKey() {
    return platform::Bundle::main().infoString("ZZAnalyticsApplicationKey");
}

std::string siblingProductStoreAddress() {
    return platform::Bundle::main().infoString("ZZSiblingProductStoreAddress");
}

std::string facebookReturnScheme() {
    return platform::Bundle::main().infoString("ZZFacebookReturnScheme");
}

int compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        const long x = nextPart(a);
        const long y = nextPart(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool systemVersionAtLeast(std::string_view version) {
    return compareVersions(platform::Device::current().systemVersion, version) >= 0;
}

} // namespace shell
