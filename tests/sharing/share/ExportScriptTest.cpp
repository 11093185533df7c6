// The export screen as a person reaches it: the built program runs samples/export.script, which
// taps every row of the screen through its table and drives "Stats for period" through the
// date-range picker's own buttons to a mailed archive.

#include "tests/platform/foundation/OutsideTool.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ZZ_BINARY_DIR "/engine/run/zirezudiz";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

size_t count(const std::string& text, const std::string& fragment) {
    size_t found = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++found;
    return found;
}

TEST(ExportScriptTest, everyRowAndThePeriodPickerAreReachedFromTheScript) {
    const std::string root = makeTemporaryFolder("zz-export");
    ASSERT_FALSE(root.empty());
    const std::string home = root + "/home";
    fs::create_directories(root + "/build/run-export");
    // The script's pictures go below the folder it runs in.
    const auto run = testing_support::runCommand(
        "cd " + quoted(root) + " && " + quoted(kProgram) + " --home " + quoted(home) + " --accel " +
        quoted(ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv") + " --script " +
        quoted(ZZ_SOURCE_DIR "/samples/export.script") + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;

    // The picker shows its texts and both buttons; the table showed every row first.
    for (const char* text : {"Export dates", "Choose date range to export", "Generate", "Cancel",
                             "1. Download Summit (FREE)", "2. Export history", "3. Export body tracker",
                             "4. Start using Summit", "All Stats", "Stats for period", "Body tracker data"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    // Its Generate led to the destination sheet and the mail went with the archive.
    EXPECT_EQ(count(out, "mail sent"), 1u) << out;
    size_t archives = 0;
    for (const auto& entry : fs::directory_iterator(home + "/Library/Outbox")) {
        std::ifstream in(entry.path());
        const std::string message((std::istreambuf_iterator<char>(in)), {});
        archives += message.find(".kztw") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(archives, 1u);
    for (const char* picture :
         {"export-screen", "export-advanced", "export-period", "export-period-destination",
          "export-all-stats", "export-body-data", "export-history"})
        EXPECT_GT(fs::file_size(root + "/build/run-export/" + picture + ".png"), 1000u) << picture;
    fs::remove_all(root);
}

} // namespace
