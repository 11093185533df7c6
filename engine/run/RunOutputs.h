#pragma once

// The outputs stage of a run: where it writes (the speaker's file, the screenshots and their texts,
// the log), each checked against the inputs, the home folder and the other outputs, with the
// script's commands, whose screenshots are outputs; then the log is opened, the one file written
// before the home is taken.
//
//   auto outputs = checkOutputs(options, inputs);   // the first that cannot be used is the error

#include "engine/run/RunInputs.h"
#include "engine/run/RunOptions.h"
#include "platform/foundation/Expected.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// Hands the diagnostics back to standard error before the file closes.
struct LogFileCloser {
    void operator()(std::FILE* file) const;
};

// Where the run writes, checked against the inputs and the home.
struct RunOutputs {
    // --home as the run resolved it; without it the data directory's home stays.
    std::optional<std::string> home;
    std::optional<std::string> speaker;
    std::optional<std::string> screenshot;
    bool checkLayout = false;
    // Open from here on: every log line goes there too.
    std::unique_ptr<std::FILE, LogFileCloser> log;
};

platform::Expected<RunOutputs> checkOutputs(const RunOptions& options, const RunInputs& inputs);
