#pragma once

// The ending stage of a run: once the application has terminated.

#include "engine/run/RunHome.h"
#include "engine/run/RunReplay.h"
#include "platform/foundation/Expected.h"

// The end of the replay: the workers ended, the sensors off, and the run's error weighed (the
// home's and the journal's refusals, the files not stored); the snapshot then dropped, or the home
// put back.
platform::Expected<void> endRun(RunReplay& replay, RunHome& home);
