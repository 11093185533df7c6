/*
 * Turns accelerometer samples into counted steps. didAccelerate() puts the magnitude of a sample
 * into four rings and sliding sums, runs the walk, jog and run sums through detect(), and calls
 * countStep() on a detection, which settles the label and passes it to the StepSink. The channels
 * share this code through bundles of references but keep their own cycle_count, because
 * countStep() recycles three of them and leaves the raw one running. Thresholds and dead bands are
 * read from Config at every use, so a change there acts on the next sample.
 */
#include "engine/RAZZirezudiz.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks a peak or valley not recorded yet: with the peak at -30000 and the valley at 30000 the
// test peak > valley in detect() fails, and the first real sum replaces either one.
constexpr double kFarAbove = 30000.0;
constexpr double kRawDeadBand = 0.1;

} // namespace

RAZZirezudiz::RAZZirezudiz(Config& config, StepSink* manager) : config(&config), manager(manager) {
    reset();
}

RAZZirezudiz::~RAZZirezudiz() {
    deInit();
}

void RAZZirezudiz::reset() {
    resetChannel(walkChannel());
    resetChannel(jogChannel());
    resetChannel(runChannel());
    resetChannel(rawChannel());
    stepflag = stepflagJog = stepflagRun = 2;
    tot_samples = 0;
    cycle_count = cycle_countJog = cycle_countRun = cycle_countRaw = 0;
    modeFrameCounter = 0;
    walkStepDetected = jogStepDetected = runStepDetected = false;
    walkFound = walkFaked = jogFound = jogFaked = runFound = runFaked = 0;
    didAccelerateTimer = 0;
    ring.fill(0.0);
    ringJog.fill(0.0);
    ringRun.fill(0.0);
    ringRaw.fill(0.0);
}

// Channel holds references, so even a copy passed by value writes the detector's own fields. The
// ring and cycle_count are left to reset().
void RAZZirezudiz::resetChannel(Channel channel) {
    channel.maxavg = channel.newmax = -kFarAbove;
    channel.minavg = channel.newmin = kFarAbove;
    channel.oldavg = channel.newavg = 0.0;
}

void RAZZirezudiz::startUpdating() {
    auto& accelerometer = platform::Accelerometer::shared();
    accelerometer.updateInterval = 1.0 / 30.0;
    accelerometer.delegate = this;
}

void RAZZirezudiz::stopUpdating() {
    auto& accelerometer = platform::Accelerometer::shared();
    // Another object that has since become the delegate of the shared accelerometer keeps its
    // feed.
    if (accelerometer.delegate == this)
        accelerometer.delegate = nullptr;
}

void RAZZirezudiz::deInit() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopUpdating();
}

void RAZZirezudiz::didAccelerate(platform::Accelerometer&, const platform::Acceleration& acceleration) {
    didAccelerate(acceleration.x, acceleration.y, acceleration.z);
}

void RAZZirezudiz::didAccelerate(double x, double y, double z) {
    // The shell's proof that the accelerometer is alive, about once a second.
    if (didAccelerateTimer >= 30) {
        didAccelerateTimer = 0;
        post(note::accelDidAccelerate);
    } else {
        ++didAccelerateTimer;
    }

    const Channel channels[] = {walkChannel(), jogChannel(), runChannel(), rawChannel()};
    // From the ninth sample on the window slides: with cycle_count 20, slot 12 leaves the sum and
    // the new magnitude goes into slot 20. The index cannot go below 0, since cycle_count grows
    // along with tot_samples and recycle() puts it back to 8, not 0.
    if (tot_samples >= kWindow) {
        for (const Channel& c : channels) {
            c.oldavg = c.newavg;
            c.newavg -= c.ring[static_cast<size_t>(c.cycle_count - kWindow)];
        }
    }

    const double m = std::sqrt(x * x + y * y + z * z);
    for (const Channel& c : channels)
        c.ring[static_cast<size_t>(c.cycle_count)] = m;
    for (const Channel& c : channels)
        c.newavg += m;

    // A change swallowed here is never made up later: the sliding subtraction removes the real
    // sample, so the sum drifts from the true window sum by design.
    const double deadBands[] = {config->avg_thresh, config->avg_threshJog, config->avg_threshRun,
                                kRawDeadBand};
    for (size_t i = 0; i < 4; ++i) {
        if (std::fabs(channels[i].newavg - channels[i].oldavg) < deadBands[i])
            channels[i].newavg = channels[i].oldavg;
    }

    for (const Channel& c : channels) {
        if (m > c.newmax)
            c.newmax = m;
    }
    for (const Channel& c : channels) {
        if (m < c.newmin)
            c.newmin = m;
    }

    // Only compared with the window size: holding it at the top keeps a months-long run defined.
    if (tot_samples < std::numeric_limits<int32_t>::max())
        ++tot_samples;
    for (const Channel& c : channels)
        ++c.cycle_count;

    // The ninth sample is the first whose oldavg is a full window too; a comparison before that
    // would take the filling of the window for a rise.
    if (tot_samples >= kWindow + 1) {
        if (isStep(static_cast<float>(newavg), static_cast<float>(oldavg)))
            walkStepDetected = true;
        const bool walkOnlyEdition = config->mode == 3 || config->mode == 0 || config->mode == 7;
        if (!walkOnlyEdition && isJogStep(static_cast<float>(newavgJog), static_cast<float>(oldavgJog)))
            jogStepDetected = true;
        if (!walkOnlyEdition && isRunStep(static_cast<float>(newavgRun), static_cast<float>(oldavgRun)))
            runStepDetected = true;
        config->acclRaw = static_cast<float>(std::fabs(newavgRaw - oldavgRaw));
        // The flags stay set until countStep() clears them. A detection on the first sample after
        // a step finds modeFrameCounter at 0 and waits for the next sample, so steps counted here
        // are at least two samples apart.
        if (modeFrameCounter >= 1 && (walkStepDetected || jogStepDetected || runStepDetected))
            countStep();
        else
            ++modeFrameCounter;
        post(note::newRawAccelData);
    }

    // At 89 the slots 81 to 88 move to 0 to 7 and the next sample goes into slot 8.
    constexpr int32_t kRecycleAt = kRingSize - 1;
    if (cycle_count >= kRecycleAt)
        recycleWalk();
    if (cycle_countJog >= kRecycleAt)
        recycleJog();
    if (cycle_countRun >= kRecycleAt)
        recycleRun();
    if (cycle_countRaw >= kRecycleAt)
        recycleRaw();
}

void RAZZirezudiz::countStep() {
    post(note::accelDidStep);
    int t = runStepDetected ? 3 : jogStepDetected ? 2 : 1;

    // Two steps of a kind in a row establish it; up to two stray steps of another kind are then
    // counted as the established one, the third ends it.
    auto smooth = [&t](int kind, int32_t& found, int32_t& faked) {
        if (found <= 1 && t == kind)
            ++found;
        if (found <= 1 && t != kind) {
            found = 0;
            faked = 0;
        }
        if (found >= 2 && t != kind) {
            if (faked >= 2) {
                found = 0;
                faked = 0;
            } else {
                t = kind;
                ++faked;
            }
        }
    };
    // The passes share t, so each sees the label the one before it left. With walking established,
    // three jog detections in a row come out as 1, 1 and 2: the walk pass turns the first two
    // back, then finds walkFaked at 2 and gives up its streak.
    smooth(2, jogFound, jogFaked);
    smooth(3, runFound, runFaked);
    smooth(1, walkFound, walkFaked);

    post(t == 3 ? note::playRun : t == 2 ? note::playJog : note::playWalk);
    // Heard all the same while paused or in the countdown after Start: a step the day never gets.
    if (config->isPaused || config->isAccelSuspended)
        post(note::stepNotCounted);
    if (!config->isPaused && manager)
        manager->accelAddStep(t);
    // Forgets the peaks and valleys, so the rest of this rise cannot fire again: the next
    // detection needs a new peak and a new valley.
    recycleWalk();
    recycleJog();
    recycleRun();

    modeFrameCounter = 0;
    walkStepDetected = jogStepDetected = runStepDetected = false;
}

// Follows one sum as rising (1), falling (0) or undecided (2), and returns true when a rising sum
// is above the middle between the highest peak and the lowest valley since the last recycle. With
// a peak of 9.0 and a valley of 7.0 that is anything above 8.0. A turn smaller than the threshold
// does not change the state, and the sample that turns the sum upwards never fires itself.
bool RAZZirezudiz::detect(float newSum, float oldSum, float threshold, int8_t& state, double& peak,
                          double& valley) {
    const double n = newSum;
    const double o = oldSum;
    switch (state) {
    case 2:
        if (newSum > oldSum + threshold)
            state = 1;
        if (newSum < oldSum - threshold)
            state = 0;
        return false;
    case 1:
        // The second bound is the peak plus half the valley, far above any sum in practice.
        if (peak > valley && n > (peak + valley) / 2 && o < peak + valley / 2)
            return true;
        if (newSum < oldSum - threshold) {
            state = 0;
            if (o > peak)
                peak = o;
        }
        return false;
    case 0:
        if (newSum > oldSum + threshold) {
            state = 1;
            if (o < valley)
                valley = o;
        }
        return false;
    default:
        return false;
    }
}

bool RAZZirezudiz::isStep(float newSum, float oldSum) {
    return detect(newSum, oldSum, config->step_thresh, stepflag, maxavg, minavg);
}

bool RAZZirezudiz::isJogStep(float newSum, float oldSum) {
    return detect(newSum, oldSum, config->step_threshJog, stepflagJog, maxavgJog, minavgJog);
}

bool RAZZirezudiz::isRunStep(float newSum, float oldSum) {
    return detect(newSum, oldSum, config->step_threshRun, stepflagRun, maxavgRun, minavgRun);
}

// Moves the last 8 samples to the front and sums them afresh, which also drops the drift the dead
// band left in newavg. The copy runs upwards from a source never below its target, so an overlap,
// as with c = 10 where slots 2 to 9 go to 0 to 7, loses nothing.
void RAZZirezudiz::recycle(Channel channel) {
    // Samples always bring c to 9 or more first; a step counted by hand before the first window
    // is full must not read in front of the ring.
    const int32_t c = std::max(channel.cycle_count, kWindow);
    channel.newavg = 0.0;
    for (int32_t i = 0; i < kWindow; ++i) {
        const double sample = channel.ring[static_cast<size_t>(c - kWindow + i)];
        channel.ring[static_cast<size_t>(i)] = sample;
        channel.newavg += sample;
    }
    channel.oldavg = channel.newavg;
    channel.cycle_count = kWindow;
    channel.maxavg = channel.newmax = -kFarAbove;
    channel.minavg = channel.newmin = kFarAbove;
}

void RAZZirezudiz::recycleWalk() {
    recycle(walkChannel());
}

void RAZZirezudiz::recycleJog() {
    recycle(jogChannel());
}

void RAZZirezudiz::recycleRun() {
    recycle(runChannel());
}

void RAZZirezudiz::recycleRaw() {
    recycle(rawChannel());
}
