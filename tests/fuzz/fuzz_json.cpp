// Feeds arbitrary bytes to the JSON parser. Whatever parses must write and parse back to the same
// value, compact and indented; whatever fails must explain itself with its last error.

#include "sharing/json/JXJsonParser.h"
#include "sharing/json/JXJsonWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_json: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    JXJsonParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value) {
        check(!parser.errorTrace().empty(), "failure without a trace");
        check(value.error() == parser.errorTrace().back(), "result is not the outermost error");
        return 0;
    }
    check(parser.errorTrace().empty(), "success with a trace");
    for (bool humanReadable : {false, true}) {
        JXJsonWriter writer;
        writer.humanReadable = humanReadable;
        auto written = writer.stringWithFragment(*value);
        check(written.ok(), "parsed value does not write");
        JXJsonParser again;
        auto back = again.fragmentWithString(*written);
        check(back.ok(), "written text does not parse");
        check(*back == *value, "round trip changed the value");
    }
    return 0;
}
