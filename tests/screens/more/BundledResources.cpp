// The More tab's screens load their interfaces, strings and pages from the bundle: every test
// finds the source tree's resources, whichever test ran first.

#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

class BundledResources : public ::testing::Environment {
public:
    void SetUp() override { platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources"); }
};

[[maybe_unused]] const ::testing::Environment* const g_resources =
    ::testing::AddGlobalTestEnvironment(new BundledResources);

} // namespace
