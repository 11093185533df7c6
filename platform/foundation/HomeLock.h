#pragma once

// A hold on a home folder for a program that writes its days outside a run (a tool that fills a
// home): the same locks a run takes, the lock file in the home and each folder it writes into,
// locked in itself, so that the tool and a run never write one home at once.
//
//   auto held = platform::HomeLock::take("/tmp/zz", {"Documents"});   // error: in use
//   ... write the days; the locks hold while `held` lives

#include "platform/foundation/Expected.h"

#include <string>
#include <vector>

namespace platform {

class HomeLock {
public:
    // Makes the home when it is missing; `folders` are inside it, each made when missing and locked.
    static Expected<HomeLock> take(const std::string& root, const std::vector<std::string>& folders);

    // Where a run keeps its copy of the home, and its journal inside it: a journal found there was
    // left by a run that was killed, and the home holds that run's changes until the next run
    // undoes them.
    static constexpr const char* kSnapshotFolder = ".zirezudiz-snapshot";
    static constexpr const char* kJournalFile = "journal";
    // The journal a killed run left in the home at `root`; empty when there is none.
    static std::string leftJournal(const std::string& root);

    // The lock file at `path`, made when missing, locked exclusively; `made` says this call made it.
    // The error's code: EWOULDBLOCK while another holds it, ESTALE when the file was removed or
    // replaced as it was locked (take it again), and the system's code when it could not be opened
    // (`opened` false) or locked. A file this call made is removed again on any other error.
    struct LockFile {
        int fd = -1;
        bool made = false;
    };
    static Expected<LockFile> lockFile(const std::string& path, bool& opened);
    // The folder at `path` locked in itself, so that every home reaching it contends, whatever the
    // names; EWOULDBLOCK while another holds it.
    static Expected<int> lockFolder(const std::string& path);

    HomeLock(HomeLock&& other) noexcept;
    HomeLock& operator=(HomeLock&&) = delete;
    HomeLock(const HomeLock&) = delete;
    ~HomeLock();

private:
    HomeLock() = default;
    std::vector<int> m_locks;
};

} // namespace platform
