#pragma once

// The stages between the checks and the replay: the home taken (locked, a killed run undone,
// snapshotted), then the devices set up in it.
//
//   auto taken = takeHome(outputs);                      // nothing written in the home before
//   setUpDevices(outputs, inputs, taken->home);          // its error has put the home back

#include "engine/run/RunHome.h"
#include "engine/run/RunInputs.h"
#include "engine/run/RunOutputs.h"
#include "platform/foundation/Expected.h"

// The failures said once, in the run's error, for the files whose failure fails the run; while
// this lives.
class FailuresNamedAtEnd {
public:
    FailuresNamedAtEnd();
    FailuresNamedAtEnd(FailuresNamedAtEnd&& other) noexcept;
    FailuresNamedAtEnd& operator=(FailuresNamedAtEnd&&) = delete;
    ~FailuresNamedAtEnd();

private:
    bool m_set = true;
};

struct TakenHome {
    RunHome home;
    FailuresNamedAtEnd named;
};

// A home that could not be undone is not taken: the run's failure would leave half a day behind.
platform::Expected<TakenHome> takeHome(const RunOutputs& outputs);

// The speaker's file open, the music library's folder set, the heart-rate sensor plugged in and
// switched on; an error has put the home back.
platform::Expected<void> setUpDevices(const RunOutputs& outputs, RunInputs& inputs, RunHome& home);

// A failed run leaves the home as it found it, so that running it again counts nothing twice:
// every stage that fails after the home was taken ends so.
platform::Error failedRun(RunHome& home, platform::Error why);
