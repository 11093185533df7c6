// Notice files come back from disk after a crash, possibly cut short or damaged: the reader must
// refuse them cleanly, and whatever it accepts must render as notice XML.

#include "diagnostics/crash/CRNotice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Data bytes(data, data + size);
    if (auto notice = CRNotice::noticeWithData(bytes, "fuzz.crashnotice"))
        (void)notice->crashXMLString();
    return 0;
}
