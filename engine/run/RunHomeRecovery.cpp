// Recovery at the start of a run: a journal that a killed run left in the home is undone before
// anything in the home is read, and what was put back is said.

#include "engine/run/RunHome.h"
#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/Log.h"

#include <cerrno>

namespace fs = std::filesystem;

using run_home::holdsOnlyARunsFiles;
using run_home::joined;
using run_home::kJournal;
using run_home::kMark;
using run_home::removeSnapshot;

platform::Expected<void> RunHome::recoverLeftSnapshot(const std::string& root) {
    const fs::path snapshot = fs::path(root) / kSnapshotFolder;
    std::error_code error;
    const auto status = fs::symlink_status(snapshot, error);
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status)) {
        if (fs::exists(fs::symlink_status(snapshot / kMark, error)) && holdsOnlyARunsFiles(snapshot)) {
            // A run killed before its journal opened changed nothing; one killed after it is undone.
            if (fs::exists(fs::symlink_status(snapshot / kJournal, error))) {
                const Undone undone = undo(root);
                if (undone.refused)
                    return platform::Error{undone.refused->code,
                                           "the home folder " + root +
                                               " holds the journal of a run that did not finish, "
                                               "and it cannot be undone here: " +
                                               undone.refused->message + "; this run does not start"};
                for (const std::string& path : undone.putBack)
                    platform::warn("A run that did not finish changed " + path + "; put back as it was");
                for (const std::string& path : undone.left)
                    platform::warn("A run that did not finish: " + path);
                for (const std::string& path : undone.changedInPlace)
                    platform::warn("A run that did not finish: " + path + "; put back as it is now");
                if (!undone.problems.empty())
                    return platform::Error{
                        EIO, "a run that did not finish left the home changed, and it could "
                             "not be put back (" +
                                 joined(undone.problems) + "); the copy of the home is kept in " +
                                 snapshot.string() + "; this run does not start"};
                if (undone.left.empty() && undone.changedInPlace.empty() && undone.outside.empty())
                    platform::warn("A run that did not finish was undone: the home is as it was before it");
                else
                    platform::warn("A run that did not finish was undone, except for what is named above");
                for (const std::string& path : undone.outside)
                    platform::warn(
                        "A run that did not finish left " + path +
                        ", which it named as its temporary file; it is outside the home and not of "
                        "a temporary's shape, so it stays");
                return {};
            }
            removeSnapshot(snapshot, error);
            if (!error)
                return {};
            return platform::Error{error.value(),
                                   "cannot remove " + snapshot.string() +
                                       ", the copy of the home a stopped run left: " + error.message()};
        }
        // Made by a run that was stopped before it marked it.
        if (fs::is_empty(snapshot, error) && fs::remove(snapshot, error))
            return {};
    }
    return platform::Error{EEXIST, "the home folder " + root + " holds " + snapshot.string() +
                                       ", which no run made; a run keeps its copy of the home there: "
                                       "move it away"};
}
