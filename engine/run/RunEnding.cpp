// The ending stage: once the application has terminated, its workers end, the sensors fall silent,
// and the run's error is weighed from what refused or failed along the way; the run is then kept
// (the snapshot dropped) or the home put back.

#include "engine/run/RunEnding.h"

#include "engine/HeartSensor.h"
#include "engine/run/DaysTouched.h"
#include "engine/run/RunSetUp.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/media/Speaker.h"
#include "platform/ui/ApplicationMain.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The first file whose latest write failed, with its writer's reason: later failures follow from it
// or beside it (a full disk fails the export's archive, then a cache).
std::optional<platform::Error> anyUnwritten() {
    const auto failed = platform::failedWrites();
    if (failed.empty())
        return std::nullopt;
    return failed.front().second;
}

// `then` is why the run stopped; `cause`, when it says something `then` does not, leads it.
platform::Error ledBy(const platform::Error& cause, const platform::Error& then) {
    if (then.message.find(cause.message) != std::string::npos)
        return then;
    return {cause.code, cause.message + "; then " + then.message};
}

// On the diagnostic stream, as the report's figures are the day's: what saving cost this run, on
// the application's thread and on the writer thread that flushed the files.
void logSavingCost() {
    const auto autosaves = ZirezudizDelegate::autosaveCost();
    const auto writer = platform::deferredWriteFigures();
    char cost[160];
    std::snprintf(cost, sizeof cost,
                  "Autosaves: %llu in %.6f s; writer thread: %llu files in %llu rounds, %.6f s",
                  static_cast<unsigned long long>(autosaves.saves), autosaves.seconds,
                  static_cast<unsigned long long>(writer.files),
                  static_cast<unsigned long long>(writer.rounds), writer.seconds);
    platform::log(cost);
}

// Why the run failed, if it did: what stopped the replay, led by the cause it followed from.
std::optional<platform::Error> runError(RunReplay& replay, const RunHome& home) {
    std::optional<platform::Error> error = replay.error();
    if (!replay.started())
        error = platform::Error{EINVAL, "cannot start the application: its main interface or delegate is "
                                        "missing from " +
                                            platform::Bundle::main().bundlePath()};
    // A write the home refused (it is no longer the folder the run opened, or another run holds a
    // folder it made) says more than the save it failed.
    if (auto refused = home.refusedWrite())
        error = refused;
    if (!error) {
        error = DaysTouched::unsaved();
    } else if (!home.refusedWrite()) {
        // A file that could not be written (a full disk) is why a later step found nothing to act
        // on, an export that never reached the composer: the run's error leads with it.
        std::optional<platform::Error> cause = DaysTouched::unsaved();
        if (!cause)
            cause = anyUnwritten();
        if (cause)
            error = ledBy(*cause, *error);
    }
    // A change the journal could not record was not made: the run did not do what it was asked.
    platform::settleWrites();
    // The changes it refused are why later steps found nothing to act on: the error leads with it.
    if (auto refused = platform::journalFailure())
        error = error ? ledBy(*refused, *error) : *refused;
    return error;
}

} // namespace

platform::Expected<void> endRun(RunReplay& replay, RunHome& home) {
    // The usage report of the closing session, crash notices and advert checks are sent by workers
    // of their own that write into the home; the run is over (and its home may be rolled back or
    // handed to the next run) only once they have ended: within the exit's bound, or cancelled.
    if (!platform::WorkerGroup::finishAll())
        std::cerr << "zirezudiz: work for the network was cancelled as the run ended\n";
    platform::setApplicationMainLoopDriver(nullptr);
    replay.stopListening();
    logSavingCost();
    // Heart-rate sensor: the process ends here, and with it the microphone; then the jack falls
    // silent.
    if (HeartSensor::sharedInstance().isListening())
        HeartSensor::sharedInstance().stopListening();
    platform::AudioJack::shared().stop();
    if (auto error = runError(replay, home)) {
        platform::Speaker::discard();
        return failedRun(home, *error);
    }
    if (auto closed = platform::Speaker::close(); !closed)
        return failedRun(home, closed.error());
    if (auto kept = home.dropSnapshot(); !kept)
        return failedRun(home, kept.error());
    return {};
}
