#pragma once

// The ending stage of a run, and the undo every failing stage after the home was taken ends with.

#include "engine/run/RunHome.h"
#include "engine/run/RunReplay.h"
#include "platform/foundation/Expected.h"

// The end of the replay: the workers ended, the sensors off, and the run's error weighed (the
// home's and the journal's refusals, the files not stored); the snapshot then dropped, or the home
// put back.
platform::Expected<void> endRun(RunReplay& replay, RunHome& home);

// A failed run leaves the home as it found it, so that running it again counts nothing twice.
platform::Error failedRun(RunHome& home, platform::Error why);
