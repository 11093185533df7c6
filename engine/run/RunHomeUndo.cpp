// The undo: a failed run's rollback, and the undo of a journal, this run's or a killed one's. Only
// the paths the journal names are touched, each only while it is still the run's own.

#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/crash/CRNotifier.h"
#include "engine/run/RunHome.h"
#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

using run_home::canonicalRoot;
using run_home::copyFile;
using run_home::FileId;
using run_home::idOf;
using run_home::joined;
using run_home::kJournal;
using run_home::kKeptFiles;
using run_home::Listed;
using run_home::makeFolders;
using run_home::readManifest;
using run_home::removeSnapshot;
using run_home::staysInside;

namespace {

// `name` is the name kEarlierFolder keeps an earlier version of `inside` under: the same path, or
// it with ".<n>" added.
bool isEarlierName(const std::string& name, const fs::path& inside) {
    const std::string base = inside.string();
    if (name == base)
        return true;
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A record of the usage analytics agent: its session archives and first-use stamp (in Caches, or
// in Documents where the agent keeps them there) and its generated identifier (in Library).
bool isUsageRecord(const fs::path& path) {
    const std::string folder = path.parent_path().filename().string();
    const std::string name = path.filename().string();
    if (name == UsageDeviceIdentifiers::kStoreName)
        return folder == "Library";
    return (folder == "Caches" || folder == "Documents") && UsageSession::isRecordFileName(name);
}

// What the folder holds when it holds nothing but what a run leaves to be sent at the next start:
// the notice of its crash, which the signal handler writes as the process dies, outside the journal,
// and, after a killed run, the usage records of its session (`usage`), which the undo leaves. Nullopt
// when it holds anything else, or nothing.
std::optional<std::string> heldForTheNextStart(const fs::path& folder, bool usage) {
    std::error_code error;
    bool notices = false;
    bool records = false;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (type == fs::file_type::directory)
            continue;
        if (type != fs::file_type::regular)
            return std::nullopt;
        if (it->path().parent_path().filename() == "Crash Notices" &&
            it->path().extension() == std::string(".") + CRNotifier::kNoticeExtension)
            notices = true;
        else if (usage && isUsageRecord(it->path()))
            records = true;
        else
            return std::nullopt;
    }
    if (error || (!notices && !records))
        return std::nullopt;
    return std::string(notices && records
                           ? "the notice of the run's crash and the usage records of its session"
                       : notices ? "the notice of the run's crash"
                                 : "the usage records of the run's session") +
           ", kept to be sent at the next start";
}

} // namespace

platform::Expected<void> RunHome::rollBack() {
    // Waits for the writes still on their way: they would land after the files were put back.
    (void)platform::closeJournal();
    // A folder now at the home's path is not the run's: nothing there is put back or removed.
    if (auto same = stillTheSame({}); !same) {
        m_snapshotTaken = false;
        m_madeLock = false;
        m_made.clear();
        // Said once: a write refused for it has named the folder already.
        const bool said = m_refused && m_refused->message == same.error().message;
        return platform::Error{same.error().code, said ? "nothing was put back"
                                                       : "nothing was put back: " + same.error().message};
    }
    std::vector<std::string> problems;
    if (std::exchange(m_snapshotTaken, false)) {
        const Undone undone = undo(m_root);
        problems = undone.problems;
        if (undone.refused)
            problems.push_back(undone.refused->message);
        if (!problems.empty())
            problems.push_back("the copy of the home is kept in " +
                               (fs::path(m_root) / kSnapshotFolder).string() +
                               "; the next run puts back the rest before it starts");
        problems.insert(problems.end(), undone.changedInPlace.begin(), undone.changedInPlace.end());
        if (!undone.left.empty())
            problems.push_back("left as another program made them: " + joined(undone.left));
    }
    removeWhatTheRunMade();
    if (problems.empty())
        return {};
    // Said by the caller, in the run's error.
    return platform::Error{EIO, "the home could not be put back as it was: " + joined(problems)};
}

RunHome::Undone RunHome::undo(const std::string& home, const DayReader& readDay, bool killed) {
    Undone undone;
    std::error_code error;
    const fs::path root(home);
    const fs::path snapshot = root / kSnapshotFolder;
    const fs::path kept = snapshot / kKeptFiles;
    const std::string journalFile = (snapshot / kJournal).string();
    auto refuse = [&](const std::string& why) {
        undone.refused = platform::Error{
            EIO, "the journal " + journalFile + " " + why +
                     "; nothing in it was undone. What the run found in the home is kept in " +
                     (snapshot / kKeptFiles).string() + ": take what you need from it, then remove " +
                     snapshot.string() + " to use the home as it is"};
        return undone;
    };
    std::optional<std::vector<Listed>> manifest = readManifest(snapshot);
    std::optional<std::vector<platform::JournalRecord>> journal = platform::readJournal(journalFile);
    if (!manifest || !journal)
        return refuse("or the list of kept files beside it is damaged");
    // A run that was done and kept: only its copy is left to remove.
    if (!journal->empty() && journal->back().kind == 'C') {
        undone.kept = true;
        std::error_code removal;
        removeSnapshot(snapshot, removal);
        if (removal)
            undone.problems.push_back("cannot remove " + snapshot.string() + ": " + removal.message());
        return undone;
    }
    // Each path the run noted lies in one of the folders it opened, the roots. They must be the same
    // folders now, found from this home as the run found them; then each path is read as relative
    // to its root, so that a moved home is undone where it is, and nothing outside them is touched.
    struct Root {
        std::string then;
        std::string now;
    };
    std::vector<Root> roots;
    std::vector<Listed> listed;
    for (Listed& entry : *manifest) {
        if (entry.how != "root") {
            listed.push_back(std::move(entry));
            continue;
        }
        const std::string now = canonicalRoot(root, entry.inside);
        const auto id = idOf(now);
        if (!id || *id != FileId{entry.id.device, entry.id.inode})
            return refuse("was written for the folder " + entry.resolved + ", which " +
                          (entry.inside.empty()
                               ? std::string("is not this home (the home was copied, or made again)")
                               : (root / entry.inside).string() + " no longer leads to") +
                          "; a run on the home that holds that folder undoes it");
        roots.push_back({fs::path(entry.resolved).lexically_normal().string(), now});
    }
    if (roots.empty())
        return refuse("was left by an earlier version of the program, which did not record the folders it "
                      "opened, so it cannot be told whether it belongs to this home");
    // The longest root first: a folder the home links to may lie inside another root.
    std::sort(roots.begin(), roots.end(),
              [](const Root& a, const Root& b) { return a.then.size() > b.then.size(); });
    std::map<std::string, std::string> asRecorded;
    auto relocated = [&](const std::string& recorded) -> std::optional<std::string> {
        const fs::path path = fs::path(recorded).lexically_normal();
        if (!path.is_absolute())
            return std::nullopt;
        for (const Root& r : roots) {
            const fs::path relative = path.lexically_relative(r.then);
            if (relative.empty() || !staysInside(relative))
                continue;
            const fs::path now = relative == "." ? fs::path(r.now) : fs::path(r.now) / relative;
            // A link inside the root that leads out of every root now is not followed.
            std::error_code error;
            const fs::path folder = fs::weakly_canonical(now.parent_path(), error);
            if (error || std::none_of(roots.begin(), roots.end(), [&](const Root& each) {
                    const fs::path inside = folder.lexically_relative(each.now);
                    return !inside.empty() && staysInside(inside);
                }))
                return std::nullopt;
            asRecorded[now.string()] = recorded;
            return now.string();
        }
        return std::nullopt;
    };
    std::map<std::string, const Listed*> byPath;
    for (Listed& entry : listed) {
        auto now = relocated(entry.resolved);
        if (!now)
            return refuse("has a list of kept files that names " + entry.resolved +
                          ", outside the folders the run opened");
        entry.resolved = *now;
        byPath[entry.resolved] = &entry;
    }
    std::vector<platform::JournalRecord> records;
    std::vector<std::string> earlierNamed;
    bool killedRunsUndo = false;
    for (platform::JournalRecord& record : *journal) {
        if (record.kind == 'K') {
            killedRunsUndo = true;
            continue;
        }
        if (record.kind == 'E') {
            if (!staysInside(record.path))
                return refuse("names " + record.path + " to keep an earlier version as");
            earlierNamed.push_back(record.path);
            continue;
        }
        auto now = relocated(record.path);
        if (!now && record.kind == 'T') {
            // An output's temporary, beside a file outside the home. The journal is a file of the
            // home, which anyone who can write there can forge: nothing outside the folders the run
            // opened is removed on its word, whatever its name. It is named instead.
            struct stat info {};
            if (::lstat(record.path.c_str(), &info) == 0)
                undone.outside.push_back(record.path);
            continue;
        }
        if (!now)
            return refuse("names " + record.path + ", outside the folders the run opened");
        record.path = *now;
        records.push_back(std::move(record));
    }
    // A rollback's own records name paths as the journal did, so that a later undo reads them alike.
    auto recorded = [&](const std::string& path) {
        const auto found = asRecorded.find(path);
        return found == asRecorded.end() ? path : found->second;
    };
    // What the run last left at each path, and what a rollback already put back.
    std::vector<std::string> noted;
    // Every file the run left at a path: the last one noted may never have reached it (a run killed
    // between noting and renaming), so the one before it is the run's own too.
    std::map<std::string, std::vector<platform::JournalFileId>> writes;
    std::map<std::string, platform::JournalFileId> lastWrite;
    std::map<std::string, platform::JournalFileId> lastPutBack;
    std::vector<std::string> madeFolders;
    std::vector<std::string> temporaries;
    std::set<std::string> seen;
    for (const platform::JournalRecord& record : records) {
        if (record.kind == 'N' && seen.insert(record.path).second)
            noted.push_back(record.path);
        else if (record.kind == 'W') {
            lastWrite[record.path] = record.id;
            writes[record.path].push_back(record.id);
        } else if (record.kind == 'R')
            lastPutBack[record.path] = record.id;
        else if (record.kind == 'D')
            madeFolders.push_back(record.path);
        else if (record.kind == 'T')
            temporaries.push_back(record.path);
    }
    const std::set<std::string> made(madeFolders.begin(), madeFolders.end());
    // A run killed as it went keeps the usage agent's records, also when the undo of it was cut
    // short; one whose rollback had begun had failed, and its rollback is finished as it would
    // have been, those records put back too.
    const bool keepUsage = killed && (killedRunsUndo || (lastPutBack.empty() && earlierNamed.empty()));
    // The undo of a killed run says so in the journal before its first step. Without it, one cut
    // short (the start making it killed in turn) was finished as a failed run's rollback, and the
    // killed run's usage session was lost.
    auto append = [&](const platform::JournalRecord& record) {
        if (keepUsage && !killedRunsUndo) {
            if (!platform::appendJournalRecord(journalFile, {'K', root.string(), {}}))
                return false;
            killedRunsUndo = true;
        }
        return platform::appendJournalRecord(journalFile, record);
    };
    auto failed = [&](const std::string& what, const std::string& path, const std::error_code& why) {
        undone.problems.push_back("cannot " + what + " " + path + ": " + why.message());
    };
    // Files of the run's that could not be removed: the folders holding them stay for that.
    std::vector<std::string> unremoved;
    const std::string cannotRecord = "record in the journal " + journalFile;
    // Each step is recorded before it is made, so that a rollback cut short is finished by the next.
    auto putBack = [&](const std::string& path, const Listed* entry) {
        error.clear();
        if (!entry) {
            if (!append({'R', recorded(path), {}})) {
                unremoved.push_back(path);
                return failed(cannotRecord + " the removal of", path,
                              std::error_code(errno, std::generic_category()));
            }
            if (!platform::faultPoint(platform::FileOperation::remove, path, error))
                fs::remove(path, error);
            if (error) {
                unremoved.push_back(path);
                return failed("remove", path, error);
            }
            undone.putBack.push_back(path);
            undone.made.insert(path);
            return;
        }
        if (entry->how == "folder") {
            if (!makeFolders(path, error))
                failed("make the folder", path, error);
            return;
        }
        if (!makeFolders(fs::path(path).parent_path(), error))
            return failed("make the folder", fs::path(path).parent_path().string(), error);
        const bool wasGone = !platform::JournalFileId::at(path).present;
        auto done = [&] {
            undone.putBack.push_back(path);
            if (wasGone)
                undone.restored.insert(path);
        };
        const fs::path from = kept / entry->inside;
        // A hard link shares the file: one written in place since cannot be put back from it.
        if (entry->how == "linked") {
            platform::JournalFileId keptNow = platform::JournalFileId::at(from.string());
            keptNow.device = entry->id.device;
            keptNow.inode = entry->id.inode;
            if (keptNow.present && !(keptNow == entry->id))
                undone.changedInPlace.push_back(path + " was changed in place");
        }
        if (entry->how == "linked" || entry->how == "other") {
            if (!append({'R', recorded(path), entry->id}))
                return failed(cannotRecord + " the return of", path,
                              std::error_code(errno, std::generic_category()));
            if (!platform::faultPoint(platform::FileOperation::rename, path, error))
                fs::rename(from, path, error);
            if (error != std::errc::cross_device_link) {
                if (error)
                    return failed("put back", path, error);
                return done();
            }
            error.clear();
        }
        // A copy, a link, or another file system: made beside the target, then renamed over it.
        // Named before it is made: an undo cut short leaves no temporary unnamed.
        std::string temporary;
        int unrecorded = 0;
        const int fd = platform::createTemporaryBeside(path, temporary, [&](const std::string& name) {
            const bool recorded = append({'T', name, {}});
            unrecorded = recorded ? 0 : errno;
            return recorded;
        });
        if (fd < 0 && unrecorded != 0)
            return failed(cannotRecord + " the temporary file of", path,
                          std::error_code(unrecorded, std::generic_category()));
        if (fd < 0)
            return failed("put back", path, std::error_code(errno, std::generic_category()));
        ::close(fd);
        if (entry->how == "symlink") {
            fs::remove(temporary, error);
            if (!platform::faultPoint(platform::FileOperation::link, temporary, error))
                fs::copy_symlink(from, temporary, error);
        } else {
            copyFile(from, temporary, error);
        }
        if (!error && !append({'R', recorded(path), platform::JournalFileId::at(temporary)})) {
            const int why = errno;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed(cannotRecord + " the return of", path,
                          std::error_code(why, std::generic_category()));
        }
        if (!error)
            if (const int why = platform::renamePath(temporary, path))
                error.assign(why, std::generic_category());
        if (error) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed("put back", path, error);
        }
        done();
    };
    // The earlier version of a file another program changed goes to a name of its own in
    // kEarlierFolder, so that one kept before stays. The name is recorded before the move: a
    // rollback cut short after it finds the move done.
    auto keepEarlier = [&](const Listed& entry) -> platform::Expected<fs::path> {
        const fs::path from = kept / entry.inside;
        const fs::path folder = root / kEarlierFolder;
        std::error_code ignored;
        std::optional<fs::path> named;
        for (const std::string& name : earlierNamed)
            if (isEarlierName(name, entry.inside))
                named = name;
        if (named && !fs::exists(fs::symlink_status(from, ignored)) &&
            fs::exists(fs::symlink_status(folder / *named, ignored)))
            return folder / *named;
        fs::path name = entry.inside;
        for (int n = 2; fs::exists(fs::symlink_status(folder / name, ignored)); ++n) {
            if (n > 1000)
                return platform::Error{EEXIST, "no free name for it in " + folder.string()};
            name = entry.inside.string() + "." + std::to_string(n);
        }
        if (!append({'E', name.string(), {}}))
            return platform::Error{errno, std::string("cannot record its name: ") + std::strerror(errno)};
        earlierNamed.push_back(name.string());
        std::error_code error;
        if (makeFolders((folder / name).parent_path(), error) &&
            !platform::faultPoint(platform::FileOperation::keepEarlier, (folder / name).string(), error))
            fs::rename(from, folder / name, error);
        if (error)
            return platform::Error{error.value(), error.message()};
        return folder / name;
    };
    auto idOfEntry = [](const Listed* entry) { return entry ? entry->id : platform::JournalFileId{}; };
    for (const std::string& path : temporaries) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || byPath.count(path))
            continue;
        if (!platform::faultPoint(platform::FileOperation::remove, path, error))
            fs::remove(path, error);
        if (error) {
            unremoved.push_back(path);
            failed("remove", path, error);
        }
    }
    std::vector<std::string> removedFolders;
    for (const std::string& path : noted) {
        const auto found = byPath.find(path);
        const Listed* entry = found == byPath.end() ? nullptr : found->second;
        const platform::JournalFileId now = platform::JournalFileId::at(path);
        // The usage agent's records stay as the killed run left them, as the notice of its crash
        // does: taken back, the session cut short by the kill would never be found and queued as
        // crashed at the next start, and the agent's identifier and first-use date would be made
        // again (lost data). Only the agent's own files: the user's days and settings go back.
        // Each one the run changed is named, the home not being as it was.
        if (keepUsage && isUsageRecord(path)) {
            if (!(now == idOfEntry(entry)))
                undone.keptUsage.push_back(path + (!entry         ? " (made)"
                                                   : !now.present ? " (removed)"
                                                                  : " (changed)"));
            continue;
        }
        struct stat info {};
        const bool folderNow = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (made.count(path) || folderNow || (entry && entry->how == "folder")) {
            const auto written = lastWrite.find(path);
            if (entry && entry->how == "folder" && (written == lastWrite.end() || !written->second.present))
                removedFolders.push_back(path);
            continue;
        }
        if (now == idOfEntry(entry))
            continue;
        if (auto back = lastPutBack.find(path); back != lastPutBack.end() && back->second == now)
            continue;
        const auto written = writes.find(path);
        // A path noted by a writer that records no identity (a log appended in place) is the run's.
        if (written != writes.end() &&
            std::find(written->second.begin(), written->second.end(), now) == written->second.end()) {
            std::string why = path + " was changed by another program after the run wrote it; left as it is";
            if (entry && entry->how != "symlink") {
                if (auto earlier = keepEarlier(*entry); !earlier)
                    undone.problems.push_back("cannot keep the earlier version of " + path + ": " +
                                              earlier.error().message);
                else
                    why += ", its earlier version is kept as " + earlier->string();
            }
            undone.left.push_back(why);
            continue;
        }
        // A day file is read as the run left it before it goes back: the message names the steps
        // that go with it.
        const std::optional<StoredDay> left = readDay ? readDay(path) : std::nullopt;
        const size_t putBefore = undone.putBack.size();
        putBack(path, entry);
        if (left && undone.putBack.size() > putBefore) {
            const std::optional<StoredDay> now = entry ? readDay(path) : std::nullopt;
            undone.days.push_back({path, *left, !entry, now ? std::optional(now->steps) : std::nullopt});
        }
    }
    // A folder the run removed comes back with what it held.
    for (const std::string& folder : removedFolders)
        for (const Listed& entry : listed)
            if (isBelow(fs::path(entry.resolved), fs::path(folder)) &&
                !platform::JournalFileId::at(entry.resolved).present && !seen.count(entry.resolved))
                putBack(entry.resolved, &entry);
    // Deepest first; a folder that holds what another program put there stays, and so does one
    // that holds a file of the run's that could not be removed, until the next run removes both.
    std::sort(madeFolders.begin(), madeFolders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::vector<std::pair<std::string, std::vector<std::string>>> stayed;
    for (const std::string& folder : madeFolders) {
        struct stat info {};
        if (byPath.count(folder) || ::lstat(folder.c_str(), &info) != 0)
            continue;
        if (const int why = platform::faultPoint(platform::FileOperation::remove, folder))
            errno = why;
        else if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
            continue;
        const int why = errno;
        if (why != ENOTEMPTY && why != EEXIST) {
            // Mends a rollback that blamed another program for the run's own folder: the folders
            // holding one that cannot be removed stay for it, and are named as the run's.
            unremoved.push_back(folder);
            failed("remove the folder", folder, std::error_code(why, std::generic_category()));
            continue;
        }
        std::string held;
        for (const std::string& path : unremoved)
            if (isBelow(fs::path(path), fs::path(folder)))
                held += (held.empty() ? "" : ", ") + path;
        if (held.empty()) {
            undone.left.push_back(
                "the run made the folder " + folder + "; it holds " +
                heldForTheNextStart(folder, keepUsage).value_or("files another program put there") +
                ", so it stays");
            continue;
        }
        // A folder and those that hold it stay for the same files: named together.
        const auto same = std::find_if(stayed.begin(), stayed.end(),
                                       [&](const auto& group) { return group.first == held; });
        if (same == stayed.end())
            stayed.push_back({held, {folder}});
        else
            same->second.push_back(folder);
    }
    for (const auto& [held, folders] : stayed) {
        std::string named;
        for (size_t i = 0; i < folders.size(); ++i)
            named += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
        const bool one = folders.size() == 1;
        undone.problems.push_back((one ? "the folder " : "the folders ") + named + " that the run made " +
                                  (one ? "stays, as it holds " : "stay, as they hold ") + held +
                                  ", which could not be removed; the next run removes " +
                                  (one && held.find(", ") == std::string::npos ? "both" : "them all"));
    }
    if (undone.problems.empty()) {
        std::error_code removal;
        removeSnapshot(snapshot, removal);
        if (removal)
            failed("remove", snapshot.string(), removal);
    }
    return undone;
}
