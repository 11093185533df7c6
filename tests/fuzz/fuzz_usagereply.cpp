// The analytics service's reply is walked block by block; whatever it holds, the walk must stay
// inside the body and end. The parsers here take a length the reply itself chooses.

#include "diagnostics/analytics/UsageSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto claim = [](const uint8_t* block, size_t remaining) -> size_t {
        // The block's third byte says how long it is; the walk must cope with any answer.
        return remaining > 2 ? size_t(block[2]) : remaining + 1;
    };
    UsageSession::ReplyParsers parsers{claim, claim, claim, claim};
    const size_t walked = UsageSession::parseReplyBlocks(data, size, parsers, true, true, true, true);
    if (walked > size)
        __builtin_trap();
    return 0;
}
