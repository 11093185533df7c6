#include "platform/foundation/FileIO.h"

#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zz-fileio-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(FileIOTest, WritesReplaceWholeFilesOwnerOnly) {
    ASSERT_TRUE(writeFileAtomically(path("a"), std::string_view("first version, longer")));
    ASSERT_TRUE(writeFileAtomically(path("a"), std::string_view("second")));
    auto bytes = readFile(path("a"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path("a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(FileIOTest, RewritesKeepAnExistingFilesMode) {
    for (mode_t mode : {0644u, 0640u, 0600u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(writeFileAtomically(path("kept"), std::string_view("first")));
        ASSERT_EQ(::chmod(path("kept").c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path("kept"), std::string_view("second")));
        struct stat info {};
        ASSERT_EQ(::stat(path("kept").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(FileIOTest, FailuresAreReportedAndLogged) {
    LogCapture capture;
    auto missing = readFile(path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    auto unwritable = writeFileAtomically(path("no-such-folder/file"), std::string_view("x"));
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(capture.contains("no-such-folder/file"));
    // Writing over a folder fails and keeps the folder.
    fs::create_directories(m_dir / "folder");
    EXPECT_FALSE(writeFileAtomically(path("folder"), std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
}

// A save that failed stays known until the file is written again, deferred saves included: the
// run tells by it a day that could not be stored from one that had nothing to store.
TEST_F(FileIOTest, TheLatestFailedWriteOfAFileIsKeptUntilOneGoesThrough) {
    forgetFailedWrites();
    const std::string day = path("Documents/day");
    std::ofstream(path("Documents")) << "a file where the folder should be";
    {
        DeferredWrites deferred;
        EXPECT_TRUE(writeFileAtomically(day, std::string_view("steps")));
    }
    auto failed = failedWrite(day);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "Could not create a temporary file for " + day + ": Not a directory");
    EXPECT_FALSE(failedWrite(path("other")));
    fs::remove(path("Documents"));
    fs::create_directory(path("Documents"));
    ASSERT_TRUE(writeFileAtomically(day, std::string_view("steps")));
    EXPECT_FALSE(failedWrite(day));
    ASSERT_FALSE(writeFileAtomically(path("missing/day"), std::string_view("x")));
    forgetFailedWrites();
    EXPECT_FALSE(failedWrite(path("missing/day")));
}

// A file that cannot be written (a full disk, a folder in its place) is said once however often it
// is saved, and its writer's own warning that repeats the reason goes with the diagnostics; once a
// write of it went through, a new failure is said again.
TEST_F(FileIOTest, AFileThatCannotBeWrittenIsWarnedOnceWhileItFails) {
    forgetFailedWrites();
    const std::string day = path("saved-day");
    LogCapture capture;
    std::vector<std::string> said;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fs::create_directories(day + "/in-the-way");
        std::string reason;
        for (int save = 0; save < 3; ++save) {
            auto written = writeFileAtomically(day, std::string_view("steps"));
            ASSERT_FALSE(written);
            reason = written.error().message;
            warn("Day files: could not save " + day + " (" + reason + "); the next save tries again");
        }
        said.push_back(reason);
        EXPECT_EQ(capture.warnings(), said);
        EXPECT_TRUE(capture.contains("the next save tries again"));
        fs::remove_all(day);
        ASSERT_TRUE(writeFileAtomically(day, std::string_view("steps")));
        fs::remove(day);
    }
    forgetFailedWrites();
}

// A file written by other means (a download's pieces) that meets a full disk is said as the home's
// own files are: the disk once, with the first file it stopped, another file's other failure anew.
TEST_F(FileIOTest, AFullDiskIsSaidOnceWhoeverWroteTheFile) {
    forgetFailedWrites();
    fs::create_directories(path("Library/Caches"));
    LogCapture capture;
    const std::string full = std::strerror(ENOSPC);
    const std::string picture = path("Library/Caches/picture.png");
    warnFailedWrite(picture, Error{ENOSPC, "Could not write " + picture + ": " + full});
    warnFailedWrite(path("Library/Caches/icon.png"), Error{ENOSPC, "Could not write icon: " + full});
    warnFailedWrite(path("Library/Caches/other.png"), Error{EIO, "Could not write other: I/O"});
    EXPECT_EQ(capture.warnings(), (std::vector<std::string>{"Could not write " + picture + ": " + full,
                                                            "Could not write other: I/O"}));
    ASSERT_TRUE(failedWrite(picture));
    EXPECT_EQ(failedWrite(picture)->code, ENOSPC);
    forgetFailedWrites();
}

// The failed writes come in the order they failed, whatever their paths: on a full disk the file the
// user asked for (an export) fails first and a cache after it, and the run's error names the first.
TEST_F(FileIOTest, FailedWritesComeInTheOrderTheyFailed) {
    forgetFailedWrites();
    const std::string exported = path("tmp/export.zip");
    const std::string cache = path("Library/Caches/usage");
    noteFailedWrite(exported, Error{ENOSPC, "the export"});
    ASSERT_FALSE(writeFileAtomically(cache, std::string_view("counts")));
    noteFailedWrite(path("Documents/day"), Error{EIO, "the day"});
    std::vector<std::string> order;
    for (const auto& [file, failed] : failedWrites())
        order.push_back(file);
    EXPECT_EQ(order, (std::vector<std::string>{exported, cache, path("Documents/day")}));
    // A file that fails again takes its new place.
    noteFailedWrite(exported, Error{ENOSPC, "the export again"});
    EXPECT_EQ(failedWrites().front().first, cache);
    forgetFailedWrites();
}

// Removing a file is a write of "no file": one that goes through clears the failure, one that does
// not keeps it.
TEST_F(FileIOTest, ARemovalThatGoesThroughClearsTheFailedWriteOfItsFile) {
    forgetFailedWrites();
    const std::string file = path("playlist");
    fs::create_directories(file + "/in-the-way");
    ASSERT_FALSE(writeFileAtomically(file, std::string_view("songs")));
    ASSERT_TRUE(failedWrite(file));
    LogCapture capture;
    auto blocked = removeWrittenFile(file);
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find("cannot delete " + file), std::string::npos);
    EXPECT_TRUE(failedWrite(file));
    fs::remove_all(file);
    std::ofstream(file) << "songs";
    EXPECT_TRUE(removeWrittenFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(failedWrite(file));
    // No file to remove is no file, as asked.
    noteFailedWrite(file, Error{EIO, "could not encode"});
    EXPECT_TRUE(removeWrittenFile(file));
    EXPECT_FALSE(failedWrite(file));
}

// A FIFO or a device put where a file belongs (a damaged home) must be refused at once: opening a
// FIFO waited for a writer for ever, and /dev/zero was read until the memory ran out.
TEST_F(FileIOTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_dir / "zero");
    fs::create_directories(m_dir / "folder");
    for (const char* name : {"fifo", "zero", "folder"}) {
        SCOPED_TRACE(name);
        LogCapture capture;
        auto reading = std::async(std::launch::async, [&] { return readFile(path(name)); });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Release a reader stuck in open() so that the test ends.
            int writer = ::open(path(name).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            FAIL() << "readFile blocked";
        }
        auto bytes = reading.get();
        ASSERT_FALSE(bytes);
        EXPECT_NE(bytes.error().message.find("is not a regular file"), std::string::npos)
            << bytes.error().message;
        EXPECT_TRUE(capture.contains(path(name)));
    }
}

TEST_F(FileIOTest, AFileLargerThanItsLimitIsRefusedUnread) {
    // A sparse file: large, yet it costs no disk.
    int fd = ::open(path("large").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);
    LogCapture capture;
    auto large = readFile(path("large"), 1 << 20);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, EFBIG);
    EXPECT_NE(large.error().message.find("is larger than 1048576 bytes"), std::string::npos);

    ASSERT_TRUE(writeFileAtomically(path("small"), std::string_view("12345")));
    for (uint64_t limit : {5u, 6u}) {
        auto small = readFile(path("small"), limit);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), 5u);
    }
    EXPECT_FALSE(readFile(path("small"), 4));
}

// The periodic saves rewrite settings and days that mostly did not change.
TEST_F(FileIOTest, RewritingTheSameBytesWritesOnlyWhileTheFileIsStillOurs) {
    struct Case {
        const char* name;
        // What happens to the file between the two writes of the same bytes.
        void (*between)(const std::string& path);
        bool rewritten;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, false},
        {"removed", [](const std::string& p) { fs::remove(p); }, true},
        {"replaced by other bytes of the same size",
         [](const std::string& p) {
             const std::string other = p + ".other";
             FILE* f = std::fopen(other.c_str(), "w");
             std::fputs("SAME SIZE", f);
             std::fclose(f);
             fs::rename(other, p);
         },
         true},
        {"changed in place",
         [](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "r+");
             std::fputs("S", f);
             std::fclose(f);
             struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), later, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path("same");
        ASSERT_TRUE(writeFileAtomically(p, std::string_view("same size")));
        c.between(p);
        const uint64_t before = atomicWriteCount();
        ASSERT_TRUE(writeFileAtomically(p, std::string_view("same size")));
        EXPECT_EQ(atomicWriteCount() - before, c.rewritten ? 1u : 0u);
        auto bytes = readFile(p);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "same size");
    }
    // Other bytes are always written.
    const uint64_t before = atomicWriteCount();
    ASSERT_TRUE(writeFileAtomically(path("same"), std::string_view("other")));
    EXPECT_EQ(atomicWriteCount() - before, 1u);
}

// A cache file is replaced whole but flushed nowhere; a later durable write of the same bytes
// still goes to disk, since the cache write never was.
TEST_F(FileIOTest, CacheFilesAreReplacedWithoutFlushing) {
    ASSERT_TRUE(writeFileAtomically(path("cache"), std::string_view("old")));
    uint64_t before = folderSyncCount();
    ASSERT_TRUE(writeCacheFileAtomically(path("cache"), "new"));
    EXPECT_EQ(folderSyncCount() - before, 0u);
    EXPECT_EQ(readFile(path("cache")).value(), Data({'n', 'e', 'w'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";

    before = folderSyncCount();
    ASSERT_TRUE(writeFileAtomically(path("cache"), std::string_view("new")));
    EXPECT_EQ(folderSyncCount() - before, 1u);
}

// A replaced file's folder is flushed so that the rename lasts: after each write, or once per
// folder at the end of a batch (nested batches leave it to the outermost), and not at all for a
// rewrite that wrote nothing.
TEST_F(FileIOTest, FoldersAreFlushedAfterRenamesOncePerBatch) {
    fs::create_directories(m_dir / "other");
    uint64_t before = folderSyncCount();
    ASSERT_TRUE(writeFileAtomically(path("one"), std::string_view("1")));
    EXPECT_EQ(folderSyncCount() - before, 1u);
    before = folderSyncCount();
    ASSERT_TRUE(writeFileAtomically(path("one"), std::string_view("1")));
    EXPECT_EQ(folderSyncCount() - before, 0u) << "nothing was written";

    before = folderSyncCount();
    {
        FolderSyncBatch batch;
        ASSERT_TRUE(writeFileAtomically(path("one"), std::string_view("2")));
        {
            FolderSyncBatch inner;
            ASSERT_TRUE(writeFileAtomically(path("two"), std::string_view("2")));
            ASSERT_TRUE(writeFileAtomically(path("other/three"), std::string_view("3")));
        }
        EXPECT_EQ(folderSyncCount() - before, 0u) << "the outer batch flushes";
        auto bytes = readFile(path("two"));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "2") << "the file is in place before the flush";
    }
    EXPECT_EQ(folderSyncCount() - before, 2u) << "one flush for each of the two folders";
}

namespace {

std::string textOf(const std::string& path) {
    auto bytes = readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<" + bytes.error().message + ">";
}

// Large enough that the writer is still busy with it when the next call comes.
Data bigBytes(char fill) {
    return Data(4u << 20, static_cast<uint8_t>(fill));
}

} // namespace

// Deferred writes return at once; whatever looks at the files afterwards sees them as the last
// write left them, never an older version landing late, never a removed file coming back.
TEST_F(FileIOTest, DeferredWritesAreSeenInOrderByEverythingThatLooksAfterThem) {
    struct Case {
        const char* name;
        // Runs right after the deferred writes, outside their scope; returns what the file holds.
        std::string (*after)(const std::string& path);
        std::string expected;
    };
    const Case cases[] = {
        {"read back", [](const std::string& p) { return textOf(p); }, "newest"},
        {"written again directly",
         [](const std::string& p) {
             EXPECT_TRUE(writeFileAtomically(p, std::string_view("direct")));
             return textOf(p);
         },
         "direct"},
        {"removed",
         [](const std::string& p) {
             EXPECT_TRUE(FileManager::removeItem(p));
             settleWrites();
             return std::string(fs::exists(p) ? "came back" : "gone");
         },
         "gone"},
        {"listed",
         [](const std::string& p) {
             auto names = FileManager::contentsOfDirectory(fs::path(p).parent_path().string());
             return std::string(names && names->size() == 1 && names->front() == fs::path(p).filename()
                                    ? "listed"
                                    : "missing");
         },
         "listed"},
        {"moved aside",
         [](const std::string& p) {
             auto moved = FileManager::moveAside(p);
             settleWrites();
             if (!moved)
                 return "not moved: " + moved.error().message;
             return std::string(fs::exists(p) ? "came back" : textOf(*moved));
         },
         "newest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const std::string p = path("deferred");
        {
            DeferredWrites deferred;
            ASSERT_TRUE(writeFileAtomically(p, bigBytes('a')));
            ASSERT_TRUE(writeFileAtomically(p, bigBytes('b')));
            ASSERT_TRUE(writeFileAtomically(p, std::string_view("newest")));
        }
        EXPECT_EQ(c.after(p), c.expected);
        settleWrites();
        for (const auto& entry : fs::directory_iterator(m_dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST_F(FileIOTest, DeferredWritesAreDurableAndTheirFailuresLogged) {
    LogCapture capture;
    const uint64_t syncs = folderSyncCount();
    const auto before = deferredWriteFigures();
    {
        DeferredWrites deferred;
        // Accepted at once; the writer finds the folder missing and logs it.
        EXPECT_TRUE(writeFileAtomically(path("no-such-folder/file"), std::string_view("x")));
        {
            DeferredWrites nested;
            EXPECT_TRUE(writeFileAtomically(path("one"), std::string_view("1")));
        }
        EXPECT_TRUE(writeFileAtomically(path("two"), std::string_view("2")));
    }
    settleWrites();
    EXPECT_TRUE(capture.contains("no-such-folder/file"));
    EXPECT_EQ(textOf(path("one")), "1");
    EXPECT_EQ(textOf(path("two")), "2");
    const auto after = deferredWriteFigures();
    EXPECT_EQ(after.files - before.files, 3u);
    // The folder of the files written is flushed: once if both went in one round, else once each.
    const uint64_t flushed = folderSyncCount() - syncs;
    EXPECT_GE(flushed, 1u);
    EXPECT_LE(flushed, 2u);
    // Outside the scope, writes are made on the calling thread again.
    const uint64_t rounds = deferredWriteFigures().rounds;
    ASSERT_TRUE(writeFileAtomically(path("one"), std::string_view("direct")));
    EXPECT_EQ(deferredWriteFigures().rounds, rounds);
}

namespace {

// The most rounds the writer may make while saves come for `elapsed`: one at the start, one a
// pause of 50 ms between rounds, the one the scope's end hurries, and one already under way. On a
// loaded machine the saves come slowly and the bound grows with them; a writer that went out once
// a save would pass it only when each save took longer than the pause.
uint64_t mostRoundsFor(std::chrono::steady_clock::duration elapsed) {
    return 3 + uint64_t(elapsed / std::chrono::milliseconds(50));
}

} // namespace

// A replay runs a day's autosaves in a second: the same file handed over again and again goes out
// a few times, not once per save, and ends as the last save left it.
TEST_F(FileIOTest, DeferredWritesOfABurstAreGathered) {
    const auto before = deferredWriteFigures();
    auto started = std::chrono::steady_clock::now();
    {
        DeferredWrites deferred;
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(writeFileAtomically(path("day"), std::string_view("day " + std::to_string(i))));
            ASSERT_TRUE(
                writeFileAtomically(path("settings"), std::string_view("settings " + std::to_string(i))));
        }
    }
    uint64_t mostRounds = mostRoundsFor(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(textOf(path("day")), "day 99");
    EXPECT_EQ(textOf(path("settings")), "settings 99");
    const auto after = deferredWriteFigures();
    EXPECT_LE(after.rounds - before.rounds, mostRounds);
    EXPECT_LE(after.files - before.files, 2 * mostRounds);

    // Saves a few milliseconds apart, each long written before the next comes, are gathered too.
    started = std::chrono::steady_clock::now();
    {
        DeferredWrites deferred;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(writeFileAtomically(path("day"), std::string_view("spread " + std::to_string(i))));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    mostRounds = mostRoundsFor(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(textOf(path("day")), "spread 19");
    EXPECT_LE(deferredWriteFigures().rounds - after.rounds, mostRounds);
}

// Several threads hand over and read at once (run under the thread sanitiser too).
TEST_F(FileIOTest, DeferredWritesFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            const std::string own = path(("thread" + std::to_string(t)).c_str());
            for (int i = 0; i < 50; ++i) {
                {
                    DeferredWrites deferred;
                    EXPECT_TRUE(writeFileAtomically(own, std::string_view(std::to_string(i))));
                }
                EXPECT_EQ(textOf(own), std::to_string(i));
            }
        });
    for (auto& thread : threads)
        thread.join();
}

// The journal names what the run changed and nothing else: a folder that was there already, or a
// file rewritten with the bytes it holds, is not the run's, so a rollback leaves it to its owner.
TEST_F(FileIOTest, TheJournalNamesOnlyWhatWasChanged) {
    fs::create_directories(m_dir / "Documents");
    ASSERT_TRUE(writeFileAtomically(path("Documents/kept"), std::string_view("same")).ok());
    ASSERT_TRUE(writeFileAtomically(path("moved"), std::string_view("m")).ok());
    ASSERT_TRUE(noteChange(path("before")));
    openJournal();
    ASSERT_TRUE(writeFileAtomically(path("Documents/kept"), std::string_view("same")).ok());
    ASSERT_TRUE(FileManager::createDirectory(path("Documents/new/inner")).ok());
    {
        DeferredWrites deferred;
        ASSERT_TRUE(writeFileAtomically(path("Documents/day"), std::string_view("day")).ok());
    }
    ASSERT_TRUE(FileManager::moveItem(path("moved"), path("aside")).ok());
    ASSERT_TRUE(FileManager::removeItem(path("aside")).ok());
    const std::vector<std::string> expected = {path("Documents/new"), path("Documents/new/inner"),
                                               path("Documents/day"), path("moved"), path("aside")};
    EXPECT_EQ(closeJournal(), expected);
    ASSERT_TRUE(noteChange(path("after")));
    openJournal();
    EXPECT_TRUE(closeJournal().empty());
}

// A folder moved takes what it holds along: each file is noted gone from its old path and the same
// file at its new one, each folder below as made at its new path, so that a rollback takes away what
// the move brought (a block of pictures swapped in) and puts back what it took.
TEST_F(FileIOTest, AFolderMovedIsNotedWithWhatItHolds) {
    fs::create_directories(m_dir / "incoming/block/1");
    std::ofstream(path("incoming/block/1/picture.png")) << "picture";
    const JournalFileId picture = JournalFileId::at(path("incoming/block/1/picture.png"));
    ASSERT_TRUE(openJournal(path("journal")));
    ASSERT_TRUE(FileManager::moveItem(path("incoming/block"), path("block")).ok());
    (void)closeJournal();
    auto records = readJournal(path("journal"));
    ASSERT_TRUE(records);
    std::vector<std::string> said;
    for (const JournalRecord& record : *records)
        said.push_back(std::string(1, record.kind) + " " + record.path.substr(m_dir.string().size() + 1) +
                       (record.kind != 'W'     ? ""
                        : record.id == picture ? " the picture"
                        : !record.id.present   ? " no file"
                                               : " another"));
    const std::vector<std::string> expected = {"N incoming/block",
                                               "N block",
                                               "W block another",
                                               "W incoming/block no file",
                                               "D block",
                                               "N block/1",
                                               "D block/1",
                                               "N incoming/block/1/picture.png",
                                               "N block/1/picture.png",
                                               "W block/1/picture.png the picture",
                                               "W incoming/block/1/picture.png no file"};
    EXPECT_EQ(said, expected);
    EXPECT_EQ(textOf(path("block/1/picture.png")), "picture");
}

// A picture and its text are replaced together: when one of them cannot be written, neither
// target changes and no temporary is left beside them.
// A journal whose records cannot reach the disk (here /dev/full, a disk with no room) refuses every
// change: each writer makes none, fails naming the journal and the reason, and so does every later one.
TEST_F(FileIOTest, AChangeTheJournalCannotRecordIsNotMade) {
    fs::create_directories(m_dir / "Documents");
    std::ofstream(path("Documents/day")) << "the stored day";
    std::ofstream(path("Documents/other")) << "another file";
    const auto before = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir))
            names.push_back(entry.path().string() + "=" +
                            (entry.is_regular_file() ? textOf(entry.path()) : ""));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto earlier = before();
    LogCapture capture;
    ASSERT_TRUE(openJournal("/dev/full"));
    EXPECT_FALSE(journalFailure());
    auto refusal = [](const Expected<void>& done) { return done ? Error{} : done.error(); };
    struct Case {
        const char* name;
        std::function<Error()> change;
    };
    const Case cases[] = {
        {"a file replaced",
         [&] { return refusal(writeFileAtomically(path("Documents/day"), std::string_view("new"))); }},
        {"a file removed", [&] { return refusal(removeWrittenFile(path("Documents/other"))); }},
        {"a folder made", [&] { return refusal(FileManager::createDirectory(path("Documents/new/inner"))); }},
        {"an item removed", [&] { return refusal(FileManager::removeItem(path("Documents/day"))); }},
        {"an item moved",
         [&] { return refusal(FileManager::moveItem(path("Documents/day"), path("moved"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Error refused = c.change();
        EXPECT_EQ(refused.code, ENOSPC);
        EXPECT_NE(refused.message.find(
                      "the run's journal /dev/full could not be written (No space left on device)"),
                  std::string::npos)
            << refused.message;
        EXPECT_EQ(before(), earlier);
    }
    ASSERT_TRUE(journalFailure());
    EXPECT_EQ(journalFailure()->code, ENOSPC);
    // The cause is said once, however many changes it refuses, and a file's own warning that
    // repeats it is not said again.
    warn("Day files: could not save " + path("Documents/day") + " (" +
         journalRefused(path("Documents/day")).message + ")");
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{journalFailure()->message});
    forgetCauses();
    (void)closeJournal();
    // A new journal starts clean.
    ASSERT_TRUE(openJournal(path("journal")));
    EXPECT_FALSE(journalFailure());
    EXPECT_TRUE(writeFileAtomically(path("Documents/day"), std::string_view("new")).ok());
    (void)closeJournal();
}

// A record cut short by a crash is no record: a reader passes over a last line with no end, and the
// next record is appended on a line of its own; a whole line that is not a record is damage.
TEST_F(FileIOTest, AJournalsTornLastLineIsCutBeforeTheNextRecord) {
    const std::string journal = path("journal");
    std::ofstream(journal) << "N /h/Documents/day\nW 1 2 3 4 5 /h/Documents/d";
    auto records = readJournal(journal);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].path, "/h/Documents/day");
    ASSERT_TRUE(appendJournalRecord(journal, {'R', "/h/Documents/day", {}}));
    EXPECT_EQ(textOf(journal), "N /h/Documents/day\nR - /h/Documents/day\n");
    records = readJournal(journal);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].kind, 'R');
    for (const char* damaged : {"N /h/a\nW x 2 3 4 5 /h/a\nN /h/b\n", "N /h/a\nQ /h/a\n", "N /h/a\n\n"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(journal, std::ios::trunc) << damaged;
        EXPECT_FALSE(readJournal(journal));
    }
    EXPECT_FALSE(readJournal(path("no such journal")));
}

TEST_F(FileIOTest, OutputsThatBelongTogetherAreReplacedOnlyWhenEveryOneIsWhole) {
    ASSERT_TRUE(writeOutputFiles({{path("shot.png"), "picture 1"}, {path("shot.txt"), "text 1"}}).ok());
    fs::create_directories(m_dir / "target");
    fs::create_symlink(m_dir / "target" / "text", path("linked.txt"));
    ASSERT_TRUE(writeOutputFiles({{path("shot.png"), "picture 2"}, {path("linked.txt"), "text 2"}}).ok());
    auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(path("shot.png")), "picture 2");
    EXPECT_TRUE(fs::is_symlink(path("linked.txt")));
    EXPECT_EQ(read((m_dir / "target" / "text").string()), "text 2");

    auto failed = writeOutputFiles({{path("shot.png"), "picture 3"}, {path("missing/shot.txt"), "text 3"}});
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("missing/shot.txt"), std::string::npos) << failed.error().message;
    EXPECT_EQ(read(path("shot.png")), "picture 2");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
        ++entries;
    EXPECT_EQ(entries, 4u) << "shot.png, shot.txt, linked.txt and target only";
}
