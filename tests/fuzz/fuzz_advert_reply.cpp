// Feeds arbitrary bytes to the advert service's block reader. Whatever it accepts must be safe to
// store: a block id, at most the cap of adverts, each with an id that is a plain folder name, once.

#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/RTAdvertService.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_advert_reply: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    auto block = advertservice::parseAdvertBlock(body, 8);
    if (!block) {
        int code = block.error().code;
        check(code == RTAdvertService::kErrorNoAdverts || code == RTAdvertService::kErrorAdvertId,
              "a failure that is no service error");
        return 0;
    }
    check(!block->blockId.empty(), "a block without an id");
    if (block->entryError)
        check(block->entryError->code == RTAdvertService::kErrorNoAdverts ||
                  block->entryError->code == RTAdvertService::kErrorAdvertId,
              "an advert's failure that is no service error");
    check(block->adverts.size() <= 8, "more adverts than the cap");
    std::set<std::string> ids;
    for (const auto& advert : block->adverts) {
        check(advertservice::isSafeId(advert.id), "an id that is no plain name");
        check(advert.id.find('/') == std::string::npos && advert.id != "." && advert.id != "..",
              "an id with a path");
        check(ids.insert(advert.id).second, "an id twice");
    }
    return 0;
}
