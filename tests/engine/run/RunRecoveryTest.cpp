// What the next start does with the journal a killed run left: it undoes it only where the
// folders the run opened are the same folders, and refuses, touching nothing, a journal that is not
// this home's, that names paths outside those folders, or that is damaged.

#include "engine/run/RunHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace recovery_test {

namespace fs = std::filesystem;

class RunRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-recovery");
        ASSERT_FALSE(m_root.empty());
        m_home = m_root + "/h";
        m_snapshot = m_home + "/" + RunHome::kSnapshotFolder;
        fs::create_directories(m_root + "/outside/folder");
        std::ofstream(m_root + "/outside/precious.txt") << "another program's file";
        std::ofstream(m_root + "/outside/victim.tmp-ab12CD") << "another program's file";
    }
    void TearDown() override {
        (void)platform::closeJournal();
        fs::remove_all(m_root);
    }

    // A home with a stored day, then a run on it killed after `change`: its snapshot and journal
    // stay as it left them.
    void killedRun(const std::function<void()>& change) {
        fs::remove_all(m_home);
        fs::create_directories(m_home + "/Documents");
        std::ofstream(m_home + "/Documents/day") << "the stored day";
        {
            auto held = RunHome::open(m_home);
            ASSERT_TRUE(held.ok()) << held.error().message;
            ASSERT_TRUE(held->takeSnapshot().ok());
            change();
            // The home goes with no rollback, as a killed run's does.
            (void)platform::closeJournal();
        }
        ASSERT_TRUE(fs::exists(m_snapshot + "/journal"));
    }
    void append(const std::string& file, const std::string& text) {
        std::ofstream(m_snapshot + "/" + file, std::ios::app | std::ios::binary) << text;
    }
    // An entry of the list of kept files: eight fields, each ending in NUL.
    static std::string listed(const std::vector<std::string>& fields) {
        std::string text;
        for (const std::string& field : fields)
            text += field + '\0';
        return text;
    }

    std::string m_root;
    std::string m_home;
    std::string m_snapshot;
};

TEST_F(RunRecoveryTest, aJournalThatIsNotThisHomesIsRefusedAndNothingIsTouched) {
    const std::string outside = m_root + "/outside";
    struct stat day {};
    struct Case {
        const char* name;
        std::function<void()> leave; // after the killed run
        std::string why;
        std::string home = {}; // where the next run starts; the home when empty
    };
    const std::string copy = m_root + "/copy";
    const Case cases[] = {
        {"a copy of the home", [&] { fs::copy(m_home, copy, fs::copy_options::recursive); },
         "was written for the folder " + fs::canonical(m_root).string() + "/h, which is not this home", copy},
        {"a journal naming paths outside the home",
         [&] {
             append("journal", "N " + outside + "/precious.txt\nT " + outside + "/victim.tmp-ab12CD\nD " +
                                   outside + "/folder\n");
         },
         "names " + outside + "/precious.txt, outside the folders the run opened"},
        {"a journal climbing out of the home",
         [&] { append("journal", "N " + m_home + "/../outside/precious.txt\n"); },
         "names " + m_home + "/../outside/precious.txt, outside the folders the run opened"},
        {"a list of kept files naming a path outside the home",
         [&] {
             ASSERT_EQ(::stat((m_snapshot + "/home/Documents/day").c_str(), &day), 0);
             append("kept", listed({"linked", std::to_string(day.st_dev), std::to_string(day.st_ino), "14",
                                    "0", "0", "Documents/day", outside + "/precious.txt"}));
             append("journal", "N " + outside + "/precious.txt\n");
         },
         "has a list of kept files that names " + outside +
             "/precious.txt, outside the folders the run opened"},
        {"a list of kept files climbing out of the copy",
         [&] {
             append("kept",
                    listed({"linked", "1", "2", "3", "0", "0", "../../outside/precious.txt", m_home + "/x"}));
         },
         "or the list of kept files beside it is damaged"},
        {"a list of kept files with a field that is not a number",
         [&] {
             append("kept",
                    listed({"linked", "x", "y", "z", "a", "b", "Documents/x", m_home + "/Documents/x"}));
         },
         "or the list of kept files beside it is damaged"},
        {"a list of kept files cut short",
         [&] {
             append("kept", listed({"linked", "1", "2"}));
         },
         "or the list of kept files beside it is damaged"},
        {"a journal with a line that is no record",
         [&] { append("journal", "W 12 not a number\nN " + m_home + "/Documents/day\n"); },
         "or the list of kept files beside it is damaged"},
        {"a journal of an earlier version",
         [&] {
             ASSERT_EQ(::stat((m_snapshot + "/home/Documents/day").c_str(), &day), 0);
             std::ofstream(m_snapshot + "/kept", std::ios::trunc | std::ios::binary)
                 << listed({"folder", "0", "0", "0", "0", "0", "Documents", m_home + "/Documents"})
                 << listed({"linked", std::to_string(day.st_dev), std::to_string(day.st_ino), "14", "0", "0",
                            "Documents/day", m_home + "/Documents/day"});
         },
         "was left by an earlier version of the program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(copy);
        killedRun([&] {
            ASSERT_TRUE(platform::writeFileAtomically(m_home + "/Documents/day", std::string_view("killed")));
        });
        c.leave();
        const auto before = homeContents(m_root);
        const std::string home = c.home.empty() ? m_home : c.home;
        auto opened = RunHome::open(home);
        ASSERT_FALSE(opened.ok());
        const std::string& message = opened.error().message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_NE(
            message.find("the home folder " + home +
                         " holds the journal of a run that did not finish, and it cannot be undone here: "
                         "the journal " +
                         home + "/" + RunHome::kSnapshotFolder + "/journal "),
            std::string::npos)
            << message;
        EXPECT_NE(message.find("; nothing in it was undone."), std::string::npos) << message;
        EXPECT_NE(message.find("; this run does not start"), std::string::npos) << message;
        EXPECT_NE(message.find("then remove " + home + "/" + RunHome::kSnapshotFolder), std::string::npos)
            << message;
        EXPECT_EQ(homeContents(m_root), before);
    }
    // The home the copy was taken from is still undone by its own next run.
    fs::remove_all(copy);
    killedRun([&] {
        ASSERT_TRUE(platform::writeFileAtomically(m_home + "/Documents/day", std::string_view("killed")));
    });
    fs::copy(m_home, copy, fs::copy_options::recursive);
    ASSERT_FALSE(RunHome::open(copy).ok());
    ASSERT_TRUE(RunHome::open(m_home).ok());
    EXPECT_EQ(wholeFile(m_home + "/Documents/day"), "the stored day");
    EXPECT_EQ(wholeFile(copy + "/Documents/day"), "killed");
}

// A journal may name a temporary beside an output outside the home (a killed run's, or a forged
// one's): the next start removes nothing outside the folders the run opened, it names each one.
TEST_F(RunRecoveryTest, aTemporaryNamedOutsideTheHomeStaysAndIsNamed) {
    const std::string outside = m_root + "/outside";
    killedRun([&] {
        ASSERT_TRUE(platform::writeFileAtomically(m_home + "/Documents/day", std::string_view("killed")));
    });
    append("journal", "T " + outside + "/victim.tmp-ab12CD\nT " + outside + "/precious.txt\n");
    platform::LogCapture capture;
    auto opened = RunHome::open(m_home);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(wholeFile(m_home + "/Documents/day"), "the stored day");
    const auto warnings = capture.warnings();
    for (const char* name : {"victim.tmp-ab12CD", "precious.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = outside + "/" + name;
        EXPECT_EQ(wholeFile(path), "another program's file");
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& line) {
                                    return line.find(path + ", which it named as its temporary file") !=
                                           std::string::npos;
                                }),
                  1);
    }
    // The home is as before, but what stays outside it is the user's to look at.
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "A run that did not finish was undone, except for what is named above");
}

// The undo names each file by what the killed run had done to it: one it made is removed (a mail
// it put into the outbox, with how to send it again), one it removed comes back, one it changed
// is put back as it was.
TEST_F(RunRecoveryTest, theUndoNamesWhatTheKilledRunHadDoneToEachFile) {
    const std::string day = m_home + "/Documents/day";
    const std::string made = m_home + "/Documents/made";
    const std::string mail = m_home + "/Library/Outbox/1797242404-E13D5316.eml";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string said;
    };
    const Case cases[] = {
        {"a file it made",
         [&] { ASSERT_TRUE(platform::writeFileAtomically(made, std::string_view("made"))); },
         "A run that did not finish made " + made + "; removed"},
        {"a mail it put into the outbox",
         [&] {
             ASSERT_TRUE(platform::FileManager::createDirectory(m_home + "/Library/Outbox"));
             ASSERT_TRUE(platform::writeFileAtomically(mail, std::string_view("mail")));
         },
         "A run that did not finish was undone: it had put a mail into the outbox (" + mail +
             ", removed); run the same command again to send it"},
        {"a file it removed", [&] { ASSERT_TRUE(platform::removeWrittenFile(day)); },
         "A run that did not finish removed " + day + "; put back"},
        {"a file it changed",
         [&] { ASSERT_TRUE(platform::writeFileAtomically(day, std::string_view("killed"))); },
         "A run that did not finish changed " + day + "; put back as it was"},
        {"a day whose laps it edited, its steps the same",
         [&] { ASSERT_TRUE(platform::writeFileAtomically(day, std::string_view("edited"))); },
         "A run that did not finish was undone: it had edited the day 2027-04-05 (" + day +
             ", put back as it was, 1200 steps); run the same command again to store the edits"},
    };
    // The stored day and its edited version read as one day of 1200 steps; nothing else as a day.
    const auto readDay = [](const std::string& path) -> std::optional<RunHome::StoredDay> {
        const std::string text = wholeFile(path);
        if (text == "the stored day" || text == "edited")
            return RunHome::StoredDay{"2027-04-05", 1200};
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        killedRun(c.change);
        platform::LogCapture capture;
        auto opened = RunHome::open(m_home, readDay);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        EXPECT_EQ(
            capture.warnings(),
            (std::vector<std::string>{c.said, "A run that did not finish was undone: the home is as it was "
                                              "before it"}));
        EXPECT_EQ(wholeFile(day), "the stored day");
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(fs::exists(m_home + "/Library"));
    }
}

// The usage agent's records stay as the killed run left them, for the next start to queue its
// session: in a home whose folders were there before, nothing else names them, so the undo names
// each one the run made, changed or removed, and does not say the home is as it was.
TEST_F(RunRecoveryTest, theUndoNamesTheUsageRecordsItKeepsAsTheKilledRunLeftThem) {
    const std::string caches = m_home + "/Library/Caches";
    const std::string queue = caches + "/.usageStored12_79.archive";
    const std::string crashed = caches + "/.usageCurrent12_79.archive";
    const std::string stamp = caches + "/.initialTimestamp12.archive";
    const std::string day = m_home + "/Documents/day";
    // Before the run: a stored day, a queue, and the archive of a session a crash cut short.
    fs::create_directories(caches);
    fs::create_directories(m_home + "/Documents");
    std::ofstream(day) << "the stored day";
    std::ofstream(queue) << "one session";
    std::ofstream(crashed) << "the crashed session";
    // The run queues the crashed session, makes the first-use stamp, changes the day, and is killed.
    {
        auto held = RunHome::open(m_home);
        ASSERT_TRUE(held.ok()) << held.error().message;
        ASSERT_TRUE(held->takeSnapshot().ok());
        ASSERT_TRUE(platform::writeFileAtomically(queue, std::string_view("two sessions")));
        ASSERT_TRUE(platform::FileManager::removeItem(crashed));
        ASSERT_TRUE(platform::writeFileAtomically(stamp, std::string_view("first use")));
        ASSERT_TRUE(platform::writeFileAtomically(day, std::string_view("killed")));
        (void)platform::closeJournal();
    }
    platform::LogCapture capture;
    auto opened = RunHome::open(m_home);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(
        capture.warnings(),
        (std::vector<std::string>{
            "A run that did not finish changed " + day + "; put back as it was",
            "A run that did not finish: the usage records of its session stay as it left them, to be sent "
            "at the next start: " +
                queue + " (changed); " + crashed + " (removed); " + stamp + " (made)",
            "A run that did not finish was undone, except for what is named above"}));
    EXPECT_EQ(wholeFile(day), "the stored day");
    EXPECT_EQ(wholeFile(queue), "two sessions");
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_EQ(wholeFile(stamp), "first use");
}

// A rollback that cannot record the removal of a file the run made (the disk is full) leaves the
// file, and the folder the run made for it: both are named as the run's, not as another
// program's, and the next run removes them.
TEST_F(RunRecoveryTest, aFileTheRollbackCouldNotRemoveIsNamedAndTheNextRunRemovesIt) {
    fs::create_directories(m_home + "/Documents");
    std::ofstream(m_home + "/Documents/day") << "the stored day";
    // With its lock file, which stays.
    ASSERT_TRUE(RunHome::open(m_home).ok());
    const auto before = homeContents(m_home);
    const std::string outbox = m_home + "/Library/Outbox";
    const std::string mail = outbox + "/1797242404-E13D5316.eml";
    {
        auto held = RunHome::open(m_home);
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(held->takeSnapshot().ok());
        ASSERT_TRUE(platform::FileManager::createDirectory(outbox));
        ASSERT_TRUE(platform::writeFileAtomically(mail, std::string_view("mail")));
        (void)platform::closeJournal();
        // No record can be added to the journal any more: the rollback's records fail as on a full
        // disk (a limit on the size of the files written, with its signal ignored).
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit full{static_cast<rlim_t>(fs::file_size(m_snapshot + "/journal")), limit.rlim_max};
        const auto signal = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        platform::LogCapture rollingBack;
        auto undone = held->rollBack();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, signal);
        ASSERT_FALSE(undone.ok());
        // Said once, in the run's error.
        EXPECT_EQ(rollingBack.warnings(), std::vector<std::string>{});
        const std::string& message = undone.error().message;
        EXPECT_NE(message.find("the folders " + outbox + " and " + m_home + "/Library that the run made " +
                               "stay, as they hold " + mail +
                               ", which could not be removed; the next run removes them all"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find("another program"), std::string::npos) << message;
    }
    ASSERT_TRUE(fs::exists(mail));
    platform::LogCapture capture;
    auto next = RunHome::open(m_home);
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(capture.warnings().back(),
              "A run that did not finish was undone: the home is as it was before it");
    EXPECT_EQ(homeContents(m_home), before);
}

// A home moved after its run was killed is the same folder: it is undone where it is now.
TEST_F(RunRecoveryTest, aMovedHomeIsUndoneWhereItIsNow) {
    killedRun([&] {
        ASSERT_TRUE(platform::writeFileAtomically(m_home + "/Documents/day", std::string_view("killed")));
        ASSERT_TRUE(platform::writeFileAtomically(m_home + "/Documents/new", std::string_view("killed")));
    });
    const std::string moved = m_root + "/moved";
    fs::rename(m_home, moved);
    fs::create_directories(m_home + "/Documents");
    std::ofstream(m_home + "/Documents/day") << "a new home's day";
    auto opened = RunHome::open(moved);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(wholeFile(moved + "/Documents/day"), "the stored day");
    EXPECT_FALSE(fs::exists(moved + "/Documents/new"));
    EXPECT_FALSE(fs::exists(moved + "/" + RunHome::kSnapshotFolder));
    EXPECT_EQ(wholeFile(m_home + "/Documents/day"), "a new home's day");
}

// Each conflict keeps its earlier version under a name of its own: a second never replaces the first.
TEST_F(RunRecoveryTest, aSecondConflictKeepsTheFirstEarlierVersion) {
    fs::create_directories(m_home + "/Documents");
    const std::string day = m_home + "/Documents/day";
    std::ofstream(day) << "the stored day";
    const std::string earlier = m_home + "/" + RunHome::kEarlierFolder + "/Documents/day";
    for (const std::string& kept : {earlier, earlier + ".2"}) {
        SCOPED_TRACE(kept);
        auto held = RunHome::open(m_home);
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(held->takeSnapshot().ok());
        ASSERT_TRUE(platform::writeFileAtomically(day, std::string_view("the failed run's")));
        const std::string theirs = "another program's, before " + kept;
        std::ofstream(day + ".new") << theirs;
        fs::rename(day + ".new", day);
        auto undone = held->rollBack();
        ASSERT_FALSE(undone.ok());
        EXPECT_NE(undone.error().message.find("its earlier version is kept as " + kept), std::string::npos)
            << undone.error().message;
        EXPECT_EQ(wholeFile(day), theirs);
    }
    EXPECT_EQ(wholeFile(earlier), "the stored day");
    EXPECT_EQ(wholeFile(earlier + ".2"), "another program's, before " + earlier);
}

// A folder of the user's that bears the snapshot's name is never removed whole, whatever it holds.
TEST_F(RunRecoveryTest, aFolderOfTheUsersNamedAsTheSnapshotStays) {
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "with a journal" : "with only the mark");
        fs::remove_all(m_home);
        fs::create_directories(m_snapshot);
        std::ofstream(m_snapshot + "/left-by-a-run");
        std::ofstream(m_snapshot + "/mine.txt") << "the user's";
        if (journal)
            std::ofstream(m_snapshot + "/journal");
        const auto before = homeContents(m_root);
        auto opened = RunHome::open(m_home);
        ASSERT_FALSE(opened.ok());
        EXPECT_NE(opened.error().message.find("which no run made"), std::string::npos)
            << opened.error().message;
        EXPECT_EQ(homeContents(m_root), before);
    }
}

// The stale temporaries a run removes go through its journal: a failed run puts them back.
TEST_F(RunRecoveryTest, aFailedRunPutsBackTheStaleTemporariesItRemoved) {
    fs::create_directories(m_home + "/Documents");
    std::ofstream(m_home + "/Documents/draft.tmp-ab12CD") << "a temporary a killed run left";
    const auto before = homeContents(m_home);
    auto held = RunHome::open(m_home);
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(held->takeSnapshot().ok());
    platform::LogCapture capture;
    EXPECT_EQ(held->removeStaleTemporaries(), 1u);
    EXPECT_FALSE(fs::exists(m_home + "/Documents/draft.tmp-ab12CD"));
    // The user is told, with or without --verbose.
    EXPECT_EQ(capture.warnings(),
              std::vector<std::string>{"Removed " + m_home +
                                       "/Documents/draft.tmp-ab12CD, left by a run that did not finish"});
    EXPECT_TRUE(held->rollBack().ok());
    auto after = homeContents(m_home);
    EXPECT_EQ(after, before);
}

// A killed first run on a new home is undone down to the folders it made and its lock file; the
// next start takes them as its own, so that when it fails too there is no home where there was
// none (and an empty folder of the user's stays, without the lock file). A start that goes through
// keeps the home it stored in.
TEST_F(RunRecoveryTest, aKilledNewHomesFoldersGoWithTheNextRunThatFails) {
    const std::string above = m_root + "/new";
    const std::string home = above + "/h";
    const struct {
        const char* name;
        bool usersFolder; // the home was an empty folder before the killed run
        bool nextFails;
    } cases[] = {{"a new home, the next run failing", false, true},
                 {"an empty folder of the user's, the next run failing", true, true},
                 {"a new home, the next run going through", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(above);
        if (c.usersFolder)
            fs::create_directories(home);
        const auto before = homeContents(m_root);
        {
            auto held = RunHome::open(home);
            ASSERT_TRUE(held.ok()) << held.error().message;
            ASSERT_TRUE(held->takeSnapshot().ok());
            ASSERT_TRUE(platform::FileManager::createDirectory(home + "/Documents"));
            ASSERT_TRUE(platform::writeFileAtomically(home + "/Documents/day", std::string_view("killed")));
            (void)platform::closeJournal();
        }
        platform::LogCapture capture;
        auto next = RunHome::open(home);
        ASSERT_TRUE(next.ok()) << next.error().message;
        ASSERT_FALSE(capture.warnings().empty());
        EXPECT_EQ(capture.warnings().back(),
                  "A run that did not finish was undone: the home is as it was before it");
        ASSERT_TRUE(next->takeSnapshot().ok());
        ASSERT_TRUE(platform::writeFileAtomically(home + "/settings", std::string_view("stored")));
        if (c.nextFails) {
            EXPECT_TRUE(next->rollBack().ok());
            EXPECT_EQ(homeContents(m_root), before);
        } else {
            EXPECT_TRUE(next->dropSnapshot().ok());
            EXPECT_EQ(wholeFile(home + "/settings"), "stored");
        }
    }
}

} // namespace recovery_test
