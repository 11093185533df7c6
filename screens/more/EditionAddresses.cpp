#include "screens/more/EditionAddresses.h"

#include "platform/foundation/Bundle.h"

#include <array>

namespace edition {

namespace {

std::string setting(const char* key) {
    if (!key)
        return {};
    return platform::Bundle::main().infoString(key);
}

constexpr const char* kPedometerStore = "ZZPedometerStoreAddress";
constexpr const char* kSiblingStore = "ZZSiblingProductStoreAddress";

// The settings of each edition, by mode. Modes 1 and 2 rate one application, the pedometer's full
// edition their rating question names; the rating prompt at start-up opens the same page, so that
// the question and the page agree wherever an edition asks.
struct Edition {
    const char* review;
    const char* otherApplication;
    const char* webSite;
};
constexpr std::array<Edition, 8> kEditions{{
    {"ZZReviewAddressPedometerFree", kSiblingStore, nullptr},
    {"ZZReviewAddressPedometer", kSiblingStore, "ZZWebSitePedometerPageAddress"},
    {"ZZReviewAddressPedometer", kPedometerStore, "ZZWebSitePedometerPageAddress"},
    {"ZZReviewAddressStridebarFree", kPedometerStore, nullptr},
    {"ZZReviewAddressStridebar", kPedometerStore, "ZZWebSiteHomeAddress"},
    {nullptr, kSiblingStore, nullptr},
    {nullptr, kPedometerStore, nullptr},
    {"ZZReviewAddressPartnerEdition", kSiblingStore, nullptr},
}};

const Edition* editionOf(int32_t mode) {
    return mode >= 0 && size_t(mode) < kEditions.size() ? &kEditions[size_t(mode)] : nullptr;
}

} // namespace

std::string reviewAddress(int32_t mode) {
    const Edition* e = editionOf(mode);
    return e ? setting(e->review) : std::string();
}

std::string otherApplicationAddress(int32_t mode) {
    const Edition* e = editionOf(mode);
    return setting(e ? e->otherApplication : kSiblingStore);
}

std::string webSiteAddress(int32_t mode) {
    const Edition* e = editionOf(mode);
    return e ? setting(e->webSite) : std::string();
}

std::string supportMailAddress() {
    return setting("ZZSupportMailAddress");
}

std::string paidSupportMailAddress() {
    return setting("ZZPaidSupportMailAddress");
}

} // namespace edition
