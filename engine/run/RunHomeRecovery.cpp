// Recovery at the start of a run: a journal that a killed run left in the home is undone before
// anything in the home is read, and what was put back is said.

#include "engine/run/RunHome.h"
#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace fs = std::filesystem;

using run_home::holdsOnlyARunsFiles;
using run_home::joined;
using run_home::kJournal;
using run_home::kMark;
using run_home::removeSnapshot;

namespace {

// "1 step", "12 more steps".
std::string undoneStepsText(uint64_t steps, const std::string& more = "") {
    // `more` carries its own trailing space: 1 with "more " gives "1 more step", 12 without it
    // gives "12 steps".
    return std::to_string(steps) + " " + more + (steps == 1 ? "step" : "steps");
}

} // namespace

// An empty result lets the run start, and an error stops it. takeSnapshot makes the same snapshot
// folder, and its refusal removes whatever stands at that path, so stopping here also keeps the
// copy that an unfinished undo still needs.
platform::Expected<void> RunHome::recoverLeftSnapshot(const std::string& root, const DayReader& readDay) {
    // What the undo took back from a day: the steps the killed run stored are gone from it, and the
    // same command counts them again.
    auto undoneDay = [](const Undone::Day& day) {
        const std::string undone = "A run that did not finish was undone: ";
        const std::string again = "; run the same command again to store them";
        // The whole day is gone, so every step it held is named, with no remainder to subtract.
        if (day.removed)
            return undone + "it had stored " + undoneStepsText(day.left.steps) + " on " + day.left.date +
                   " (" + day.path + ", removed)" + again;
        // Without a step count for the restored day no difference can be worked out, so the count
        // the killed run left is given instead.
        if (!day.stepsNow)
            return undone + "it had changed the day " + day.left.date + " (" + day.path + ", " +
                   undoneStepsText(day.left.steps) +
                   "; put back as it was); run the same command again to store its changes";
        // Only the difference was lost: a day left at 5000 steps and put back to 3200 reads "1800
        // more steps", "put back to 3200 steps". The test also keeps the subtraction from wrapping
        // below zero.
        if (day.left.steps > *day.stepsNow)
            return undone + "it had stored " + undoneStepsText(day.left.steps - *day.stepsNow, "more ") +
                   " on " + day.left.date + " (" + day.path + ", put back to " +
                   undoneStepsText(*day.stepsNow) + ")" + again;
        // No steps went: what went are the edits of the day (its laps' notes, feeling, pulse).
        return undone + "it had edited the day " + day.left.date + " (" + day.path +
               ", put back as it was, " + undoneStepsText(*day.stepsNow) +
               "); run the same command again to store the edits";
    };
    // Any other file: what the killed run had done to it, and what the undo did.
    const fs::path outbox = fs::path(run_home::canonicalRoot(root, "")) / "Library/Outbox";
    // The outbox case comes before the general one for made files, because a mail there is in
    // `made` too and needs the advice to send it again. Only files directly in the outbox match;
    // one in a folder below it is reported as merely made.
    auto undoneFile = [&](const Undone& undone, const std::string& path) {
        if (undone.made.count(path) && fs::path(path).parent_path() == outbox)
            return "A run that did not finish was undone: it had put a mail into the outbox (" + path +
                   ", removed); run the same command again to send it";
        if (undone.made.count(path))
            return "A run that did not finish made " + path + "; removed";
        if (undone.restored.count(path))
            return "A run that did not finish removed " + path + "; put back";
        return "A run that did not finish changed " + path + "; put back as it was";
    };
    const fs::path snapshot = fs::path(root) / kSnapshotFolder;
    std::error_code error;
    // The link itself is looked at, not its target: a symbolic link at this path, even a dangling
    // one, counts as present, is not a directory, and so ends at the refusal at the bottom.
    const auto status = fs::symlink_status(snapshot, error);
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status)) {
        // Both tests are needed: the mark tells a run's folder from a user's, and the names show
        // that nothing foreign was put in since. A marked folder with one extra file is refused,
        // not emptied.
        if (fs::exists(fs::symlink_status(snapshot / kMark, error)) && holdsOnlyARunsFiles(snapshot)) {
            // A run killed before its journal opened changed nothing; one killed after it is undone.
            if (fs::exists(fs::symlink_status(snapshot / kJournal, error))) {
                const Undone undone = undo(root, readDay, true);
                // The finished run's results stand here, so a problem concerns only the removal of
                // its copy. It still stops the start, since takeSnapshot fails when the folder
                // already exists.
                if (undone.kept && !undone.problems.empty())
                    return platform::Error{EIO, "a run that was done left its copy of the home, and it could "
                                                "not be removed (" +
                                                    joined(undone.problems) + "); this run does not start"};
                if (undone.kept) {
                    platform::log("Removed the copy of the home a run that was done left in " +
                                  snapshot.string());
                    return {};
                }
                // A refusal passes on its own error code and returns before any of the lists below
                // is reported.
                if (undone.refused)
                    return platform::Error{undone.refused->code,
                                           "the home folder " + root +
                                               " holds the journal of a run that did not finish, "
                                               "and it cannot be undone here: " +
                                               undone.refused->message + "; this run does not start"};
                // One message for each path. The days are searched first, so a day the killed run
                // created is told by its steps and date, not as a file that was made and removed.
                for (const std::string& path : undone.putBack) {
                    const auto day = std::find_if(undone.days.begin(), undone.days.end(),
                                                  [&](const Undone::Day& each) { return each.path == path; });
                    platform::warn(day != undone.days.end() ? undoneDay(*day) : undoneFile(undone, path));
                }
                if (!undone.keptUsage.empty())
                    platform::warn(
                        "A run that did not finish: the usage records of its session stay as it left "
                        "them, to be sent at the next start: " +
                        joined(undone.keptUsage));
                for (const std::string& path : undone.left)
                    platform::warn("A run that did not finish: " + path);
                for (const std::string& path : undone.changedInPlace)
                    platform::warn("A run that did not finish: " + path + "; put back as it is now");
                // Checked after the warnings above, so that a partial undo still says what it put
                // back, and before the closing message, which would otherwise claim success.
                if (!undone.problems.empty())
                    return platform::Error{
                        EIO, "a run that did not finish left the home changed, and it could "
                             "not be put back (" +
                                 joined(undone.problems) + "); the copy of the home is kept in " +
                                 snapshot.string() + "; this run does not start"};
                for (const std::string& path : undone.outside)
                    platform::warn("A run that did not finish left " + path +
                                   ", which it named as its temporary file; it is outside the home, so it "
                                   "stays: remove it once you know no other program wrote it");
                // `putBack` is not tested, since those files were restored: three of them with the
                // four lists empty still give the first message, while a single entry in `left`
                // gives the second.
                if (undone.left.empty() && undone.changedInPlace.empty() && undone.outside.empty() &&
                    undone.keptUsage.empty())
                    platform::warn("A run that did not finish was undone: the home is as it was before it");
                else
                    platform::warn("A run that did not finish was undone, except for what is named above");
                return {};
            }
            // No journal means a plain copy: takeSnapshot opens the journal last, and
            // removeSnapshot deletes it first, so a removal cut short also ends here and is
            // completed.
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
    // Reached by anything that is not a folder, a folder with no mark that is not empty, a marked
    // one holding other names, and an empty one that could not be removed. Its contents are left
    // alone.
    return platform::Error{EEXIST, "the home folder " + root + " holds " + snapshot.string() +
                                       ", which no run made; a run keeps its copy of the home there: "
                                       "move it away"};
}
