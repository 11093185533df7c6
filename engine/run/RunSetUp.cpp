// The stages between the checks and the replay: the home taken, then the devices set up in it.

#include "engine/run/RunSetUp.h"

#include "engine/run/DaysTouched.h"
#include "model/Config.h"
#include "model/DamagedFile.h"
#include "model/Day.h"
#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteFailuresNamed.h"
#include "platform/media/MusicLibrary.h"
#include "platform/media/Speaker.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// A day file as the undo of a killed run names it, read as the application reads it.
std::optional<RunHome::StoredDay> storedDay(const std::string& path) {
    std::error_code error;
    // Read only when there: one the run noted but never wrote is no file to warn about.
    if (!path.ends_with(".day-archive") || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto date = Day::fileNameToDate(path);
    if (!date)
        return std::nullopt;
    auto day = Day::readArchive(path);
    if (!day)
        return std::nullopt;
    return RunHome::StoredDay{platform::Calendar::formatDay(date->midnight()), (*day)->getSteps()};
}

} // namespace

FailuresNamedAtEnd::FailuresNamedAtEnd() {
    platform::setFailuresNamedAtEnd(&DaysTouched::namedByTheRun);
}

FailuresNamedAtEnd::FailuresNamedAtEnd(FailuresNamedAtEnd&& other) noexcept
    : m_set(std::exchange(other.m_set, false)) {}

FailuresNamedAtEnd::~FailuresNamedAtEnd() {
    if (m_set)
        platform::setFailuresNamedAtEnd(nullptr);
}

platform::Error failedRun(RunHome& home, platform::Error why) {
    if (auto rolledBack = home.rollBack(); !rolledBack)
        why.message += "; " + rolledBack.error().message;
    return why;
}

platform::Expected<TakenHome> takeHome(const RunOutputs& outputs) {
    if (outputs.home)
        platform::Home::setRoot(*outputs.home);
    auto home = RunHome::open(platform::Home::root(), storedDay);
    if (!home)
        return home.error();
    if (auto taken = home->takeSnapshot(); !taken) {
        if (auto rolledBack = home->rollBack(); !rolledBack)
            platform::warn(rolledBack.error().message);
        return taken.error();
    }
    home->removeStaleTemporaries();
    platform::forgetFailedWrites();
    FailuresNamedAtEnd named;
    DamagedFile::forgetUnreadable();
    return TakenHome{std::move(*home), std::move(named)};
}

platform::Expected<void> setUpDevices(const RunOutputs& outputs, RunInputs& inputs, RunHome& home) {
    if (inputs.music)
        platform::MusicLibrary::setFolder(*inputs.music);
    // Heart-rate sensor: its recording plays (looped) into the audio jack.
    auto& jack = platform::AudioJack::shared();
    if (inputs.heartSignal)
        jack.play(std::move(inputs.heartSignal->samples), inputs.heartSignal->sampleRate, true);
    if (outputs.speaker) {
        if (auto opened = platform::Speaker::open(*outputs.speaker); !opened) {
            jack.stop();
            return failedRun(home, opened.error());
        }
    }
    if (!inputs.heartSignal)
        return {};
    // Plugged in and switched on in the settings the application reads, so counting starts the
    // monitor. The application reads the setting from the file, so a write of it that fails fails
    // the run: forgiven once a later save went through, it used to leave the monitor off for the
    // whole run and no pulse stored, that later save carrying the setting off.
    Config settings(true);
    settings.doUseHeartSensorMonitor = true;
    settings.saveState();
    if (auto failed = platform::failedWrite(settings.filePath)) {
        jack.stop();
        platform::Speaker::discard();
        // A write the journal refused names the journal, as at the run's end.
        return failedRun(home, platform::journalFailure().value_or(*failed));
    }
    jack.plug();
    return {};
}
