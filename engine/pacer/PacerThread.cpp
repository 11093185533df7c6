/*
 * Turns a target speed or step rate into a steady click on a worker thread. Each pass copies the
 * settings, and from that copy and one local count-down decides whether to idle, stay silent,
 * count or click. Starting and stopping both cancel a present thread and wait for its end before
 * its sleeper is released, since the thread uses the sleeper through a plain pointer.
 */
#include "engine/pacer/PacerThread.h"

#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioPlayer.h"

#include <cmath>

namespace {

constexpr double kIdlePoll = 0.1;
// Must agree with kPassesPerSecond: 100 sleeps of 0.01 s make one second, so changing one alone
// shifts the rhythm.
constexpr double kTick = 0.01;
// A count-down counts 10 ms passes: 100 of them make a second.
constexpr float kPassesPerSecond = 100.0f;

// The whole part of a count that must fit 32 bits; nothing for a negative, infinite or NaN one.
std::optional<uint32_t> wholeCount(float value) {
    // The negated test also turns away NaN, for which every ordered comparison is false. The upper
    // bound is 2^32; casting a float that large to uint32_t is undefined.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

} // namespace

// One copy serves the whole pass, so the silence test and the count-down work from the same values
// even if Config changes meanwhile.
PacerInputs PacerInputs::read(const Config& config) {
    PacerInputs in;
    in.pacerMode = config.pacerMode;
    in.isPaused = config.isPaused;
    in.pacerTurnOffOnStanding = config.pacerTurnOffOnStanding;
    in.pacerOnlyIfDiffersFor = config.pacerOnlyIfDiffersFor;
    in.pacerSpeed = config.pacerSpeed;
    in.pacerDifference = config.pacerDifference;
    in.pacerRate = config.pacerRate;
    in.pacerRateDifference = config.pacerRateDifference;
    in.currentLapSpeed = config.currentLapSpeed;
    in.currentStepsForPacer = config.currentStepsForPacer;
    in.currentStepLengthForPacer = config.currentStepLengthForPacer;
    in.walkStride = config.walkStride;
    return in;
}

bool PacerThread::isIdle(const PacerInputs& in) {
    return in.pacerMode == 0 || in.isPaused;
}

// 10 steps in 5 s give 10 / 5 * 60 = 120. A result too large for 32 bits becomes the highest rate,
// not 0.
uint32_t PacerThread::currentRate(uint32_t stepsPerFiveSeconds) {
    const float rate = static_cast<float>(stepsPerFiveSeconds) / 5.0f * 60.0f;
    return wholeCount(rate).value_or(UINT32_MAX);
}

bool PacerThread::isSilenced(const PacerInputs& in) {
    if (in.pacerTurnOffOnStanding && in.currentLapSpeed == 0.0f)
        return true;
    if (in.pacerOnlyIfDiffersFor && (in.pacerMode == 1 || in.pacerMode == 2)) {
        const float v = in.currentLapSpeed;
        // Both ends count as on target: 6 km/h with a difference of 0.5 is silent from 5.5 to 6.5.
        if (in.pacerSpeed - in.pacerDifference <= v && v <= in.pacerSpeed + in.pacerDifference)
            return true;
    }
    if (in.pacerOnlyIfDiffersFor && in.pacerMode == 3) {
        const uint32_t rate = currentRate(in.currentStepsForPacer);
        // Unsigned subtraction would wrap below zero, so the lower end stops at 0; the upper end
        // is summed in 64 bits for the same reason.
        const uint32_t lower =
            in.pacerRateDifference > in.pacerRate ? 0 : in.pacerRate - in.pacerRateDifference;
        const uint64_t upper = uint64_t{in.pacerRate} + in.pacerRateDifference;
        if (lower <= rate && rate <= upper)
            return true;
    }
    // A target of 0 would ask for a click every infinity: nothing to play.
    return !clickCountDown(in);
}

float PacerThread::strideFor(const PacerInputs& in) {
    const float measured = in.currentStepLengthForPacer;
    return measured != 0.0f && measured >= in.walkStride ? measured : in.walkStride;
}

std::optional<uint32_t> PacerThread::clickCountDown(const PacerInputs& in) {
    if (in.pacerMode == 3) {
        if (in.pacerRate == 0)
            return std::nullopt;
        // 120 steps per minute are 2 per second, so 100 / 2 = 50 passes. A rate of 12000 truncates
        // to 0, which is still a rhythm: a click on every pass.
        return wholeCount(kPassesPerSecond / (static_cast<float>(in.pacerRate) / 60.0f));
    }
    const float stride = strideFor(in);
    if (!(stride > 0.0f) || !(in.pacerSpeed > 0.0f))
        return std::nullopt;
    // Metres per minute over the stride: 4.5 km/h is 75 m, at 0.5 m a step 150 steps, hence 100 /
    // 2.5 = 40 passes.
    const float stepsPerMinute = in.pacerSpeed * 1000.0f / 60.0f / stride;
    return wholeCount(kPassesPerSecond / (stepsPerMinute / 60.0f));
}

// Idle and silenced passes return before the count-down is touched, so it resumes where it
// stopped.
PacerThread::Pass PacerThread::pass(const PacerInputs& in, uint32_t& countDown) {
    if (isIdle(in))
        return Pass::Idle;
    if (isSilenced(in))
        return Pass::Silenced;
    if (countDown != 0) {
        --countDown;
        return Pass::Counted;
    }
    // A new target takes effect here, at the click; a running count-down is not recomputed.
    countDown = clickCountDown(in).value_or(0);
    return Pass::Clicked;
}

void PacerThread::click(platform::AudioPlayer& player) {
    if (player.isPlaying())
        player.setCurrentTime(0.0);
    else
        player.play();
}

void PacerThread::startPacerProcessor() {
    if (pacerThread) {
        pacerThread->cancel();
        waitForPacerThreadToFinish();
        pacerThread.reset();
    }
    // Made before the thread starts, so that replayed time waits for its first pass.
    m_sleeper = std::make_unique<platform::ClockSleeper>();
    platform::ClockSleeper* sleeper = m_sleeper.get();
    pacerThread =
        std::make_unique<platform::Thread>("pacer", [this, sleeper] { pacerProcessorThread(*sleeper); });
    pacerThread->start();
}

void PacerThread::stopPacerProcessor() {
    if (!pacerThread)
        return;
    pacerThread->cancel();
    waitForPacerThreadToFinish();
    pacerThread.reset();
    m_sleeper.reset();
}

// Must not be called on the pacer thread itself, which could never finish while waiting here.
void PacerThread::waitForPacerThreadToFinish() {
    while (pacerThread && !pacerThread->isFinished())
        platform::Thread::sleepForTimeInterval(kIdlePoll);
}

void PacerThread::pacerProcessorThread(platform::ClockSleeper& sleeper) {
    // fetch_add returns the earlier value, so anything but 0 means another body is still running.
    if (m_bodies.fetch_add(1) != 0)
        m_overlaps.fetch_add(1);
    platform::Thread* self = platform::Thread::current();

    std::unique_ptr<platform::AudioPlayer> player;
    const std::string path =
        platform::Bundle::main().pathForResource("pop1", "caf", "raz_resources.bundle/sounds");
    if (auto created = platform::AudioPlayer::create(path); created) {
        player = std::move(*created);
        player->prepareToPlay();
    } else {
        // Without a player the loop still runs and counts its clicks, only soundlessly.
        platform::log(platform::format("no pacerPlayer: %@", created.error().message));
    }
    platform::Thread::setThreadPriority(0.5);

    // Starting at 0 makes the first pass that is neither idle nor silenced click at once.
    uint32_t countDown = 0;
    bool running = true;
    while (running) {
        // The cancelled pass still completes; the loop ends after it.
        if (self && self->isCancelled())
            running = false;
        const Pass done = pass(PacerInputs::read(m_config), countDown);
        // The passes follow the device's clock, so a replayed walk clicks as a real one does.
        if (done == Pass::Idle) {
            sleeper.sleepFor(kIdlePoll);
            continue;
        }
        if (done == Pass::Clicked) {
            m_clicks.fetch_add(1);
            if (player)
                click(*player);
        }
        sleeper.sleepFor(kTick);
    }
    sleeper.finish();
    m_bodies.fetch_sub(1);
}
