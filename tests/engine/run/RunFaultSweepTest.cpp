// Every file operation of a run, in turn, meets a fault through the built program: the N-th
// operation of the process (a file made, a write, a flush, a rename, a removal, a folder made, a
// link or copy of the home's snapshot, a kept earlier version, a journal record) fails with no room
// or an I/O error, or the process is killed there. The stages are what a user does: a walk, a walk
// with a track, a walk with the heart-rate sensor, History's edits, the exports, More's removal of
// days, a new home's first run, the advert pager fetching its block and pictures from an advert
// peer, and runs whose script fails (their rollbacks' operations are swept too). After each faulted run, and
// after the next start, the home is the one before the run or that run's result, never between, the failure
// is named on the run's last line, and nothing outside the home changed. Each run says how many operations it
// made, and each one's kind and path (ZIREZUDIZ_TEST_FAULT_COUNT), so the sweep knows when the N-th was not
// reached, and that every kind of operation the stage makes is counted.
//
// CI sweeps a sample: every few operations of each stage, the faults taking turns, every record
// of a rollback and each folder of the run's it removes, and a kill just after a usage session is
// put into the agent's queue, before its archive goes. ZIREZUDIZ_SWEEP_EVERY_FAULT=1
// (scripts/fault-sweep) sweeps every operation of every stage with each fault.

#include "platform/device/gps/GpxTrack.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/foundation/Calendar.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fault_sweep_test {

namespace fs = std::filesystem;

using Contents = std::map<std::string, std::string>;

// What a run said about its file operations: how many, and each one's kind and path.
struct Counted {
    long operations = -1; // -1: no count (the run was killed)
    std::vector<std::string> trace;
};

Counted readCount(const std::string& file) {
    Counted counted;
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) || line.empty())
        return counted;
    counted.operations = std::stol(line);
    counted.trace.resize(static_cast<size_t>(counted.operations));
    while (std::getline(in, line)) {
        // "<n> <kind> <path>"; a path's own line end starts a line with no number.
        char* end = nullptr;
        const long n = std::strtol(line.c_str(), &end, 10);
        if (n >= 1 && n <= counted.operations && *end == ' ')
            counted.trace[static_cast<size_t>(n - 1)] = end + 1;
    }
    return counted;
}

// The home's files, without the lock file (an empty file a run leaves in a home it made, killed or
// not) and without a home folder that holds nothing else: a new home's killed first run leaves them.
Contents withoutLeftHome(Contents contents, const std::string& home) {
    contents.erase(home + "/" + ".zirezudiz.lock");
    const bool alone = std::none_of(contents.begin(), contents.end(),
                                    [&](const auto& entry) { return entry.first.starts_with(home + "/"); });
    if (alone)
        contents.erase(home);
    return contents;
}

// What a run stores, read so that two runs that did the same compare equal: every day file and
// every other file of the home by its bytes, but the settings without the meter graph's calories
// (drawn with a little random wobble) and the dates the run takes from the wall clock, and the
// caches, the application's own preferences and its usage identifier only as there or not. A mail
// put into the outbox is one mail whatever its name; a temporary of the atomic writer a run could
// not remove (it says so, and the next run removes it) and the copy a run keeps are left out.
Contents storedContents(const std::string& folder) {
    Contents found;
    int mails = 0;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& path : entries) {
        std::string inside = path.lexically_relative(folder).string();
        const std::string name = path.filename().string();
        const bool temporary = name.size() > 11 && name.compare(name.size() - 11, 5, ".tmp-") == 0;
        if (inside.find(".zirezudiz-snapshot") != std::string::npos || name == ".zirezudiz.lock" || temporary)
            continue;
        if (fs::is_symlink(path)) {
            found[inside] = "-> " + fs::read_symlink(path).string();
        } else if (fs::is_directory(path)) {
            found[inside] = "folder";
        } else if (inside.find("Library/Outbox/") != std::string::npos) {
            found["a mail " + std::to_string(++mails)] = "mail";
        } else if (inside.find("Library/Caches/") != std::string::npos ||
                   inside.find("Library/Preferences/") != std::string::npos ||
                   name == "com.zirezudiz.usage.identifier") {
            found[inside] = "there";
        } else if (name == "Zirezudiz-Settings.plist") {
            std::istringstream lines(wholeFile(path.string()));
            std::string line, kept;
            bool calories = false;
            while (std::getline(lines, line)) {
                if (line.find("<key>currentCalories</key>") != std::string::npos)
                    calories = true;
                else if (calories && line.find("</array>") != std::string::npos)
                    calories = false;
                else if (!calories && line.find("<date>") == std::string::npos)
                    kept += line + "\n";
            }
            found[inside] = std::to_string(std::hash<std::string>()(kept));
        } else {
            found[inside] = std::to_string(std::hash<std::string>()(wholeFile(path.string())));
        }
    }
    return found;
}

// What a run that went past a failure must have stored whole: its days and its settings, and every
// other file in Documents (in the home or where it links), the mails it put into the outbox, and
// nothing outside the home changed. What else it may lack or leave, each named as the run went on:
// a cache or the platform's preferences it could not write, a folder it had nothing to put in yet,
// an export's temporary file it could not remove (the next start removes it).
Contents storedDays(Contents contents) {
    std::erase_if(contents, [](const auto& entry) {
        const std::string& path = entry.first;
        return entry.second == "folder" ||
               !(path.starts_with("h/Documents/") || path.starts_with("shared/") ||
                 path.starts_with("outside/") || path.starts_with("a mail "));
    });
    return contents;
}

// The last line of what a run said.
std::string lastLine(std::string said) {
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    return said.substr(said.rfind('\n') + 1);
}

// What is wrong with a run's last line for a failure met at `what` ("<kind> <path>", from its count):
// empty when it is "zirezudiz: error: " and then, as the first path it names, the file the fault met
// or a folder of it, and the reason after it, even when the script stopped afterwards. The file a temporary
// stands for is the file, the copy of a file in the home's snapshot the file itself; a journal record's is
// the journal (a change it refused may come first, when the journal is named before the reason).
std::string leadsWith(const std::string& line, const std::string& what, const std::string& home,
                      const std::vector<std::string>& folders, const std::string& reason) {
    const std::string prefix = "zirezudiz: error: ";
    if (!line.starts_with(prefix))
        return "not the run's error: " + line;
    const std::string kind = what.substr(0, what.find(' '));
    std::string file = what.substr(what.find(' ') + 1);
    if (kind == "record")
        file = home + "/.zirezudiz-snapshot/journal";
    if (const size_t at = file.rfind(".tmp-"); at != std::string::npos && at + 11 == file.size())
        file.resize(at);
    if (const size_t at = file.find("/.zirezudiz-snapshot/home/"); at != std::string::npos)
        file.replace(at, 26, "/");
    size_t first = std::string::npos;
    for (const std::string& folder : folders)
        first = std::min(first, line.find(folder + "/"));
    const size_t cause = line.find(reason);
    if (first == std::string::npos || cause == std::string::npos || cause < first)
        return "names no file before the reason";
    // The script's step comes first only when the run had failed on it before the fault: its
    // rollback met the fault.
    if (line.find(".script:") < first && line.find("could not be put back") == std::string::npos)
        return "leads with the script's step, not with the file";
    if (kind == "record" && line.find(file) < cause)
        return "";
    for (fs::path at = file; at.string().size() > home.size() - 2; at = at.parent_path())
        if (line.compare(first, at.string().size(), at.string()) == 0)
            return "";
    return "does not lead with " + file;
}

// What one listing holds and the other does not, or holds otherwise; empty when they are equal.
std::string differences(const Contents& now, const Contents& expected) {
    std::string said;
    for (const auto& [path, what] : now)
        if (auto other = expected.find(path); other == expected.end())
            said += "  more: " + path + "\n";
        else if (other->second != what)
            said += "  changed: " + path + "\n";
    for (const auto& [path, what] : expected)
        if (!now.count(path))
            said += "  missing: " + path + "\n";
    return said;
}

// A run's stages: the home it starts from, its inputs and its script.
enum class HomeKind {
    used,   // twelve stored days, today's walk stored, a stale temporary of the atomic writer
    linked, // the same, its Documents a link to a folder elsewhere (another file system where there is one)
    none,   // no home yet: the run makes it
};

struct Stage {
    const char* name;
    HomeKind home;
    bool track;
    std::string script;
    bool fails; // the script fails: the run rolls back, its rollback's operations included
    bool inSample;
    // The kinds of operation the run makes (the reference run's count must hold each).
    std::set<std::string> kinds;
    bool adverts = false; // the advert services are a peer of the test's own
    // When set, the sample faults only the operations it picks (no kills), in turn ENOSPC and EIO.
    bool (*sampled)(const std::string& what) = nullptr;
    bool heartSensor = false; // the heart-rate sensor's signal in the audio jack (--audio-in)
};

// Each piece of an advert picture written, and the removal of the new block's scratch folder.
bool advertPictureStep(const std::string& what) {
    return (what.starts_with("write ") && what.find("/rtadvert/") != std::string::npos &&
            what.find(".png") != std::string::npos) ||
           (what.starts_with("remove ") && what.find("/rtadvert/.incoming-") != std::string::npos);
}

// Each step of a save of the settings: the run's own before the launch, which switches the heart-rate
// monitor on, and the application's.
bool settingsStep(const std::string& what) {
    return what.find("/Zirezudiz-Settings.plist") != std::string::npos &&
           (what.starts_with("create ") || what.starts_with("write ") || what.starts_with("flush ") ||
            what.starts_with("rename "));
}

// What every run on a used home makes: its copy of the home (links, its journal's records, its
// removal), the day and settings replaced (a temporary made, written, flushed, renamed).
const std::set<std::string> kUsedHome{"create", "write", "flush", "rename", "remove", "link", "record"};

// A new home's: its folders made, its files written, its journal; no copy of a home that was not there.
const std::set<std::string> kNewHome{"create", "write", "flush", "rename", "make-folder", "record"};

std::set<std::string> with(std::set<std::string> kinds, std::initializer_list<const char*> more) {
    kinds.insert(more.begin(), more.end());
    return kinds;
}

// The clock is set first, so that every run stores on the days the home holds whenever it runs.
const std::string kPinned = "zone UTC\nclock 2026-12-14 10:00\nwait 1\n";
// History's list, newest first: row 0 of the stored days is 12-13.
const std::string kStoredDay = "tab History\nwait 1\nbar left\nwait 1\ncell moreTable 1 0\nwait 1\n";

const Stage kStages[] = {
    {"a walk", HomeKind::used, false, kPinned, false, true, kUsedHome},
    {"a walk with a track", HomeKind::used, true, kPinned, false, true, kUsedHome},
    {"History: a lap's details and a clear", HomeKind::used, false,
     kPinned + kStoredDay +
         "cell dayTable 5 0\nwait 1\ncell lapTable 5 0\nwait 1\nsegment feelingSelector 3\n"
         "type notesTextView Swept\ntap heartrateButton\nwait 1\ntype heartrateField 66\nback\nbar left\n"
         "wait 1\nback\nwait 1\nback\nwait 1\nback\nwait 1\ncell todayTable 6 0\nwait 1\nsheet 0\nwait 1\n",
     false, true, kUsedHome},
    {"History: the CSV export by mail", HomeKind::used, false,
     kPinned + "tab History\nwait 1\nbar left\nwait 1\nbar right\nbar right\nwait 1\nmail sent\nwait 1\n",
     false, true, with(kUsedHome, {"make-folder"})},
    {"More: the zip export by mail", HomeKind::used, false,
     kPinned + "tab More\nwait 1\ncell moreTable 0 0\nwait 1\nscroll exportTable 200\ncell exportTable 2 1\n"
               "wait 1\nbar right\nwait 1\nsheet 0\nwait 1\nmail sent\nwait 1\n",
     false, true, with(kUsedHome, {"make-folder"})},
    {"More: stored days removed", HomeKind::used, false,
     kPinned + "tab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 2 0\nwait 1\n"
               "tap resetCollectedDataButton\nwait 1\ntap setStartButton\nwait 1\npick picker 2026-12-08\n"
               "back\nwait 1\nbar right\nwait 1\nsheet 0\nwait 1\nbar left\nwait 1\n",
     false, true, kUsedHome},
    {"a new home's first run", HomeKind::none, false, kPinned, false, true, kNewHome},
    {"a failing run", HomeKind::used, false, kPinned + "wait 2\ntap noSuchButton\n", true, true, kUsedHome},
    {"a failing run, Documents elsewhere", HomeKind::linked, false, kPinned + "wait 2\ntap noSuchButton\n",
     true, true, kUsedHome},
    // The pager fetches the advert block and its pictures from the peer into the caches; the run
    // then fails, and takes them away again.
    {"the advert pager, then a failing step", HomeKind::used, false,
     kPinned + "network on\nwait 1\ntab More\nwait 1\ncell moreTable 3 1\nwait 1\nadverts wait\nwait 1\n"
               "tap noSuchButton\n",
     true, true, with(kUsedHome, {"make-folder"}), true},
    // The same, and the run goes through: a picture that met a fault is never kept as good.
    {"the advert pager", HomeKind::used, false,
     kPinned + "network on\nwait 1\ntab More\nwait 1\ncell moreTable 3 1\nwait 1\nadverts wait\nwait 1\n",
     false, true, with(kUsedHome, {"make-folder"}), true, advertPictureStep},
    // The heart-rate sensor plugged in: the run switches its monitor on in the settings before the
    // launch, and the pulse it measures is stored with the walk, or the run fails.
    {"a walk with the heart-rate sensor", HomeKind::used, false, kPinned, false, true, kUsedHome, false,
     settingsStep, true},
};

const char* const kFaults[] = {"KILL", "ENOSPC", "EIO"};

// Whether a failure was reported on this thread: the stages are swept side by side, each on a
// thread of its own, and each stops at its own first failure only.
thread_local bool t_failed = false;

class ThreadFailures : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            t_failed = true;
    }
};

std::string faultText(const std::string& fault) {
    return fault == "ENOSPC" ? std::strerror(ENOSPC) : std::strerror(EIO);
}

class RunFaultSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool listening = [] {
            ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadFailures);
            return true;
        }();
        (void)listening;
        m_root = makeTemporaryFolder("zz-sweep");
        ASSERT_FALSE(m_root.empty());
        // A short walk: few autosaves, so few operations.
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(writeWalk(m_accel, 5, 15.0));
        m_track = m_root + "/walk.gpx";
        platform::GpxGenerator track(5, {46.05, 14.5}, platform::Calendar::localDate(2026, 12, 14, 10, 0));
        track.add({4.7, 30.0});
        ASSERT_TRUE(track.track().write(m_track).ok());
        m_early = m_root + "/early.script";
        std::ofstream(m_early) << "tap noSuchButton\n";
        // Made once, copied for each stage.
        m_usedHome = m_root + "/used";
        const Outcome days =
            run({kDayGenerator, "--home", m_usedHome, "--days", "12", "--today", "2026-12-14"});
        ASSERT_EQ(days.status, 0) << days.err;
        const std::string pinned = m_root + "/pinned.script";
        std::ofstream(pinned) << kPinned;
        const Outcome walked = program(m_usedHome, {"--script", pinned});
        ASSERT_EQ(walked.status, 0) << walked.err;
        std::ofstream(m_usedHome + "/Documents/draft.tmp-ab12CD") << "a temporary a killed run left";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs a program, each child with its own output files, bounded; `environment` holds the test
    // hooks' variables ("ZIREZUDIZ_TEST_FAULT=3:KILL").
    Outcome run(std::vector<std::string> all, const std::vector<std::string>& hooks = {}) {
        const std::string out = m_root + "/out-" + std::to_string(++m_runs);
        const std::string err = out + ".err";
        std::vector<std::string> set{"TZ=UTC"};
        set.insert(set.end(), hooks.begin(), hooks.end());
        const auto environment = Child::environmentWith(
            std::move(set), [](std::string_view name) { return name.starts_with("ZIREZUDIZ_TEST_"); });
        Child child = Child::spawn(all, environment, out, err);
        Outcome outcome;
        if (!child.waitFor(std::chrono::minutes(3))) {
            child.stop();
            ADD_FAILURE() << all[0] << " (" << (hooks.empty() ? "" : hooks[0])
                          << ") did not end within 3 minutes";
        }
        outcome.status = exitStatus(child.wait());
        outcome.out = wholeFile(out);
        outcome.err = wholeFile(err);
        fs::remove(out);
        fs::remove(err);
        return outcome;
    }

    Outcome program(const std::string& home, std::vector<std::string> extra = {},
                    const std::vector<std::string>& hooks = {}) {
        std::vector<std::string> all{kProgram, "--home", home, "--accel", m_accel};
        all.insert(all.end(), extra.begin(), extra.end());
        return run(std::move(all), hooks);
    }

    // Sweeps one stage in `folder`, with `shared` a folder of its own elsewhere.
    void sweep(const Stage& stage, const std::string& folder, const std::string& shared, bool everyFault);

    static inline const std::string kDayGenerator = ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen";

    std::string m_root;
    std::string m_accel;
    std::string m_track;
    std::string m_early;
    std::string m_usedHome;
    std::string m_advertResources; // the bundle with the advert services at the peer; empty: none
    std::atomic<int> m_runs{0};
    std::mutex m_figuresMutex;
    std::vector<std::string> m_figures;
};

void RunFaultSweepTest::sweep(const Stage& stage, const std::string& folder, const std::string& shared,
                              bool everyFault) {
    SCOPED_TRACE(stage.name);
    t_failed = false;
    const std::string home = folder + "/h";
    const std::string snapshot = home + "/.zirezudiz-snapshot";
    fs::create_directories(folder + "/outside");
    std::ofstream(folder + "/outside/precious.txt") << "another program's file";
    if (stage.home != HomeKind::none)
        fs::copy(m_usedHome, home, fs::copy_options::recursive);
    if (stage.home == HomeKind::linked) {
        fs::copy(home + "/Documents", shared, fs::copy_options::recursive);
        fs::remove_all(home + "/Documents");
        fs::create_symlink(shared, home + "/Documents");
    }
    // Everything in the folder and in the shared one, byte for byte, but for the copy a run keeps
    // and what a new home's killed run leaves of the home (its folder and its lock file).
    auto contents = [&] {
        Contents found = withoutLeftHome(homeContents(folder), "h");
        std::erase_if(found,
                      [](const auto& entry) { return entry.first.starts_with("h/.zirezudiz-snapshot"); });
        for (const auto& [path, what] : homeContents(shared))
            found["shared/" + path] = what;
        return found;
    };
    // The same, but for the usage agent's records that the undo of a killed run leaves as the run
    // left them (for the next start to queue its session as crashed), and the folders the run made
    // that hold only those.
    auto butKeptRecords = [](Contents found, const Contents& before) {
        std::erase_if(found, [](const auto& entry) { return isUsageRecord(entry.first); });
        for (auto it = found.rbegin(); it != found.rend();) {
            const std::string inside = it->first + "/";
            const bool emptied = it->second == "folder" && !before.count(it->first) &&
                                 std::none_of(found.begin(), found.end(), [&](const auto& entry) {
                                     return entry.first.starts_with(inside);
                                 });
            it = emptied ? decltype(it)(found.erase(std::next(it).base())) : std::next(it);
        }
        return found;
    };
    // What the run stored, as a run that did the same would have.
    auto stored = [&] {
        Contents found = storedContents(folder);
        for (const auto& [path, what] : storedContents(shared))
            found["shared/" + path] = what;
        return found;
    };
    std::vector<std::string> extra;
    if (stage.track)
        extra.insert(extra.end(), {"--gpx", m_track});
    if (stage.heartSensor)
        extra.insert(extra.end(), {"--audio-in", ZZ_SOURCE_DIR "/samples/heart-72bpm.wav"});
    if (stage.adverts) {
        ASSERT_FALSE(m_advertResources.empty()) << "no advert peer";
        extra.insert(extra.end(), {"--resources", m_advertResources});
    }
    const std::string script = folder + ".script";
    std::ofstream(script) << stage.script;
    extra.insert(extra.end(), {"--script", script});
    const std::string countFile = folder + ".count";
    const std::string countHook = "ZIREZUDIZ_TEST_FAULT_COUNT=" + countFile;
    const int expectedStatus = stage.fails ? 1 : 0;

    // The advert pictures in place (not a check's scratch folder), by their bytes.
    auto advertPictures = [&] {
        Contents found;
        for (const auto& [path, what] : homeContents(folder))
            if (path.starts_with("h/Library/Caches/rtadvert/") && path.ends_with(".png") &&
                path.find("/.incoming-") == std::string::npos)
                found[path] = what;
        return found;
    };

    // After a killed run, and the next start if one was needed to finish it, a start that goes
    // through holds in the usage agent's queue the sessions queued before, the killed run's (when it
    // left one: queued, or its archive waiting to be) and its own, each once. It must go through: a
    // start that fails puts its own queueing back with the rest.
    const std::string passing = folder + ".passing.script";
    std::ofstream(passing) << kPinned;
    const size_t queuedBefore = queuedSessionStarts(home).value_or(std::vector<int64_t>()).size();
    auto eachSessionQueuedOnce = [&] {
        const auto left = queuedSessionStarts(home);
        ASSERT_TRUE(left);
        const bool pending = left->size() > queuedBefore || !usageFile(home, "usageCurrent").empty();
        const Outcome through = program(home, {"--script", passing});
        ASSERT_EQ(through.status, 0) << through.err;
        const auto queued = queuedSessionStarts(home);
        ASSERT_TRUE(queued);
        EXPECT_EQ(std::set<int64_t>(queued->begin(), queued->end()).size(), queued->size())
            << "a session queued twice";
        EXPECT_GE(queued->size(), queuedBefore + (pending ? 1 : 0) + 1) << "a session lost";
    };

    // The folders as they are now, kept beside them, put back before each run.
    const Contents before = contents();
    const Contents picturesBefore = advertPictures();
    const std::pair<std::string, std::string> folders[] = {{folder, folder + ".kept"},
                                                           {shared, shared + ".kept"}};
    for (const auto& [now, kept] : folders)
        fs::copy(now, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto restore = [&] {
        for (const auto& [now, kept] : folders) {
            fs::remove_all(now);
            fs::copy(kept, now, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    };

    // The run with no fault: what it does, and what it stores.
    fs::remove(countFile);
    const Outcome plain = program(home, extra, {countHook});
    ASSERT_EQ(plain.status, expectedStatus) << plain.err;
    const Counted reference = readCount(countFile);
    ASSERT_GT(reference.operations, 0);
    const Contents after = stored();
    const Contents picturesAfter = advertPictures();
    if (stage.heartSensor) {
        EXPECT_NE(plain.out.find("Heart rate:"), std::string::npos) << plain.out;
    }
    // Each kind of operation the run makes is counted: one left out would meet no fault.
    std::set<std::string> kinds;
    for (const std::string& what : reference.trace)
        kinds.insert(what.substr(0, what.find(' ')));
    for (const std::string& kind : stage.kinds)
        EXPECT_TRUE(kinds.count(kind)) << "no " << kind << " counted among " << reference.operations;
    // With no fault, a run that fails puts back every file it wrote and takes away every one it
    // made, its own (the advert pictures, the caches) included, and blames no other program.
    if (stage.fails) {
        EXPECT_EQ(differences(contents(), before), "") << plain.err;
        EXPECT_EQ(plain.err.find("another program"), std::string::npos) << plain.err;
    }
    if (stage.adverts) {
        EXPECT_TRUE(std::any_of(reference.trace.begin(), reference.trace.end(),
                                [](const std::string& what) {
                                    return what.starts_with("rename ") &&
                                           what.find("/rtadvert/") != std::string::npos &&
                                           what.ends_with(".png");
                                }))
            << "no advert picture written: " << plain.err;
    }

    // What each operation meets: every fault in full. In the sample, every few operations, the
    // faults taking turns, and each record of a rollback and each removal of a folder the run made
    // with no room or an I/O error in turn (the rollback's own failure must be named too, as the
    // run's; a kill there is the recovery's, swept below), and a kill at the operation after each
    // write of the usage agent's queue (a session filed there is queued and still archived).
    std::vector<std::pair<long, std::string>> asked;
    constexpr long kEvery = 15;
    const long offset = static_cast<long>(&stage - kStages) * 7 % kEvery;
    size_t strides = 0;
    size_t rollbacks = 0;
    bool rollingBack = false;
    for (long n = 1; n <= reference.operations; ++n) {
        const std::string& what = reference.trace[static_cast<size_t>(n - 1)];
        rollingBack = rollingBack || what.starts_with("record R ");
        // A folder the run made, removed by its rollback: no record names it first, as one does a
        // file. Its parents, made by the run too, stay for it when it cannot go.
        const bool madeFolderRemoved =
            rollingBack && what.starts_with("remove ") &&
            what.find("/.zirezudiz-snapshot") == std::string::npos &&
            reference.trace[static_cast<size_t>(n - 2)] != "record R " + what.substr(std::strlen("remove "));
        if (everyFault) {
            for (const char* fault : kFaults)
                asked.emplace_back(n, fault);
        } else if (stage.sampled) {
            if (stage.sampled(what))
                asked.emplace_back(n, kFaults[1 + strides++ % 2]);
        } else if (what.starts_with("record R ") || what.starts_with("record E ") || madeFolderRemoved) {
            asked.emplace_back(n, kFaults[1 + rollbacks++ % 2]);
        } else if (const std::string& earlier = reference.trace[static_cast<size_t>(std::max(n - 2, 0L))];
                   n > 1 && earlier.starts_with("rename ") &&
                   earlier.find("/.usageStored") != std::string::npos) {
            asked.emplace_back(n, "KILL");
        } else if (n % kEvery == offset) {
            asked.emplace_back(n, kFaults[strides++ % std::size(kFaults)]);
        }
    }
    bool copyTried = false;
    size_t faultedRuns = 0;
    // In full the sweep goes on past the reference's last operation, until a run does not reach
    // the one asked for: another run may make more.
    for (size_t i = 0; i < asked.size() || everyFault; ++i) {
        const size_t past = i < asked.size() ? 0 : i - asked.size();
        const long n =
            i < asked.size() ? asked[i].first : reference.operations + 1 + static_cast<long>(past / 3);
        const std::string fault = i < asked.size() ? asked[i].second : kFaults[past % 3];
        const std::string what = n <= reference.operations ? reference.trace[static_cast<size_t>(n - 1)]
                                                           : std::string("past the run's last");
        SCOPED_TRACE(fault + " at operation " + std::to_string(n) + " of " +
                     std::to_string(reference.operations) + ": " + what);
        restore();
        fs::remove(countFile);
        ++faultedRuns;
        const Outcome faulted =
            program(home, extra, {"ZIREZUDIZ_TEST_FAULT=" + std::to_string(n) + ":" + fault, countHook});
        const bool killed = faulted.status == 128 + SIGKILL;
        if (!killed && readCount(countFile).operations < n) {
            // Not reached: the run went as it goes with no fault.
            EXPECT_EQ(faulted.status, expectedStatus) << faulted.err;
            if (stage.fails) {
                EXPECT_EQ(differences(contents(), before), "");
            } else {
                EXPECT_EQ(differences(stored(), after), "");
            }
            EXPECT_FALSE(fs::exists(snapshot));
            if (past > 0)
                break;
            continue;
        }
        if (fault == "KILL") {
            EXPECT_TRUE(killed) << faulted.status << "\n" << faulted.err;
        } else {
            // Named: the fault's own words, beside the file or the journal that met it, and no
            // other program blamed for what the run met itself.
            EXPECT_NE(faulted.err.find(faultText(fault)), std::string::npos) << faulted.err;
            EXPECT_EQ(faulted.err.find("another program"), std::string::npos) << faulted.err;
            EXPECT_EQ(faulted.status, faulted.status == 0 && !stage.fails ? 0 : 1) << faulted.err;
            // A run that fails on it ends on a line that leads with the file and the reason (a
            // failing stage's run that went past it, warned, ends on the step it always fails on).
            if (faulted.status == 1 && !(stage.fails && lastLine(faulted.err) == lastLine(plain.err))) {
                const Counted met = readCount(countFile);
                EXPECT_EQ(leadsWith(lastLine(faulted.err), met.trace.at(static_cast<size_t>(n - 1)), home,
                                    {folder, shared}, faultText(fault)),
                          "")
                    << faulted.err;
            }
        }
        if (!fs::exists(snapshot)) {
            // A failed run put the home back; one that went past its fault stored its work whole.
            if (faulted.status == 0) {
                Contents days = storedDays(stored()), expectedDays = storedDays(after);
                if (stage.adverts) {
                    // A check that met the fault stamps no check date in the settings.
                    days.erase("h/Documents/Zirezudiz-Settings.plist");
                    expectedDays.erase("h/Documents/Zirezudiz-Settings.plist");
                }
                EXPECT_EQ(differences(days, expectedDays), "") << faulted.err;
                // The new block whole, or the stored one as it was: never a picture that met the fault.
                if (stage.adverts) {
                    const Contents pictures = advertPictures();
                    EXPECT_TRUE(pictures == picturesAfter || pictures == picturesBefore)
                        << differences(pictures, picturesAfter) << faulted.err;
                }
            } else if (!killed) {
                EXPECT_EQ(differences(contents(), before), "") << faulted.err;
            } else {
                EXPECT_TRUE(contents() == before || stored() == after) << differences(contents(), before);
                eachSessionQueuedOnce();
            }
            if (t_failed)
                return;
            continue;
        }
        if (!copyTried && stage.fails && stage.home == HomeKind::used && fs::exists(snapshot + "/journal")) {
            // A copy of the home taken now (a backup, a sync) holds the journal too: a run on the
            // copy is refused and changes neither.
            copyTried = true;
            const std::string copy = folder + "/copy";
            fs::copy(home, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            const Contents withCopy = homeContents(folder);
            const Outcome onCopy = program(copy, {"--script", m_early});
            EXPECT_EQ(onCopy.status, 1) << onCopy.err;
            EXPECT_NE(onCopy.err.find("nothing in it was undone"), std::string::npos) << onCopy.err;
            EXPECT_EQ(homeContents(folder), withCopy);
            fs::remove_all(copy);
        }
        // The next start finishes what is left, then fails at once on its script: the home is the
        // one before the run, or the one it stored once it was done.
        const Outcome next = program(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        EXPECT_NE(next.err.find("no target noSuchButton"), std::string::npos) << next.err;
        EXPECT_EQ(next.err.find("was changed by another program"), std::string::npos) << next.err;
        EXPECT_FALSE(fs::exists(snapshot)) << next.err;
        const bool undone =
            next.err.find("A run that did not finish was undone: the home is as it was before it") !=
            std::string::npos;
        if (undone) {
            // Said only when nothing of the run stays, the usage records included.
            EXPECT_EQ(differences(contents(), before), "") << next.err;
        } else if (faulted.status == 1) {
            EXPECT_EQ(differences(contents(), before), "") << next.err;
        } else if (faulted.status == 0) {
            EXPECT_EQ(differences(storedDays(stored()), storedDays(after)), "") << next.err;
        } else {
            // Killed: undone but for the usage records it keeps, or finished.
            EXPECT_TRUE(contents() == before || stored() == after ||
                        butKeptRecords(contents(), before) == butKeptRecords(before, before))
                << differences(contents(), before) << next.err;
        }
        if (killed)
            eachSessionQueuedOnce();
        if (t_failed)
            return;
    }
    EXPECT_TRUE(copyTried || !stage.fails || stage.home != HomeKind::used || !everyFault);
    std::lock_guard lock(m_figuresMutex);
    m_figures.push_back(std::string(stage.name) + ": " + std::to_string(reference.operations) +
                        " operations, " + std::to_string(faultedRuns) + " faulted runs");
}

// The first address of each kind ("http://127.0.0.1:PORT") in a peer's first line, in order.
std::vector<std::string> addressesIn(const std::string& line) {
    std::vector<std::string> found;
    for (size_t at = line.find("http://"); at != std::string::npos; at = line.find("http://", at + 1))
        found.push_back(line.substr(at, line.find_first_of(" ,\n", at) - at));
    return found;
}

TEST_F(RunFaultSweepTest, everyFileOperationMeetsAFaultInTurn) {
    const bool everyFault = std::getenv("ZIREZUDIZ_SWEEP_EVERY_FAULT") != nullptr;
    // The advert peer, on free ports, and the bundle with the advert services pointed at it (the
    // shipped bundle names them on 8471 and 8472): the pager's stage fetches from it.
    Children peers(m_root);
    Child peer =
        peers.start({ZZ_BINARY_DIR "/ads/zirezudiz-advertpeer", "--port", "0", "--richmedia-port", "0"});
    std::vector<std::string> served;
    ASSERT_TRUE(whileRunning(peer, [&] {
        const std::string out = wholeFile(m_root + "/child-1.out");
        served = addressesIn(out.substr(0, out.find('\n')));
        return out.find('\n') != std::string::npos && served.size() == 2;
    })) << peers.errorSoFar(peer);
    m_advertResources = m_root + "/resources";
    const std::string bundle = ZZ_BINARY_DIR "/engine/run/resources";
    fs::create_directories(m_advertResources);
    for (const auto& entry : fs::directory_iterator(bundle))
        if (entry.path().filename() != "Info.plist")
            fs::create_symlink(fs::canonical(entry.path()),
                               fs::path(m_advertResources) / entry.path().filename());
    std::string info = wholeFile(bundle + "/Info.plist");
    // The crash and usage services (https) go to a loopback port nobody listens on: the sweep's
    // runs switch the network on, and nothing of them leaves the machine.
    const std::pair<std::string, std::string> moved[] = {{"http://127.0.0.1:8471", served[0]},
                                                         {"http://127.0.0.1:8472", served[1]},
                                                         {"<string>https://", "<string>http://127.0.0.1:1/"}};
    for (const auto& [shipped, now] : moved)
        for (size_t at = 0; (at = info.find(shipped, at)) != std::string::npos; at += now.size())
            info.replace(at, shipped.size(), now);
    std::ofstream(m_advertResources + "/Info.plist") << info;
    // The shared folders: on another file system (a RAM disk) where there is one.
    std::string elsewhere = makeTemporaryFolder("/dev/shm/zz-sweep");
    if (struct stat a{}, b{}; elsewhere.empty() || ::stat(elsewhere.c_str(), &a) != 0 ||
                              ::stat(m_root.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        fs::remove_all(elsewhere);
        elsewhere = m_root + "/elsewhere";
        fs::create_directories(elsewhere);
    }
    // Side by side, a few at a time.
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < std::size(kStages);) {
            const Stage& stage = kStages[i];
            if (!stage.inSample && !everyFault)
                continue;
            const std::string name = std::to_string(i);
            fs::create_directories(elsewhere + "/" + name);
            sweep(stage, m_root + "/" + name, elsewhere + "/" + name, everyFault);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back(worker);
    for (std::thread& each : workers)
        each.join();
    fs::remove_all(elsewhere);
    for (const std::string& line : m_figures)
        std::cout << line << "\n";
}

// A recovery killed at any of its operations, the one after it kept the earlier version of a file
// another program changed since included, is finished by the next start: the other program's file
// stays, the earlier version is kept once, and the home can be used.
TEST_F(RunFaultSweepTest, aRecoveryCutShortAfterKeepingAnotherProgramsChangeIsFinished) {
    const std::string home = m_root + "/h";
    const std::string countFile = m_root + "/count";
    auto dayIn = [&] {
        for (const auto& entry : fs::directory_iterator(home + "/Documents"))
            if (entry.path().extension() == ".day-archive")
                return entry.path().string();
        return std::string();
    };
    for (long n = 1;; ++n) {
        SCOPED_TRACE("the recovery killed at its operation " + std::to_string(n));
        fs::remove_all(home);
        ASSERT_EQ(program(home).status, 0);
        const std::string day = dayIn();
        ASSERT_FALSE(day.empty());
        const std::string stored = wholeFile(day);
        // Killed once it has written its day and its settings (its usage session's file comes first):
        // the recovery puts the settings back after it keeps the day's earlier version.
        ASSERT_EQ(program(home, {}, {"ZIREZUDIZ_TEST_KILL_AT=W4"}).status, 128 + SIGKILL);
        std::ofstream(day + ".new") << "another program's day";
        fs::rename(day + ".new", day);
        fs::remove(countFile);
        const Outcome recovering = program(home, {"--script", m_early},
                                           {"ZIREZUDIZ_TEST_FAULT=" + std::to_string(n) + ":KILL",
                                            "ZIREZUDIZ_TEST_FAULT_COUNT=" + countFile});
        const bool killed = recovering.status == 128 + SIGKILL;
        // The recovery comes first: once it is done, the run's own operations are the other sweep's.
        const bool recovered =
            recovering.err.find("A run that did not finish was undone") != std::string::npos;
        if (!killed) {
            EXPECT_LT(readCount(countFile).operations, n);
        }
        const Outcome next = program(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        EXPECT_NE(next.err.find("no target noSuchButton"), std::string::npos) << next.err;
        EXPECT_EQ(wholeFile(day), "another program's day");
        EXPECT_FALSE(fs::exists(home + "/.zirezudiz-snapshot"));
        int kept = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home + "/.zirezudiz-earlier"))
            kept += entry.is_regular_file() && wholeFile(entry.path()) == stored;
        EXPECT_EQ(kept, 1);
        ASSERT_FALSE(::testing::Test::HasFailure());
        if (!killed || recovered)
            break;
    }
}

} // namespace fault_sweep_test
