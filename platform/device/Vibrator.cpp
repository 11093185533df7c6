/*
 * Keeps one count of buzzes for the whole process, atomic so threads may share it.
 */
#include "platform/device/Vibrator.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> buzzCount{0};

} // namespace

void Vibrator::vibrate() {
    ++buzzCount;
}

int Vibrator::buzzes() {
    return buzzCount;
}

void Vibrator::reset() {
    buzzCount = 0;
}

} // namespace platform
