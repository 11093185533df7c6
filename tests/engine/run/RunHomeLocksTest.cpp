// The folders a run writes into, through the built program: each is locked before the run's first
// write in it (one it makes included), stays the folder it locked, and is never the home's parent;
// an output is kept out of every folder the home reaches, whatever its name.

#include "platform/device/tools/AccelGenerator.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace locks_test {

namespace fs = std::filesystem;

const std::string kDayGenerator = ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen";
constexpr const char* kSettings = "Zirezudiz-Settings.plist";

class RunHomeLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-locks");
        ASSERT_FALSE(m_root.empty());
        m_children.emplace(m_root);
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(writeWalk(m_accel, 7, 60.0));
        // Going to the background saves the settings at once: then the run has written its home.
        m_endless = m_root + "/endless.script";
        std::ofstream(m_endless) << "background\nforeground\nwait 600\n";
        m_failing = m_root + "/failing.script";
        std::ofstream(m_failing) << "wait 5\ntap noSuchButton\n";
    }
    void TearDown() override {
        m_children.reset();
        fs::remove_all(m_root);
    }

    Child start(const std::string& home, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{kProgram, "--home", home, "--accel", m_accel};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return m_children->start(arguments);
    }
    Outcome run(const std::string& home, std::vector<std::string> extra = {}) {
        Child child = start(home, std::move(extra));
        return m_children->finish(child);
    }
    // A run going on in real time until it is stopped, once it has written its settings into its
    // days' folder (the home's own, or the one `documents` names).
    Child startRunning(const std::string& home, const std::string& documents = "") {
        Child child = start(home, {"--real-time", "--script", m_endless});
        const std::string settings = (documents.empty() ? home + "/Documents" : documents) + "/" + kSettings;
        EXPECT_TRUE(whileRunning(child, [&] { return fs::exists(settings); }))
            << m_children->errorSoFar(child);
        return child;
    }
    // Today's day file in `folder`, by its name.
    static std::string dayIn(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".day-archive")
                return entry.path().filename().string();
        return {};
    }

    std::string m_root;
    std::optional<Children> m_children;
    std::string m_accel;
    std::string m_endless;
    std::string m_failing;
};

// A new home's days' folder is made by the run after it opened the home; a second home whose link
// led there before it existed, or the day generator on such a home, is refused while the run goes.
TEST_F(RunHomeLocksTest, aFolderTheRunMakesIsLockedBeforeItsFirstWrite) {
    const std::string owner = m_root + "/owner";
    const std::string documents = owner + "/Documents";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"a run on a home linking to it", {kProgram, "--home", m_root + "/linker", "--accel", m_accel}},
        {"the day generator on a home linking to it",
         {kDayGenerator, "--home", m_root + "/linker", "--days", "3", "--overwrite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(owner);
        fs::remove_all(m_root + "/linker");
        fs::create_directories(m_root + "/linker");
        fs::create_directory_symlink("../owner/Documents", m_root + "/linker/Documents");
        Child running = startRunning(owner);
        {
            // Its own later saves cannot come between the two looks at its days.
            const Held held(running);
            const auto days = homeContents(documents);
            const Outcome second = m_children->run(c.arguments);
            EXPECT_EQ(second.status, 1) << second.err;
            EXPECT_NE(second.err.find("the folder " + fs::canonical(documents).string()), std::string::npos)
                << second.err;
            EXPECT_NE(second.err.find("is in use by another run"), std::string::npos) << second.err;
            EXPECT_EQ(homeContents(documents), days);
        }
        running.signal(SIGTERM);
        EXPECT_EQ(m_children->finish(running).status, 0);
    }
}

// The folder an export is written in is made in the home's tmp while the run goes, and written by
// the zip writer, which passes no write check: it is locked as it is made, so that a home whose
// days' folder leads there is refused while the export waits to be mailed, and the export's removal
// cannot take that home's days with it.
TEST_F(RunHomeLocksTest, anExportsFolderIsLockedAsItIsMade) {
    const std::string owner = m_root + "/owner";
    const Outcome days = m_children->run({kDayGenerator, "--home", owner, "--days", "3"});
    ASSERT_EQ(days.status, 0) << days.err;
    const std::string exporting = m_root + "/export.script";
    std::ofstream(exporting) << "tab More\nwait 1\ncell moreTable 0 0\nwait 1\nscroll exportTable 200\n"
                                "cell exportTable 2 1\nwait 1\nbar right\nwait 1\nsheet 0\nwait 600\n";
    Child running = start(owner, {"--real-time", "--script", exporting});
    std::string folder;
    ASSERT_TRUE(whileRunning(running, [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(owner + "/tmp", error))
            if (entry.is_regular_file(error) && entry.path().extension() == ".kztw")
                folder = entry.path().parent_path().string();
        return !folder.empty();
    })) << m_children->errorSoFar(running);
    const std::string linker = m_root + "/linker";
    fs::create_directories(linker);
    fs::create_directory_symlink(folder, linker + "/Documents");
    {
        const Held held(running);
        const auto exported = homeContents(folder);
        const Outcome second = run(linker);
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find("the folder " + folder + ", which " + linker +
                                  "/Documents links to, is in use by another run"),
                  std::string::npos)
            << second.err;
        EXPECT_EQ(homeContents(folder), exported);
    }
    running.signal(SIGTERM);
    EXPECT_EQ(m_children->finish(running).status, 0);
}

// A home removed while its run goes on and made again by another run is that run's: the first
// writes nothing more there by path, and fails naming its home.
TEST_F(RunHomeLocksTest, aHomeRemovedAndMadeAgainIsNotWrittenByPath) {
    const std::string home = m_root + "/h";
    Child running = startRunning(home);
    // Gone from its name at once, as a removal leaves it, while the run may still be writing in it.
    fs::rename(home, m_root + "/removed");
    const Outcome second = run(home);
    ASSERT_EQ(second.status, 0) << second.err;
    const auto stored = homeContents(home);
    running.signal(SIGTERM);
    const Outcome first = m_children->finish(running);
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.err.find("the home folder " + home +
                             " is no longer the folder this run opened and locked (it was removed or "
                             "replaced while the run went on)"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("nothing was put back"), std::string::npos) << first.err;
    EXPECT_EQ(homeContents(home), stored);
    // Said once as it happens, and once more as the run's error; the files it kept the run from
    // writing add nothing, nor does the removal of a file the run never wrote.
    size_t said = 0;
    for (size_t at = 0;
         (at = first.err.find("is no longer the folder this run opened", at)) != std::string::npos; ++at)
        ++said;
    EXPECT_EQ(said, 2u) << first.err;
    EXPECT_EQ(first.err.find("Could not remove"), std::string::npos) << first.err;
}

// A written folder that leads to the home or to a folder holding it cannot be kept apart from the
// home: the run is refused before it writes, and the day and settings found there stay, whether
// the run would have failed, or written an output or its log through that folder.
TEST_F(RunHomeLocksTest, aWrittenFolderLeadingToTheHomeOrAboveIsRefused) {
    struct Case {
        const char* name;
        const char* folder;
        const char* target;
        std::vector<std::string> extra;
        std::string refusal;
    };
    const std::string work = m_root + "/w";
    const std::string home = work + "/h";
    const std::string heldBy = "the home folder or a folder that holds it";
    const std::string otherName = "under another name";
    const Case cases[] = {
        {"a failing run, Documents -> ..", "Documents", "..", {"--script", m_failing}, heldBy},
        {"a failing run, Documents -> .", "Documents", ".", {"--script", m_failing}, heldBy},
        {"a failing run, Library -> ..", "Library", "..", {"--script", m_failing}, heldBy},
        {"the speaker over the day", "Documents", "..", {"--speaker", "DAY"}, otherName},
        {"the log over the day", "Documents", "..", {"--log", "DAY"}, otherName},
        {"a screenshot beside the day",
         "Documents",
         "..",
         {"--screenshot", home + "/Documents/shot.png"},
         otherName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(home);
        const Outcome first = run(home);
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string day = dayIn(home + "/Documents");
        ASSERT_FALSE(day.empty());
        // The folder's files go where the link will lead, and the link takes its place.
        const fs::path target = fs::weakly_canonical(fs::path(home) / c.target);
        for (const auto& entry : fs::directory_iterator(home + "/" + c.folder))
            fs::rename(entry.path(), target / entry.path().filename());
        fs::remove(home + "/" + c.folder);
        fs::create_directory_symlink(c.target, home + "/" + c.folder);
        std::vector<std::string> extra = c.extra;
        for (std::string& word : extra)
            if (word == "DAY")
                word = home + "/Documents/" + day;
        const auto before = homeContents(work);
        const Outcome outcome = run(home, extra);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.refusal), std::string::npos) << outcome.err;
        EXPECT_EQ(homeContents(work), before);
    }
}

// A bind mount shows the home's folder under another path with no link to tell it: an output or
// the log named through it is refused all the same, and the stored day stays.
TEST_F(RunHomeLocksTest, anOutputThroughAMountOfTheHomeIsRefused) {
    const std::string home = m_root + "/h";
    const std::string mounted = m_root + "/m";
    ASSERT_EQ(run(home).status, 0);
    const std::string day = dayIn(home + "/Documents");
    ASSERT_FALSE(day.empty());
    fs::create_directories(mounted);
    const BindMount mount(home, mounted);
    if (!mount.made())
        GTEST_SKIP() << "mounting takes the superuser";
    struct Case {
        const char* option;
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {"--speaker", mounted + "/Documents/" + day, home + "/Documents"},
        {"--log", mounted + "/Documents/" + day, home + "/Documents"},
        {"--screenshot", mounted + "/Documents/shot.png", home + "/Documents"},
        {"--screenshot", mounted + "/shot.png", home},
    };
    const auto before = homeContents(home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + (" " + c.path));
        const Outcome outcome = run(home, {c.option, c.path});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.path + " is in "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("which is the home's folder " + c.folder + " under another name"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(homeContents(home), before);
    }
}

} // namespace locks_test
