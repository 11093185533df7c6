// A failed or killed run's undo, through the built program: the journal on disk is rolled back by
// the run itself or by the next one, and only what is still the run's own goes back.

#include "engine/run/RunHome.h"
#include "model/Day.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/FileJournal.h"
#include "sharing/zip/ZPFileArchive.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace journal_test {

namespace fs = std::filesystem;

class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-journal");
        ASSERT_FALSE(m_root.empty());
        m_children.emplace(m_root);
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(writeWalk(m_accel, 11, 60.0));
        m_late = m_root + "/late.script";
        std::ofstream(m_late) << "wait 70\ntap noSuchButton\n";
        m_early = m_root + "/early.script";
        std::ofstream(m_early) << "tap noSuchButton\n";
    }
    void TearDown() override {
        m_children.reset();
        fs::remove_all(m_root);
    }

    // Starts the program; `killAt` names the journal record it kills itself after.
    Child start(const std::vector<std::string>& arguments, const std::string& killAt = "") {
        std::vector<std::string> all{kProgram};
        all.insert(all.end(), arguments.begin(), arguments.end());
        if (killAt.empty())
            return m_children->start(all);
        return m_children->start(all, {{"ZIREZUDIZ_TEST_KILL_AT", killAt}});
    }
    Outcome finish(Child& child) { return m_children->finish(child); }
    // A program run with a limit on the size of the files it writes, in place of a full disk;
    // standard error goes to `err`. The exit status.
    static int runLimited(std::vector<std::string> arguments, rlim_t largest, const std::string& err) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{largest, largest};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            execute(std::move(arguments));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    Outcome run(const std::string& home, std::vector<std::string> extra = {},
                const std::string& killAt = "") {
        std::vector<std::string> arguments{"--home", home, "--accel", m_accel};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Child child = start(arguments, killAt);
        return finish(child);
    }

    std::string m_root;
    std::optional<Children> m_children;
    std::string m_accel;
    std::string m_late;
    std::string m_early;
};

// A run killed at any moment, its own rollback included, is undone by the next run before it reads
// anything: the home is the one before the killed run, and then the next run's work is added.
TEST_F(RunJournalTest, aKilledRunIsUndoneByTheNextRun) {
    const std::string home = m_root + "/h";
    const std::string kept = m_root + "/kept";
    // The two runs whose steps add up store one date, whatever the hour.
    const std::string pinned = m_root + "/pinned.script";
    std::ofstream(pinned) << kPinnedClock;
    const Outcome first = run(home, {"--script", pinned});
    ASSERT_EQ(first.status, 0) << first.err;
    const long steps = reportedSteps(first.out);
    ASSERT_GT(steps, 0) << first.out;
    fs::copy(home, kept, fs::copy_options::recursive);
    const auto earlier = homeContentsButUsageRecords(home);
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::string killAt;
    };
    const Case cases[] = {
        {"at its first write", {}, "W1"},
        // The speaker's file is written beside its name: a killed run leaves its temporary.
        {"half-way through its writes", {"--speaker", m_root + "/speaker.wav"}, "W4"},
        {"after its day was stored, in its first put-back", {"--script", m_late}, "R1"},
        {"in the middle of its rollback", {"--script", m_late}, "R3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::copy(kept, home, fs::copy_options::recursive);
        const Outcome killed = run(home, c.extra, c.killAt);
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        // A run that fails before it counts anything shows what the recovery left: the earlier home.
        const Outcome failed = run(home, {"--script", m_early});
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_NE(failed.err.find("A run that did not finish was undone"), std::string::npos) << failed.err;
        EXPECT_EQ(homeContentsButUsageRecords(home), earlier);
        // The speaker's temporary lies outside the home: it is named, and left to the user, who
        // removes it here.
        std::vector<fs::path> temporaries;
        for (const auto& entry : fs::directory_iterator(m_root))
            if (entry.path().filename().string().rfind("speaker.wav", 0) == 0)
                temporaries.push_back(entry.path());
        const bool speaker = std::find(c.extra.begin(), c.extra.end(), "--speaker") != c.extra.end();
        EXPECT_EQ(temporaries.size(), speaker ? 1u : 0u);
        for (const fs::path& temporary : temporaries) {
            EXPECT_NE(failed.err.find("A run that did not finish left " + fs::canonical(temporary).string() +
                                      ", which it named as its temporary file"),
                      std::string::npos)
                << failed.err;
            fs::remove(temporary);
        }
        const Outcome next = run(home, {"--script", pinned});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(reportedSteps(next.out), 2 * steps) << next.out;
    }
}

// A killed run whose undo cannot be finished (a folder made immutable meanwhile) refuses the next
// run, naming each step that failed and the copy of the home it keeps, until it can be finished.
TEST_F(RunJournalTest, anUndoThatCannotBeFinishedRefusesTheNextRunAndKeepsTheCopy) {
    const std::string home = m_root + "/h";
    ASSERT_EQ(run(home).status, 0);
    const auto earlier = homeContentsButUsageRecords(home);
    ASSERT_EQ(run(home, {}, "W4").status, 128 + SIGKILL);
    if (!setImmutable(home + "/Documents", true))
        GTEST_SKIP() << "no immutable folders here";
    const Outcome refused = run(home);
    setImmutable(home + "/Documents", false);
    EXPECT_EQ(refused.status, 1) << refused.err;
    for (const std::string& part :
         {std::string("a run that did not finish left the home changed, and it could "
                      "not be put back ("),
          "cannot put back " + home + "/Documents/"})
        EXPECT_NE(refused.err.find(part), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("the copy of the home is kept in " + home +
                               "/.zirezudiz-snapshot; this run does "
                               "not start"),
              std::string::npos)
        << refused.err;
    const Outcome failed = run(home, {"--script", m_early});
    EXPECT_NE(failed.err.find("A run that did not finish was undone"), std::string::npos) << failed.err;
    EXPECT_EQ(homeContentsButUsageRecords(home), earlier);
}

// What another program writes while a run goes on stays when the run is undone: in the home, in a
// folder the run made, and a file it replaced after the run wrote it (named). The run is killed
// once the other program is done, so that it writes nothing after it, and the next run undoes it.
TEST_F(RunJournalTest, anotherProgramsFilesStayAndAreNamed) {
    const std::string work = m_root + "/work";
    fs::create_directories(work);
    std::ofstream(work + "/notes.txt") << "the user's notes";
    // The run makes Documents and Library in a folder that holds the user's notes, and saves its
    // settings there as it goes to the background.
    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "background\nforeground\nwait 600\n";
    Child child = start({"--home", work, "--accel", m_accel, "--real-time", "--script", endless});
    const std::string settings = work + "/Documents/Zirezudiz-Settings.plist";
    ASSERT_TRUE(whileRunning(child, [&] { return fs::exists(settings) && fs::exists(work + "/Library"); }));
    {
        // Held from here to its end: it cannot save again over the other program's work.
        const Held held(child);
        std::ofstream(work + "/Documents/other.txt") << "another program's file";
        std::ofstream(work + "/other.log") << "another program's log";
        std::ofstream(settings + ".new") << "another program's settings";
        fs::rename(settings + ".new", settings);
        child.signal(SIGKILL);
    }
    ASSERT_EQ(finish(child).status, 128 + SIGKILL);
    const Outcome outcome = run(work, {"--script", m_early});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(wholeFile(work + "/notes.txt"), "the user's notes");
    EXPECT_EQ(wholeFile(work + "/Documents/other.txt"), "another program's file");
    EXPECT_EQ(wholeFile(work + "/other.log"), "another program's log");
    EXPECT_EQ(wholeFile(settings), "another program's settings");
    EXPECT_NE(outcome.err.find(settings + " was changed by another program after the run wrote it"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("the run made the folder " + work +
                               "/Documents; it holds files another program "
                               "put there"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(work + "/.zirezudiz-snapshot"));
}

// A run that crashed leaves the notice of its crash, written as it died outside the journal and kept
// to be sent at the next start: the next start keeps it and says whose it is. A file another
// program put in that folder is still named as such.
TEST_F(RunJournalTest, aCrashedRunsNoticeStaysAndIsNamedAsTheRunsOwn) {
    struct Case {
        const char* name;
        int signal;
        const char* otherProgramsFile; // put into the notices' folder before the signal
        const char* said;
        const char* saidOfLibrary; // which also holds the usage records of the run's session
        const char* notSaid;
    };
    const Case kCases[] = {
        {"a crash", SIGSEGV, nullptr,
         "it holds the notice of the run's crash, kept to be sent at the next start, so it stays",
         "it holds the notice of the run's crash and the usage records of its session, kept to be sent at "
         "the next start, so it stays",
         "another program"},
        {"a kill after another program's file", SIGKILL, "notes.txt",
         "it holds files another program put there, so it stays",
         "it holds files another program put there, so it stays", "the run's crash"},
    };
    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "background\nforeground\nwait 600\n";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string home = m_root + "/home-" + std::to_string(c.signal);
        const std::string notices = home + "/Library/Crash Notices";
        Child child = start({"--home", home, "--accel", m_accel, "--real-time", "--script", endless});
        ASSERT_TRUE(whileRunning(child, [&] {
            return fs::exists(home + "/Documents/Zirezudiz-Settings.plist") && fs::exists(notices);
        }));
        {
            const Held still(child);
            if (c.otherProgramsFile)
                std::ofstream(notices + "/" + c.otherProgramsFile) << "another program's";
            child.signal(c.signal);
        }
        ASSERT_EQ(finish(child).status, 128 + c.signal);
        // What the folder holds, a notice under any name.
        const auto held = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(notices))
                names.push_back(entry.path().extension() == ".crashnotice"
                                    ? "a notice"
                                    : entry.path().filename().string());
            return names;
        };
        const std::vector<std::string> left = held();
        EXPECT_EQ(left, std::vector<std::string>{c.otherProgramsFile ? c.otherProgramsFile : "a notice"});

        const Outcome next = run(home, {"--script", m_early});
        EXPECT_NE(next.err.find("the run made the folder " + notices + "; " + c.said), std::string::npos)
            << next.err;
        EXPECT_NE(next.err.find("the run made the folder " + home + "/Library; " + c.saidOfLibrary),
                  std::string::npos)
            << next.err;
        EXPECT_EQ(next.err.find(c.notSaid), std::string::npos) << next.err;
        // Kept for the next start to send (or, for the other program's file, left to its owner).
        EXPECT_EQ(held(), left);
    }
}

// A run killed or crashed in the middle of its session leaves the usage agent's records as they
// were: the next start finds the session cut short and queues it (reading its archive, then
// removing it), and the agent's identifier and first-use date stay the ones the run made. The
// user's data goes back as with any killed run.
TEST_F(RunJournalTest, aKilledRunsUsageSessionIsLeftForTheNextStartToQueue) {
    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "background\nforeground\nwait 600\n";
    // The agent's files, by the names it gives them, with their bytes.
    const auto usageRecords = [](const std::string& home) {
        std::map<std::string, std::string> found;
        for (const std::string& folder : {home + "/Library", home + "/Library/Caches"})
            if (fs::is_directory(folder))
                for (const auto& entry : fs::directory_iterator(folder)) {
                    const std::string name = entry.path().filename().string();
                    if (name == UsageDeviceIdentifiers::kStoreName || UsageSession::isRecordFileName(name))
                        found[entry.path().lexically_relative(home).string()] =
                            wholeFile(entry.path().string());
                }
        return found;
    };
    for (const int signal : {SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string home = m_root + "/usage-" + std::to_string(signal);
        const std::string settings = home + "/Documents/Zirezudiz-Settings.plist";
        Child child = start({"--home", home, "--accel", m_accel, "--real-time", "--script", endless});
        std::string current;
        ASSERT_TRUE(whileRunning(child, [&] {
            if (!fs::exists(settings) || !fs::exists(home + "/Library/com.zirezudiz.usage.identifier") ||
                !fs::is_directory(home + "/Library/Caches"))
                return false;
            // The archive itself, not its temporary on the way.
            for (const auto& entry : fs::directory_iterator(home + "/Library/Caches"))
                if (const std::string name = entry.path().filename().string();
                    name.starts_with(".usageCurrent") && UsageSession::isRecordFileName(name))
                    current = entry.path().string();
            return !current.empty();
        }));
        {
            const Held still(child);
            child.signal(signal);
        }
        ASSERT_EQ(finish(child).status, 128 + signal);
        const auto left = usageRecords(home);
        ASSERT_EQ(left.count("Library/com.zirezudiz.usage.identifier"), 1u);
        ASSERT_TRUE(fs::exists(current));

        const Outcome next = run(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        // Named as kept, with what the run did to it.
        EXPECT_NE(
            next.err.find("the usage records of its session stay as it left them, to be sent at the next "
                          "start: "),
            std::string::npos)
            << next.err;
        EXPECT_NE(next.err.find(current + " (made)"), std::string::npos) << next.err;
        // The run's day and settings went back; the agent's records did not.
        EXPECT_FALSE(fs::exists(settings));
        EXPECT_EQ(usageRecords(home), left);
        // Read by a start that goes through: queued, the archive goes, the identifier stays.
        const Outcome through = run(home);
        EXPECT_EQ(through.status, 0) << through.err;
        EXPECT_FALSE(fs::exists(current));
        const auto after = usageRecords(home);
        EXPECT_EQ(after.at("Library/com.zirezudiz.usage.identifier"),
                  left.at("Library/com.zirezudiz.usage.identifier"));
        EXPECT_EQ(std::count_if(
                      after.begin(), after.end(),
                      [](const auto& each) { return each.first.find(".usageStored") != std::string::npos; }),
                  1);
        // The killed run's session, once, and the last start's own.
        const auto queued = queuedSessionStarts(home);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->size(), 2u);
        EXPECT_EQ(std::set<int64_t>(queued->begin(), queued->end()).size(), queued->size());
    }
}

// Filing a usage session takes several file operations: the queue written (its temporary made,
// written, flushed, renamed over it), then the session's archive removed, each noted in the journal
// first. A run killed at any of them, as it files its own session at its end or as it queues the
// session of a run killed before it at its start, leaves each session to be queued once: a start
// that goes through then holds every session in its queue once.
TEST_F(RunJournalTest, aUsageSessionIsQueuedOnceWhereverAKillFallsInItsFiling) {
    const std::string pinned = m_root + "/pinned.script";
    std::ofstream(pinned) << kPinnedClock;
    const std::string used = m_root + "/used";
    ASSERT_EQ(run(used, {"--script", pinned}).status, 0);
    const size_t before = queuedSessionStarts(used).value_or(std::vector<int64_t>()).size();
    ASSERT_EQ(before, 1u);
    const std::string home = m_root + "/h";
    const std::string countFile = m_root + "/count";
    const struct {
        const char* name;
        bool atStart; // the run's first filing (the crashed session's), else its last (its own)
    } stages[] = {{"its own session, at its end", false},
                  {"the session a killed run left, at its start", true}};
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.name);
        // The used home; at the start, after a run killed once it had archived its session (a
        // journal is the home's own: it is not copied, it is made again).
        auto prepare = [&] {
            fs::remove_all(home);
            fs::copy(used, home, fs::copy_options::recursive);
            return !stage.atStart || run(home, {"--script", pinned}, "W4").status == 128 + SIGKILL;
        };
        auto program = [&](const std::string& hook) {
            return m_children->run({kProgram, "--home", home, "--accel", m_accel, "--script", pinned},
                                   {{hook.substr(0, hook.find('=')), hook.substr(hook.find('=') + 1)}});
        };
        // The run's file operations, in order ("<kind> <path>"), as it counts them.
        ASSERT_TRUE(prepare());
        fs::remove(countFile);
        const Outcome counted = program("ZIREZUDIZ_TEST_FAULT_COUNT=" + countFile);
        ASSERT_EQ(counted.status, 0) << counted.err;
        std::vector<std::string> trace;
        std::ifstream in(countFile);
        for (std::string line; std::getline(in, line);)
            if (const size_t space = line.find(' '); space != std::string::npos)
                trace.push_back(line.substr(space + 1));
        // From the queue's temporary made to the session's archive removed.
        auto renamed = trace.end();
        for (auto at = trace.begin(); at != trace.end() && (renamed == trace.end() || !stage.atStart); ++at)
            if (at->starts_with("rename ") && at->find("/.usageStored") != std::string::npos)
                renamed = at;
        ASSERT_NE(renamed, trace.end());
        auto first = renamed;
        while (first != trace.begin() && !first->starts_with("create " + renamed->substr(7) + ".tmp-"))
            --first;
        const auto removed = std::find_if(renamed, trace.end(), [](const std::string& what) {
            return what.starts_with("remove ") && what.find("/.usageCurrent") != std::string::npos;
        });
        ASSERT_NE(removed, trace.end());
        for (auto at = first; at <= removed; ++at) {
            const long n = at - trace.begin() + 1;
            SCOPED_TRACE("killed at operation " + std::to_string(n) + ": " + *at);
            ASSERT_TRUE(prepare());
            const Outcome killed = program("ZIREZUDIZ_TEST_FAULT=" + std::to_string(n) + ":KILL");
            ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
            const Outcome through = run(home, {"--script", pinned});
            ASSERT_EQ(through.status, 0) << through.err;
            // What the home held, the session the kill cut short (the run's own, or the one it
            // was queuing), and the last start's own.
            const auto queued = queuedSessionStarts(home);
            ASSERT_TRUE(queued);
            EXPECT_EQ(queued->size(), before + 2);
            EXPECT_EQ(std::set<int64_t>(queued->begin(), queued->end()).size(), queued->size());
        }
    }
}

// The next start undoes a killed run before anything else, and may be killed in turn as it puts the
// user's files back: the start after it finishes that undo, and keeps the usage records as the
// first killed run left them, so its session is queued once, not lost.
TEST_F(RunJournalTest, aKilledRunsSessionIsQueuedWhenItsUndoIsCutShort) {
    const std::string pinned = m_root + "/pinned.script";
    std::ofstream(pinned) << kPinnedClock;
    const std::string used = m_root + "/used";
    ASSERT_EQ(run(used, {"--script", pinned}).status, 0);
    const std::string home = m_root + "/h";
    // Killed at each file the undo puts back (two: the run was killed early).
    for (const char* cutShort : {"R1", "R2"}) {
        SCOPED_TRACE(cutShort);
        fs::remove_all(home);
        fs::copy(used, home, fs::copy_options::recursive);
        ASSERT_EQ(run(home, {"--script", pinned}, "W4").status, 128 + SIGKILL);
        ASSERT_FALSE(usageFile(home, "usageCurrent").empty());
        ASSERT_EQ(run(home, {"--script", pinned}, cutShort).status, 128 + SIGKILL);
        const Outcome through = run(home, {"--script", pinned});
        ASSERT_EQ(through.status, 0) << through.err;
        // The used home's session, the first killed run's, and the last start's own.
        const auto queued = queuedSessionStarts(home);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->size(), 3u);
        EXPECT_EQ(std::set<int64_t>(queued->begin(), queued->end()).size(), queued->size());
    }
}

// A writer that changes a file in place (the zip archive, an entry inflated over a file) records
// the file it leaves once done: a file another program changed after that stays and is named.
TEST_F(RunJournalTest, aFileAWriterLeftAndAnotherProgramChangedStays) {
    const std::string work = m_root + "/writers";
    fs::create_directories(work + "/Documents");
    std::ofstream(work + "/Documents/day") << "a stored day";
    std::ofstream(work + "/Documents/entry") << "the earlier entry";
    {
        auto source = ZPFileArchive::archiveWithArchivePath(m_root + "/source.zip");
        ASSERT_TRUE(source);
        std::ofstream(m_root + "/entry") << "the inflated entry";
        ASSERT_EQ(source->deflateFile(m_root + "/entry", m_root, false), 1);
    }
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"an archive written", work + "/Documents/days.kztw",
         [&] {
             auto archive = ZPFileArchive::archiveWithArchivePath(work + "/Documents/days.kztw");
             ASSERT_TRUE(archive);
             ASSERT_EQ(archive->deflateFile(work + "/Documents/day", work + "/Documents", false), 1);
         }},
        {"an entry inflated over a file", work + "/Documents/entry",
         [&] {
             auto archive = ZPFileArchive::archiveWithArchivePath(m_root + "/source.zip");
             ASSERT_TRUE(archive);
             ASSERT_EQ(archive->inflateToDirectory(work + "/Documents", false), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string earlier = fs::exists(c.path) ? wholeFile(c.path) : "";
        auto home = RunHome::open(work);
        ASSERT_TRUE(home.ok());
        ASSERT_TRUE(home->takeSnapshot().ok());
        c.write();
        std::ofstream(c.path, std::ios::app) << " and another program's line";
        const std::string theirs = wholeFile(c.path);
        ASSERT_NE(theirs, earlier);
        const auto undone = home->rollBack();
        const std::string message = undone.ok() ? "" : undone.error().message;
        EXPECT_NE(message.find(c.path + " was changed by another program after the run wrote it"),
                  std::string::npos)
            << message;
        EXPECT_EQ(wholeFile(c.path), theirs);
        EXPECT_EQ(wholeFile(work + "/Documents/day"), "a stored day");
    }
}

// A folder of the home reachable by two names: the day written through one is put back though the
// snapshot kept it under the other.
TEST_F(RunJournalTest, aFolderWithTwoNamesIsPutBack) {
    for (const char* real : {"stuff", "b", "walk", "zz"}) {
        SCOPED_TRACE(real);
        const std::string home = m_root + "/two-" + real;
        fs::create_directories(home + "/" + real);
        fs::create_directory_symlink(real, home + "/Documents");
        const Outcome first = run(home);
        ASSERT_EQ(first.status, 0) << first.err;
        const auto earlier = homeContents(home);
        const Outcome failed = run(home, {"--script", m_late});
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_EQ(homeContents(home), earlier);
    }
}

// An output named through a folder the home links to is an output into the home: refused, and the
// stored day there stays.
TEST_F(RunJournalTest, anOutputThroughALinkedFolderIsRefused) {
    const std::string home = m_root + "/linking";
    const std::string shared = m_root + "/shared";
    fs::create_directories(shared);
    fs::create_directories(home);
    fs::create_directory_symlink("../shared", home + "/Documents");
    ASSERT_EQ(run(home).status, 0);
    std::string day;
    for (const auto& entry : fs::directory_iterator(shared))
        if (entry.path().extension() == ".day-archive")
            day = entry.path().filename().string();
    ASSERT_FALSE(day.empty());
    const auto before = homeContents(shared);
    struct Case {
        const char* option;
        std::string path;
    };
    const Case cases[] = {
        {"--speaker", home + "/Documents/" + day},
        {"--screenshot", home + "/Documents/shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Outcome outcome = run(home, {c.option, c.path});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(
            outcome.err.find(c.path + " is inside the folder " + shared + ", which the home folder links to"),
            std::string::npos)
            << outcome.err;
        EXPECT_EQ(homeContents(shared), before);
    }
}

// A home that owns its days' folder and one that links to it never run at once, whichever starts
// first: the folder is locked in itself.
TEST_F(RunJournalTest, anOwningAndALinkingHomeNeverRunAtOnce) {
    const std::string owner = m_root + "/owner";
    const std::string linker = m_root + "/linker";
    fs::create_directories(owner + "/Documents");
    fs::create_directories(linker);
    fs::create_directory_symlink("../owner/Documents", linker + "/Documents");
    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "wait 600\n";
    const std::string documents = fs::canonical(owner + "/Documents").string();
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::string message;
    };
    const Case cases[] = {
        {"the owner first", owner, linker,
         "the folder " + documents + ", which " + linker + "/Documents links to, is in use by another run"},
        {"the linker first", linker, owner,
         "the folder " + documents + " of the home is in use by another run"},
        // A bind mount is one folder under another name, without a link to tell it.
        {"a home whose days are mounted from the owner's", owner, m_root + "/mounted",
         "the folder " + m_root + "/mounted/Documents of the home is in use by another run"},
    };
    fs::create_directories(m_root + "/mounted/Documents");
    const BindMount mount(owner + "/Documents", m_root + "/mounted/Documents");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.second == m_root + "/mounted" && !mount.made())
            continue; // mounting needs the right to

        Child first = start({"--home", c.first, "--accel", m_accel, "--real-time", "--script", endless});
        ASSERT_TRUE(whileRunning(first, [&] { return fs::exists(c.first + "/.zirezudiz-snapshot"); }));
        {
            // Still holding its folders, but its own saves (an autosave a minute in) cannot come
            // between the two looks at the days, however long the second run takes.
            const Held held(first);
            const auto days = homeContents(owner + "/Documents");
            const Outcome second = run(c.second);
            EXPECT_EQ(second.status, 1) << second.err;
            EXPECT_NE(second.err.find(c.message), std::string::npos) << second.err;
            EXPECT_EQ(homeContents(owner + "/Documents"), days);
        }
        first.signal(SIGTERM);
        EXPECT_EQ(finish(first).status, 0);
    }
}

// The day generator holds the home as a run does, and replaces a stored day only when asked.
TEST_F(RunJournalTest, theDayGeneratorNeitherRunsBesideARunNorReplacesAStoredDay) {
    const std::string daygen = ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen";
    const std::string home = m_root + "/h";
    const std::vector<std::string> generate{"--home", home, "--days", "2", "--today", "2026-03-10"};
    auto generator = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments{daygen};
        arguments.insert(arguments.end(), generate.begin(), generate.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::string err = m_root + "/daygen-err.txt";
        Child child = Child::start([&] {
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            execute(arguments);
        });
        return Outcome{exitStatus(child.wait()), "", wholeFile(err)};
    };
    const std::string stored = home + "/Documents/2026-03-09.day-archive";
    ASSERT_EQ(generator({}).status, 0);
    std::ofstream(stored, std::ios::app) << " ";
    const auto before = homeContents(home);
    const Outcome refused = generator({});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(stored + " holds a stored day; give --overwrite to replace it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(homeContents(home), before);

    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "wait 600\n";
    Child running = start({"--home", home, "--accel", m_accel, "--real-time", "--script", endless});
    ASSERT_TRUE(whileRunning(running, [&] { return fs::exists(home + "/.zirezudiz-snapshot"); }));
    const Outcome beside = generator({"--overwrite"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_NE(beside.err.find("the home folder " + home + " is in use by another run"), std::string::npos)
        << beside.err;
    running.signal(SIGTERM);
    EXPECT_EQ(finish(running).status, 0);

    const auto settled = homeContents(home);
    EXPECT_EQ(generator({"--overwrite"}).status, 0);
    EXPECT_NE(homeContents(home), settled);
}

// A home a killed run left changed is not written by the day generator: its days would be mixed
// with that run's changes. It names the journal and leaves the undo to the next run.
TEST_F(RunJournalTest, theDayGeneratorRefusesAHomeAKilledRunLeftChanged) {
    const std::string home = m_root + "/h";
    ASSERT_EQ(run(home).status, 0);
    const auto earlier = homeContents(home);
    ASSERT_EQ(run(home, {}, "W1").status, 128 + SIGKILL);
    const std::string journal = home + "/.zirezudiz-snapshot/journal";
    ASSERT_TRUE(fs::exists(journal));
    const auto killed = homeContents(home);
    const std::string err = m_root + "/daygen-err.txt";
    Child child = Child::start([&] {
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execute({ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen", "--home", home, "--days", "3",
                 "--overwrite"});
    });
    EXPECT_EQ(exitStatus(child.wait()), 1);
    const std::string said = wholeFile(err);
    EXPECT_NE(said.find("holds " + journal + ", the journal of a run that did not finish"), std::string::npos)
        << said;
    EXPECT_NE(said.find("the next zirezudiz run on this home undoes that run"), std::string::npos) << said;
    EXPECT_EQ(homeContents(home), killed);
    // And the next run does.
    const Outcome next = run(home, {"--script", m_early});
    EXPECT_NE(next.err.find("A run that did not finish was undone"), std::string::npos) << next.err;
    EXPECT_EQ(homeContents(home), earlier);
}

// A killed run's undo waits for every folder it may have written: while a home sharing the linked
// days folder runs, the next run on the linking home is refused before it undoes anything.
TEST_F(RunJournalTest, aKilledRunIsNotUndoneWhileAHomeSharingItsFolderRuns) {
    const std::string owner = m_root + "/o";
    const std::string linking = m_root + "/l";
    ASSERT_EQ(run(owner).status, 0);
    fs::create_directories(linking);
    fs::create_directory_symlink("../o/Documents", linking + "/Documents");
    ASSERT_EQ(run(linking, {}, "W1").status, 128 + SIGKILL);
    const std::string journal = linking + "/.zirezudiz-snapshot/journal";
    ASSERT_TRUE(fs::exists(journal));
    const auto killed = homeContents(linking);
    const std::string endless = m_root + "/endless.script";
    std::ofstream(endless) << "wait 600\n";
    Child running = start({"--home", owner, "--accel", m_accel, "--real-time", "--script", endless});
    ASSERT_TRUE(whileRunning(running, [&] { return fs::exists(owner + "/.zirezudiz-snapshot"); }));
    const Outcome second = run(linking);
    const std::string said = second.out + second.err;
    EXPECT_NE(second.status, 0) << said;
    EXPECT_NE(said.find("is in use by another run"), std::string::npos) << said;
    EXPECT_EQ(said.find("did not finish"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(homeContents(linking), killed);
    running.signal(SIGTERM);
    EXPECT_EQ(finish(running).status, 0);
}

// Paths as the system resolves them: "link/.." in --home is the folder the link's target is in,
// and the screenshot's text, like its picture, is written through a link.
TEST_F(RunJournalTest, pathsAreResolvedAsTheSystemDoes) {
    fs::create_directories(m_root + "/real/sub");
    fs::create_directory_symlink("real/sub", m_root + "/sl");
    ASSERT_EQ(run(m_root + "/sl/../h").status, 0);
    EXPECT_TRUE(fs::is_directory(m_root + "/real/h/Documents"));
    EXPECT_FALSE(fs::exists(m_root + "/h"));

    fs::create_directories(m_root + "/out");
    for (const char* name : {"shot.png", "shot.txt"}) {
        std::ofstream(m_root + "/out/" + name) << "old";
        fs::create_symlink(std::string("out/") + name, m_root + "/" + name);
    }
    ASSERT_EQ(run(m_root + "/real/h", {"--screenshot", m_root + "/shot.png"}).status, 0);
    for (const char* name : {"shot.png", "shot.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(m_root + "/" + name));
        EXPECT_NE(wholeFile(m_root + "/out/" + name), "old");
    }
    EXPECT_NE(wholeFile(m_root + "/out/shot.txt").find("TabBar"), std::string::npos);
}

// The steps a day file holds, as the application reads them; -1 when it cannot be read.
long stepsIn(const std::string& path) {
    if (!fs::exists(path))
        return -1;
    auto day = Day::readArchive(path);
    return day ? static_cast<long>((*day)->getSteps()) : -1;
}

// The undo of a killed run takes back the steps it stored (so that running it again does not count
// them twice): the next start names the day, the steps that went, and how to store them again, for a
// day the killed run made and for one it added to.
TEST_F(RunJournalTest, theUndoOfAKilledRunNamesTheStepsItTookBack) {
    const std::string home = m_root + "/h";
    const std::string morning = m_root + "/morning.script";
    std::ofstream(morning) << "clock 2027-04-05 08:00\n";
    // Killed in its rollback before anything is put back: the day it stored is on disk.
    const std::string evening = m_root + "/evening.script";
    std::ofstream(evening) << "clock 2027-04-05 20:00\nwait 70\ntap noSuchButton\n";
    struct Case {
        const char* name;
        bool storedBefore;
    };
    for (const Case& c : {Case{"a day the killed run made", false}, Case{"a day it added to", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(home);
        const std::string day = fs::canonical(home).string() + "/Documents/2027-04-05.day-archive";
        long before = 0;
        if (c.storedBefore) {
            const Outcome stored = run(home, {"--script", morning});
            ASSERT_EQ(stored.status, 0) << stored.err;
            before = stepsIn(day);
            ASSERT_GT(before, 0);
        }
        const Outcome killed = run(home, {"--script", evening}, "R1");
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        const long left = stepsIn(day);
        ASSERT_GT(left, before);
        const Outcome next = run(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        const std::string said =
            c.storedBefore
                ? "it had stored " + std::to_string(left - before) + " more steps on 2027-04-05 (" + day +
                      ", put back to " + std::to_string(before) + " steps)"
                : "it had stored " + std::to_string(left) + " steps on 2027-04-05 (" + day + ", removed)";
        EXPECT_NE(next.err.find("warning: A run that did not finish was undone: " + said +
                                "; run the same command again to store them\n"),
                  std::string::npos)
            << next.err;
        EXPECT_EQ(next.err.find("changed " + day), std::string::npos) << next.err;
        EXPECT_EQ(stepsIn(day), c.storedBefore ? before : -1);
    }
}

// The outbox is made by the file layer as every folder of the home is: owner-only, and gone again
// with the failed run that made it.
TEST_F(RunJournalTest, theOutboxIsMadeAsTheHomesOtherFolders) {
    const std::string home = m_root + "/h";
    ASSERT_EQ(run(home).status, 0);
    ASSERT_FALSE(fs::exists(home + "/Library/Outbox"));
    const auto earlier = homeContents(home);
    // The period's days zipped and mailed into the outbox.
    const std::string mail = "tab More\nwait 1\ncell moreTable 0 0\nwait 1\ncell exportTable 2 1\nwait 1\n"
                             "bar right\nwait 1\nsheet 0\nwait 1\nmail sent\n";
    const std::string failing = m_root + "/mail-then-fail.script";
    std::ofstream(failing) << mail << "tap noSuchButton\n";
    const Outcome failed = run(home, {"--script", failing});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(homeContents(home), earlier);

    const std::string mailing = m_root + "/mail.script";
    std::ofstream(mailing) << mail;
    const Outcome mailed = run(home, {"--script", mailing});
    ASSERT_EQ(mailed.status, 0) << mailed.err;
    struct stat outbox {};
    ASSERT_EQ(::stat((home + "/Library/Outbox").c_str(), &outbox), 0);
    EXPECT_EQ(outbox.st_mode & 07777, 0700u);
}

// An export that runs out of room says why in its warning, and the run ends on that reason, not on
// the script's next step that found no composer. A limit on the size of the files the run writes
// stands in for a full disk: the days' archive outgrows it, the other files do not.
TEST_F(RunJournalTest, anExportWithoutRoomSaysWhyAndTheRunEndsOnIt) {
    const std::string home = m_root + "/h";
    const std::string err = m_root + "/daygen-err.txt";
    const auto spawn = [&](std::vector<std::string> arguments, rlim_t largest) {
        return runLimited(std::move(arguments), largest, err);
    };
    ASSERT_EQ(spawn({ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen", "--home", home, "--days", "12"},
                    RLIM_INFINITY),
              0)
        << wholeFile(err);
    const auto earlier = homeContents(home);
    const std::string script = m_root + "/zip.script";
    std::ofstream(script) << "tab More\nwait 1\ncell moreTable 0 0\nwait 1\ncell exportTable 2 1\nwait 1\n"
                             "bar right\nwait 1\nsheet 0\nwait 1\nmail sent\n";
    EXPECT_EQ(spawn({kProgram, "--home", home, "--accel", m_accel, "--script", script}, 512 * 1024), 1);
    const std::string said = wholeFile(err);
    const std::string reason = std::strerror(EFBIG);
    const size_t warned = said.find("warning: Export: the day archive could not be written: ");
    ASSERT_NE(warned, std::string::npos) << said;
    EXPECT_NE(said.substr(warned, said.find('\n', warned) - warned).find(reason), std::string::npos) << said;
    const size_t last = said.rfind('\n', said.size() - 2);
    const std::string lastLine = said.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind("zirezudiz: error: ", 0), 0u) << said;
    EXPECT_NE(lastLine.find(reason), std::string::npos) << said;
    EXPECT_LT(lastLine.find(reason), lastLine.find("no composer is on show")) << said;
    EXPECT_EQ(homeContents(home), earlier);
}

// A mail that does not fit into the outbox is lost: the run fails on it, naming the mail's file and
// the reason once, on its last line, and puts the home back. The limit lets the export's archive through
// (three quarters of the mail, which carries it in Base64) and stops the mail.
TEST_F(RunJournalTest, aMailThatDoesNotFitIntoTheOutboxFailsTheRun) {
    const std::string home = m_root + "/h";
    const std::string err = m_root + "/err.txt";
    ASSERT_EQ(runLimited({ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen", "--home", home, "--days", "12"},
                         RLIM_INFINITY, err),
              0)
        << wholeFile(err);
    const std::string kept = m_root + "/kept";
    fs::copy(home, kept, fs::copy_options::recursive);
    const auto earlier = homeContents(home);
    const std::string script = m_root + "/zip.script";
    std::ofstream(script) << "tab More\nwait 1\ncell moreTable 0 0\nwait 1\ncell exportTable 2 1\nwait 1\n"
                             "bar right\nwait 1\nsheet 0\nwait 1\nmail sent\n";
    const std::vector<std::string> mailing{kProgram, "--home", home, "--accel", m_accel, "--script", script};
    ASSERT_EQ(runLimited(mailing, RLIM_INFINITY, err), 0) << wholeFile(err);
    uintmax_t mail = 0;
    for (const auto& entry : fs::directory_iterator(home + "/Library/Outbox"))
        mail = std::max(mail, entry.file_size());
    ASSERT_GT(mail, 0u);
    fs::remove_all(home);
    fs::copy(kept, home, fs::copy_options::recursive);

    EXPECT_EQ(runLimited(mailing, static_cast<rlim_t>(mail * 7 / 8), err), 1);
    const std::string said = wholeFile(err);
    const std::string reason = std::string(".eml: ") + std::strerror(EFBIG);
    const size_t first = said.find(reason);
    ASSERT_NE(first, std::string::npos) << said;
    // Once, on the last line: no warning says it before the run's error does.
    EXPECT_EQ(said.find(reason, first + 1), std::string::npos) << said;
    const size_t last = said.rfind('\n', said.size() - 2);
    const std::string lastLine = said.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind("zirezudiz: error: the mail could not be put into the outbox: Could not write " +
                                 fs::canonical(home).string() + "/Library/Outbox/",
                             0),
              0u)
        << said;
    EXPECT_TRUE(last == std::string::npos || last < first) << said;
    EXPECT_EQ(homeContents(home), earlier);
}

// An outbox that cannot be made loses the mail as surely as a full one: the run fails on it the same
// way, its last line naming the folder and the reason, and puts the home back. A file where the
// folder would be stands in for a disk that refuses it.
TEST_F(RunJournalTest, aMailWhoseOutboxCannotBeMadeFailsTheRun) {
    const std::string home = m_root + "/h";
    const std::string err = m_root + "/err.txt";
    ASSERT_EQ(runLimited({ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen", "--home", home, "--days", "12"},
                         RLIM_INFINITY, err),
              0)
        << wholeFile(err);
    fs::create_directories(home + "/Library");
    std::ofstream(home + "/Library/Outbox") << "not a folder";
    const auto earlier = homeContents(home);
    const std::string script = m_root + "/zip.script";
    std::ofstream(script) << "tab More\nwait 1\ncell moreTable 0 0\nwait 1\ncell exportTable 2 1\nwait 1\n"
                             "bar right\nwait 1\nsheet 0\nwait 1\nmail sent\n";
    EXPECT_EQ(
        runLimited({kProgram, "--home", home, "--accel", m_accel, "--script", script}, RLIM_INFINITY, err),
        1);
    const std::string said = wholeFile(err);
    const size_t last = said.rfind('\n', said.size() - 2);
    const std::string lastLine = said.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine,
              "zirezudiz: error: the mail could not be put into the outbox: Could not create folder " +
                  fs::canonical(home).string() + "/Library/Outbox: " + std::strerror(ENOTDIR) + "\n")
        << said;
    EXPECT_EQ(homeContents(home), earlier);
}

// The report on standard output shows a home path that is not UTF-8 as the messages do, escaped.
TEST_F(RunJournalTest, theReportEscapesAHomePathThatIsNotUtf8) {
    const std::string home = m_root + "/h\xff\x1b[2J";
    const Outcome outcome = run(home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Day file:    " + m_root + "/h\\xff\\x1b[2J/Documents/"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos);
}

// The journal keeps one record a line: a home whose path holds a line end, or a backslash before an
// "n", is still named whole, so a run killed there is undone by the next run like any other.
TEST_F(RunJournalTest, aKilledRunInAHomeWhosePathHoldsALineEndIsUndone) {
    const char* const folders[] = {"line\nend", "back\\nslash"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const std::string home = m_root + "/" + folder + "/h";
        ASSERT_EQ(run(home).status, 0);
        const auto before = homeContentsButUsageRecords(home);
        ASSERT_EQ(run(home, {}, "W3").status, 128 + SIGKILL);
        ASSERT_TRUE(fs::exists(home + "/.zirezudiz-snapshot/journal"));
        const Outcome next = run(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        // The session's archive the run made stays, named.
        EXPECT_NE(next.err.find("the usage records of its session stay as it left them"), std::string::npos)
            << next.err;
        EXPECT_NE(next.err.find("A run that did not finish was undone, except for what is named above"),
                  std::string::npos)
            << next.err;
        EXPECT_EQ(homeContentsButUsageRecords(home), before);
    }
}

} // namespace journal_test
