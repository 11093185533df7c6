#pragma once

// The inputs stage of a run: everything the run reads, opened and checked together before anything
// is written, in one value the later stages take (the script read whole: its commands are checked
// with the outputs its screenshots are).
//
//   auto inputs = openInputs(options);   // the recording, the track, the script, the heart
//                                        // signal, the music folder; the first fault is the error

#include "engine/run/RunOptions.h"
#include "platform/device/gps/GpxTrack.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/foundation/Expected.h"
#include "platform/media/SoundFile.h"

#include <optional>
#include <string>

// What the run reads, opened and checked whole before anything is written.
struct RunInputs {
    platform::AccelFile recording;
    std::optional<platform::GpxFile> track;
    // The script's text, and the name its messages give it ("standard input" for "-").
    std::optional<std::string> script;
    std::string scriptName;
    // The heart-rate sensor's signal, played into the audio jack.
    std::optional<platform::MonoSound> heartSignal;
    // The music library's folder, from the root.
    std::optional<std::string> music;
};

platform::Expected<RunInputs> openInputs(const RunOptions& options);
