// Keyed-archive reading must give an object or an error for any bytes.

#include "platform/foundation/Log.h"
#include "tests/platform/foundation/ArchiveTestClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (testing_support::registerTestClasses(), true);
    (void)registered;
    platform::LogCapture quiet;
    auto track = platform::unarchiveObject<testing_support::TestTrack>(data, size);
    if (track)
        (void)platform::archiveRootObject(**track);
    return 0;
}
